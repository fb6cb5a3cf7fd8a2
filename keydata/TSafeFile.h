#pragma once

#include <QString>
#include <memory>

class QFileDevice;

// Writes a file so that a failure never destroys the file that was there: the data goes to a temporary
// file beside the target, which replaces the target only when every byte was written. A target that is
// not a regular file (a device such as a printer port or /dev/full) is written in place, because it
// cannot be replaced and holds nothing to lose.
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
    QFileDevice *Device() const { return File.get(); }
    // Makes the written data the file's content; false when that failed (then nothing was replaced).
    bool Commit();

private:
    QString FileName;
    std::unique_ptr<QFileDevice> File;
};
