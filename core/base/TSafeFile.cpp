#include "core/base/TSafeFile.h"

#include <QFileInfo>
#include <QSaveFile>

TSafeFile::TSafeFile(const QString &FileName) : FileName(FileName) {}

// An uncommitted QSaveFile discards its temporary file itself; a file written in place gets its old
// content back.
TSafeFile::~TSafeFile()
{
    if (InPlace && !Done)
        PutBackOldContent();
}

bool TSafeFile::Open()
{
    const QFileInfo info(FileName);
    if (info.exists() && !info.isFile())
        return false;
    auto save = std::make_unique<QSaveFile>(FileName);
    if (save->open(QIODevice::WriteOnly)) {
        File = std::move(save);
        return true;
    }
    return info.exists() && OpenInPlace();
}

bool TSafeFile::OpenInPlace()
{
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadWrite))
        return false;
    OldContent = file->readAll();
    if (file->error() != QFileDevice::NoError || !file->seek(0) || !file->resize(0))
        return false;
    File = std::move(file);
    InPlace = true;
    return true;
}

QFileDevice *TSafeFile::Device() const { return File.get(); }

bool TSafeFile::Commit()
{
    if (!File || !File->isOpen() || Done)
        return false;
    // QSaveFile::commit() ignores a failed flush of the last buffered bytes (a full disk, a file size
    // limit) and would put a cut-off file in place of the old one: the data must be on disk first.
    const qint64 written = File->pos();
    const bool complete = File->flush() && File->error() == QFileDevice::NoError && File->size() == written;
    if (auto *save = qobject_cast<QSaveFile *>(File.get())) {
        if (!complete)
            save->cancelWriting();
        return complete && save->commit();
    }
    Done = complete;
    if (!complete)
        PutBackOldContent();
    File->close();
    return complete;
}

// The old content fitted before, and truncating frees the space the cut-off new content took.
void TSafeFile::PutBackOldContent()
{
    File->close();
    QFile file(FileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(OldContent);
    Done = true;
}
