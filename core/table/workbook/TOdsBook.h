#pragma once

#include "core/table/workbook/TWorkbookError.h"
#include "core/table/workbook/TWorkbookSheet.h"

#include <QString>
#include <QStringList>

class TSheetTable;
class TXmlPart;

// The sheets of an OpenDocument spreadsheet's content (content.xml of an .ods, or a whole flat .fods),
// read as one stream: the chosen sheet into a table, the others only counted. A cell is the text the
// spreadsheet wrote as shown (its paragraphs joined by line breaks); a number shown in scientific
// notation is written with all its digits instead; a boolean as a Russian spreadsheet names it; the
// cells a merged cell covers are empty.
class TOdsBook
{
public:
    // MaxCellUnits: the longest cell text (its spaces written as counts could otherwise make any length).
    TOdsBook(const QString &PartName, int MaxCellUnits) : PartName(PartName), MaxCellUnits(MaxCellUnits) {}

    // Reads the sheet Choice names (see TWorkbookSheet) into Table. A sheet chosen by its number is read at
    // once; a later sheet of that name replaces it.
    bool Read(TXmlPart &Part, const QString &Choice, TSheetTable &Table);
    const TWorkbookSheet &Sheet() const { return Found; }
    // The first sheet other than the one read that holds a cell (Number 0 for none).
    const TWorkbookSheet &Filled() const { return OtherFilled; }
    const TWorkbookError &Error() const { return Failure; }

private:
    bool Fail(TWorkbookError::TKind Kind, const QString &Detail = QString());
    bool Check(TXmlPart &Part);
    bool TakeTable(TXmlPart &Part, const QString &Choice, TSheetTable &Table);
    bool ReadTable(TXmlPart &Part, TSheetTable &Table);
    void SkipTable(TXmlPart &Part, int Number, const QString &Name);
    void NoteFilled(int Number, const QString &Name);
    bool ReadRow(TXmlPart &Part, TSheetTable &Table, qint64 *Row);
    bool StoreRow(TSheetTable &Table, qint64 Row, qint64 Repeat);
    QString ReadCellText(TXmlPart &Part);
    QString ReadParagraph(TXmlPart &Part);

    const QString PartName;
    const int MaxCellUnits;
    TWorkbookSheet Found;
    bool FoundByName = false;
    TWorkbookSheet OtherFilled;
    QStringList Names;
    TWorkbookError Failure;
};
