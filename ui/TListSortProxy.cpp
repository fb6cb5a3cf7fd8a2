#include "ui/TListSortProxy.h"

// In the program's language: the C locale's order knows no numbers.
TListSortProxy::TListSortProxy(QAbstractItemModel *Source, QObject *Parent)
    : QSortFilterProxyModel(Parent), Collator(QLocale(QLocale::Russian, QLocale::Russia))
{
    Collator.setNumericMode(true);
    Collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Connected before the proxy's own handlers: a change of the rows drops the keys before it sorts again.
    connect(Source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { DropKeys(); });
    connect(Source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { DropKeys(); });
    connect(Source, &QAbstractItemModel::dataChanged, this, [this] { DropKeys(); });
    connect(Source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { DropKeys(); });
    connect(Source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { DropKeys(); });
    setSourceModel(Source);
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] { DropKeys(); }); // sorted: not needed
}

void TListSortProxy::DropKeys() const
{
    KeysColumn = -1;
    Keys.clear();
    Keys.shrink_to_fit();
}

void TListSortProxy::MakeKeys(int Column) const
{
    DropKeys();
    const QAbstractItemModel *source = sourceModel();
    const int rows = source->rowCount();
    Keys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row)
        Keys.push_back(Collator.sortKey(source->index(row, Column).data(sortRole()).toString()));
    KeysColumn = Column;
}

bool TListSortProxy::lessThan(const QModelIndex &Left, const QModelIndex &Right) const
{
    if (KeysColumn != Left.column() || Keys.size() != size_t(sourceModel()->rowCount()))
        MakeKeys(Left.column());
    return Keys[size_t(Left.row())].compare(Keys[size_t(Right.row())]) < 0;
}
