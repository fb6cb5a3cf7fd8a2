#include "TKeysRunner.h"

#include <QProcess>

TKeysRunner::TOptions TKeysRunner::TOptions::Output(const QString &OutFile, const QString &ErrFile)
{
    TOptions options;
    options.OutFile = OutFile;
    options.ErrFile = ErrFile;
    return options;
}

TKeysRunner::TOptions TKeysRunner::TOptions::InData(const QString &DataHome)
{
    TOptions options;
    options.DataHome = DataHome;
    return options;
}

TKeysRunner::TKeysRunner(const QString &Program) : Program(Program) {}

TKeysRun TKeysRunner::Run(const QStringList &Args, const TOptions &Options) const
{
    return Finish(Program, Args, Options);
}

TKeysRun TKeysRunner::RunWhile(const QStringList &Args, const std::function<void()> &WhileRunning) const
{
    TOptions options;
    options.WhileRunning = [&WhileRunning](QProcess &) { WhileRunning(); };
    return Finish(Program, Args, options);
}

TKeysRun TKeysRunner::RunInShell(const QString &Script, const QStringList &Args,
                                 const TOptions &Options) const
{
    return Finish(QStringLiteral("/bin/bash"), QStringList{QStringLiteral("-c"), Script, Program} + Args,
                  Options);
}

TKeysRun TKeysRunner::RunWithBytes(const QStringList &Args, const QString &Folder) const
{
    const QString script =
        QStringLiteral("k=$1; shift; for a do set -- \"$@\" \"$(printf '%b' \"$a\")\"; shift; "
                       "done; cd \"$0\" && exec \"$k\" \"$@\"");
    return Finish(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, Folder, Program} + Args, TOptions());
}

QProcessEnvironment TKeysRunner::Environment(const TOptions &Options) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (Options.OwnHome) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   Options.DataHome.isEmpty() ? DataHome() : Options.DataHome);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }
    if (Options.MemoryMeasured) // freed memory that AddressSanitizer holds back is not the program's
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    env.insert(Options.Environment);
    return env;
}

TKeysRun TKeysRunner::Finish(const QString &Command, const QStringList &Args, const TOptions &Options) const
{
    QProcess process;
    if (!Options.OutFile.isEmpty())
        process.setStandardOutputFile(Options.OutFile);
    if (!Options.ErrFile.isEmpty())
        process.setStandardErrorFile(Options.ErrFile);
    if (!Options.Folder.isEmpty())
        process.setWorkingDirectory(Options.Folder);
    process.setProcessEnvironment(Environment(Options));
    if (Options.Wrapper.isEmpty()) {
        process.setProgram(Command);
        process.setArguments(Args);
    } else {
        process.setProgram(Options.Wrapper.first());
        process.setArguments(Options.Wrapper.mid(1) + QStringList{Command} + Args);
    }
#ifdef Q_OS_WIN
    if (!Options.CommandLine.isEmpty())
        process.setNativeArguments(Options.CommandLine);
#endif
    process.start();
    TKeysRun run{-1, QString(), QString(), QByteArray(), QByteArray(), 0};
    if (!process.waitForStarted(Options.FinishMs)) {
        run.Err = QStringLiteral("%1 did not start: %2\n").arg(Command, process.errorString());
        return run;
    }
    run.ProcessId = process.processId();
    if (Options.WhileRunning)
        Options.WhileRunning(process);
    if (!process.waitForFinished(Options.FinishMs)) {
        process.kill();
        process.waitForFinished();
        run.Err = QStringLiteral("%1 did not end within %2 s\n").arg(Command).arg(Options.FinishMs / 1000);
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.Exit = process.exitCode();
    run.OutBytes = process.readAllStandardOutput();
    run.ErrBytes = process.readAllStandardError();
    run.Out = QString::fromUtf8(run.OutBytes);
    run.Err += QString::fromUtf8(run.ErrBytes);
    return run;
}
