#pragma once

#include <QByteArray>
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
    // False when the file did not take every byte; Qt itself reports a short write as success.
    bool Write(const QByteArray &Data);
    // Makes the written data the file's content; false when that failed (then nothing was replaced).
    bool Commit();
    QFileDevice *Device() const { return File.get(); }

private:
    QString FileName;
    std::unique_ptr<QFileDevice> File;
    bool Failed = false;
};
