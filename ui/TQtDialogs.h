#pragma once

#include "ui/TUserDialogs.h"

// The real boxes and dialogs. Message texts are always shown as plain text: they carry file names and
// device replies, which must never be taken for markup.
class TQtDialogs : public TUserDialogs
{
public:
    QMessageBox::StandardButton Question(QWidget *Parent, const QString &Title, const QString &Text,
                                         QMessageBox::StandardButtons Buttons,
                                         QMessageBox::StandardButton Default) override;
    void Information(QWidget *Parent, const QString &Title, const QString &Text) override;
    void Critical(QWidget *Parent, const QString &Title, const QString &Text) override;

    TFileChoice OpenFile(QWidget *Parent, const QString &Caption, const QString &Dir,
                         const QString &Filter) override;
    TFileChoice SaveFile(QWidget *Parent, const QString &Caption, const QString &Dir, const QString &Filter,
                         const QString &DefaultSuffix) override;
    QString ExistingDirectory(QWidget *Parent, const QString &Caption, const QString &Dir) override;
    bool AskFtpTarget(QWidget *Parent, TFtpTarget &Target) override;
    TChoice Choose(QWidget *Parent, const QString &Title, const QString &Text,
                   const QStringList &Entries) override;
    void ResultTable(QWidget *Parent, const QString &Title, const QString &Text, const QStringList &Headers,
                     const QList<QStringList> &Rows) override;
};
