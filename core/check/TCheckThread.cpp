#include "core/check/TCheckThread.h"

#include "core/store/TKeyDataUtil.h"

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
    emit SignDone(CheckNumber);
}
