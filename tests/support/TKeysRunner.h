#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QProcess;

// One run of a program: its exit code (-1 when it crashed or did not end in time) and what it wrote, as
// bytes and decoded as UTF-8.
struct TKeysRun {
    int Exit;
    QString Out;
    QString Err;
    QByteArray OutBytes;
    QByteArray ErrBytes;
    qint64 ProcessId = 0; // the id it ran under, gone once it ended
};

// The suite's one way to run a program to its end: the console tool as a script would run it, by
// default in the C.UTF-8 locale, with its settings (XDG_CONFIG_HOME) and per-user data (XDG_DATA_HOME)
// in folders of the runner's own, temporary unless a test names them, so that no run reads or changes
// the home of the user who runs the tests. Any other program (a shell, Wine, the Windows programs) runs
// the same way, in the environment it was given when its options say so.
class TKeysRunner
{
public:
    struct TOptions {
        // Where a run's standard output or error goes instead of back to the test.
        QString OutFile;
        QString ErrFile;
        bool MemoryMeasured = false; // AddressSanitizer gives freed memory back at once
        QString DataHome;            // this run's data folder instead of DataHome()
        QString Folder;              // the working folder; the test's own when empty
        // False: the environment the test was given, without the runner's folders and locale (Wine
        // takes its prefix and locale from there).
        bool OwnHome = true;
        QProcessEnvironment Environment; // added to the rest
        QStringList Unset;               // variables taken from the rest
        QStringList Wrapper;             // a program and arguments that start the run (unshare, prlimit)
        QString CommandLine;             // Windows: the whole command line as given, not Qt's of Args
        int FinishMs = 60000;
        // Called once the run has started, before it is waited for.
        std::function<void(QProcess &)> WhileRunning;

        static TOptions Output(const QString &OutFile, const QString &ErrFile = QString());
        static TOptions InData(const QString &DataHome);
    };

    explicit TKeysRunner(const QString &Program);

    QString ConfigHome() const { return Config.path(); }
    const QTemporaryDir &ConfigFolder() const { return Config; }
    QString DataHome() const { return Data.isEmpty() ? OwnData.path() : Data; }
    void SetDataHome(const QString &Folder) { Data = Folder; }

    TKeysRun Run(const QStringList &Args, const TOptions &Options) const;
    TKeysRun Run(const QStringList &Args) const { return Run(Args, TOptions()); }
    TKeysRun RunWhile(const QStringList &Args, const std::function<void()> &WhileRunning) const;
    // Through /bin/bash as a script runs it: $0 is the program, Args follow.
    TKeysRun RunInShell(const QString &Script, const QStringList &Args, const TOptions &Options) const;
    TKeysRun RunInShell(const QString &Script, const QStringList &Args) const
    {
        return RunInShell(Script, Args, TOptions());
    }
    // A run on a terminal of its own (a pseudo-terminal as its controlling one), as an operator starts
    // it: Typed goes in once the terminal showed Prompt and the program turned its echo off. Linux only.
    struct TTerminalRun {
        int Status = -1;         // as waitpid tells it
        QByteArray Shown;        // all the terminal showed
        bool EchoBefore = false; // while Typed was asked for
        bool EchoAfter = false;  // once the program had gone
    };
    TTerminalRun RunOnTerminal(const QStringList &Args, const QByteArray &Prompt, const QByteArray &Typed,
                               const TOptions &Options) const;
    // Runs it through the shell in Folder, with every argument's \\0NNN (octal) turned into that byte:
    // the only way to give it names that are not UTF-8, which QProcess cannot pass.
    TKeysRun RunWithBytes(const QStringList &Args, const QString &Folder) const;

private:
    TKeysRun Finish(const QString &Command, const QStringList &Args, const TOptions &Options) const;
    QProcessEnvironment Environment(const TOptions &Options) const;

    QString Program;
    QTemporaryDir Config;
    QTemporaryDir OwnData;
    QString Data;
};
