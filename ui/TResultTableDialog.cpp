/*
 * Lays out a line of text, a read-only table and an OK button, then sizes the window to the table.
 * The constructor does all the work, and its order matters at the end: FittingWidth reads the
 * header length that resizeColumnsToContents has just set, and the margins of the installed
 * layout. The widgets are children of the dialog and are destroyed with it.
 */
#include "ui/TResultTableDialog.h"

#include "core/base/TOutsideText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

TResultTableDialog::TResultTableDialog(QWidget *Parent, const QString &Title, const QString &Text,
                                       const QStringList &Headers, const QList<QStringList> &Rows)
    : QDialog(Parent)
{
    setWindowTitle(Title);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(Text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *table = new QTableWidget(int(Rows.size()), int(Headers.size()), this);
    table->setHorizontalHeaderLabels(Headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Rows may differ in length: with 3 headers, a row of 5 shows its first 3 cells, and a row of
    // 2 leaves the last cell without an item.
    for (int row = 0; row < Rows.size(); ++row) // table items show their text as plain text
        for (int column = 0; column < Rows[row].size() && column < Headers.size(); ++column) {
            auto *item = new QTableWidgetItem(Rows[row][column]);
            item->setToolTip(TOutsideText::AsRichText(Rows[row][column])); // whole where the cell cuts it
            table->setItem(row, column, item);
        }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(FittingWidth(*table), height());
}

// As wide as the table's columns need, within the screen's room.
int TResultTableDialog::FittingWidth(const QTableWidget &Table) const
{
    const QMargins margins = layout()->contentsMargins();
    // The vertical scroll bar is counted even when it is not shown, so that its appearing does not
    // take width from the columns.
    const int wanted = Table.horizontalHeader()->length() + 2 * Table.frameWidth() + margins.left() +
                       margins.right() + Table.verticalScrollBar()->sizeHint().width();
    const QScreen *screen = Table.screen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : wanted;
    // The upper bound is raised to 640 because qBound needs its maximum not below its minimum.
    // With 1920 pixels available, room is 1728 and a wanted 2000 gives 1728; with 600 available,
    // room is 540 and the result is still 640.
    return qBound(640, wanted, qMax(640, room));
}
