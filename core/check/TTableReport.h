#pragma once

#include "core/check/TKeyCheck.h"
#include "core/history/THistoryWatcher.h"
#include "core/history/TLastWrite.h"
#include "core/keylist/TKeyList.h"
#include "core/params/TImportParams.h"
#include "core/table/TKeyDataModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

class TCheckThread;

// The report of the table shown: its last check, the figures of its key list against the newest kept
// write, and the table's key list with the file line of each record. The window's status field and the
// check window both read it; only Update makes it. The check, and then the count against the kept write,
// run on a thread of their own; their result is taken on the report's thread, and only while it is still
// that of the table as it is.
class TTableReport : public QObject
{
    Q_OBJECT
public:
    // The table's list against the newest kept write: the keys the next write adds and removes.
    struct TLastWriteFigures {
        bool Known = false; // a kept write exists, was read, and the table has rows
        int Added = 0;
        int Removed = 0;
        QDateTime Unfinished; // valid: the newest write failed then, leaving the device's set unknown
        bool Rebuilt = false; // that "write" is the mark of an index rebuilt without its newest write
    };

    // HistoryFolder: the folder of the kept writes, as for TLastWrite.
    explicit TTableReport(const QString &HistoryFolder = QString());
    ~TTableReport() override; // waits for the checks that still run: they read tables it keeps

    // Brings the report up to Table as it is now: when the last check, ended or running, is of another
    // table or other parameters, drops it and starts a new one on a thread of its own (true); else only
    // compares its list again with the newest kept write (at once when the check has ended).
    bool Update(const TKeyDataModel &Table, const TImportParams &Params);
    // Update, and waits for its end.
    void Check(const TKeyDataModel &Table, const TImportParams &Params);
    // A check has been started whose result is not taken yet (or not yet counted against the kept write).
    bool Running() const { return bool(Runner); }
    // Waits for the running check and its count and takes their result; false when none runs.
    bool Finish();
    // The last check, ended or running, is of Table as it is now with Params: its list is the one a
    // list building would give now.
    bool Follows(const TKeyDataModel &Table, const TImportParams &Params) const;
    // Starts reading the newest kept write when the history holds another one than before, so that it
    // is read while a table is. True when it changed. Once a command: it reads the history's index.
    bool LookAtHistory();
    // Tells when the history folder of the last look changes, also by another program's write.
    THistoryWatcher &HistoryWatcher() { return Watcher; }

    const TKeyDataModel *Table() const { return CheckedTable; }
    const TImportParams &Params() const { return CheckedParams; }
    // Of the ended check; empty while one runs.
    const TKeyCheck &LastCheck() const { return Result; }
    bool TableHasRows() const { return Result.Rows != 0; }
    // The key list of the ended check, exactly as a list building gives it.
    const QVector<TKeyRecord> &KeyList() const { return List; }
    // The table row of each record of the list.
    const QVector<int> &ListRows() const { return Rows; }
    // The table's list with its file lines, of a table with rows: made by the check when a kept write
    // exists, else at the first use (it takes as much memory as the list, and only the changes against
    // another set need it).
    const TKeyList &TableKeys();
    TLastWriteFigures LastWriteFigures() const { return Figures; }
    TLastWrite &LastWrite() { return KeptWrite; }

    // The status field's line for the figures of a key list (the last check's or a save's), with the
    // last check's comparison with the kept write; empty for a table without rows.
    QString Text(int Rows, int Records, int Duplicates, int Unreadable) const;
    // The status field's line while a check runs.
    static QString RunningText();

signals:
    // The result of a check, with its count against the kept write, has been taken.
    void SignChecked();

private:
    void Start(std::unique_ptr<TCheckThread> Job);
    void OnDone(quint64 Number);
    void Take(TCheckThread &Ended);
    void Clear();
    void CountLastWrite();
    bool CanCount();

    QPointer<const TKeyDataModel> CheckedTable;
    TImportParams CheckedParams;
    TKeyDataModel::TListSource CheckedSource;
    TKeyCheck Result;
    QVector<TKeyRecord> List;
    QVector<int> Rows;
    TKeyList Keys;
    bool KeysMade = false;
    TLastWrite KeptWrite;
    THistoryWatcher Watcher;
    TLastWriteFigures Figures;
    std::unique_ptr<TCheckThread> Runner;
    // Checks of an earlier table or earlier parameters that still run; their results are dropped.
    std::vector<std::unique_ptr<TCheckThread>> Dropped;
    quint64 LastNumber = 0;
    // Counts the kept writes looked at: a count started before another one was found is made again.
    int HistoryChanges = 0;
    int CountedHistory = 0;
};
