/*
 * Shows an opened key list as a read-only table of two columns. Open reads the file with a reader
 * of its own and takes over the format and records after every check has passed. The table
 * functions then answer from these records alone, without going back to the file.
 */
#include "core/keylist/TKeyListModel.h"

#include "core/keylist/TKeyListReader.h"

TKeyListModel::TKeyListModel(QObject *parent) : QAbstractTableModel(parent) {}

QString TKeyListModel::Open(const QString &FileName)
{
    TKeyListReader reader;
    const QString error = reader.ReadWritable(FileName);
    if (!error.isEmpty())
        return error;
    if (reader.Entries().isEmpty()) // an empty set would erase the device's keys
        return QStringLiteral("В файле ") + FileName + QStringLiteral(" нет ни одного ключа");
    // Everything that can refuse the file comes before this, so views are reset only for a list
    // that was accepted.
    beginResetModel();
    ListFormat = reader.Format();
    Keys = TKeyLists::Records(reader.Entries());
    endResetModel();
    return QString();
}

QString TKeyListModel::Summary() const
{
    return (ListFormat == KeyFile ? QStringLiteral("Файл ключей: записей %1")
                                  : QStringLiteral("Текстовый список ключей: записей %1"))
        .arg(Keys.size());
}

// A valid parent is a cell, and cells have no children in a flat table.
int TKeyListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Keys.size(); }

int TKeyListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TKeyListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Keys.size())
        return QVariant();
    const TKeyRecord &record = Keys[index.row()];
    return index.column() == TypeColumn ? QString::number(record.Type) : TKeyListFormat::KeyText(record);
}

QVariant TKeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Sections count from 0, records from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == TypeColumn ? QStringLiteral("Тип") : QStringLiteral("Ключ");
}
