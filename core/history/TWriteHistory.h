#pragma once

#include "core/base/TDevicePort.h"
#include "core/store/TKeyRecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QLockFile;

// The key sets written into the device, kept so that a write can be compared with the one before and
// undone: each as a key file named by the time of the write, listed in an index with the device's
// identity reply and port, the source file and the record count. A write that failed is listed too, without
// a file: after it the device's set is unknown. Only the newest MaxEntries writes are kept, and only as
// many of the newest as take MaxBytes together, so the folder cannot fill the disk.
class TWriteHistory : public QObject
{
    Q_OBJECT
public:
    struct TEntry {
        QString FileName; // the kept key file, in the history folder; empty for a failed write
        QDateTime Time;   // UTC
        QString Identity; // empty: unknown (an index rebuilt from the files)
        QString Source;
        TDevicePort Port; // not known for writes kept before ports were, nor after a rebuild
        int Count = 0;
        bool Missing = false;     // the kept file has gone (removed by hand, or never saved): listed still
        bool Failed = false;      // the write did not finish: the device holds an unknown set since
        int Acknowledged = 0;     // of a failed write: the key blocks the device acknowledged
        int Blocks = 0;           // of all its blocks
        bool Interrupted = false; // of a failed write: it never told its end (the program was stopped)
        // Not a write, listed as a failed one: the index was rebuilt here without knowing its newest
        // write, so whatever the device holds since is unknown until the next write.
        bool Rebuilt = false;
        // An upload of the key file, kept as a write of one block: it went whole or not at all.
        bool Uploaded() const { return Identity == UploadIdentity(); }
    };
    // The identity an upload of the key file is kept under: no device is asked for its own.
    static QString UploadIdentity() { return QStringLiteral("FTP"); }
    // What the write went to, beside its keys.
    struct TTarget {
        QString Identity;
        TDevicePort Port;
        QString Source;
    };
    static constexpr int MaxEntries = 100;
    // The kept files together: room for the largest set a write can hold (100 million records).
    static constexpr qint64 MaxFolderBytes = 2ll << 30;
    // The time a write is kept under; tests set their own.
    using TClock = std::function<QDateTime()>;

    // The per-user data folder's "history"; tests give a folder of their own.
    explicit TWriteHistory(const QString &Folder = DefaultFolder(), qint64 MaxBytes = MaxFolderBytes);
    ~TWriteHistory() override;
    static QString DefaultFolder();
    QString Folder() const { return HistoryFolder; }
    void SetClock(TClock Clock) { Now = std::move(Clock); }

    // Keeps a successful write of Records, ascending as every written list; empty on success, else the
    // message why its set was not kept (listed all the same, as a write whose file is missing, where the
    // index can be written). The oldest writes go first when the newest MaxEntries or their files'
    // MaxBytes are passed; a set larger than MaxBytes alone is not kept.
    QString Keep(const QVector<TKeyRecord> &Records, const TTarget &Target);
    QString Keep(const QVector<TKeyRecord> &Records, const QString &Identity, const QString &Source)
    {
        return Keep(Records, TTarget{Identity, TDevicePort(), Source});
    }
    // Lists a write that did not finish, after Acknowledged of its Blocks; empty on success.
    QString KeepFailed(const TTarget &Target, int Count, int Acknowledged, int Blocks);
    // Lists the device write of Count records about to start as interrupted, so that a program stopped
    // midway leaves it so, until KeepDeviceWrite tells how it ended. What cannot be listed, that keep tells.
    void BeginDeviceWrite(const QString &Source, int Count);
    // The same for a write whose target is known before it starts (an upload to a device's address).
    void BeginWrite(const TTarget &Target, int Count);
    // The write listed as begun changed nothing (it reached no device): it goes from the list; empty on
    // success.
    QString DropBegun();
    // How a device write ended: the device it found (no identity: none answered) and the key blocks it
    // acknowledged, of all the blocks of the set.
    struct TDeviceOutcome {
        bool Done = false;
        int Acknowledged = 0;
        int Blocks = 0;
    };
    // Keeps what the device write of Records to Target just did, done or failed. A write that found no
    // device changed none: not listed.
    QString KeepDeviceWrite(const QVector<TKeyRecord> &Records, const TTarget &Target,
                            const TDeviceOutcome &Outcome);

    // The kept writes, newest first, those whose file has gone and the failed ones among them. An index
    // that is not as this program writes it is rebuilt from the kept files, with what it still tells.
    QVector<TEntry> Entries() const;
    // Why the history cannot be read at all (the folder, or the nearest part of its path that exists, is
    // not a folder, or may not be read); empty otherwise, also while the folder does not exist yet.
    QString FolderProblem() const;
    // Why the index exists but was not read (not a regular file); empty otherwise.
    QString IndexProblem() const;
    QString FilePath(const TEntry &Entry) const;
    // Whether two writes may have gone to one device: the same identity and port, where both are known.
    static bool SameDevice(const TEntry &A, const TEntry &B);
    // A file's record count by its size, as the header would count them.
    static int CountOfSize(qint64 Size);
    // The names of the kept files: nothing else in the folder is listed or removed.
    static bool IsKeptName(const QString &Name);

    // What the index tells: Absent (no index), Valid (read whole, as this program writes it), Damaged.
    enum class TIndexState { Absent, Valid, Damaged };
    struct TIndex {
        TIndexState State = TIndexState::Absent;
        QVector<TEntry> Entries;  // of a damaged index: those of its entries that are whole, in its order
        bool NewestWhole = false; // its first entry, the newest write, is whole
        QByteArray Read;          // of a damaged index: the bytes read of it, for its copy
    };

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    static bool TakeLock(QLockFile &Lock);
    QVector<TEntry> Load(TIndex *Index) const;
    TIndex ReadIndex() const;
    QVector<TEntry> Rebuilt(const TIndex &Index) const;
    QString KeepProblem() const;
    QVector<TEntry> EntriesFromFiles() const;
    void CheckFiles(QVector<TEntry> &Entries) const;
    QString Add(TEntry *Entry, const QVector<TKeyRecord> *Records);
    bool WriteIndex(const QVector<TEntry> &Entries) const;
    void KeepDamagedIndex(const QByteArray &Read) const;
    void DropDamagedCopies(const QVector<TEntry> &Kept) const;
    QString SaveSet(TEntry &Entry, const QVector<TKeyRecord> &Records, const QVector<TEntry> &Listed);
    QString FreeFileName(const QDateTime &Time, const QVector<TEntry> &Listed) const;
    QVector<TEntry> DropOldest(QVector<TEntry> &Entries) const;
    void RemoveUnlisted(const QVector<TEntry> &Entries) const;
    QString IndexPath() const;
    QString LockFailure(int Error) const;
    QString WriteFailure(const QString &File, qint64 Bytes) const;
    bool RoomFor(qint64 Bytes) const;

    QString HistoryFolder;
    qint64 MaxBytes;
    TClock Now = &QDateTime::currentDateTimeUtc;
    QDateTime Begun; // of the device write this object listed as begun, until its end is kept
};
