/*
 * Builds a list with one ticked box per entry and reports which boxes are still ticked. The
 * constructor fills the list in the order of the entries, so a row number is also an index into
 * them, and the OK button follows the result of the same method the caller reads afterwards.
 */
#include "ui/TChoiceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TChoiceDialog::TChoiceDialog(QWidget *Parent, const QString &Title, const QString &Text,
                             const QStringList &Entries)
    : QDialog(Parent)
{
    setWindowTitle(Title);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(Text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    List = new QListWidget(this);
    for (const QString &entry : Entries) { // device replies: a list item shows them as plain text
        auto *item = new QListWidgetItem(entry, List);
        // Without the selectable flag a row can only be ticked, not highlighted as if that chose
        // it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(List);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing ticked, nothing to do: OK only while one is.
    connect(List, &QListWidget::itemChanged, this,
            [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!Ticked().isEmpty()); });
}

// Returns ascending indexes: with the middle one of three entries unticked, the result is 0 and 2.
QList<int> TChoiceDialog::Ticked() const
{
    QList<int> ticked;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            ticked.append(i);
    return ticked;
}
