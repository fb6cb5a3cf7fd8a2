#include "core/check/TKeyFindings.h"

#include "core/table/TKeyDataModel.h"

TKeyFindings::TKeyFindings(QObject *parent) : TTableRowsModel(parent) {}

TKeyFindings::~TKeyFindings() = default;

void TKeyFindings::SetFindings(const TKeyDataModel *NewTable, const TImportParams &NewParams,
                               const QVector<TKeyFinding> &Found)
{
    beginResetModel();
    Follow(NewTable, NewParams);
    Items = Table ? Found : QVector<TKeyFinding>();
    endResetModel();
}

int TKeyFindings::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Items.size(); }

int TKeyFindings::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TKeyFindings::data(const QModelIndex &index, int role) const
{
    const bool kindTip = role == Qt::ToolTipRole && index.column() == KindColumn; // for a narrow window
    if ((role != Qt::DisplayRole && !kindTip) || !index.isValid() || index.row() >= Items.size() || !Table)
        return QVariant();
    const TKeyFinding &finding = Items[index.row()];
    if (finding.Row >= Table->rowCount())
        return QVariant();
    switch (index.column()) {
    case LineColumn:
        return Table->SourceLine(finding.Row);
    case KindColumn:
        return TKeyCheck::KindText(finding, *Table);
    case FieldColumn: {
        QString line;
        return Table->KeyFieldAt(finding.Row, Params, line).toString();
    }
    default:
        return QVariant();
    }
}

QVariant TKeyFindings::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case LineColumn:
        return QStringLiteral("Строка");
    case KindColumn:
        return QStringLiteral("Замечание");
    case FieldColumn:
        return QStringLiteral("Ключевое поле");
    default:
        return QVariant();
    }
}
