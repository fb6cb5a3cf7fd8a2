#include "keydata/TSafeFile.h"

#include <QFileInfo>
#include <QSaveFile>

TSafeFile::TSafeFile(const QString &FileName) : FileName(FileName) {}

// An uncommitted QSaveFile discards its temporary file itself.
TSafeFile::~TSafeFile() = default;

bool TSafeFile::Open()
{
    const QFileInfo info(FileName);
    if (info.exists() && !info.isFile())
        return false;
    File = std::make_unique<QSaveFile>(FileName);
    File->setDirectWriteFallback(info.exists());
    return File->open(QIODevice::WriteOnly);
}

QFileDevice *TSafeFile::Device() const { return File.get(); }

bool TSafeFile::Commit()
{
    if (!File || !File->isOpen())
        return false;
    // commit() ignores a failed flush of the last buffered bytes (a full disk, a file size limit) and
    // would put a cut-off file in place of the old one: the data must be on disk before the rename.
    const qint64 written = File->pos();
    if (!File->flush() || File->error() != QFileDevice::NoError || File->size() != written) {
        File->cancelWriting();
        return false;
    }
    return File->commit();
}
