#pragma once

#include <QFileDialog>

// Qt's own file dialog reads a typed name that holds a double quote as a list of quoted names: it opens
// "te's.csv" for `quo"te's.csv`. This one takes such a name (of a file or, choosing a folder, of a folder)
// as typed, in the dialog's folder; every other name goes Qt's way. The system's native dialogs have no
// such reading and are left alone.
class TFileNameDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // The one file chosen; empty when none was.
    QString ChosenFile() const;

protected:
    void accept() override;

private:
    QString TypedName() const;
    bool MayReplace(const QString &FileName);

    QString Typed; // the name as typed, where Qt would have read a list
};
