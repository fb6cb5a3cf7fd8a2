#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// One run of torvik-keys: its exit code and what it wrote, decoded as UTF-8.
struct TKeysRun {
    int Exit;
    QString Out;
    QString Err;
};

// Runs the console tool as a child process, as a script would: in the C.UTF-8 locale, with its settings
// (XDG_CONFIG_HOME) and per-user data (XDG_DATA_HOME) in folders of the runner's own, temporary unless a
// test names them, so that no run reads or changes the home of the user who runs the tests.
class TKeysRunner
{
public:
    // Where a run's standard output or error goes instead of back to the test, and whether its memory
    // is measured.
    struct TOptions {
        QString OutFile;
        QString ErrFile;
        bool MemoryMeasured = false;
        QString DataHome; // this run's data folder instead of DataHome()
    };

    explicit TKeysRunner(const QString &Program);

    QString ConfigHome() const { return Config.path(); }
    const QTemporaryDir &ConfigFolder() const { return Config; }
    QString DataHome() const { return Data.isEmpty() ? OwnData.path() : Data; }
    void SetDataHome(const QString &Folder) { Data = Folder; }

    TKeysRun Run(const QStringList &Args, const TOptions &Options) const;
    TKeysRun Run(const QStringList &Args) const { return Run(Args, TOptions()); }
    // WhileRunning is called once the run has started, before it is waited for.
    TKeysRun RunWhile(const QStringList &Args, const std::function<void()> &WhileRunning) const;
    // Runs it through the shell in Folder, with every argument's \\0NNN (octal) turned into that byte:
    // the only way to give it names that are not UTF-8, which QProcess cannot pass.
    TKeysRun RunWithBytes(const QStringList &Args, const QString &Folder) const;

private:
    TKeysRun Finish(const QString &Command, const QStringList &Args, const TOptions &Options,
                    const std::function<void()> &WhileRunning = {}) const;

    QString Program;
    QTemporaryDir Config;
    QTemporaryDir OwnData;
    QString Data;
};
