#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;
struct TFtpTarget;

// Every question, message and file dialog of the program goes through this interface, so that tests
// can answer them and see what was asked. The program's own implementation is TQtDialogs.
class TUserDialogs
{
public:
    struct TFileChoice {
        bool Accepted = false;
        QString Directory; // the dialog's current folder when it was accepted
        QString FileName;  // the first selected file
    };

    virtual ~TUserDialogs() = default;

    virtual QMessageBox::StandardButton Question(QWidget *Parent, const QString &Title, const QString &Text,
                                                 QMessageBox::StandardButtons Buttons,
                                                 QMessageBox::StandardButton Default) = 0;
    virtual void Information(QWidget *Parent, const QString &Title, const QString &Text) = 0;
    virtual void Critical(QWidget *Parent, const QString &Title, const QString &Text) = 0;

    virtual TFileChoice OpenFile(QWidget *Parent, const QString &Caption, const QString &Dir,
                                 const QString &Filter) = 0;
    virtual TFileChoice SaveFile(QWidget *Parent, const QString &Caption, const QString &Dir,
                                 const QString &Filter, const QString &DefaultSuffix) = 0;
    // Empty when cancelled.
    virtual QString ExistingDirectory(QWidget *Parent, const QString &Caption, const QString &Dir) = 0;
    // Where to upload the key file by FTP, Target as the dialog opens with it; false when cancelled.
    virtual bool AskFtpTarget(QWidget *Parent, TFtpTarget &Target) = 0;

    struct TChoice {
        bool Accepted = false;
        QList<int> Ticked; // the entries still ticked, ascending
    };
    // A list of Entries with a tick each, all ticked at first; the operator unticks what should not be used.
    virtual TChoice Choose(QWidget *Parent, const QString &Title, const QString &Text,
                           const QStringList &Entries) = 0;
    // A table of results under Text, shown until the operator closes it; every cell as plain text.
    virtual void ResultTable(QWidget *Parent, const QString &Title, const QString &Text,
                             const QStringList &Headers, const QList<QStringList> &Rows) = 0;
};
