/*
 * Follows the newest history entry that fits the set device. Refresh stamps that entry and its
 * file; a changed stamp discards the old result and starts ReadKept, and Keys collects what it
 * read. Until a Refresh has found a successful write, Keys returns an empty result.
 */
#include "core/history/TLastWrite.h"

#include "core/check/TKeyListReader.h"

#include <QFileInfo>

namespace {

TLastWrite::TRead ReadKept(const QString &Path)
{
    TKeyListReader reader;
    TLastWrite::TRead read;
    read.Error = reader.ReadList(Path);
    read.Keys = reader.Ordered(); // a kept set is in order: taken as it is, not sorted again
    read.Records = TKeyLists::Records(read.Keys);
    return read;
}

} // namespace

TLastWrite::TLastWrite(const QString &Folder) : HistoryFolder(Folder) {}

TLastWrite::~TLastWrite() = default;

void TLastWrite::SetDevice(const QString &Identity, const TDevicePort &Port)
{
    Device.Identity = Identity;
    Device.Port = Port;
}

QString TLastWrite::Folder() const
{
    return HistoryFolder.isEmpty() ? TWriteHistory::DefaultFolder() : HistoryFolder;
}

bool TLastWrite::Refresh()
{
    const QString folder = Folder();
    TStamp stamp;
    TWriteHistory::TEntry newest;
    if (!folder.isEmpty()) { // no data folder: nothing was kept either
        const TWriteHistory history(folder);
        for (const TWriteHistory::TEntry &entry : history.Entries()) {
            if (!TWriteHistory::SameDevice(entry, Device))
                continue;
            newest = entry;
            stamp.Found = true;
            stamp.Time = entry.Time;
            stamp.Failed = entry.Failed;
            if (!entry.Failed) {
                const QFileInfo file(history.FilePath(entry));
                stamp.Path = file.filePath();
                stamp.Size = file.size();
                stamp.Modified = file.lastModified();
            }
            break;
        }
    }
    // An equal stamp keeps the keys already read, or the read still running.
    if (stamp == Stamp)
        return false;
    Stamp = stamp;
    Found = stamp.Found;
    Newest = newest;
    // ReadKept gets its own copy of the path and touches no member, so it shares nothing with this
    // object. Replacing a Pending whose thread still runs waits for that thread to end.
    Read = TRead();
    // Deferred (read at the first use) only where no thread can be had.
    Pending = Found && !Newest.Failed
                  ? std::async(std::launch::async | std::launch::deferred, ReadKept, Stamp.Path)
                  : std::future<TRead>();
    return true;
}

const TLastWrite::TRead &TLastWrite::Keys()
{
    // get() leaves the future invalid, so the result is moved into Read once and later calls
    // return it from there.
    if (Pending.valid())
        Read = Pending.get();
    return Read;
}
