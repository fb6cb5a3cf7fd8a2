#pragma once

#include "core/table/TTableReader.h"
#include "core/table/TTableText.h"
#include "core/table/workbook/TWorkbookError.h"
#include "core/table/workbook/TWorkbookSheet.h"

#include <QAtomicInteger>

class QIODevice;

// Reads a spreadsheet workbook file into the table a CSV file gives: an Office Open XML workbook
// (.xlsx, .xlsm) or an OpenDocument spreadsheet (.ods, or the flat .fods), told by its content whatever its
// name. One sheet is read, the first in workbook order unless another is chosen. What the parts inflate to
// is bounded by the same memory bound as a CSV file's size.
class TWorkbookReader
{
public:
    enum class TFormat { Text, Zip, FlatXml, Compound };

    // What a file is, from its first bytes (peeked: the device's position stays).
    static TFormat FormatOf(QIODevice &In);

    // Sheet: a sheet name or a number counting from 1; empty for the first sheet.
    TWorkbookReader(bool FileHasHeader, const QString &Sheet, const TTableReader::TLimits &Limits);

    // Reads a file of the format FormatOf() told; false (with Error()) when it cannot be read.
    bool Read(QIODevice &In, TFormat Format);
    const TWorkbookError &Error() const { return Failure; }
    TTableText TakeTable() { return std::move(Table); }
    const TWorkbookSheet &Sheet() const { return Found; }
    // The error as the window and the console show it, naming the file.
    QString Message(const QString &FileName) const;

private:
    bool ReadZip(QIODevice &In);
    bool ReadOpenDocument(class QuaZip &Zip);
    bool ReadFlat(QIODevice &In);
    bool ReadCompound(QIODevice &In);
    bool Fail(TWorkbookError::TKind Kind, const QString &Detail = QString());
    bool Finish(class TSheetTable &Sheet);
    bool Finish(class TSheetTable &Sheet, const class TOdsBook &Book);

    const bool FileHasHeader;
    const QString Choice;
    const TTableReader::TLimits Limits;
    QAtomicInteger<qint64> Budget;
    TWorkbookError Failure;
    TWorkbookSheet Found;
    TTableText Table;
};
