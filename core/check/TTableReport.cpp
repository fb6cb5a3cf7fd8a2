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
    if (Runner) {
        Runner->requestInterruption(); // its result would be dropped: it need not run to its end
        Dropped.push_back(std::move(Runner));
    }
    Clear();
    CheckedTable = &Table;
    CheckedParams = Params;
    CheckedSource = Table.ListSource(Params);
    // With a kept write the changes against it need the table's keys: made on the thread too.
    Start(TCheckThread::Checking(Table, Params, KeptWrite.Exists(), ++LastNumber));
    return true;
}

void TTableReport::Start(std::unique_ptr<TCheckThread> Job)
{
    Runner = std::move(Job);
    connect(Runner.get(), &TCheckThread::SignDone, this, &TTableReport::OnDone);
    Runner->start();
}

bool TTableReport::LookAtHistory()
{
    const bool changed = KeptWrite.Refresh();
    Watcher.Watch(KeptWrite.Folder()); // the data folder is the one of this look
    if (changed)
        ++HistoryChanges;
    return changed;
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
    while (Runner) { // the check, then its count
        Runner->wait();
        Take(*Runner); // its SignDone, still on the way, finds no job of its number
    }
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

// A big list takes a while to compare with the kept write: on the thread too, once the check has ended.
void TTableReport::Take(TCheckThread &Ended)
{
    TCheckThread::TOutcome outcome = Ended.TakeOutcome();
    const bool counted = Ended.Counts();
    Runner.reset();
    if (counted && CountedHistory == HistoryChanges) {
        Figures = {true, outcome.Changes.Added, outcome.Changes.Removed, QDateTime()};
    } else if (counted) {
        CountLastWrite(); // another kept write came meanwhile
    } else {
        Result = std::move(outcome.Check);
        List = std::move(outcome.List);
        Rows = std::move(outcome.Rows);
        KeysMade = !outcome.Keys.isEmpty();
        Keys = std::move(outcome.Keys);
        if (CanCount()) {
            CountedHistory = HistoryChanges;
            Start(TCheckThread::Counting(KeptWrite.Keys().Records, List, ++LastNumber));
            return;
        }
        CountLastWrite(); // no set to count against: what the history tells of its newest write
    }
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
    Keys = TCheckThread::ListedKeys(List, Rows, *CheckedTable);
    return Keys;
}

// Waits while the kept write is still being read (it was started before the table was).
bool TTableReport::CanCount() { return TableHasRows() && KeptWrite.Known(); }

void TTableReport::CountLastWrite()
{
    Figures = TLastWriteFigures();
    if (TableHasRows() && KeptWrite.Unfinished()) {
        Figures.Unfinished = KeptWrite.Entry().Time;
        Figures.Rebuilt = KeptWrite.Entry().Rebuilt;
    }
    if (!CanCount())
        return;
    const TKeyLists::TChanges changes = TKeyLists::Count(KeptWrite.Keys().Records, List);
    Figures = {true, changes.Added, changes.Removed, QDateTime()};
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
    else if (Figures.Rebuilt)
        text += QStringLiteral(", индекс истории восстановлен (%1): набор ключей в устройстве неизвестен")
                    .arg(Figures.Unfinished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    else if (Figures.Unfinished.isValid())
        text += QStringLiteral(", последняя запись (%1) не завершена: набор ключей в устройстве неизвестен")
                    .arg(Figures.Unfinished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Which sheet of a workbook of several the table is.
    if (CheckedTable && CheckedTable->Sheet().Count > 1)
        text += QStringLiteral(", лист «%1»").arg(CheckedTable->Sheet().Name);
    return text;
}

QString TTableReport::RunningText() { return QStringLiteral("Проверка таблицы\u2026"); }
