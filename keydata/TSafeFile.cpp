#include "keydata/TSafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TSafeFile::TSafeFile(const QString &FileName) : FileName(FileName) {}

TSafeFile::~TSafeFile()
{
    if (auto *save = qobject_cast<QSaveFile *>(File.get()))
        save->cancelWriting();
}

bool TSafeFile::Open()
{
    const QFileInfo info(FileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        File = std::make_unique<QFile>(FileName);
    else
        File = std::make_unique<QSaveFile>(FileName);
    Failed = !File->open(QIODevice::WriteOnly | QIODevice::Truncate);
    return !Failed;
}

bool TSafeFile::Write(const QByteArray &Data)
{
    if (Failed || !File)
        return false;
    Failed = File->write(Data) != Data.size();
    return !Failed;
}

bool TSafeFile::Commit()
{
    if (!File || !File->isOpen())
        return false;
    if (auto *save = qobject_cast<QSaveFile *>(File.get())) {
        if (Failed) {
            save->cancelWriting();
            save->commit();
            return false;
        }
        return save->commit();
    }
    const bool flushed = File->flush();
    File->close();
    return !Failed && flushed && File->error() == QFileDevice::NoError;
}
