#pragma once

#include "core/store/TKeyDataUtil.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

// The key sets written into the device, kept so that a write can be compared with the one before and
// undone: each as a key file named by the time of the write, listed in an index with the device's
// identity reply, the source file and the record count. Only the newest MaxEntries writes are kept, and
// only as many of the newest as take MaxBytes together, so the folder cannot fill the disk.
class TWriteHistory : public QObject
{
    Q_OBJECT
public:
    struct TEntry {
        QString FileName; // the kept key file, in the history folder
        QDateTime Time;   // UTC
        QString Identity;
        QString Source;
        int Count = 0;
        bool Missing = false; // the kept file has gone (removed by hand): listed still, so numbers stay
    };
    static const int MaxEntries = 100;
    // The kept files together: room for the largest set a write can hold (100 million records).
    static constexpr qint64 MaxFolderBytes = 2ll << 30;

    // The per-user data folder's "history"; tests give a folder of their own.
    explicit TWriteHistory(const QString &Folder = DefaultFolder(), qint64 MaxBytes = MaxFolderBytes);
    ~TWriteHistory() override;
    static QString DefaultFolder();
    QString Folder() const { return HistoryFolder; }

    // Keeps a successful write of Records, ascending as every written list; empty on success, else the
    // message why nothing was kept. The oldest writes go first when the newest MaxEntries or their files'
    // MaxBytes are passed; a set larger than MaxBytes alone is not kept.
    QString Keep(const QVector<TKeyRecord> &Records, const QString &Identity, const QString &Source);
    // Keeps what the device write just sent: the key list and the identity of the device it found.
    QString KeepDeviceWrite(const QString &Source);

    // The kept writes, newest first, those whose file has gone among them. A lost or damaged index is
    // rebuilt from the kept files.
    QVector<TEntry> Entries() const;
    QString FilePath(const TEntry &Entry) const;

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    bool ReadIndex(QVector<TEntry> &Entries) const;
    QVector<TEntry> EntriesFromFiles() const;
    bool WriteIndex(const QVector<TEntry> &Entries) const;
    QString FreeFileName(const QDateTime &Time) const;
    void DropOldest(QVector<TEntry> &Entries) const;
    void RemoveUnlisted(const QVector<TEntry> &Entries) const;
    QString IndexPath() const;
    QString LockFailure(int Error) const;

    QString HistoryFolder;
    qint64 MaxBytes;
    TKeyDataUtil Writer; // of its own: the key list of the write stays as it is
};
