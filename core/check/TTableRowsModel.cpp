/*
 * Ties a derived model's rows to one table at a time: Follow moves the reset connection over, and
 * that table's next reset empties the model through Drop.
 */
#include "core/check/TTableRowsModel.h"

#include "core/table/TKeyDataModel.h"

TTableRowsModel::TTableRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

TTableRowsModel::~TTableRowsModel() = default;

void TTableRowsModel::Follow(const TKeyDataModel *NewTable, const TImportParams &NewParams)
{
    if (Table != NewTable) {
        if (Table)
            disconnect(Table, nullptr, this, nullptr);
        Table = NewTable;
        if (Table)
            connect(Table, &QAbstractItemModel::modelAboutToBeReset, this, &TTableRowsModel::Drop);
    }
    Params = NewParams;
}

void TTableRowsModel::Drop()
{
    // Runs while the table still holds its old lines.
    beginResetModel();
    ClearItems();
    endResetModel();
}
