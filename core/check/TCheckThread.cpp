#include "core/check/TCheckThread.h"

#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

std::unique_ptr<TCheckThread> TCheckThread::Checking(const TKeyDataModel &Table, const TImportParams &Params,
                                                     bool WithKeys, quint64 Number)
{
    std::shared_ptr<const TKeyDataModel> snapshot = Table.Snapshot();
    auto job = [snapshot, Params, WithKeys](TOutcome &Outcome) {
        TKeyDataUtil list; // of this thread, not the application's
        Outcome.Check = TKeyCheck::Run(*snapshot, Params, list, &Outcome.Rows);
        Outcome.List = list.GetKeys();
        if (WithKeys)
            Outcome.Keys = ListedKeys(Outcome.List, Outcome.Rows, *snapshot);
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

TCheckThread::~TCheckThread()
{
    requestInterruption(); // nobody takes its result any more
    wait();
}

TKeyList TCheckThread::ListedKeys(const QVector<TKeyRecord> &List, const QVector<int> &Rows,
                                  const TKeyDataModel &Table)
{
    TKeyList keys;
    keys.reserve(List.size());
    for (int i = 0; i < List.size(); ++i)
        keys.append({List[i], Table.SourceLine(Rows[i])});
    return keys;
}

void TCheckThread::run()
{
    Job(Outcome);
    emit SignDone(JobNumber);
}
