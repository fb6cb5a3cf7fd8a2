/*
 * Declares the history command: History takes its arguments and returns the exit code, printing
 * through a context that is held by reference and must outlive it.
 */
#pragma once

#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <map>

class TConsoleContext;

// torvik-keys' "history": lists and shows the kept writes (the device delivery keeps them).
class TConsoleHistory
{
public:
    explicit TConsoleHistory(TConsoleContext &Tool);

    int History(const QStringList &Args);

private:
    void ListHistory(const TWriteHistory &History);
    struct TKeptSet {
        // While this is false, empty Keys mean an unread file, not an empty set.
        bool Read = false;
        TKeyList Keys;
    };
    QString ChangesText(const TWriteHistory &History, const QVector<TWriteHistory::TEntry> &Entries,
                        int Index, std::map<int, TKeptSet> &Sets) const;
    int ShowEntry(const TWriteHistory &History, const QString &Number);

    TConsoleContext &Tool;
};
