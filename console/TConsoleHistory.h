#pragma once

#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <map>

class TConsoleContext;

// torvik-keys' commands around the kept writes: "history" lists and shows the kept writes, and "write"
// keeps every write through it, the failed ones as failed.
class TConsoleHistory
{
public:
    explicit TConsoleHistory(TConsoleContext &Tool);

    int History(const QStringList &Args);
    // Before the write of the set from WriteSource: lists it as interrupted until KeepWrite tells its end.
    void BeginWrite(const QString &WriteSource)
    {
        Source = WriteSource;
        Kept.BeginDeviceWrite(Source);
    }
    // After the write: keeps it, or lists it as failed (Done false), or warns on standard error why not.
    void KeepWrite(bool Done);

private:
    void ListHistory(const TWriteHistory &History);
    struct TKeptSet {
        bool Read = false;
        TKeyList Keys;
    };
    QString ChangesText(const TWriteHistory &History, const QVector<TWriteHistory::TEntry> &Entries,
                        int Index, std::map<int, TKeptSet> &Sets) const;
    int ShowEntry(const TWriteHistory &History, const QString &Number);

    TConsoleContext &Tool;
    QString Source;
    TWriteHistory Kept; // of the write
};
