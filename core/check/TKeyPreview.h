#pragma once

#include "core/check/TTableRowsModel.h"
#include "core/params/TImportParams.h"

struct TKeyRecord;

#include <QVector>

class TKeyDataModel;

// The records of the key list exactly as a save or a write delivers them, in their order, with the
// columns "Тип", "Ключ" and "Строка" (the table file's line the record came from). It holds only row
// numbers and reads the few records a view shows from the table again, with the list's own reading.
class TKeyPreview : public TTableRowsModel
{
    Q_OBJECT
public:
    enum TColumn { TypeColumn, KeyColumn, LineColumn, ColumnCount };

    explicit TKeyPreview(QObject *parent = nullptr);
    ~TKeyPreview() override;

    // Rows: the table row of each record, in the list's order. Dropped as soon as the table is reset.
    void SetRecords(const TKeyDataModel *Table, const TImportParams &Params, const QVector<int> &Rows);
    int RowOf(int Record) const { return Rows.value(Record, -1); }
    // The type's name and code, as in "Wiegand (3)".
    static QString TypeText(int Type);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void ClearItems() override { Rows.clear(); }

    QVector<int> Rows;
};
