#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The one way the program opens a file it reads (a table, a key file): only a regular file is opened,
// so a FIFO, a device or a folder never blocks or floods the reader.
namespace TInputFile {

// Opens File for reading if its name (after links) is a regular file; false otherwise, without
// touching anything that could block.
bool OpenRegular(QFile &File);

// False when the name's bytes (as the system gave them) do not survive the conversion to text and
// back: such a name would silently stand for another file.
bool NameSurvives(const QByteArray &LocalName);

} // namespace TInputFile
