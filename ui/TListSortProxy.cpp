#include "ui/TListSortProxy.h"

// Qt 5's sort keys on Windows are made with a byte count taken for a count of characters, so that their
// second half is never written: equal texts get unequal keys and lose the list's order. There the texts
// themselves are kept and compared.
#if defined(Q_OS_WIN) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#define TORVIK_COMPARE_TEXTS 1
#else
#define TORVIK_COMPARE_TEXTS 0
#endif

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
    Texts = QStringList();
}

void TListSortProxy::MakeKeys(int Column) const
{
    DropKeys();
    const QAbstractItemModel *source = sourceModel();
    const int rows = source->rowCount();
    if (TORVIK_COMPARE_TEXTS) {
        Texts.reserve(rows);
        for (int row = 0; row < rows; ++row)
            Texts.append(source->index(row, Column).data(sortRole()).toString());
    } else {
        Keys.reserve(size_t(rows));
        for (int row = 0; row < rows; ++row)
            Keys.push_back(Collator.sortKey(source->index(row, Column).data(sortRole()).toString()));
    }
    KeysColumn = Column;
}

bool TListSortProxy::lessThan(const QModelIndex &Left, const QModelIndex &Right) const
{
    const size_t made = TORVIK_COMPARE_TEXTS ? size_t(Texts.size()) : Keys.size();
    if (KeysColumn != Left.column() || made != size_t(sourceModel()->rowCount()))
        MakeKeys(Left.column());
    if (TORVIK_COMPARE_TEXTS)
        return Collator.compare(Texts[Left.row()], Texts[Right.row()]) < 0;
    return Keys[size_t(Left.row())].compare(Keys[size_t(Right.row())]) < 0;
}
