#pragma once

#include "core/params/TImportParams.h"

#include <QAbstractTableModel>
#include <QPointer>

class TKeyDataModel;

// A list model about rows of the key table (findings, records): it keeps the table and the parameters
// its lines are read with, and empties itself as soon as the table is reset, since its rows then refer
// to lines that are gone.
class TTableRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TTableRowsModel(QObject *parent = nullptr);
    ~TTableRowsModel() override;

protected:
    // Call inside a model reset, before the new items are taken.
    void Follow(const TKeyDataModel *NewTable, const TImportParams &NewParams);
    virtual void ClearItems() = 0;

    QPointer<const TKeyDataModel> Table;
    TImportParams Params;

private:
    void Drop();
};
