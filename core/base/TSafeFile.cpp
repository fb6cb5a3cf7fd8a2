#include "core/base/TSafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Qt makes the temporary file's name from the target's in its own form, with "/": a name in Windows' form
// ("\\server\share\t.txt", "\\?\C:\long\t.txt") would put it under the current folder. Qt adds the
// long-path prefix itself where a name needs it.
QString InQtForm(const QString &FileName)
{
#ifdef Q_OS_WIN
    const QString longUnc = QStringLiteral("\\\\?\\UNC\\");
    const QString longPath = QStringLiteral("\\\\?\\");
    QString name = FileName;
    if (name.startsWith(longUnc, Qt::CaseInsensitive))
        name = QStringLiteral("\\\\") + name.mid(longUnc.size());
    else if (name.startsWith(longPath))
        name = name.mid(longPath.size());
    return QDir::fromNativeSeparators(name);
#else
    return FileName; // a "\" is a letter of a name here
#endif
}

} // namespace

TSafeFile::TSafeFile(const QString &FileName) : FileName(InQtForm(FileName)) {}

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
