/*
 * Starts the program under test and gathers its exit code, output and process id. The ordinary
 * runs differ only in the command line they build and meet in Finish(), which applies the options,
 * waits and collects. RunOnTerminal() works apart from it with a pseudo-terminal and fork, because
 * the program must see a real terminal there, and shares only Environment() with the others.
 */
#include "TKeysRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <vector>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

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

// The callback is held by reference, which is enough because Finish() returns only after calling
// it.
TKeysRun TKeysRunner::RunWhile(const QStringList &Args, const std::function<void()> &WhileRunning) const
{
    TOptions options;
    options.WhileRunning = [&WhileRunning](QProcess &) { WhileRunning(); };
    return Finish(Program, Args, options);
}

// After -c and the script, the shell takes the next argument as $0, so the script calls the
// program as "$0" and finds Args from $1 on.
TKeysRun TKeysRunner::RunInShell(const QString &Script, const QStringList &Args,
                                 const TOptions &Options) const
{
    return Finish(QStringLiteral("/bin/bash"), QStringList{QStringLiteral("-c"), Script, Program} + Args,
                  Options);
}

// Passes arguments that need not be valid text: each is written with printf escapes, so "\\0351"
// arrives as the single byte 0xE9. The loop appends a decoded argument and shifts the oldest one
// out, so a b becomes b A and then A B, in the old order. The command substitution drops line
// breaks at an argument's end. Here $0 is the folder and $1 the program.
TKeysRun TKeysRunner::RunWithBytes(const QStringList &Args, const QString &Folder) const
{
    const QString script =
        QStringLiteral("k=$1; shift; for a do set -- \"$@\" \"$(printf '%b' \"$a\")\"; shift; "
                       "done; cd \"$0\" && exec \"$k\" \"$@\"");
    return Finish(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, Folder, Program} + Args, TOptions());
}

// Later steps win: the caller's Environment overrides the folders and locale set here, and Unset
// removes a name even if it was just inserted.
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
    // Appended to the options already set, so the others stay in force.
    if (Options.MemoryMeasured) // freed memory that AddressSanitizer holds back is not the program's
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    env.insert(Options.Environment);
    for (const QString &name : Options.Unset)
        env.remove(name);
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
        // The wrapper's first word is started and the real command follows its other words:
        // {"nice", "-n", "5"} runs nice -n 5 Command Args.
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
    // Called after the start and before the wait, so it has the running process to itself; the
    // time it takes is not counted in FinishMs.
    if (Options.WhileRunning)
        Options.WhileRunning(process);
    const bool ended = process.waitForFinished(Options.FinishMs);
    if (!ended) { // what it wrote until then stays, to tell where it stood
        process.kill();
        process.waitForFinished();
        run.Err = QStringLiteral("%1 did not end within %2 s\n").arg(Command).arg(Options.FinishMs / 1000);
    }
    // A crash or a run killed for time leaves Exit at its starting value, so neither passes for an
    // exit code of the program.
    if (ended && process.exitStatus() == QProcess::NormalExit)
        run.Exit = process.exitCode();
    run.OutBytes = process.readAllStandardOutput();
    run.ErrBytes = process.readAllStandardError();
    run.Out = QString::fromUtf8(run.OutBytes);
    // Added, not assigned, to keep the message about the time limit in front of the program's own
    // errors.
    run.Err += QString::fromUtf8(run.ErrBytes);
    return run;
}

#ifdef Q_OS_WIN

TKeysRunner::TTerminalRun TKeysRunner::RunOnTerminal(const QStringList &, const QByteArray &,
                                                     const QByteArray &, const TOptions &) const
{
    return TTerminalRun();
}

#else

namespace {

// Also false when the mode cannot be read.
bool Echoes(int Terminal)
{
    termios mode{};
    return tcgetattr(Terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

// Waits up to Ms for output and appends at most one block of 4096 bytes. Silence is no error: the
// callers loop and watch the clock themselves.
void ReadFor(int Master, QByteArray *Shown, int Ms)
{
    pollfd wanted{Master, POLLIN, 0};
    char bytes[4096];
    if (poll(&wanted, 1, Ms) > 0 && (wanted.revents & POLLIN)) {
        const ssize_t got = read(Master, bytes, sizeof bytes);
        if (got > 0)
            Shown->append(bytes, int(got));
    }
}

} // namespace

// Runs the program on a pseudo-terminal, waits for Prompt and for echo to go off, types Typed and
// records whether echo was on before and after. If no terminal can be made, the run is returned as
// it was created.
TKeysRunner::TTerminalRun TKeysRunner::RunOnTerminal(const QStringList &Args, const QByteArray &Prompt,
                                                     const QByteArray &Typed, const TOptions &Options) const
{
    TTerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return run;
    // Copied at once, since ptsname() returns a static buffer.
    const QByteArray slaveName = ptsname(master);
    std::vector<QByteArray> texts{QFile::encodeName(Program)};
    for (const QString &arg : Args)
        texts.push_back(arg.toUtf8());
    const size_t argCount = texts.size();
    for (const QString &entry : Environment(Options).toStringList())
        texts.push_back(entry.toUtf8());
    // Pointers are taken only when texts has stopped growing, and all is built before fork(), so
    // that the child is left with plain system calls.
    std::vector<char *> argv, envp;
    for (size_t i = 0; i < texts.size(); ++i)
        (i < argCount ? argv : envp).push_back(texts[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int slave = open(slaveName.constData(), O_RDWR); // the session's controlling terminal
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve() fails. _exit() skips the exit handlers and buffered output
        // copied from the test process.
        _exit(127);
    }
    // The parent keeps its own end open to read the echo mode, even after the child has exited.
    // O_NOCTTY keeps it from becoming the test's controlling terminal.
    const int slave = open(slaveName.constData(), O_RDWR | O_NOCTTY);
    QElapsedTimer clock;
    clock.start();
    while (!run.Shown.contains(Prompt) && clock.elapsed() < Options.FinishMs)
        ReadFor(master, &run.Shown, 100);
    // A program may show its prompt shortly before it turns echo off, so typing waits for that,
    // within the time that the prompt has left over.
    while (Echoes(slave) && clock.elapsed() < Options.FinishMs)
        ReadFor(master, &run.Shown, 10);
    run.EchoBefore = Echoes(slave);
    if (write(master, Typed.constData(), size_t(Typed.size())) != Typed.size())
        kill(child, SIGKILL);
    // Output is read while waiting, because a child that fills the terminal's buffer would block
    // and not end. With FinishMs at 30000 the child is killed after 60 s, and the next waitpid()
    // collects it.
    while (waitpid(child, &run.Status, WNOHANG) == 0) {
        ReadFor(master, &run.Shown, 50);
        if (clock.elapsed() > 2 * Options.FinishMs)
            kill(child, SIGKILL);
    }
    // Picks up what was written between the last read and the exit, without waiting.
    ReadFor(master, &run.Shown, 0);
    run.EchoAfter = Echoes(slave);
    close(slave);
    close(master);
    return run;
}

#endif
