#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QFileDevice;

// Writes a file so that a failure never destroys the file that was there: the data goes to a temporary
// file beside the target, which replaces the target only when every byte has reached the disk. Where no
// temporary file can be made (a writable file in a folder where the user may not create files), the file
// is written in place, and its old content is put back if the new one cannot be written whole. A target
// that is not a regular file (a FIFO, a device, a folder) is never opened: opening a FIFO blocks, and
// nothing there could be replaced.
class TSafeFile
{
public:
    explicit TSafeFile(const QString &FileName);
    ~TSafeFile();
    TSafeFile(const TSafeFile &) = delete;
    TSafeFile &operator=(const TSafeFile &) = delete;

    bool Open();
    // Where the data goes. Its writer must compare every write's count: Qt reports a short write as
    // success. Without Commit() nothing replaces the target.
    QFileDevice *Device() const;
    // Makes the written data the file's content; false when any of it did not reach the disk (then the
    // target holds what it held before).
    bool Commit();

private:
    bool OpenInPlace();
    void PutBackOldContent();

    QString FileName;
    std::unique_ptr<QFileDevice> File;
    bool InPlace = false;
    bool Done = false;
    QByteArray OldContent;
};
