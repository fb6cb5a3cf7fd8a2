#include "keydata/TSafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TSafeFile::TSafeFile(const QString &FileName) : FileName(FileName) {}

// An uncommitted QSaveFile discards its temporary file itself.
TSafeFile::~TSafeFile() = default;

bool TSafeFile::Open()
{
    const QFileInfo info(FileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        File = std::make_unique<QFile>(FileName);
    else
        File = std::make_unique<QSaveFile>(FileName);
    return File->open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool TSafeFile::Commit()
{
    if (!File || !File->isOpen())
        return false;
    if (auto *save = qobject_cast<QSaveFile *>(File.get()))
        return save->commit();
    const bool flushed = File->flush();
    File->close();
    return flushed && File->error() == QFileDevice::NoError;
}
