#pragma once

#include <QFileDialog>

// Qt's own file dialog reads a typed name that holds a double quote as a list of quoted names: it opens
// "te's.csv" for `quo"te's.csv`. This one takes such a name (of a file or, choosing a folder, of a folder)
// as typed, in the dialog's folder; every other name goes Qt's way. The system's native dialogs have no
// such reading and are left alone. The filter "Все файлы (*.*)" shows every name, as on Windows: "*.*"
// alone would hide the names without a dot elsewhere.
class TFileNameDialog : public QFileDialog
{
public:
    TFileNameDialog(QWidget *Parent, const QString &Caption, const QString &Dir = QString(),
                    const QString &Filter = QString());

    // The one file chosen; empty when none was.
    QString ChosenFile() const;

protected:
    void accept() override;

private:
    void FollowFilter(const QString &Filter);
    QString TypedName() const;
    bool MayReplace(const QString &FileName);

    QString Typed; // the name as typed, where Qt would have read a list
};
