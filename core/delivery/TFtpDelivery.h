#pragma once

#include "core/delivery/TFtpTarget.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyRecord.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <atomic>
#include <memory>

class QThread;
class TKeyDataUtil;

// The key file's upload to a device by FTP, as a whole delivery: the file made as "Сохранить файл для
// FTP..." makes it, the upload (TFtpUpload) on a thread of its own, and its place in the history of
// writes, begun before and kept with its outcome after, as a device write is. Progress and the result
// come by queued signals, so the caller's thread stays free.
class TFtpDelivery : public QObject
{
    Q_OBJECT
public:
    // The history's identity of a device reached by FTP; its port is the folder's address.
    static QString Identity() { return TWriteHistory::UploadIdentity(); }
    static TWriteHistory::TTarget HistoryTarget(const TFtpTarget &Target, const QString &Source);

    explicit TFtpDelivery(QObject *Parent = nullptr);
    ~TFtpDelivery() override; // cancels an upload that runs and waits for its end

    // Saves the key list of Keys as the key file to upload, in a folder of this object's own; empty on
    // success, else why not. Keys are not held: the list is shared as it stands.
    QString Prepare(TKeyDataUtil &Keys);
    // Starts the upload of the prepared file; Source is the table or list it came from, HistoryFolder the
    // history's. SignFinished follows, once.
    void Start(const TFtpTarget &Target, const QString &Source,
               const QString &HistoryFolder = TWriteHistory::DefaultFolder());
    // Ends the upload soon, with its temporary file removed where the server allows.
    void Cancel() { Cancelled = true; }
    bool Running() const;
    QString KeyFile() const;

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);
    // Error: empty when the file is on the server whole; Warning: what the history could not keep.
    void SignFinished(QString Error, QString Warning);

private:
    void Run(const TFtpTarget &Target, const QString &Source, const QString &HistoryFolder);
    void ShowProgress(qint64 Sent, qint64 Total);

    QTemporaryDir Folder;
    QVector<TKeyRecord> Records;
    std::unique_ptr<QThread> Worker;
    std::atomic_bool Cancelled{false};
    int ShownShare = -1;
};
