#include "core/history/TWriteHistory.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/base/TSafeFile.h"
#include "core/history/THistoryIndex.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/table/TInputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

namespace {

const QString IndexName = QStringLiteral("index.json");
const QString LockName = QStringLiteral("index.lock");
const QString NameTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const int NameTimeLength = 19;
const qint64 MaxIndexBytes = 1 << 20;
const int LockWaitMs = 5000;
// A program that has just made the lock file writes its name into it at once: this long a lock that
// names no program is given before it counts as left behind.
const int NamelessLockMs = 100;
const QString DamagedIndexPattern = QStringLiteral("index-damaged-*.json");
const int DamagedIndexCopies = 10;

// Names in the order of the writes: by time, then by the number added to a name that was taken.
bool KeptBefore(const QString &A, const QString &B)
{
    auto number = [](const QString &Name) {
        return Name.size() > NameTimeLength + 4 ? Name.mid(NameTimeLength + 1).chopped(4).toInt() : 0;
    };
    const int byTime = QString::compare(A.left(NameTimeLength), B.left(NameTimeLength));
    return byTime != 0 ? byTime < 0 : number(A) < number(B);
}

// The name holds UTC: read as UTC straight away, since a local reading would shift or lose a time that
// falls into a daylight-saving gap.
QDateTime TimeOfName(const QString &Name)
{
    const QDate date = QDate::fromString(Name.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(Name.mid(9, 10), QStringLiteral("HHmmss-zzz"));
    return QDateTime(date, time, Qt::UTC);
}

QString NotKept(const QString &Reason)
{
    return QStringLiteral("Набор ключей записан, но не сохранён в истории записей: ") + Reason;
}

QString FailureNotKept(const QString &Reason)
{
    return QStringLiteral("Сбой записи не отмечен в истории записей: ") + Reason;
}

// Newest first; writes of the same millisecond by the number added to the later one's name.
bool NewerFirst(const TWriteHistory::TEntry &A, const TWriteHistory::TEntry &B)
{
    if (A.Time != B.Time)
        return A.Time > B.Time;
    return KeptBefore(B.FileName, A.FileName);
}

qint64 KeyFileBytes(qint64 Count) { return TKeyListFormat::HeaderSize + Count * KeyRecordSize; }

// Why Path, when it exists, cannot be one of the history's files: anything but a regular file (after
// links) is never opened, since opening a FIFO blocks and reading a device may never end.
QString NotRegular(const QString &Path, const QString &What)
{
    const QFileInfo file(Path);
    if (file.isFile() || (!file.exists() && !file.isSymLink()))
        return QString();
    if (file.isDir())
        return What + ' ' + Path + QStringLiteral(" \u2014 папка, а не файл");
    return What + ' ' + Path + QStringLiteral(" не является обычным файлом");
}

QString NoRights(const QString &Folder)
{
    return QStringLiteral("папка истории ") + Folder + QStringLiteral(" недоступна: нет прав");
}

QString NotAFolder(const QString &Path) { return Path + QStringLiteral(" \u2014 не папка"); }

bool MayRead(const QFileInfo &Folder) { return Folder.isReadable() && Folder.isExecutable(); }

} // namespace

TWriteHistory::TWriteHistory(const QString &Folder, qint64 MaxBytes)
    : QObject(nullptr), HistoryFolder(Folder), MaxBytes(MaxBytes)
{
}

TWriteHistory::~TWriteHistory() = default;

QString TWriteHistory::DefaultFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/history");
}

// Only files of this pattern are the history's own: nothing else in the folder is listed or removed.
bool TWriteHistory::IsKeptName(const QString &Name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}(-\\d{1,3})?\\.tvk$"));
    return pattern.match(Name).hasMatch();
}

QString TWriteHistory::FilePath(const TEntry &Entry) const { return HistoryFolder + '/' + Entry.FileName; }

QString TWriteHistory::IndexPath() const { return HistoryFolder + '/' + IndexName; }

int TWriteHistory::CountOfSize(qint64 Size)
{
    return int(std::clamp<qint64>((Size - TKeyListFormat::HeaderSize) / KeyRecordSize, 0, INT_MAX));
}

bool TWriteHistory::SameDevice(const TEntry &A, const TEntry &B)
{
    const bool identity = A.Identity.isEmpty() || B.Identity.isEmpty() || A.Identity == B.Identity;
    return identity && (!A.Port.IsKnown() || !B.Port.IsKnown() || A.Port.SameAs(B.Port));
}

void TWriteHistory::BeginDeviceWrite(const QString &Source, int Count)
{
    BeginWrite(TTarget{QString(), TDevicePort(), Source}, Count);
}

void TWriteHistory::BeginWrite(const TTarget &Target, int Count)
{
    TEntry entry;
    entry.Identity = Target.Identity;
    entry.Port = Target.Port;
    entry.Source = Target.Source;
    entry.Count = Count;
    entry.Failed = true;
    entry.Interrupted = true;
    if (Add(&entry, nullptr).isEmpty())
        Begun = entry.Time;
}

QString TWriteHistory::DropBegun()
{
    const QString error = Begun.isValid() ? Add(nullptr, nullptr) : QString();
    return error.isEmpty() ? QString() : FailureNotKept(error);
}

QString TWriteHistory::KeepDeviceWrite(const QVector<TKeyRecord> &Records, const TTarget &Target,
                                       const TDeviceOutcome &Outcome)
{
    if (Outcome.Done)
        return Keep(Records, Target);
    if (Target.Identity.isEmpty() && Outcome.Acknowledged == 0) // no device answered: none was changed
        return DropBegun();
    return KeepFailed(Target, Records.size(), Outcome.Acknowledged, Outcome.Blocks);
}

QString TWriteHistory::Keep(const QVector<TKeyRecord> &Records, const TTarget &Target)
{
    TEntry entry;
    entry.Identity = Target.Identity;
    entry.Port = Target.Port;
    entry.Source = Target.Source;
    entry.Count = Records.size();
    const QString error = Add(&entry, &Records);
    return error.isEmpty() ? QString() : NotKept(error);
}

QString TWriteHistory::KeepFailed(const TTarget &Target, int Count, int Acknowledged, int Blocks)
{
    TEntry entry;
    entry.Identity = Target.Identity;
    entry.Port = Target.Port;
    entry.Source = Target.Source;
    entry.Count = Count;
    entry.Failed = true;
    entry.Acknowledged = Acknowledged;
    entry.Blocks = Blocks;
    const QString error = Add(&entry, nullptr);
    return error.isEmpty() ? QString() : FailureNotKept(error);
}

// The entry goes first in the index, with its key file when Records are given, in place of the write this
// object listed as begun; no entry: that begun write only goes.
QString TWriteHistory::Add(TEntry *Entry, const QVector<TKeyRecord> *Records)
{
    if (HistoryFolder.isEmpty())
        return QStringLiteral("нет папки для данных пользователя");
    const QString problem = KeepProblem();
    if (!problem.isEmpty())
        return problem;
    if (!QDir().mkpath(HistoryFolder))
        return QStringLiteral("не создана папка ") + HistoryFolder;
    // Two programs keeping at once would each write an index without the other's write, and the
    // clean-up would then remove that write's file. The writes of one program to several devices queue
    // here first: among themselves the lock file's polling would starve one past its wait, or take a lock
    // file just made, its name not yet in it, for a nameless one and remove it.
    static std::mutex keepingHere;
    const std::lock_guard<std::mutex> turn(keepingHere);
    QLockFile lock(HistoryFolder + '/' + LockName);
    if (!TakeLock(lock))
        return LockFailure(lock.error());
    TIndex index;
    QVector<TEntry> entries = Load(&index);
    const TIndexState state = index.State;
    if (state == TIndexState::Damaged)
        KeepDamagedIndex(index.Read);
    const QDateTime begun = std::exchange(Begun, QDateTime());
    // Only one: writes to several devices at once may have begun in the same millisecond.
    const auto begunEntry = std::find_if(entries.begin(), entries.end(), [&begun](const TEntry &E) {
        return E.Interrupted && E.Time == begun;
    });
    if (begunEntry != entries.end())
        entries.erase(begunEntry);
    QString failure;
    if (Entry) {
        Entry->Identity = Entry->Identity.left(TOutsideText::MaxShown);
        Entry->Source = Entry->Source.isEmpty() ? QString() : QFileInfo(Entry->Source).absoluteFilePath();
        Entry->Time = Now().toUTC();
        // A set that cannot be saved is listed all the same, its file missing: the device holds it, and an
        // older set must not pass for the device's.
        if (Records)
            failure = SaveSet(*Entry, *Records, entries);
        entries.prepend(*Entry);
    }
    const QVector<TEntry> dropped = DropOldest(entries);
    DropDamagedCopies(entries);
    if (!WriteIndex(entries)) {
        if (Records && failure.isEmpty())
            QFile::remove(FilePath(*Entry));
        return failure.isEmpty() ? WriteFailure(IndexPath(), 0) : failure;
    }
    for (const TEntry &old : dropped)
        if (!old.Failed)
            QFile::remove(FilePath(old));
    // Files that an earlier failure left behind go only by an index that was read whole: a damaged one
    // may simply have lost their entries.
    if (state == TIndexState::Valid)
        RemoveUnlisted(entries);
    return failure;
}

// What would make a keep block or fail on the history's own files, each looked at before it is opened.
QString TWriteHistory::KeepProblem() const
{
    const QFileInfo folder(HistoryFolder);
    if (folder.exists() && !folder.isDir())
        return NotAFolder(HistoryFolder);
    if (folder.isDir() && !MayRead(folder))
        return NoRights(HistoryFolder);
    const QString lock = NotRegular(HistoryFolder + '/' + LockName, QStringLiteral("блокировка"));
    return lock.isEmpty() ? IndexProblem() : lock;
}

QString TWriteHistory::IndexProblem() const
{
    return NotRegular(IndexPath(), QStringLiteral("индекс истории"));
}

QString TWriteHistory::FolderProblem() const
{
    QFileInfo nearest(HistoryFolder);
    while (!nearest.exists() && !nearest.isSymLink() && nearest.path() != nearest.filePath())
        nearest = QFileInfo(nearest.path());
    if (!nearest.isDir())
        return NotAFolder(nearest.filePath());
    if (nearest.filePath() == HistoryFolder && !MayRead(nearest))
        return NoRights(HistoryFolder);
    return QString();
}

// The kept file of Entry, under a name neither taken nor Listed; empty when it was saved, else why not.
QString TWriteHistory::SaveSet(TEntry &Entry, const QVector<TKeyRecord> &Records,
                               const QVector<TEntry> &Listed)
{
    Entry.FileName = FreeFileName(Entry.Time, Listed);
    const qint64 bytes = KeyFileBytes(Records.size());
    if (bytes > MaxBytes)
        return QStringLiteral("набор из %1 записей больше, чем вмещает история (%2 МБ)")
            .arg(Records.size())
            .arg(MaxBytes >> 20);
    if (!RoomFor(bytes))
        return WriteFailure(FilePath(Entry), bytes);
    // The list as written, shared: neither sorted nor copied.
    const QString saved = TKeyListWriter::SaveKeyFile(FilePath(Entry), Records, false,
                                                      [this](const QString &Text, int MaxVal, int CurVal) {
                                                          emit SignSetProgressState(Text, MaxVal, CurVal);
                                                      });
    if (saved.isEmpty())
        return QString();
    return RoomFor(bytes) ? saved : WriteFailure(FilePath(Entry), bytes);
}

// A lock naming no process (a program ended between making it and writing its name) is left behind: Qt
// takes one naming a process that has ended on this host for such at once, but a nameless one only after
// its stale time, every later keep waiting in vain meanwhile.
bool TWriteHistory::TakeLock(QLockFile &Lock)
{
    if (Lock.tryLock(NamelessLockMs))
        return true;
    qint64 pid = 0;
    QString host, application;
    if (Lock.error() == QLockFile::LockFailedError && !Lock.getLockInfo(&pid, &host, &application))
        Lock.removeStaleLockFile();
    return Lock.tryLock(LockWaitMs);
}

// Only a lock that another program holds means the folder is busy; the other failures are of the
// lock file's creation: no right to write there, a full disk, a folder gone.
QString TWriteHistory::LockFailure(int Error) const
{
    switch (Error) {
    case QLockFile::LockFailedError:
        return QStringLiteral("папку ") + HistoryFolder + QStringLiteral(" занимает другая программа");
    case QLockFile::PermissionError:
        return QStringLiteral("нет права записи в папку ") + HistoryFolder;
    default:
        return RoomFor(1) ? QStringLiteral("не удалось создать файл в папке ") + HistoryFolder +
                                QStringLiteral(" (диск полон или папка недоступна)")
                          : WriteFailure(HistoryFolder, 1);
    }
}

// A full disk is told as such: the operator can free room, where another failure needs other help.
QString TWriteHistory::WriteFailure(const QString &File, qint64 Bytes) const
{
    if (!RoomFor(Bytes + 1))
        return QStringLiteral("диск полон (в папке %1 свободно байт: %2)")
            .arg(HistoryFolder)
            .arg(QStorageInfo(HistoryFolder).bytesAvailable());
    return TResultText::WriteFailed(File);
}

bool TWriteHistory::RoomFor(qint64 Bytes) const
{
    const QStorageInfo storage(HistoryFolder);
    return !storage.isValid() || storage.bytesAvailable() >= Bytes;
}

QString TWriteHistory::FreeFileName(const QDateTime &Time, const QVector<TEntry> &Listed) const
{
    auto taken = [&](const QString &Name) {
        return QFileInfo::exists(HistoryFolder + '/' + Name) ||
               std::any_of(Listed.begin(), Listed.end(),
                           [&Name](const TEntry &E) { return E.FileName == Name; });
    };
    const QString stem = QLocale::c().toString(Time, NameTimeFormat); // ASCII digits in every locale
    QString name = stem + QStringLiteral(".tvk");
    for (int i = 1; taken(name) && i < 1000; ++i)
        name = stem + QStringLiteral("-%1.tvk").arg(i);
    return name;
}

QVector<TWriteHistory::TEntry> TWriteHistory::Entries() const
{
    if (!FolderProblem().isEmpty())
        return {};
    QVector<TEntry> entries = Load(nullptr);
    entries.resize(std::min(int(entries.size()), MaxEntries));
    return entries;
}

// All that the folder tells: the index read whole, else rebuilt with what is left of it.
QVector<TWriteHistory::TEntry> TWriteHistory::Load(TIndex *Index) const
{
    TIndex index = ReadIndex();
    QVector<TEntry> entries = index.State == TIndexState::Valid ? index.Entries : Rebuilt(index);
    CheckFiles(entries);
    if (Index)
        *Index = std::move(index);
    return entries;
}

// An entry whose file has gone cannot be shown or written back, but keeps its place: "the write before the
// last" must stay number 2. The count is the file's own, whatever the index says.
void TWriteHistory::CheckFiles(QVector<TEntry> &Entries) const
{
    for (TEntry &entry : Entries) {
        if (entry.Failed)
            continue;
        const QFileInfo file(FilePath(entry));
        entry.Missing = !file.isFile();
        if (!entry.Missing)
            entry.Count = CountOfSize(file.size());
    }
}

TWriteHistory::TIndex TWriteHistory::ReadIndex() const
{
    QFile file(IndexPath());
    if (!QFileInfo::exists(IndexPath()) && !QFileInfo(IndexPath()).isSymLink())
        return TIndex();
    TIndex damaged;
    damaged.State = TIndexState::Damaged;
    if (!TInputFile::OpenRegular(file))
        return damaged;
    // No more is ever read: a larger file (a sparse one of gigabytes too) is none this program wrote.
    const QByteArray bytes = file.read(MaxIndexBytes + 1);
    if (bytes.size() > MaxIndexBytes) {
        damaged.Read = bytes.left(MaxIndexBytes);
        return damaged;
    }
    TIndex index = THistoryIndex::Parse(bytes);
    if (index.State == TIndexState::Damaged)
        index.Read = bytes;
    return index;
}

// The entries still whole keep their order: the times cannot tell it, the clock may have been set back.
// Kept files that none of them names go in by their time, below the newest entry when that one is whole.
// When it is not, the newest write is unknown (a failed one leaves no file): a mark of the rebuild goes
// first, the device's set being unknown from there until the next write.
QVector<TWriteHistory::TEntry> TWriteHistory::Rebuilt(const TIndex &Index) const
{
    QVector<TEntry> entries = Index.Entries;
    QStringList named;
    for (const TEntry &entry : entries)
        if (!entry.Failed)
            named.append(entry.FileName);
    QVector<TEntry> files = EntriesFromFiles();
    std::sort(files.begin(), files.end(), NewerFirst);
    int at = Index.NewestWhole ? 1 : 0;
    for (const TEntry &file : files) {
        if (named.contains(file.FileName))
            continue;
        while (at < entries.size() && !NewerFirst(file, entries[at]))
            ++at;
        entries.insert(at++, file);
    }
    if (Index.NewestWhole || (Index.State == TIndexState::Absent && entries.isEmpty()))
        return entries;
    TEntry mark;
    mark.Failed = true;
    mark.Rebuilt = true;
    // A time that stays the same at every look, so that the same history reads as the same.
    const QDateTime changed = QFileInfo(IndexPath()).lastModified();
    mark.Time = changed.isValid() ? changed.toUTC() : entries.isEmpty() ? Now().toUTC() : entries[0].Time;
    entries.prepend(mark);
    return entries;
}

// What the files tell without their index: the time from the name, the count from the size.
QVector<TWriteHistory::TEntry> TWriteHistory::EntriesFromFiles() const
{
    QStringList names = QDir(HistoryFolder).entryList(QDir::Files);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &N) { return !IsKeptName(N); }),
                names.end());
    QVector<TEntry> entries;
    for (const QString &name : names) {
        TEntry entry;
        entry.FileName = name;
        entry.Time = TimeOfName(name);
        entries.append(entry);
    }
    return entries;
}

bool TWriteHistory::WriteIndex(const QVector<TEntry> &Entries) const
{
    const QByteArray bytes = THistoryIndex::Bytes(Entries);
    TSafeFile file(IndexPath());
    return file.Open() && file.Device()->write(bytes) == bytes.size() && file.Commit();
}

// The index about to be replaced by a rebuilt one may hold what no file tells (identities, sources): a
// copy of what was read of it stays beside.
void TWriteHistory::KeepDamagedIndex(const QByteArray &Read) const
{
    const QString stamp = QLocale::c().toString(Now().toUTC(), NameTimeFormat);
    TSafeFile copy(HistoryFolder + QStringLiteral("/index-damaged-") + stamp + QStringLiteral(".json"));
    if (copy.Open() && copy.Device()->write(Read) == Read.size())
        copy.Commit();
}

// The copies count in the folder's bound beside the Kept sets, and only the newest few stay: the oldest
// go first.
void TWriteHistory::DropDamagedCopies(const QVector<TEntry> &Kept) const
{
    qint64 bytes = 0;
    for (const TEntry &entry : Kept)
        bytes += entry.Missing || entry.Failed ? 0 : QFileInfo(FilePath(entry)).size();
    const QStringList copies =
        QDir(HistoryFolder).entryList({DamagedIndexPattern}, QDir::Files, QDir::Name | QDir::Reversed);
    for (int i = 0; i < copies.size(); ++i) {
        const QString path = HistoryFolder + '/' + copies[i];
        bytes += QFileInfo(path).size();
        if (i >= DamagedIndexCopies || bytes > MaxBytes)
            QFile::remove(path);
    }
}

// The newest entries within the bounds, the new one always among them; the sizes are the files' own, so
// that files replaced by hand count as they are. Returns those dropped.
QVector<TWriteHistory::TEntry> TWriteHistory::DropOldest(QVector<TEntry> &Entries) const
{
    qint64 bytes = 0;
    int kept = 0;
    for (; kept < Entries.size() && kept < MaxEntries; ++kept) {
        const TEntry &entry = Entries[kept];
        bytes += entry.Missing || entry.Failed ? 0 : QFileInfo(FilePath(entry)).size();
        if (kept > 0 && bytes > MaxBytes)
            break;
    }
    const QVector<TEntry> dropped = Entries.mid(kept);
    Entries.resize(kept);
    return dropped;
}

// Also the files that an earlier failure left behind, so the folder holds at most the listed writes.
void TWriteHistory::RemoveUnlisted(const QVector<TEntry> &Entries) const
{
    QStringList listed;
    for (const TEntry &entry : Entries)
        listed.append(entry.FileName);
    for (const QString &name : QDir(HistoryFolder).entryList(QDir::Files))
        if (IsKeptName(name) && !listed.contains(name))
            QFile::remove(HistoryFolder + '/' + name);
}
