#include "core/table/TInputFile.h"

#include <QFile>
#include <QFileInfo>

bool TInputFile::OpenRegular(QFile &File)
{
    const QFileInfo info(File.fileName());
    if (!info.isFile()) // follows links; false for FIFOs, sockets, devices and folders
        return false;
    return File.open(QIODevice::ReadOnly);
}

bool TInputFile::NameSurvives(const QByteArray &LocalName)
{
    return QFile::encodeName(QFile::decodeName(LocalName)) == LocalName;
}
