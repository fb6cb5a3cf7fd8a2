#pragma once

#include "core/check/TKeyListReader.h"
#include "core/keylist/TKeyList.h"

#include <QAbstractTableModel>

// What the next write changes in the device against a key set written before: the keys it adds (with
// their table line) and the keys it removes (with their place in the earlier set), in key order. Served
// read-only to a view.
class TKeyChangesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { ChangeColumn, TypeColumn, KeyColumn, WhereColumn, ColumnCount };
    enum TRole { AddedRole = Qt::UserRole, LineRole };

    explicit TKeyChangesModel(QObject *parent = nullptr);
    ~TKeyChangesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Before: the set written earlier, read from a file of BeforeFormat; After: the set the next write
    // sends, from a file of AfterFormat (a table, as a rule). One reset of the model.
    void SetLists(const TKeyList &Before, TKeyListReader::TFormat BeforeFormat, const TKeyList &After,
                  TKeyListReader::TFormat AfterFormat);
    void Clear();

    int AddedCount() const { return Changes.Added; }
    int RemovedCount() const { return Changes.Removed; }
    int KeptCount() const { return Changes.Kept; }

private:
    QString Where(const TKeyLists::TChange &Change) const;

    TKeyLists::TChanges Changes;
    TKeyListReader::TFormat BeforeFormat = TKeyListReader::KeyFile;
    TKeyListReader::TFormat AfterFormat = TKeyListReader::Table;
};
