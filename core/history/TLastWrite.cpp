#include "core/history/TLastWrite.h"

#include "core/keylist/TKeyListReader.h"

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

TLastWrite::TLastWrite(const QString &Folder) : Folder(Folder) {}

TLastWrite::~TLastWrite() = default;

bool TLastWrite::Refresh()
{
    const QString folder = Folder.isEmpty() ? TWriteHistory::DefaultFolder() : Folder;
    TStamp stamp;
    TWriteHistory::TEntry newest;
    if (!folder.isEmpty()) { // no data folder: nothing was kept either
        const TWriteHistory history(folder);
        const QVector<TWriteHistory::TEntry> entries = history.Entries();
        if (!entries.isEmpty()) {
            newest = entries.first();
            const QFileInfo file(history.FilePath(newest));
            stamp = {file.filePath(), file.size(), file.lastModified()};
        }
    }
    if (stamp == Stamp)
        return false;
    Stamp = stamp;
    Newest = newest;
    Read = TRead();
    // Deferred (read at the first use) only where no thread can be had.
    Pending = Exists() ? std::async(std::launch::async | std::launch::deferred, ReadKept, Stamp.Path)
                       : std::future<TRead>();
    return true;
}

const TLastWrite::TRead &TLastWrite::Keys()
{
    if (Pending.valid())
        Read = Pending.get();
    return Read;
}
