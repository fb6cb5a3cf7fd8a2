/*
 * Asks for an FTP target and keeps its settings between uploads. The constructor fills the fields
 * from the given target; accept reads them into a copy, checks it and replaces Accepted only when
 * every check has passed, so Target gives the caller checked input after an accepted dialog.
 * Stored and Store are the separate path to the settings and do not touch the dialog's fields.
 */
#include "ui/TFtpUploadDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Stored and Store share these keys: renaming one loses the value users have already saved under
// it.
const QString AddressKey = QStringLiteral("FtpUpload/Address");
const QString UserKey = QStringLiteral("FtpUpload/User");
const QString FolderKey = QStringLiteral("FtpUpload/Folder");
const QString FtpsKey = QStringLiteral("FtpUpload/Ftps");
const QString CertificateKey = QStringLiteral("FtpUpload/Certificate");
const QString PassiveKey = QStringLiteral("FtpUpload/Passive");

} // namespace

TFtpUploadDialog::TFtpUploadDialog(const TFtpTarget &Target, QWidget *Parent)
    : QDialog(Parent), Accepted(Target)
{
    setWindowTitle(QStringLiteral("Загрузка на устройство по FTP"));
    auto *form = new QFormLayout;
    // Without a host the field stays empty, so that the placeholder shows the expected form.
    Address = new QLineEdit(Target.Host.isEmpty() ? QString() : Target.Address(), this);
    Address->setPlaceholderText(QStringLiteral("192.168.1.10 или 192.168.1.10:2121"));
    form->addRow(QStringLiteral("Адрес:"), Address);
    User = new QLineEdit(Target.User, this);
    form->addRow(QStringLiteral("Пользователь:"), User);
    Password = new QLineEdit(Target.Password, this);
    Password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль:"), Password);
    Folder = new QLineEdit(Target.Folder, this);
    form->addRow(QStringLiteral("Папка:"), Folder);
    Ftps = new QCheckBox(QStringLiteral("FTPS (шифрованное соединение)"), this);
    Ftps->setChecked(Target.Ftps);
    form->addRow(QString(), Ftps);
    Certificate = new QLineEdit(Target.TrustedCertificate, this);
    Certificate->setPlaceholderText(QStringLiteral("файл PEM самоподписанного сертификата сервера"));
    // Set by hand, because the toggled signal is connected only after the box has got its first
    // state.
    Certificate->setEnabled(Target.Ftps);
    form->addRow(QStringLiteral("Доверенный сертификат:"), Certificate);
    Passive = new QCheckBox(QStringLiteral("Пассивный режим"), this);
    Passive->setChecked(Target.Passive);
    form->addRow(QString(), Passive);
    connect(Ftps, &QCheckBox::toggled, Certificate, &QWidget::setEnabled);

    Fault = new QLabel(this);
    Fault->setTextFormat(Qt::PlainText);
    Fault->setStyleSheet(QStringLiteral("color: #b00000"));
    Fault->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Загрузить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TFtpUploadDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFtpUploadDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Fault);
    layout->addWidget(buttons);
    // With the address already filled in, the password is what is left to type.
    if (!Target.Host.isEmpty() && Target.Password.isEmpty())
        Password->setFocus();
}

// Until accept succeeds this is the target the dialog was opened with, also after a cancel.
TFtpTarget TFtpUploadDialog::Target() const { return Accepted; }

void TFtpUploadDialog::accept()
{
    // Work on a copy: a fault found halfway leaves Accepted whole. The first fault ends the
    // attempt with the dialog still open, the typed text untouched.
    TFtpTarget target = Accepted;
    if (!target.SetAddress(Address->text()))
        return ShowFault(
            QStringLiteral("Неверный адрес: нужно имя или IP-адрес сервера, можно с портом (адрес:порт)"));
    if (!target.SetFolder(Folder->text()))
        return ShowFault(QStringLiteral("Неверное имя папки"));
    target.User = User->text().trimmed();
    // Not trimmed, unlike the user: spaces can be part of a password.
    target.Password = Password->text();
    target.Ftps = Ftps->isChecked();
    // Without FTPS the path left in the disabled field is dropped, so it is neither checked below
    // nor stored later.
    target.TrustedCertificate = target.Ftps ? Certificate->text().trimmed() : QString();
    target.Passive = Passive->isChecked();
    // Comes after the FTPS and certificate fields are set, since the check is made on the target
    // itself.
    if (const QString problem = target.CertificateProblem(); !problem.isEmpty())
        return ShowFault(problem);
    Accepted = target;
    QDialog::accept();
}

void TFtpUploadDialog::ShowFault(const QString &Text)
{
    // Nothing hides the label again: the next fault replaces the text, and a successful accept
    // closes the dialog.
    Fault->setText(Text);
    Fault->show();
}

TFtpTarget TFtpUploadDialog::Stored(const QSettings &Store)
{
    TFtpTarget target;
    target.SetAddress(Store.value(AddressKey).toString());
    target.User = Store.value(UserKey).toString();
    // With nothing stored yet, the folder is the root, FTPS is off and passive mode is on.
    target.SetFolder(Store.value(FolderKey, QStringLiteral("/")).toString());
    target.Ftps = Store.value(FtpsKey, false).toBool();
    target.TrustedCertificate = Store.value(CertificateKey).toString();
    target.Passive = Store.value(PassiveKey, true).toBool();
    return target;
}

// Takes a target that accept has let through; a field added here needs its counterpart in Stored,
// or it is lost at the next upload.
void TFtpUploadDialog::Store(QSettings &Store, const TFtpTarget &Target)
{
    Store.setValue(AddressKey, Target.Address());
    Store.setValue(UserKey, Target.User);
    Store.setValue(FolderKey, Target.Folder);
    Store.setValue(FtpsKey, Target.Ftps);
    Store.setValue(CertificateKey, Target.TrustedCertificate);
    Store.setValue(PassiveKey, Target.Passive);
}
