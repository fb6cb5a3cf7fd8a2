#include "core/check/TCheckThread.h"

#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

std::unique_ptr<TCheckThread> TCheckThread::Checking(const TKeyDataModel &Table, const TImportParams &Params,
                                                     quint64 Number)
{
    std::shared_ptr<const TKeyDataModel> snapshot = Table.Snapshot();
    auto job = [snapshot, Params](TOutcome &Outcome) {
        TKeyDataUtil list; // of this thread, not the application's
        Outcome.Check = TKeyCheck::Run(*snapshot, Params, list, &Outcome.Rows);
        Outcome.List = list.GetKeys();
    };
    return std::unique_ptr<TCheckThread>(new TCheckThread(job, Number, false));
}

std::unique_ptr<TCheckThread> TCheckThread::Counting(const QVector<TKeyRecord> &Before,
                                                     const QVector<TKeyRecord> &After, quint64 Number)
{
    auto job = [Before, After](TOutcome &Outcome) { Outcome.Changes = TKeyLists::Count(Before, After); };
    return std::unique_ptr<TCheckThread>(new TCheckThread(job, Number, true));
}

TCheckThread::TCheckThread(std::function<void(TOutcome &)> Job, quint64 Number, bool IsCount)
    : Job(std::move(Job)), JobNumber(Number), IsCount(IsCount)
{
}

TCheckThread::~TCheckThread() { wait(); }

void TCheckThread::run()
{
    Job(Outcome);
    emit SignDone(JobNumber);
}
