/*
 * Runs a program once and measures its wall time, processor time and peak memory, with its output
 * thrown away or its error text caught in a temporary file. Median then picks the typical value
 * from several such runs.
 */
#include "TChildRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

TChildRun TChildRun::Of(const QStringList &Args, QByteArray *Err)
{
    QTemporaryFile errors;
    if (Err && !errors.open())
        qFatal("cannot make a file for the error output");
    std::vector<QByteArray> bytes;
    for (const QString &arg : Args)
        bytes.push_back(QFile::encodeName(arg));
    // These pointers lead into bytes, which must stay unchanged until the child is started; the
    // list has to end with a null.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray errorsName = QFile::encodeName(errors.fileName());
    posix_spawn_file_actions_addopen(&actions, 2, Err ? errorsName.constData() : "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        qFatal("cannot start %s", argv[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child, where getrusage would add up all children waited for so
    // far.
    wait4(pid, &status, 0, &usage);
    TChildRun run;
    run.Wall = double(timer.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    // Death by a signal becomes 128 plus its number, as in a shell: signal 9 gives 137.
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through its own descriptor, so this one still stands at the start and reads
    // everything.
    if (Err)
        *Err = errors.readAll();
    else if (run.Exit != 0)
        std::printf("  !! %s ended with %d\n", argv[0], status);
    run.Cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
              double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    // Linux counts ru_maxrss in KiB: 51200 gives 50.
    run.PeakMb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// Sorts its own copy. An even count gives the upper middle value, so 1, 2, 3, 4 gives 3; the list
// must not be empty.
double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}
