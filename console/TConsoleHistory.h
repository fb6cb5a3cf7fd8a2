#pragma once

#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <map>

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
    // Before the write: lists it as interrupted until KeepWrite tells its end.
    void BeginWrite() { Kept.BeginDeviceWrite(Source); }
    // After the write: keeps it, or lists it as failed (Done false), or warns on standard error why not.
    void KeepWrite(bool Done);

private:
    bool WriteList(int *Exit);
    bool ReadInput(const QString &FileName, const QCommandLineParser &Parser, TKeyListReader &Reader);
    void ListHistory();
    struct TKeptSet {
        bool Read = false;
        TKeyList Keys;
    };
    QString ChangesText(const TWriteHistory &History, const QVector<TWriteHistory::TEntry> &Entries,
                        int Index, std::map<int, TKeptSet> &Sets) const;
    int ShowEntry(const QString &Number);

    TConsoleTool &Tool;
    QString Source;
    TWriteHistory Kept; // of the write
};
