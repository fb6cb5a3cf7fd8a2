#pragma once

#include <QString>
#include <QStringList>

// Why a workbook could not be read, with what the message names.
struct TWorkbookError {
    enum TKind {
        None,
        Damaged,     // a zip or XML that does not read (Detail: the part)
        NotWorkbook, // a zip that is no spreadsheet
        Password,    // encrypted
        OldBinary,   // .xls (or a binary .xlsb)
        NoSheets,
        NoSuchSheet, // Detail: the sheet asked for; Sheets: those there are
        EmptySheet,  // Detail: the sheet; Filled, FilledName: another sheet that holds cells, if any
        TooLarge,    // inflated beyond the memory bound
        TooManyRows,
        LineTooLong,
        Doctype,   // a DOCTYPE or an entity reference
        CellOrder, // Detail: the cell or row
        CellRange, // Detail: the cell or row
    };
    TKind Kind = None;
    QString Detail;
    QStringList Sheets;
    int Filled = 0; // counting from 1
    QString FilledName;
};
