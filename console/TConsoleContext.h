#pragma once

#include "core/params/TImportParams.h"
#include "objects/TCoreObjects.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTextStream>
#include <optional>

class QCommandLineParser;

// What every command of torvik-keys shares: the checked standard streams, the check of file names
// against the bytes the system gave, the usage errors and the options of the list building.
// Exit codes: 0 done, 1 the work failed, 2 bad usage.
class TConsoleContext
{
public:
    enum TExit { Done = 0, Failed = 1, BadUsage = 2 };
    // The exit code of a step after which the command must stop; empty when it goes on.
    using TStop = std::optional<int>;

    // LocalArgs: the arguments as the system gave their bytes (to find file names that the conversion
    // to text has changed).
    explicit TConsoleContext(const QList<QByteArray> &LocalArgs);
    TConsoleContext(const TConsoleContext &) = delete;
    TConsoleContext &operator=(const TConsoleContext &) = delete;

    // A name whose bytes did not survive the conversion to text stands for another file.
    bool NameIntact(const QString &FileName) const;
    static QString OpenFailure(const QString &FileName);
    int Usage(const QString &Message);

    // Parses one command's options; Positional is the number of arguments after the command it needs.
    // Stops on bad usage and on --help (whose text it prints).
    TStop Parse(QCommandLineParser &Parser, const QStringList &Args, int Positional, const char *Help);
    static void AddBuildOptions(QCommandLineParser &Parser);
    // The stored settings with the given build options over them.
    TStop ReadBuildOptions(const QCommandLineParser &Parser, TImportParams &Params);

    // Flushes standard output; true when it failed.
    bool OutputFailed();
    // The exit code once both streams are flushed: a failed stream is a failure, told on the other one.
    int Finish(int Exit);

    QTextStream Out;
    QTextStream Err;
    // The exit code of a failed standard stream: "diff" keeps 1 for "the sets differ".
    int TroubleExit = Failed;

private:
    TCoreObjects Objects;
    QStringList DamagedArgs; // arguments whose bytes the conversion to text changed
};
