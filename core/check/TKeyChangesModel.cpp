#include "core/check/TKeyChangesModel.h"

#include "core/check/TKeyPreview.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"

TKeyChangesModel::TKeyChangesModel(QObject *parent) : QAbstractTableModel(parent) {}

TKeyChangesModel::~TKeyChangesModel() = default;

int TKeyChangesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Changes.Changes.size();
}

int TKeyChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TKeyChangesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Changes.Changes.size() || index.column() >= ColumnCount)
        return QVariant();
    const TKeyLists::TChange &change = Changes.Changes[index.row()];
    if (role == AddedRole)
        return change.Added;
    if (role == LineRole)
        return change.Key.Line;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ChangeColumn:
        return change.Added ? QStringLiteral("добавится") : QStringLiteral("удалится");
    case TypeColumn:
        return TKeyPreview::TypeText(change.Key.Record.Type); // as the window's list of keys shows them
    case KeyColumn:
        return TKeyListWriter::KeyText(change.Key.Record);
    default:
        return Where(change);
    }
}

QVariant TKeyChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    static const QStringList labels{QStringLiteral("Изменение"), QStringLiteral("Тип"),
                                    QStringLiteral("Ключ"), QStringLiteral("Где")};
    return labels[section];
}

void TKeyChangesModel::SetLists(const TKeyList &Before, TKeyListReader::TFormat BeforeFormat,
                                const TKeyList &After, TKeyListReader::TFormat AfterFormat)
{
    beginResetModel();
    Changes = TKeyLists::Compare(Before, After);
    this->BeforeFormat = BeforeFormat;
    this->AfterFormat = AfterFormat;
    endResetModel();
}

void TKeyChangesModel::Clear()
{
    beginResetModel();
    Changes = TKeyLists::TChanges();
    endResetModel();
}

QString TKeyChangesModel::Where(const TKeyLists::TChange &Change) const
{
    return TKeyListReader::Place(Change.Added ? AfterFormat : BeforeFormat, Change.Key.Line);
}
