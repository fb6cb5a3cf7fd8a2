#include "TKeysRunner.h"

#include <QProcess>

namespace {

const int FinishMs = 60000;

} // namespace

TKeysRunner::TKeysRunner(const QString &Program) : Program(Program) {}

TKeysRun TKeysRunner::Run(const QStringList &Args, const TOptions &Options) const
{
    return Finish(Program, Args, Options);
}

TKeysRun TKeysRunner::RunWithBytes(const QStringList &Args, const QString &Folder) const
{
    const QString script =
        QStringLiteral("k=$1; shift; for a do set -- \"$@\" \"$(printf '%b' \"$a\")\"; shift; "
                       "done; cd \"$0\" && exec \"$k\" \"$@\"");
    return Finish(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, Folder, Program} + Args, TOptions());
}

TKeysRun TKeysRunner::RunWhile(const QStringList &Args, const std::function<void()> &WhileRunning) const
{
    return Finish(Program, Args, TOptions(), WhileRunning);
}

TKeysRun TKeysRunner::Finish(const QString &Command, const QStringList &Args, const TOptions &Options,
                             const std::function<void()> &WhileRunning) const
{
    QProcess process;
    if (!Options.OutFile.isEmpty())
        process.setStandardOutputFile(Options.OutFile);
    if (!Options.ErrFile.isEmpty())
        process.setStandardErrorFile(Options.ErrFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), Options.DataHome.isEmpty() ? DataHome() : Options.DataHome);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    if (Options.MemoryMeasured) // freed memory that AddressSanitizer holds back is not the program's
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    process.setProcessEnvironment(env);
    process.start(Command, Args);
    if (WhileRunning)
        WhileRunning();
    if (!process.waitForFinished(FinishMs))
        qFatal("torvik-keys did not finish");
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
