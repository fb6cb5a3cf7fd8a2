#pragma once

#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListFormat.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

// A key file or text key list opened as what it is: its records in the file's order, the type code and
// the key as the text key list writes them, for the window's table. Its records go out as they stand.
class TKeyListModel : public QAbstractTableModel, public TKeyListKind
{
    Q_OBJECT
public:
    enum TColumn { TypeColumn, KeyColumn, ColumnCount };

    explicit TKeyListModel(QObject *parent = nullptr);

    // Reads FileName as a list that may go to the device: exactly what the program writes, in its order,
    // with a key at least. The list shown changes only on success; the result is empty then, else the
    // message naming the first defect.
    QString Open(const QString &FileName);

    TFormat Format() const { return ListFormat; }
    const QVector<TKeyRecord> &Records() const { return Keys; }
    // What was opened, for the report field: "Файл ключей: записей 13".
    QString Summary() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TFormat ListFormat = NoKeyList;
    QVector<TKeyRecord> Keys;
};
