#pragma once

#include "core/check/TKeyCheck.h"
#include "core/check/TTableRowsModel.h"
#include "core/params/TImportParams.h"

#include <QVector>

class TKeyDataModel;

// The findings of a table check (TKeyCheck) as a list model with the columns "Строка", "Замечание",
// "Ключевое поле".
class TKeyFindings : public TTableRowsModel
{
    Q_OBJECT
public:
    enum TColumn { LineColumn, KindColumn, FieldColumn, ColumnCount };

    explicit TKeyFindings(QObject *parent = nullptr);
    ~TKeyFindings() override;

    // Shows the findings of Table; they are dropped as soon as the table is reset.
    void SetFindings(const TKeyDataModel *Table, const TImportParams &Params,
                     const QVector<TKeyFinding> &Found);
    const QVector<TKeyFinding> &Findings() const { return Items; }
    // The table row a line of the list refers to.
    int RowOf(int Item) const { return Items.value(Item).Row; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void ClearItems() override { Items.clear(); }

    QVector<TKeyFinding> Items;
};
