#pragma once

#include "core/delivery/TFtpTarget.h"
#include "ui/TUserDialogs.h"

#include <QList>
#include <QQueue>
#include <functional>

// Answers the window's boxes and dialogs without showing them and remembers what was asked.
class TRecordingDialogs : public TUserDialogs
{
public:
    struct TBox {
        QString Kind; // "question", "information", "critical", "choice", "table"
        QString Title;
        QString Text;
    };
    struct TTable {
        QString Title;
        QString Text;
        QStringList Headers;
        QList<QStringList> Rows;
    };
    struct TFileAsk {
        QString Kind; // "open", "save", "folder"
        QString Caption;
        QString Dir;
        QString Filter;
        QString Suffix;
    };

    QList<TBox> Boxes;
    QList<TFileAsk> FileAsks;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    QMessageBox::StandardButtons LastButtons;
    QMessageBox::StandardButton LastDefault = QMessageBox::NoButton;
    QQueue<TFileChoice> FileChoices;  // for open and save; empty queue: cancelled
    QQueue<QString> Folders;          // for the folder dialog; empty queue: cancelled
    std::function<void()> OnBox;      // runs inside every box, while it would be open
    QList<TFtpTarget> FtpAsks;        // what the FTP dialog opened with
    QQueue<TFtpTarget> FtpTargets;    // what it is answered with; empty queue: cancelled
    QList<QStringList> ChoiceEntries; // what each list with ticks offered
    // The answer to a list with ticks: taken as it stands (all ticked); else the entries left ticked.
    std::function<TChoice(const QStringList &)> ChoiceAnswer;
    QList<TTable> Tables;

    QMessageBox::StandardButton Question(QWidget *, const QString &Title, const QString &Text,
                                         QMessageBox::StandardButtons Buttons,
                                         QMessageBox::StandardButton Default) override
    {
        Record("question", Title, Text);
        LastButtons = Buttons;
        LastDefault = Default;
        return Answer;
    }
    void Information(QWidget *, const QString &Title, const QString &Text) override
    {
        Record("information", Title, Text);
    }
    void Critical(QWidget *, const QString &Title, const QString &Text) override
    {
        Record("critical", Title, Text);
    }
    TFileChoice OpenFile(QWidget *, const QString &Caption, const QString &Dir,
                         const QString &Filter) override
    {
        FileAsks.append({QStringLiteral("open"), Caption, Dir, Filter, QString()});
        return FileChoices.isEmpty() ? TFileChoice() : FileChoices.dequeue();
    }
    TFileChoice SaveFile(QWidget *, const QString &Caption, const QString &Dir, const QString &Filter,
                         const QString &Suffix) override
    {
        FileAsks.append({QStringLiteral("save"), Caption, Dir, Filter, Suffix});
        return FileChoices.isEmpty() ? TFileChoice() : FileChoices.dequeue();
    }
    QString ExistingDirectory(QWidget *, const QString &Caption, const QString &Dir) override
    {
        FileAsks.append({QStringLiteral("folder"), Caption, Dir, QString(), QString()});
        return Folders.isEmpty() ? QString() : Folders.dequeue();
    }

    bool AskFtpTarget(QWidget *, TFtpTarget &Target) override
    {
        FtpAsks.append(Target);
        if (FtpTargets.isEmpty())
            return false;
        Target = FtpTargets.dequeue();
        return true;
    }

    TChoice Choose(QWidget *, const QString &Title, const QString &Text, const QStringList &Entries) override
    {
        Record("choice", Title, Text);
        ChoiceEntries.append(Entries);
        if (ChoiceAnswer)
            return ChoiceAnswer(Entries);
        TChoice choice{true, {}};
        for (int i = 0; i < Entries.size(); ++i)
            choice.Ticked.append(i);
        return choice;
    }
    void ResultTable(QWidget *, const QString &Title, const QString &Text, const QStringList &Headers,
                     const QList<QStringList> &Rows) override
    {
        Tables.append({Title, Text, Headers, Rows});
        Record("table", Title, Text);
    }

private:
    void Record(const char *Kind, const QString &Title, const QString &Text)
    {
        Boxes.append({QString::fromLatin1(Kind), Title, Text});
        if (OnBox)
            OnBox();
    }
};
