// Random bytes as the index of a history folder that holds three kept writes. Whatever the index says, the
// listing stays sound, and keeping a write removes no kept file that the listing showed: only an index read
// whole may drop a file it does not list.
#include "TFuzzChecks.h"
#include "core/history/THistoryIndex.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QStringList KeptNames{"20260101-000000-000.tvk", "20260102-000000-000.tvk",
                            "20260102-000000-000-1.tvk"};

class TFolder
{
public:
    TFolder()
    {
        for (int i = 0; i < KeptNames.size(); ++i) {
            TKeyDataUtil keys;
            for (int k = 0; k <= i; ++k)
                keys.AddKey(ktOneWire, QString::number(k + 1));
            TKeyListWriter::SaveKeyFile(keys, Dir.filePath(KeptNames[i]), false);
            QFile file(Dir.filePath(KeptNames[i]));
            file.open(QIODevice::ReadOnly);
            Kept.append(file.readAll());
        }
    }
    QString Path() const { return Dir.path(); }
    // Back to the three kept files alone.
    void Restore()
    {
        for (const QString &name : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (!KeptNames.contains(name))
                QFile::remove(Dir.filePath(name));
        for (int i = 0; i < KeptNames.size(); ++i) {
            QFile file(Dir.filePath(KeptNames[i]));
            if (file.size() != Kept[i].size() && file.open(QIODevice::WriteOnly))
                file.write(Kept[i]);
        }
    }

private:
    QTemporaryDir Dir;
    QList<QByteArray> Kept;
};

} // namespace

// Qt 5.15's JSON parser loses the members of an object with a repeated key when the text then fails to
// parse; not ours to fix. The fast unwinding ends in Qt's frames, so the library as a whole is named.
extern "C" const char *__lsan_default_suppressions() { return "leak:libQt5Core.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static TFolder folder;
    folder.Restore();
    QFile index(folder.Path() + QStringLiteral("/index.json"));
    index.open(QIODevice::WriteOnly);
    index.write(reinterpret_cast<const char *>(Data), qint64(Size));
    index.close();

    // Whatever the index held, what is left of it reads back whole once written as the program writes it.
    const TWriteHistory::TIndex parsed =
        THistoryIndex::Parse(QByteArray::fromRawData(reinterpret_cast<const char *>(Data), int(Size)));
    const TWriteHistory::TIndex again = THistoryIndex::Parse(THistoryIndex::Bytes(parsed.Entries));
    FuzzRequire(again.State == TWriteHistory::TIndexState::Valid ||
                    parsed.Entries.size() > TWriteHistory::MaxEntries,
                "the index as written reads whole");
    FuzzRequire(again.Entries.size() == parsed.Entries.size(), "every entry read back");
    for (int i = 0; i < again.Entries.size(); ++i)
        FuzzRequire(again.Entries[i].FileName == parsed.Entries[i].FileName &&
                        again.Entries[i].Time == parsed.Entries[i].Time &&
                        again.Entries[i].Identity == parsed.Entries[i].Identity &&
                        again.Entries[i].Port == parsed.Entries[i].Port &&
                        again.Entries[i].Count == parsed.Entries[i].Count &&
                        again.Entries[i].Failed == parsed.Entries[i].Failed &&
                        again.Entries[i].Interrupted == parsed.Entries[i].Interrupted,
                    "each entry read back as written");

    TWriteHistory history(folder.Path());
    history.SetClock([] { return QDateTime(QDate(2026, 1, 3), QTime(0, 0), Qt::UTC); });
    const QVector<TWriteHistory::TEntry> before = history.Entries();
    FuzzRequire(before.size() <= TWriteHistory::MaxEntries, "at most the bound of entries");
    for (const TWriteHistory::TEntry &entry : before) {
        FuzzRequire(entry.Failed == entry.FileName.isEmpty(),
                    "a file for every write done, none for a failed one");
        FuzzRequire(!entry.FileName.contains(QLatin1Char('/')) && !entry.FileName.contains(QLatin1Char('\\')),
                    "kept files only in the folder");
        FuzzRequire(entry.Time.isValid() && entry.Time.timeSpec() == Qt::UTC, "a time in UTC");
        FuzzRequire(entry.Acknowledged >= 0 && entry.Acknowledged <= entry.Blocks,
                    "blocks acknowledged of all");
        if (!entry.Failed && !entry.Missing)
            FuzzRequire(entry.Count == TWriteHistory::CountOfSize(QFileInfo(history.FilePath(entry)).size()),
                        "the count of the file");
    }

    const QVector<TKeyRecord> keys{TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("9"))};
    const bool kept = history.Keep(keys, QStringLiteral("#Torvik 1.0"), QString()).isEmpty();
    FuzzRequire(kept, "a write is kept whatever the index held");
    const QVector<TWriteHistory::TEntry> after = history.Entries();
    FuzzRequire(!after.isEmpty() && after[0].Count == 1 && !after[0].Failed, "the new write first");
    if (before.size() + 1 < TWriteHistory::MaxEntries)
        for (const TWriteHistory::TEntry &entry : before)
            FuzzRequire(entry.Failed || entry.Missing || QFileInfo::exists(history.FilePath(entry)),
                        "no listed file removed below the bound");
    return 0;
}
