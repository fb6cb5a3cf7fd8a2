#pragma once

#include "core/check/TTableRowsModel.h"
#include "core/params/TImportParams.h"

#include <QVector>

class TKeyDataModel;
class TKeyDataUtil;

// One doubt about a table row, found while its key list was built.
struct TKeyFinding {
    enum TKind : quint8 {
        Duplicate,        // the key repeats an earlier row and is dropped
        Unreadable,       // not a number of its type: written as 0
        Scientific,       // a number a spreadsheet turned into scientific notation (1,23E+11)
        Short,            // all digits, shorter than the usual length of its type: leading zeros lost
        ShiftedColumns,   // a separator inside quotes moved the fields: another field was read as the key
        PhoneWithoutPlus, // a phone number whose "+" a spreadsheet removed, read as a hexadecimal key
    };
    int Row; // table row, counting from 0
    TKind Kind;
    int Detail; // Duplicate: the row it repeats; Short: the usual length

    // A cell that looks damaged, as opposed to a key the list drops or writes as 0.
    bool IsSuspect() const { return Kind != Duplicate && Kind != Unreadable; }
};

// What building the key list of a table found: its figures and every doubtful row in row order.
struct TKeyCheck {
    int Rows = 0;
    int Records = 0;
    int Duplicates = 0;
    int Unreadable = 0;
    QVector<TKeyFinding> Findings;
};

// The findings of a table as a list model with the columns "Строка", "Замечание", "Ключевое поле",
// and the one check that finds them for the window and the console tool alike.
class TKeyFindings : public TTableRowsModel
{
    Q_OBJECT
public:
    enum TColumn { LineColumn, KindColumn, FieldColumn, ColumnCount };

    explicit TKeyFindings(QObject *parent = nullptr);
    ~TKeyFindings() override;

    // Builds the key list of Table into List (ordered, first of equal keys kept, exactly as for a save)
    // and checks every row on the way. ListRows, when given, receives the row of each record of List.
    static TKeyCheck Check(const TKeyDataModel &Table, const TImportParams &Params, TKeyDataUtil &List,
                           QVector<int> *ListRows = nullptr);
    // What a finding means, as the report and the window word it (without the duplicate's line).
    static QString KindText(const TKeyFinding &Finding, const TKeyDataModel &Table);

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
