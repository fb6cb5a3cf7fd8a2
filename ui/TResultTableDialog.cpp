#include "ui/TResultTableDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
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
    for (int row = 0; row < Rows.size(); ++row) // table items show their text as plain text
        for (int column = 0; column < Rows[row].size() && column < Headers.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(Rows[row][column]));
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(qMax(width(), 640), height());
}
