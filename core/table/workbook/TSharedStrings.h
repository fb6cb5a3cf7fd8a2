#pragma once

#include "core/table/workbook/TWorkbookError.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <vector>

// The shared strings of an .xlsx workbook, filled by one thread while another reads the sheet that uses
// them: a sheet's cell waits until its string is read. Spreadsheets write the strings in the order of
// their first use, so the sheet seldom waits. About two bytes a character, whatever their number.
class TSharedStrings
{
public:
    // The writing side: a string read, and the end of the reading (with why it failed, if it did).
    void Append(QStringView Text);
    void Finish(const TWorkbookError &Error = TWorkbookError());
    // True when the reader of the sheet gave up: the writing side may stop.
    bool Abandoned() const;

    // The reading side: copies string Index into Out, waiting for it; false when there is none such
    // (Error() tells whether the strings failed).
    bool Copy(qint64 Index, QString &Out);
    void Abandon();
    TWorkbookError Error() const;
    void Clear();

private:
    void Publish();

    mutable QMutex Mutex;
    QWaitCondition Grown;
    std::vector<char16_t> Text;
    std::vector<qint64> Ends; // where each string ends in Text
    bool Done = false;
    bool Given = false; // the reader gave up
    TWorkbookError Failure;
    // Strings read but not yet published, so that the lock is taken once for many.
    std::vector<char16_t> PendingText;
    std::vector<qint64> PendingLengths;
};
