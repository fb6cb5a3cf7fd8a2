#pragma once

#include "core/base/TCoreObjects.h"
#include "core/params/TImportParams.h"

#include <QStringList>
#include <QTextStream>

class QCommandLineParser;
class TKeyDataModel;
class TKeyFileInspector;
struct TKeyCheck;
struct TKeyRecord;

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

    // Args as text, LocalArgs the same arguments as the system gave their bytes (to find file names
    // that the conversion to text has changed).
    int Run(const QStringList &Args, const QList<QByteArray> &LocalArgs);

private:
    friend class TConsoleHistory; // the history commands share the option handling and the streams

    int RunCommand(const QStringList &Args);
    int Finish(int Exit);
    bool OutputFailed();
    bool NameIntact(const QString &FileName) const;
    static QString OpenFailure(const QString &FileName);
    int Build(const QStringList &Args);
    int Inspect(const QStringList &Args);
    int Probe(const QStringList &Args);
    int Write(const QStringList &Args);

    bool ParseCommand(QCommandLineParser &Parser, const QStringList &Args, int Positional, const char *Help,
                      int *Exit);
    static void AddBuildOptions(QCommandLineParser &Parser);
    bool ReadBuildOptions(const QCommandLineParser &Parser, TImportParams &Params);
    // A command that takes a table and the build options: parsing, then the import and the list
    // building with its report. Each is false when the command must stop there, with *Exit its exit code.
    bool ParseBuildCommand(QCommandLineParser &Parser, const QStringList &Args, const char *Help,
                           TImportParams &Params, int *Exit);
    bool ImportAndReport(const QCommandLineParser &Parser, const TImportParams &Params, int *Exit);
    void PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check, const TImportParams &Params);
    void WriteInspectSummary(const QString &FileName, const TKeyFileInspector &Inspector);
    void WriteJsonStart(const QString &FileName, const TKeyFileInspector &Inspector);
    void WriteJsonRecord(const TKeyRecord &Record, bool First);
    void WriteJsonEnd(const TKeyFileInspector &Inspector);
    bool SaveFile(const QString &FileName, bool TextList);
    void ShowProgress(const QString &Txt, int MaxVal, int CurVal);
    int Usage(const QString &Message);

    TCoreObjects Objects;
    QTextStream Out;
    QTextStream Err;
    bool ProgressOnTerminal = false;
    bool ProgressLineOpen = false;
    // The exit code of a failed standard stream: "diff" keeps 1 for "the sets differ".
    int TroubleExit = Failed;
    QStringList DamagedArgs; // arguments whose bytes the conversion to text changed
};
