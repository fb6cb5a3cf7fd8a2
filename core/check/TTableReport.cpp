#include "core/check/TTableReport.h"

#include "core/check/TCheckThread.h"

#include <algorithm>

TTableReport::TTableReport(const QString &HistoryFolder) : KeptWrite(HistoryFolder) {}

TTableReport::~TTableReport()
{
    Runner.reset();
    Dropped.clear();
}

bool TTableReport::Update(const TKeyDataModel &Table, const TImportParams &Params)
{
    if (Follows(Table, Params)) {
        CheckedParams = Params; // the folder last chosen, for the window's dialogs
        if (!Running())
            CountLastWrite(); // a running check counts when it ends
        return false;
    }
    if (Runner)
        Dropped.push_back(std::move(Runner));
    Clear();
    CheckedTable = &Table;
    CheckedParams = Params;
    CheckedSource = Table.ListSource(Params);
    Runner = std::make_unique<TCheckThread>(Table, Params, ++LastNumber);
    connect(Runner.get(), &TCheckThread::SignDone, this, &TTableReport::OnDone);
    Runner->start();
    return true;
}

void TTableReport::Check(const TKeyDataModel &Table, const TImportParams &Params)
{
    Update(Table, Params);
    Finish();
}

bool TTableReport::Finish()
{
    if (!Runner)
        return false;
    Runner->wait();
    Take(*Runner); // its SignDone, still on the way, finds no check of its number
    return true;
}

bool TTableReport::Follows(const TKeyDataModel &Table, const TImportParams &Params) const
{
    return CheckedTable == &Table && CheckedSource == Table.ListSource(Params);
}

// A signal of a check whose result was taken already, or of one dropped, finds no running check.
void TTableReport::OnDone(quint64 Number)
{
    if (Runner && Runner->Number() == Number) {
        Take(*Runner);
        return;
    }
    Dropped.erase(std::remove_if(Dropped.begin(), Dropped.end(),
                                 [Number](const std::unique_ptr<TCheckThread> &Thread) {
                                     return Thread->Number() == Number;
                                 }),
                  Dropped.end());
}

void TTableReport::Take(TCheckThread &Ended)
{
    TCheckThread::TOutcome outcome = Ended.TakeOutcome();
    Result = std::move(outcome.Check);
    List = std::move(outcome.List);
    Rows = std::move(outcome.Rows);
    Runner.reset();
    CountLastWrite();
    emit SignChecked();
}

void TTableReport::Clear()
{
    // Assigned, not cleared: clearing a list shared with the key store would copy it first.
    Result = TKeyCheck();
    List = QVector<TKeyRecord>();
    Rows = QVector<int>();
    Keys = TKeyList();
    KeysMade = false;
    Figures = TLastWriteFigures();
}

const TKeyList &TTableReport::TableKeys()
{
    // Only of the table the rows are of: a later load gives its table a new source.
    if (KeysMade || Running() || !CheckedTable || CheckedTable->ListSource(CheckedParams) != CheckedSource)
        return Keys;
    KeysMade = true;
    Keys.reserve(List.size());
    for (int i = 0; i < List.size(); ++i)
        Keys.append({List[i], CheckedTable->SourceLine(Rows[i])});
    return Keys;
}

void TTableReport::CountLastWrite()
{
    Figures = TLastWriteFigures();
    if (!TableHasRows() || !KeptWrite.Known())
        return;
    const TKeyLists::TChanges changes = TKeyLists::Count(KeptWrite.Keys().Records, List);
    Figures = {true, changes.Added, changes.Removed};
}

QString TTableReport::Text(int Rows, int Records, int Duplicates, int Unreadable) const
{
    if (Rows == 0)
        return QString();
    QString text = QStringLiteral("Записей: %1, повторов отброшено: %2, нечитаемых ключей: %3")
                       .arg(Records)
                       .arg(Duplicates)
                       .arg(Unreadable);
    if (Figures.Known)
        text += QStringLiteral(", +%1 \u2212%2 к последней записи").arg(Figures.Added).arg(Figures.Removed);
    return text;
}

QString TTableReport::RunningText() { return QStringLiteral("Проверка таблицы\u2026"); }
