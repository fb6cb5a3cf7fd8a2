#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;
class TConsoleTool;
class TKeyListReader;

// torvik-keys' commands around the kept writes: "diff" compares two key sets, "history" lists and shows
// the kept writes, and "write" takes a key file or text key list (a kept set, to undo a write) as well as
// a table and keeps every successful write.
class TConsoleHistory
{
public:
    explicit TConsoleHistory(TConsoleTool &Tool);

    int Diff(const QStringList &Args);
    int History(const QStringList &Args);
    // Fills the key list for "write": from a key file or text key list record by record, from a table
    // through the list building. False when the command must stop there, with *Exit its exit code.
    bool PrepareWrite(QCommandLineParser &Parser, const QStringList &Args, const char *Help, int *Exit);
    // After a successful write: keeps it, or warns on standard error why not.
    void KeepWrite();

private:
    bool WriteList(int *Exit);
    bool ReadInput(const QString &FileName, const QCommandLineParser &Parser, TKeyListReader &Reader);
    void ListHistory();
    int ShowEntry(const QString &Number);

    TConsoleTool &Tool;
    QString Source;
};
