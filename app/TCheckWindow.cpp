/*
 * Shows the result of a table check in two tabs, the findings and the key records, and reports an
 * activated line as a row of the main table. Recheck keeps the table and the settings and has Fill
 * run the check, which feeds both models. While the window is hidden Fill leaves out the records
 * and marks them as pending, and the next showEvent makes up for it from the kept table and
 * settings.
 */
#include "app/TCheckWindow.h"

#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TCheckWindow::TCheckWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Проверка таблицы"));
    const QFontMetrics metrics = fontMetrics();
    // Width in pixels of Count average characters plus 16 for the margins: with a 7 pixel average,
    // chars(8) is 72.
    auto chars = [&metrics](int Count) { return metrics.averageCharWidth() * Count + 16; };
    FindingsTable = CreateView(&Findings, {chars(8)});
    FindingsTable->setColumnWidth(TKeyFindings::FieldColumn, chars(22));
    // The long text of a finding last, where it has the room that is left.
    FindingsTable->horizontalHeader()->moveSection(TKeyFindings::FieldColumn, TKeyFindings::KindColumn);
    PreviewTable = CreateView(&Preview, {chars(14), chars(22)});
    // A line of the view is not a row of the table; RowOf translates it before the signal goes
    // out. The preview below does the same with its own model.
    connect(FindingsTable, &QAbstractItemView::activated, this,
            [this](const QModelIndex &Index) { emit SignShowRow(Findings.RowOf(Index.row())); });
    connect(PreviewTable, &QAbstractItemView::activated, this,
            [this](const QModelIndex &Index) { emit SignShowRow(Preview.RowOf(Index.row())); });
    TabWidget = new QTabWidget(this);
    TabWidget->addTab(FindingsTable, QStringLiteral("Замечания"));
    TabWidget->addTab(PreviewTable, QStringLiteral("Ключи"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabWidget);
    resize(chars(130), 420);
}

TCheckWindow::~TCheckWindow() = default;

// Column widths are set, not measured: measuring a million rows would take far too long.
QTableView *TCheckWindow::CreateView(QAbstractItemModel *Model, const QList<int> &Widths)
{
    auto *view = new QTableView(this);
    view->setModel(Model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Follows the visual order, so in the findings table the column moved to the end gets the
    // spare width.
    view->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < Widths.size(); ++column)
        view->setColumnWidth(column, Widths[column]);
    return view;
}

TKeyCheck TCheckWindow::Recheck(const TKeyDataModel &NewTable, const TImportParams &NewParams)
{
    // A guarded pointer, not a copy: it turns null when the model is destroyed, which showEvent
    // tests before it fills again.
    Table = &NewTable;
    Params = NewParams;
    return Fill(isVisible());
}

// Finding the row of every record takes longer than the check itself: only for a window that shows them.
void TCheckWindow::showEvent(QShowEvent *event)
{
    // A show event also comes when a minimized window is restored; the flag keeps that from
    // repeating the check.
    if (RecordsPending && Table)
        Fill(true);
    QWidget::showEvent(event);
}

TKeyCheck TCheckWindow::Fill(bool WithRecords)
{
    // A list of its own, so a check leaves alone the shared one that a save or a write uses.
    TKeyDataUtil list;
    QVector<int> listRows;
    const TKeyCheck check = TKeyFindings::Check(*Table, Params, list, WithRecords ? &listRows : nullptr);
    Findings.SetFindings(Table, Params, check.Findings);
    // Without records listRows is still empty here, so the preview does not go on showing rows of
    // an earlier check.
    Preview.SetRecords(Table, Params, listRows);
    RecordsPending = !WithRecords;
    return check;
}
