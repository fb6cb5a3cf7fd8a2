#pragma once

#include "core/delivery/TFtpTarget.h"

#include <QString>
#include <atomic>
#include <functional>

// One upload of a key file to a device's FTP server, through libcurl, so that the device never reads a
// half file: the file goes under a temporary name into the target folder, its size is checked on the
// server, and only then is it renamed to "Torvik.tvk", replacing the old file in one step. The old file
// is never removed first; a failed or cancelled upload removes its temporary file where the connection
// still allows. Blocks until done: the caller runs it on a thread of its own.
class TFtpUpload
{
public:
    // Bytes sent of all; called often, from the uploading thread.
    using TProgress = std::function<void(qint64 Sent, qint64 Total)>;

    explicit TFtpUpload(const TFtpTarget &Target);
    ~TFtpUpload();
    TFtpUpload(const TFtpUpload &) = delete;
    TFtpUpload &operator=(const TFtpUpload &) = delete;

    // Uploads the file at Path as "Torvik.tvk"; empty on success, else the failure for the operator,
    // with the server's last reply. Cancel, when set from any thread, ends it soon.
    QString Send(const QString &Path, const TProgress &Progress = {},
                 const std::atomic_bool *Cancel = nullptr);
    // A byte of the file reached the server, or the rename was asked for: what the device reads may have
    // changed, so a failure since leaves its key set unknown.
    bool Started() const { return UploadStarted; }
    // The temporary name of this upload (tests look for it on the server).
    QString TemporaryName() const { return TempName; }

private:
    struct TStep;
    QString Store(const QString &Path, const TProgress &Progress, const std::atomic_bool *Cancel);
    QString CheckAndRename(qint64 Size, const std::atomic_bool *Cancel);
    void RemoveTemporary();
    QString Failure(int Code, const TStep &Step) const;

    TFtpTarget Target;
    QString TempName;
    bool UploadStarted = false;
    bool Renaming = false;
};
