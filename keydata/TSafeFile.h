#pragma once

#include <QString>
#include <memory>

class QFileDevice;
class QSaveFile;

// Writes a file so that a failure never destroys the file that was there: the data goes to a temporary
// file beside the target, which replaces the target only when every byte has reached the disk. Only an
// existing, writable file in a folder where no new file may be made is written in place, since that is
// the one way to save it at all. A target that is not a regular file (a FIFO, a device, a folder) is
// never opened: opening a FIFO blocks, and nothing there could be replaced.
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
    // Makes the written data the file's content; false when any of it did not reach the disk (then
    // nothing was replaced, unless the file had to be written in place).
    bool Commit();

private:
    QString FileName;
    std::unique_ptr<QSaveFile> File;
};
