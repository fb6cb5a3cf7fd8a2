#include "core/history/TWriteHistory.h"

#include "core/base/TAppGlobals.h"
#include "core/base/TSafeFile.h"
#include "core/device/TTorvikDvc.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/table/TInputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString IndexName = QStringLiteral("index.json");
const QString NameTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const int NameTimeLength = 19;
const qint64 MaxIndexBytes = 1 << 20;
const int LockWaitMs = 5000;

// Only files of this pattern are the history's own: nothing else in the folder is listed or removed.
bool IsKeptName(const QString &Name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}(-\\d{1,3})?\\.tvk$"));
    return pattern.match(Name).hasMatch();
}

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

QString KeepFailed(const QString &Reason)
{
    return QStringLiteral("Набор ключей записан, но не сохранён в истории записей: ") + Reason;
}

QJsonObject ToJson(const TWriteHistory::TEntry &Entry)
{
    return {{QStringLiteral("file"), Entry.FileName},
            {QStringLiteral("time"), Entry.Time.toString(Qt::ISODateWithMs)},
            {QStringLiteral("identity"), Entry.Identity},
            {QStringLiteral("source"), Entry.Source},
            {QStringLiteral("count"), Entry.Count}};
}

qint64 KeyFileBytes(qint64 Count) { return TKeyListFormat::HeaderSize + Count * KeyRecordSize; }

} // namespace

TWriteHistory::TWriteHistory(const QString &Folder, qint64 MaxBytes)
    : QObject(nullptr), HistoryFolder(Folder), MaxBytes(MaxBytes)
{
    connect(&Writer, &TKeyDataUtil::SignSetProgressState, this, &TWriteHistory::SignSetProgressState);
}

TWriteHistory::~TWriteHistory() = default;

QString TWriteHistory::DefaultFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/history");
}

QString TWriteHistory::FilePath(const TEntry &Entry) const { return HistoryFolder + '/' + Entry.FileName; }

QString TWriteHistory::IndexPath() const { return HistoryFolder + '/' + IndexName; }

QString TWriteHistory::KeepDeviceWrite(const QString &Source)
{
    return Keep(KeyDataUtil->GetKeys(), TorvikDvc->IdentityReply(), Source);
}

QString TWriteHistory::Keep(const QVector<TKeyRecord> &Records, const QString &Identity,
                            const QString &Source)
{
    if (HistoryFolder.isEmpty())
        return KeepFailed(QStringLiteral("нет папки для данных пользователя"));
    if (KeyFileBytes(Records.size()) > MaxBytes)
        return KeepFailed(QStringLiteral("набор из %1 записей больше, чем вмещает история (%2 МБ)")
                              .arg(Records.size())
                              .arg(MaxBytes >> 20));
    if (!QDir().mkpath(HistoryFolder))
        return KeepFailed(QStringLiteral("не создана папка ") + HistoryFolder);
    // Two programs keeping at once would each write an index without the other's write, and the
    // clean-up would then remove that write's file.
    QLockFile lock(HistoryFolder + QStringLiteral("/index.lock"));
    if (!lock.tryLock(LockWaitMs))
        return KeepFailed(LockFailure(lock.error()));
    QVector<TEntry> entries = Entries();
    TEntry entry;
    entry.Time = QDateTime::currentDateTimeUtc();
    entry.FileName = FreeFileName(entry.Time);
    entry.Identity = Identity.left(TTorvikDvc::MaxShownReply);
    entry.Source = Source.isEmpty() ? QString() : QFileInfo(Source).absoluteFilePath();
    entry.Count = Records.size();
    Writer.SetOrderedKeys(Records); // the list as written, shared: neither sorted nor copied
    const QString saved = Writer.SaveKeyFile(FilePath(entry), false);
    Writer.Clear();
    if (!saved.isEmpty())
        return KeepFailed(saved);
    entries.prepend(entry);
    DropOldest(entries);
    if (!WriteIndex(entries)) {
        QFile::remove(FilePath(entry));
        return KeepFailed(QStringLiteral("Ошибка записи файла ") + IndexPath());
    }
    RemoveUnlisted(entries);
    return QString();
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
        return QStringLiteral("не удалось создать файл в папке ") + HistoryFolder +
               QStringLiteral(" (диск полон или папка недоступна)");
    }
}

QString TWriteHistory::FreeFileName(const QDateTime &Time) const
{
    const QString stem = QLocale::c().toString(Time, NameTimeFormat); // ASCII digits in every locale
    QString name = stem + QStringLiteral(".tvk");
    for (int i = 1; QFileInfo::exists(HistoryFolder + '/' + name) && i < 1000; ++i)
        name = stem + QStringLiteral("-%1.tvk").arg(i);
    return name;
}

QVector<TWriteHistory::TEntry> TWriteHistory::Entries() const
{
    QVector<TEntry> entries;
    if (!ReadIndex(entries))
        return EntriesFromFiles();
    // An entry whose file has gone cannot be shown or written back, but keeps its place: "the write
    // before the last" must stay number 2.
    for (TEntry &entry : entries)
        entry.Missing = !QFileInfo(FilePath(entry)).isFile();
    return entries;
}

bool TWriteHistory::ReadIndex(QVector<TEntry> &Entries) const
{
    QFile file(IndexPath());
    if (!TInputFile::OpenRegular(file) || file.size() > MaxIndexBytes)
        return false;
    const QByteArray bytes = file.read(MaxIndexBytes);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    for (const QJsonValue &value : document.object().value(QStringLiteral("writes")).toArray()) {
        const QJsonObject json = value.toObject();
        TEntry entry;
        entry.FileName = json.value(QStringLiteral("file")).toString();
        entry.Time = QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        entry.Identity = json.value(QStringLiteral("identity")).toString();
        entry.Source = json.value(QStringLiteral("source")).toString();
        entry.Count = json.value(QStringLiteral("count")).toInt();
        if (!IsKeptName(entry.FileName) || Entries.size() == MaxEntries)
            return false;
        Entries.append(entry);
    }
    return true;
}

// What the files tell without their index: the time from the name, the count from the size.
QVector<TWriteHistory::TEntry> TWriteHistory::EntriesFromFiles() const
{
    QStringList names = QDir(HistoryFolder).entryList(QDir::Files);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &N) { return !IsKeptName(N); }),
                names.end());
    std::sort(names.begin(), names.end(),
              [](const QString &A, const QString &B) { return KeptBefore(B, A); });
    QVector<TEntry> entries;
    for (const QString &name : names.mid(0, MaxEntries)) {
        TEntry entry;
        entry.FileName = name;
        entry.Time = TimeOfName(name);
        entry.Count =
            int((QFileInfo(HistoryFolder + '/' + name).size() - TKeyListFormat::HeaderSize) / KeyRecordSize);
        entries.append(entry);
    }
    return entries;
}

bool TWriteHistory::WriteIndex(const QVector<TEntry> &Entries) const
{
    QJsonArray writes;
    for (const TEntry &entry : Entries)
        writes.append(ToJson(entry));
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("writes"), writes}}).toJson();
    TSafeFile file(IndexPath());
    return file.Open() && file.Device()->write(bytes) == bytes.size() && file.Commit();
}

// The newest entries within the bounds, the new one always among them; the sizes are the files' own, so
// that files replaced by hand count as they are.
void TWriteHistory::DropOldest(QVector<TEntry> &Entries) const
{
    qint64 bytes = 0;
    int kept = 0;
    for (; kept < Entries.size() && kept < MaxEntries; ++kept) {
        bytes += Entries[kept].Missing ? 0 : QFileInfo(FilePath(Entries[kept])).size();
        if (kept > 0 && bytes > MaxBytes)
            break;
    }
    Entries.resize(kept);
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
