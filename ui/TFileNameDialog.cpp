/*
 * Lets a typed name with a double quote bypass Qt's parsing. On OK, accept reads the name field:
 * without a quote Qt's own accept does the work, otherwise the name is resolved, checked and kept
 * in Typed. ChosenFile prefers Typed to Qt's selection.
 */
#include "ui/TFileNameDialog.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>

TFileNameDialog::TFileNameDialog(QWidget *Parent, const QString &Caption, const QString &Dir,
                                 const QString &Filter)
    : QFileDialog(Parent, Caption, Dir, Filter)
{
    connect(this, &QFileDialog::filterSelected, this, &TFileNameDialog::FollowFilter);
    // The signal tells only of later changes, so the filter selected at the start is applied here.
    FollowFilter(selectedNameFilter());
}

// After Qt has set the filter's patterns on the list of Qt's own dialog.
void TFileNameDialog::FollowFilter(const QString &Filter)
{
    auto *names = findChild<QFileSystemModel *>();
    if (names && Filter.endsWith(QLatin1String("(*.*)")))
        names->setNameFilters({QStringLiteral("*")});
}

QString TFileNameDialog::ChosenFile() const { return Typed.isEmpty() ? selectedFiles().value(0) : Typed; }

// The name field of Qt's own dialog, when it holds a quote.
QString TFileNameDialog::TypedName() const
{
    const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->isVisible() || !edit->text().contains(QLatin1Char('"')))
        return QString();
    return edit->text();
}

void TFileNameDialog::accept()
{
    // A name left from an earlier accept would hide Qt's selection in ChosenFile.
    Typed.clear();
    const QString typed = TypedName();
    if (typed.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    QString name = directory().absoluteFilePath(typed);
    // A folder typed where a file is wanted is entered, and the dialog stays open.
    if (fileMode() != Directory && QFileInfo(name).isDir()) {
        setDirectory(name);
        return;
    }
    if (acceptMode() == AcceptSave) {
        // Added before the overwrite check, so that the question is about the final name: with the
        // suffix txt, a"b becomes a"b.txt, while a"b.csv stays.
        if (!defaultSuffix().isEmpty() && !QFileInfo(typed).fileName().contains(QLatin1Char('.')))
            name += QLatin1Char('.') + defaultSuffix();
        if (QFileInfo::exists(name) && !testOption(DontConfirmOverwrite) && !MayReplace(name))
            return;
    }
    Typed = name;
    QDialog::accept();
}

// Qt's own question, in Qt's own words, with the name as plain text.
bool TFileNameDialog::MayReplace(const QString &FileName)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(FileName).fileName()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
