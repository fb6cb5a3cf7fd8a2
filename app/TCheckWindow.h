#pragma once

#include "keydata/TKeyFindings.h"
#include "keydata/TKeyPreview.h"

#include <QPointer>
#include <QWidget>

class QTabWidget;
class QTableView;
class TKeyDataModel;

// "Проверка таблицы": every doubtful row of the table ("Замечания") and the records exactly as a save or
// a write delivers them ("Ключи"). Not modal; activating a line (double click, Enter) asks the main
// window to show that row of the table.
class TCheckWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TCheckWindow(QWidget *parent = nullptr);
    ~TCheckWindow() override;

    // Checks Table with its own key list (the one a save or a write uses stays untouched), shows the
    // result and returns its figures. The records' rows are found only while the window is shown.
    TKeyCheck Recheck(const TKeyDataModel &Table, const TImportParams &Params);

    TKeyFindings &FindingsModel() { return Findings; }
    TKeyPreview &PreviewModel() { return Preview; }
    QTabWidget *Tabs() const { return TabWidget; }
    QTableView *FindingsView() const { return FindingsTable; }
    QTableView *PreviewView() const { return PreviewTable; }

signals:
    void SignShowRow(int Row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTableView *CreateView(QAbstractItemModel *Model, const QList<int> &Widths);
    TKeyCheck Fill(bool WithRecords);

    TKeyFindings Findings;
    TKeyPreview Preview;
    QPointer<const TKeyDataModel> Table;
    TImportParams Params;
    bool RecordsPending = false; // the records of the last check are still to be shown
    QTabWidget *TabWidget = nullptr;
    QTableView *FindingsTable = nullptr;
    QTableView *PreviewTable = nullptr;
};
