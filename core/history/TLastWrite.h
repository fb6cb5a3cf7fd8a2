#pragma once

#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"

#include <QDateTime>
#include <QString>
#include <future>

// The newest write the history keeps, as the key set to compare a table with. Reading a big one takes
// about as long as opening a big table, so it is read on a thread of its own as soon as it is looked for
// (while the table is read and checked), and read again only when the history holds another write.
class TLastWrite
{
public:
    struct TRead {
        QString Error;               // empty when the write was read
        TKeyList Keys;               // ordered, each with its record number in the kept file
        QVector<TKeyRecord> Records; // the same keys without their places, for counting
    };

    // Folder: the history's folder; empty: the per-user one, as it is at each look.
    explicit TLastWrite(const QString &Folder = QString());
    ~TLastWrite(); // waits for a read that still runs

    TLastWrite(const TLastWrite &) = delete;
    TLastWrite &operator=(const TLastWrite &) = delete;

    // Looks at the history's newest write and starts reading it when it is another one than the one
    // looked at before. True when it changed.
    bool Refresh();
    bool Exists() const { return !Stamp.Path.isEmpty(); }
    const TWriteHistory::TEntry &Entry() const { return Newest; }
    // The newest write's keys; waits while they are still being read.
    const TRead &Keys();
    // Known when the newest write exists and was read.
    bool Known() { return Exists() && Keys().Error.isEmpty(); }

private:
    // Tells one kept file from another, also when a folder was replaced under the same names.
    struct TStamp {
        QString Path;
        qint64 Size = -1;
        QDateTime Modified;
        bool operator==(const TStamp &Other) const
        {
            return Path == Other.Path && Size == Other.Size && Modified == Other.Modified;
        }
    };

    QString Folder;
    TStamp Stamp;
    TWriteHistory::TEntry Newest;
    std::future<TRead> Pending;
    TRead Read;
};
