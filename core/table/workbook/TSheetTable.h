#pragma once

#include "core/table/TTableReader.h"
#include "core/table/TTableText.h"

#include <QString>

// Builds the table of one sheet row by row, in the form a CSV table is held: each row one line whose
// cells are joined by a separator no cell can hold, so that a ';', a quote or a line break inside a cell
// never shifts or splits anything. Each row keeps its sheet row number as its source line; empty rows
// are left out; the first non-empty row is the header when the table has one.
class TSheetTable
{
public:
    // The cells' separator: a noncharacter that no XML text can hold, so that every character a cell holds
    // is kept (only an escape "_xFFFF_" could give one: it becomes U+FFFD).
    static const char16_t CellSeparator = 0xFFFF;
    static const int MaxSheetRows = 1048576;
    static const int MaxSheetColumns = 16384;
    // A cell reference ("B12") as column and row counting from 1; false when it is none. Values beyond the
    // largest sheet stop counting there, so that no number overflows.
    static bool ParseCellRef(QStringView Ref, int *Column, int *Row);
    // A cell's reference ("XFE1") from its column and row counting from 1; columns far beyond the sheet are
    // shown by their first letters.
    static QString CellName(qint64 Column, qint64 Row);

    enum class TResult { Fine, TooLarge, TooManyRows, LineTooLong };

    TSheetTable(bool FileHasHeader, const TTableReader::TLimits &Limits);

    // A cell of the row being built: Column counts from 0, rising from cell to cell.
    TResult AddCell(int Column, QStringView Text);
    // Stores the row built, Repeat times (rows that follow one another), as sheet row SheetRow (counting
    // from 1) and the rows after it; a row without any text is left out. Repeats that would pass a bound
    // are refused from their count, before any is stored.
    TResult EndRow(int SheetRow, int Repeat = 1);
    bool RowEmpty() const { return Fields == 0; }
    bool Empty() const { return Table.Rows == 0 && Table.Header.isEmpty(); }
    // The sheet row of the header; 0 while there is none.
    int HeaderRow() const { return HeaderSheetRow; }
    TTableText Take();
    // Drops what was built, for another sheet.
    void Restart();

private:
    TResult StoreLine(int SheetRow);
    uchar *RoomFor(qint64 Bytes);

    const bool FileHasHeader;
    const TTableReader::TLimits Limits;
    TTableText Table;
    QString Line;
    int Fields = 0; // of the row being built: up to its last non-empty cell
    int Used = 0;   // bytes of the last block taken by rows
    qint64 Total = 0;
    int HeaderSheetRow = 0;
};
