/*
 * Lets the user edit four import parameters in one small form. The constructor fills the fields
 * from the caller's TImportParams and keeps a reference to it, and accept() is the one place that
 * writes back. Before that it reads the two typed fields through ReadKeyColumn and ReadSeparator;
 * if either fails, an error is shown through the TUserDialogs passed in and the form stays open.
 */
#include "ui/TSetupDialog.h"

#include "ui/TUserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// A label's & shortcut moves the focus only when the label has a buddy, so each field's label must
// be tied to its field here.
QLabel *BuddyLabel(const QString &Text, QWidget *Buddy, QWidget *Parent)
{
    auto *label = new QLabel(Text, Parent);
    label->setBuddy(Buddy);
    return label;
}

} // namespace

// Params must not be null, as it is dereferenced at once. It is held by reference and Dialogs by
// pointer, so both must outlive the dialog. Inside the body the name Params means the pointer
// argument, not the member.
TSetupDialog::TSetupDialog(QWidget *parent, TImportParams *Params, TUserDialogs *Dialogs)
    : QDialog(parent), Params(*Params), Dialogs(Dialogs)
{
    setWindowTitle(QStringLiteral("Параметры"));
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(10, 6, 10, 6);

    // Created in this order, which is also the keyboard focus order.
    SepEdit = new QLineEdit(QString(Params->Separator), this);
    QLabel *sepLabel = BuddyLabel(QStringLiteral("&Разделитель CSV"), SepEdit, this);
    HeaderCheck = new QCheckBox(this);
    HeaderCheck->setChecked(Params->FileHasHeader);
    QLabel *headerLabel = BuddyLabel(QStringLiteral("&Есть заголовок"), HeaderCheck, this);
    KeyColumnEdit = new QLineEdit(QString::number(Params->KeyColumn), this);
    QLabel *columnLabel = BuddyLabel(QStringLiteral("&Колонка с ключом"), KeyColumnEdit, this);
    KeyTypeBox = new QComboBox(this);
    KeyTypeBox->addItems(TImportParams::KeyTypeNames());
    // KeyType is used directly as a position in KeyTypeNames(), here and again in accept(), so the
    // order of the names must match the stored values.
    KeyTypeBox->setCurrentIndex(Params->KeyType);
    QLabel *typeLabel = BuddyLabel(QStringLiteral("&Тип ключей по умолчанию"), KeyTypeBox, this);
    auto *okButton = new QPushButton(QStringLiteral("&OK"), this);
    auto *cancelButton = new QPushButton(QStringLiteral("&Отмена"), this);

    grid->addWidget(sepLabel, 0, 0);
    grid->addWidget(SepEdit, 0, 1);
    grid->addWidget(headerLabel, 1, 0);
    grid->addWidget(HeaderCheck, 1, 1);
    grid->addWidget(columnLabel, 2, 0);
    grid->addWidget(KeyColumnEdit, 2, 1);
    grid->addWidget(typeLabel, 3, 0);
    grid->addWidget(KeyTypeBox, 3, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum), 4, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum), 4, 1);
    grid->addWidget(okButton, 5, 0);
    grid->addWidget(cancelButton, 5, 1);

    // OK goes to the checking override below, so the form cannot be accepted by this button with a
    // bad value.
    connect(okButton, &QPushButton::clicked, this, &TSetupDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &TSetupDialog::reject);
}

TSetupDialog::~TSetupDialog() = default;

// Blanks around the number are ignored: " 7 " gives 7, while "-1", "1.5" and empty text give
// false. Column is written even on failure, so the caller must not pass a live parameter.
bool TSetupDialog::ReadKeyColumn(int *Column) const
{
    bool ok = false;
    *Column = KeyColumnEdit->text().trimmed().toInt(&ok, 10);
    return ok && *Column >= 0;
}

bool TSetupDialog::ReadSeparator(QChar *Separator) const
{
    return TImportParams::ReadSeparator(SepEdit->text(), Separator);
}

// All four values are taken together and only when both checks pass, so that Cancel after an error
// leaves the parameters exactly as they were.
void TSetupDialog::accept()
{
    int column = 0;
    QChar separator;
    if (!ReadKeyColumn(&column) || !ReadSeparator(&separator)) {
        Dialogs->Critical(this, QStringLiteral("Ошибка"), QStringLiteral("Недопустимое значение"));
        // Leaving without QDialog::accept() keeps the window open, with the typed text still there
        // to be corrected.
        return;
    }
    Params.KeyColumn = column;
    Params.Separator = separator;
    Params.FileHasHeader = HeaderCheck->isChecked();
    Params.KeyType = KeyTypeBox->currentIndex();
    QDialog::accept();
}
