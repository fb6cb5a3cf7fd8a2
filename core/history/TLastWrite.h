#pragma once

#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"

#include <QDateTime>
#include <QString>
#include <future>

// The newest write the history holds for one device, as the key set to compare a table with. Reading a
// big one takes about as long as opening a big table, so it is read on a thread of its own as soon as it
// is looked for (while the table is read and checked), and read again only when the history holds another
// write. A write that failed leaves the device's set unknown: there is nothing to compare with then.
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

    // The device whose writes count from the next look on: the one the program wrote to last. Until one
    // is set, the newest write of any device counts.
    void SetDevice(const QString &Identity, const TDevicePort &Port);
    QString Folder() const;
    // Looks at the device's newest write and starts reading it when it is another one than the one
    // looked at before. True when it changed.
    bool Refresh();
    bool Exists() const { return Found; }
    const TWriteHistory::TEntry &Entry() const { return Newest; }
    // The newest write failed: what the device holds is unknown.
    bool Unfinished() const { return Found && Newest.Failed; }
    // The newest write's keys; waits while they are still being read.
    const TRead &Keys();
    // Known when the newest write exists, was done and was read.
    bool Known() { return Found && !Newest.Failed && Keys().Error.isEmpty(); }

private:
    // Tells one kept write from another, also when a folder was replaced under the same names.
    struct TStamp {
        bool Found = false;
        QDateTime Time;
        bool Failed = false;
        QString Path;
        qint64 Size = -1;
        QDateTime Modified;
        bool operator==(const TStamp &Other) const
        {
            return Found == Other.Found && Time == Other.Time && Failed == Other.Failed &&
                   Path == Other.Path && Size == Other.Size && Modified == Other.Modified;
        }
    };

    QString HistoryFolder;
    TWriteHistory::TEntry Device; // its identity and port; both empty: any device
    TStamp Stamp;
    bool Found = false;
    TWriteHistory::TEntry Newest;
    std::future<TRead> Pending;
    TRead Read;
};
