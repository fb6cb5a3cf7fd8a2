#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// torvik-keys: the window's key list work for scripts, one command a run. Exit codes: 0 done, 1 the work
// failed, 2 bad usage.
class TConsoleTool
{
public:
    // Args as text, LocalArgs the same arguments as the system gave their bytes (to find file names
    // that the conversion to text has changed).
    static int Run(const QStringList &Args, const QList<QByteArray> &LocalArgs);
};
