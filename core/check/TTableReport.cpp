#include "core/check/TTableReport.h"

#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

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

TTableReport::TTableReport(const QString &HistoryFolder) : KeptWrite(HistoryFolder) {}

void TTableReport::Check(const TKeyDataModel &Table, const TImportParams &Params, bool WithRecords)
{
    CheckedTable = &Table;
    CheckedParams = Params;
    TKeyDataUtil list;
    Rows.clear();
    Result = TKeyCheck::Run(Table, Params, list, WithRecords ? &Rows : nullptr);
    CountLastWrite(list.GetKeys());
    Keys = WithRecords && TableHasRows() ? ListedKeys(Table, list.GetKeys(), Rows) : TKeyList();
    Pending = !WithRecords;
}

bool TTableReport::LookAtHistory()
{
    const bool changed = KeptWrite.Refresh();
    Watcher.Watch(KeptWrite.Folder()); // the data folder is the one of this look
    return changed;
}

bool TTableReport::CompleteRecords()
{
    if (!Pending || !CheckedTable)
        return false;
    Check(*CheckedTable, CheckedParams, true);
    return true;
}

void TTableReport::CountLastWrite(const QVector<TKeyRecord> &TableList)
{
    Figures = TLastWriteFigures();
    if (TableHasRows() && KeptWrite.Unfinished())
        Figures.Unfinished = KeptWrite.Entry().Time;
    if (!TableHasRows() || !KeptWrite.Known())
        return;
    const TKeyLists::TChanges changes = TKeyLists::Count(KeptWrite.Keys().Records, TableList);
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
    else if (Figures.Unfinished.isValid())
        text += QStringLiteral(", последняя запись (%1) не завершена: набор ключей в устройстве неизвестен")
                    .arg(Figures.Unfinished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Which sheet of a workbook of several the table is.
    if (CheckedTable && CheckedTable->Sheet().Count > 1)
        text += QStringLiteral(", лист «%1»").arg(CheckedTable->Sheet().Name);
    return text;
}
