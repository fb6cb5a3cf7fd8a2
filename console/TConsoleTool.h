#pragma once

#include "keydata/TCoreObjects.h"
#include "settings/TImportParams.h"

#include <QStringList>
#include <QTextStream>

class QCommandLineParser;
class TKeyDataModel;
struct TKeyCheck;

// torvik-keys: the window's key list work for scripts. Exit codes: 0 done, 1 the work failed,
// 2 bad usage.
class TConsoleTool
{
public:
    enum TExit { Done = 0, Failed = 1, BadUsage = 2 };

    TConsoleTool();
    ~TConsoleTool();
    TConsoleTool(const TConsoleTool &) = delete;
    TConsoleTool &operator=(const TConsoleTool &) = delete;

    int Run(const QStringList &Args);

private:
    int Build(const QStringList &Args);
    int Inspect(const QStringList &Args);
    int Probe(const QStringList &Args);
    int Write(const QStringList &Args);

    bool ParseCommand(QCommandLineParser &Parser, const QStringList &Args, int Positional, const char *Help,
                      int *Exit);
    static void AddBuildOptions(QCommandLineParser &Parser);
    bool ReadBuildOptions(const QCommandLineParser &Parser, TImportParams &Params);
    // Parses a command that takes a table and the build options, imports the table and builds the key
    // list with its report. False when the command must stop there, with *Exit its exit code.
    bool BuildFromCommand(QCommandLineParser &Parser, const QStringList &Args, const char *Help, int *Exit);
    void PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check, const TImportParams &Params);
    bool SaveFile(const QString &FileName, bool TextList);
    void ShowProgress(const QString &Txt, int MaxVal, int CurVal);
    int Usage(const QString &Message);

    TCoreObjects Objects;
    QTextStream Out;
    QTextStream Err;
    bool ProgressOnTerminal = false;
    bool ProgressLineOpen = false;
};
