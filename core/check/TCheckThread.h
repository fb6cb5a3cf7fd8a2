#pragma once

#include "core/check/TKeyCheck.h"
#include "core/keylist/TKeyList.h"
#include "core/params/TImportParams.h"

#include <QThread>
#include <QVector>
#include <functional>
#include <memory>

class TKeyDataModel;

// A part of the table's report made on a thread of its own: the check of a table, or the count of its
// list against the kept write. Made, started and deleted on the report's thread, which reads what the
// job gives only after its end; a check reads a snapshot of the table that no later load changes.
class TCheckThread : public QThread
{
    Q_OBJECT
public:
    // What the job gives. A check: the figures and findings, the key list exactly as a save builds it,
    // the table row of each record and, when asked for, the list with the file line of each record. A
    // count: the changes' figures.
    struct TOutcome {
        TKeyCheck Check;
        QVector<TKeyRecord> List;
        QVector<int> Rows;
        TKeyList Keys;
        TKeyLists::TChanges Changes;
    };

    // Number: told back by SignDone, to tell this job from others.
    static std::unique_ptr<TCheckThread> Checking(const TKeyDataModel &Table, const TImportParams &Params,
                                                  bool WithKeys, quint64 Number);
    static std::unique_ptr<TCheckThread> Counting(const QVector<TKeyRecord> &Before,
                                                  const QVector<TKeyRecord> &After, quint64 Number);
    ~TCheckThread() override; // stops the job and waits for its end

    // The list with the file line of each record, from the table row of each.
    static TKeyList ListedKeys(const QVector<TKeyRecord> &List, const QVector<int> &Rows,
                               const TKeyDataModel &Table);

    quint64 Number() const { return JobNumber; }
    bool Counts() const { return IsCount; }
    // Once the job has ended.
    TOutcome TakeOutcome() { return std::move(Outcome); }

signals:
    // Sent from the job's own thread at its end.
    void SignDone(quint64 Number);

protected:
    void run() override;

private:
    TCheckThread(std::function<void(TOutcome &)> Job, quint64 Number, bool IsCount);

    // Holds what the job reads; it goes with this object, on the thread that made it.
    std::function<void(TOutcome &)> Job;
    quint64 JobNumber;
    bool IsCount;
    TOutcome Outcome;
};
