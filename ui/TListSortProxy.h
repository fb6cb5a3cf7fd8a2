#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <vector>

// The order a click on a column header asks for, over a list of the check window without copying its
// rows: by the column's text as a person reads it (numbers by value, case ignored). A list holds up to
// a million rows that are read again from the table for every cell asked: each cell of the column is
// read once for a sort, not at every comparison, and the keys made of them go when the sort is done.
class TListSortProxy : public QSortFilterProxyModel
{
public:
    TListSortProxy(QAbstractItemModel *Source, QObject *Parent);

protected:
    bool lessThan(const QModelIndex &Left, const QModelIndex &Right) const override;

private:
    void DropKeys() const;
    void MakeKeys(int Column) const;

    QCollator Collator;
    mutable int KeysColumn = -1;
    mutable std::vector<QCollatorSortKey> Keys; // of each source row, in the column KeysColumn
    mutable QStringList Texts;                  // instead of the keys where they are unsound (the .cpp)
};
