#include "core/check/TKeyPreview.h"

#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

TKeyPreview::TKeyPreview(QObject *parent) : TTableRowsModel(parent) {}

TKeyPreview::~TKeyPreview() = default;

void TKeyPreview::SetRecords(const TKeyDataModel *NewTable, const TImportParams &NewParams,
                             const QVector<int> &NewRows)
{
    beginResetModel();
    Follow(NewTable, NewParams);
    Rows = Table ? NewRows : QVector<int>();
    endResetModel();
}

QString TKeyPreview::TypeText(int Type)
{
    const QString code = QStringLiteral("(%1)").arg(Type);
    switch (Type) {
    case ktOneWire:
    case ktWiegand:
    case ktDigits:
    case ktKeyFob:
        return TImportParams::TypeName(quint8(Type)) + QLatin1Char(' ') + code;
    default:
        return code;
    }
}

int TKeyPreview::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Rows.size(); }

int TKeyPreview::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TKeyPreview::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Rows.size() || !Table)
        return QVariant();
    const int row = Rows[index.row()];
    if (row < 0 || row >= Table->rowCount())
        return QVariant();
    if (index.column() == LineColumn)
        return Table->SourceLine(row);
    QString line;
    const QStringView field = Table->KeyFieldAt(row, Params, line);
    const TKeyRecord record = TKeyDataModel::KeyOfField(field, Params.KeyType).Record;
    if (index.column() == TypeColumn)
        return TypeText(record.Type);
    if (index.column() == KeyColumn)
        return TKeyListWriter::KeyText(record);
    return QVariant();
}

QVariant TKeyPreview::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TypeColumn:
        return QStringLiteral("Тип");
    case KeyColumn:
        return QStringLiteral("Ключ");
    case LineColumn:
        return QStringLiteral("Строка");
    default:
        return QVariant();
    }
}
