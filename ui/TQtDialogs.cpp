/*
 * Shows real Qt windows behind the TUserDialogs interface: each method builds its dialog on the
 * stack, runs it with exec() and turns the outcome into a plain value, keeping no state between
 * calls. The message boxes share ShowBox, and the open and save choices share RunFileDialog. A
 * cancelled choice comes back as a default result: Accepted false, an empty string or false.
 */
#include "ui/TQtDialogs.h"

#include "ui/TChoiceDialog.h"
#include "ui/TFileNameDialog.h"
#include "ui/TFtpUploadDialog.h"
#include "ui/TResultTableDialog.h"

namespace {

QMessageBox::StandardButton ShowBox(QMessageBox::Icon Icon, QWidget *Parent, const QString &Title,
                                    const QString &Text, QMessageBox::StandardButtons Buttons,
                                    QMessageBox::StandardButton Default)
{
    QMessageBox box(Icon, Title, Text, Buttons, Parent);
    // Set before exec(): by default QMessageBox guesses the format, and a name such as "<b>x</b>"
    // would lose its tags on screen.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(Default);
    return QMessageBox::StandardButton(box.exec());
}

TUserDialogs::TFileChoice RunFileDialog(TFileNameDialog &Dialog)
{
    TUserDialogs::TFileChoice choice;
    // On cancel the untouched choice goes back, with Accepted false and both strings empty.
    if (Dialog.exec() != QDialog::Accepted)
        return choice;
    choice.Accepted = true;
    choice.Directory = Dialog.directory().path();
    choice.FileName = Dialog.ChosenFile();
    return choice;
}

} // namespace

QMessageBox::StandardButton TQtDialogs::Question(QWidget *Parent, const QString &Title, const QString &Text,
                                                 QMessageBox::StandardButtons Buttons,
                                                 QMessageBox::StandardButton Default)
{
    return ShowBox(QMessageBox::Question, Parent, Title, Text, Buttons, Default);
}

void TQtDialogs::Information(QWidget *Parent, const QString &Title, const QString &Text)
{
    ShowBox(QMessageBox::Information, Parent, Title, Text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtDialogs::Critical(QWidget *Parent, const QString &Title, const QString &Text)
{
    ShowBox(QMessageBox::Critical, Parent, Title, Text, QMessageBox::Ok, QMessageBox::Ok);
}

TUserDialogs::TFileChoice TQtDialogs::OpenFile(QWidget *Parent, const QString &Caption, const QString &Dir,
                                               const QString &Filter)
{
    TFileNameDialog dialog(Parent, Caption, Dir, Filter);
    return RunFileDialog(dialog);
}

TUserDialogs::TFileChoice TQtDialogs::SaveFile(QWidget *Parent, const QString &Caption, const QString &Dir,
                                               const QString &Filter, const QString &DefaultSuffix)
{
    TFileNameDialog dialog(Parent, Caption, Dir, Filter);
    dialog.setDefaultSuffix(DefaultSuffix);
    // Save mode lets a name be entered that does not exist yet; the default suffix is added only
    // to a name typed without one.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return RunFileDialog(dialog);
}

QString TQtDialogs::ExistingDirectory(QWidget *Parent, const QString &Caption, const QString &Dir)
{
    TFileNameDialog dialog(Parent, Caption, Dir);
    dialog.setFileMode(QFileDialog::Directory);
    // DontResolveSymlinks keeps the path of a linked folder as the user picked it instead of
    // replacing it with the link's target.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    return dialog.exec() == QDialog::Accepted ? dialog.ChosenFile() : QString();
}

bool TQtDialogs::AskFtpTarget(QWidget *Parent, TFtpTarget &Target)
{
    TFtpUploadDialog dialog(Target, Parent);
    // Target is assigned here only after acceptance, and as a whole.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Target = dialog.Target();
    return true;
}

TUserDialogs::TChoice TQtDialogs::Choose(QWidget *Parent, const QString &Title, const QString &Text,
                                         const QStringList &Entries)
{
    TChoiceDialog dialog(Parent, Title, Text, Entries);
    TChoice choice;
    choice.Accepted = dialog.exec() == QDialog::Accepted;
    // Ticked stays empty on cancel, so callers must test Accepted and not the list to recognise a
    // cancel.
    if (choice.Accepted)
        choice.Ticked = dialog.Ticked();
    return choice;
}

void TQtDialogs::ResultTable(QWidget *Parent, const QString &Title, const QString &Text,
                             const QStringList &Headers, const QList<QStringList> &Rows)
{
    TResultTableDialog dialog(Parent, Title, Text, Headers, Rows);
    dialog.exec();
}
