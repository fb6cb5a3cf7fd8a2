#pragma once

#include "core/check/TKeyCheck.h"
#include "core/params/TImportParams.h"
#include "core/table/TKeyDataModel.h"

#include <QThread>
#include <QVector>
#include <memory>

// One table check on a thread of its own. It reads a snapshot of the table, which a later load of the
// table does not change, and is made and deleted on the thread that starts it.
class TCheckThread : public QThread
{
    Q_OBJECT
public:
    // What the check gives: the figures and findings, the key list exactly as a save builds it and the
    // table row of each record.
    struct TOutcome {
        TKeyCheck Check;
        QVector<TKeyRecord> List;
        QVector<int> Rows;
    };

    // Number: told back by SignDone, to tell this check from others.
    TCheckThread(const TKeyDataModel &Table, const TImportParams &Params, quint64 Number);
    ~TCheckThread() override; // waits for the check's end

    const TKeyDataModel::TListSource &Source() const { return CheckedSource; }
    quint64 Number() const { return CheckNumber; }
    // Once the check has ended.
    TOutcome TakeOutcome() { return std::move(Outcome); }

signals:
    // Sent from the check's own thread at its end.
    void SignDone(quint64 Number);

protected:
    void run() override;

private:
    std::unique_ptr<const TKeyDataModel> Table;
    TImportParams Params;
    TKeyDataModel::TListSource CheckedSource;
    quint64 CheckNumber;
    TOutcome Outcome;
};
