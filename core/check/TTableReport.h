#pragma once

#include "core/check/TKeyCheck.h"
#include "core/history/THistoryWatcher.h"
#include "core/history/TLastWrite.h"
#include "core/keylist/TKeyList.h"
#include "core/params/TImportParams.h"

#include <QPointer>
#include <QString>
#include <QVector>

class TKeyDataModel;

// The report of the table shown: its last check, the figures of its key list against the newest kept
// write, and the table's key list with the file line of each record. The window's status field and the
// check window both read it; only Check makes it.
class TTableReport
{
public:
    // The table's list against the newest kept write: the keys the next write adds and removes.
    struct TLastWriteFigures {
        bool Known = false; // a kept write exists, was read, and the table has rows
        int Added = 0;
        int Removed = 0;
        QDateTime Unfinished; // valid: the newest write failed then, leaving the device's set unknown
    };

    // HistoryFolder: the folder of the kept writes, as for TLastWrite.
    explicit TTableReport(const QString &HistoryFolder = QString());

    // Checks Table with a key list of its own (the one a save or a write uses stays untouched), against
    // the kept write last looked at. WithRecords: also the table row of every record and the table's key
    // list, which take longer than the check itself.
    void Check(const TKeyDataModel &Table, const TImportParams &Params, bool WithRecords);
    // Checks the last table again with its records when they are still to be made; false when they were
    // not pending or the table is gone.
    bool CompleteRecords();
    // Starts reading the newest kept write when the history holds another one than before, so that it
    // is read while a table is. True when it changed. Once a command: it reads the history's index.
    bool LookAtHistory();
    // Tells when the history folder of the last look changes, also by another program's write.
    THistoryWatcher &HistoryWatcher() { return Watcher; }

    const TKeyDataModel *Table() const { return CheckedTable; }
    const TImportParams &Params() const { return CheckedParams; }
    const TKeyCheck &LastCheck() const { return Result; }
    bool TableHasRows() const { return Result.Rows != 0; }
    // The last check was made without the records' rows and the table's key list.
    bool RecordsPending() const { return Pending; }
    // The table row of each record of the list, of a check with records.
    const QVector<int> &ListRows() const { return Rows; }
    // The table's list with its file lines, of a check with records of a table with rows.
    const TKeyList &TableKeys() const { return Keys; }
    TLastWriteFigures LastWriteFigures() const { return Figures; }
    TLastWrite &LastWrite() { return KeptWrite; }

    // The status field's line for the figures of a key list (the last check's or a save's), with the
    // last check's comparison with the kept write; empty for a table without rows.
    QString Text(int Rows, int Records, int Duplicates, int Unreadable) const;

private:
    void CountLastWrite(const QVector<TKeyRecord> &TableList);

    QPointer<const TKeyDataModel> CheckedTable;
    TImportParams CheckedParams;
    TKeyCheck Result;
    bool Pending = false;
    QVector<int> Rows;
    TKeyList Keys;
    TLastWrite KeptWrite;
    THistoryWatcher Watcher;
    TLastWriteFigures Figures;
};
