#include "core/check/TCheckThread.h"

#include "core/store/TKeyDataUtil.h"

namespace {

// The table's list with the file line of each record.
TKeyList ListedKeys(const TKeyDataModel &Table, const QVector<TKeyRecord> &List, const QVector<int> &Rows)
{
    TKeyList keys;
    keys.reserve(List.size());
    for (int i = 0; i < List.size(); ++i)
        keys.append({List[i], Table.SourceLine(Rows[i])});
    return keys;
}

} // namespace

TCheckThread::TCheckThread(const TKeyDataModel &Table, const TImportParams &Params, quint64 Number)
    : Table(Table.Snapshot()), Params(Params), CheckedSource(Table.ListSource(Params)), CheckNumber(Number)
{
}

TCheckThread::~TCheckThread() { wait(); }

void TCheckThread::run()
{
    TKeyDataUtil list; // of this thread, not the application's
    Outcome.Check = TKeyCheck::Run(*Table, Params, list, &Outcome.Rows);
    Outcome.List = list.GetKeys();
    if (Outcome.Check.Rows != 0)
        Outcome.Keys = ListedKeys(*Table, Outcome.List, Outcome.Rows);
    emit SignDone(CheckNumber);
}
