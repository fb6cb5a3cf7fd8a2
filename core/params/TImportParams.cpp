/*
 * Turns import settings into usable values: a start folder, a checked separator, type codes and
 * their names. KeyTypeNames and DefaultTypeCode share one numbering, so a KeyType choice indexes
 * the first and selects a case in the second.
 */
#include "core/params/TImportParams.h"

#include "core/store/TKeyRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

QString TImportParams::DialogFolder() const
{
    if (!LastDir.isEmpty())
        return LastDir;
    const QString current = QDir::currentPath();
    // A folder's attributes do not tell whether its access rules let this user write: a file made tells.
    QTemporaryFile probe(QDir(current).filePath(QStringLiteral("torvik-XXXXXX")));
    const bool ownFolder = QDir(current) == QDir(QCoreApplication::applicationDirPath());
    // In the program's own folder the test stops before open(), so no file is made there;
    // elsewhere the probe file is removed on return.
    if (!ownFolder && probe.open())
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool TImportParams::ReadSeparator(const QString &Text, QChar *Separator)
{
    const QString text = Text.trimmed();
    // On failure *Separator keeps its old value; a lone tab is trimmed to size 0 and fails here.
    if (text.size() != 1 || text.at(0).unicode() > 127)
        return false;
    *Separator = text.at(0);
    return true;
}

QString TImportParams::TypeName(quint8 Type)
{
    switch (Type) {
    case ktOneWire:
        return QStringLiteral("1-Wire");
    case ktWiegand:
        return QStringLiteral("Wiegand");
    case ktDigits:
        return QStringLiteral("Номер");
    case ktKeyFob:
        return QStringLiteral("Брелок");
    default:
        return QStringLiteral("неизвестный");
    }
}

QStringList TImportParams::KeyTypeNames()
{
    return {TypeName(ktOneWire), TypeName(ktWiegand), TypeName(ktKeyFob)};
}

int TImportParams::DefaultTypeCode(int KeyType)
{
    switch (KeyType) {
    case 0:
        return ktOneWire;
    case 2:
        return ktKeyFob;
    // Also takes numbers out of range, such as a stored 7.
    default:
        return ktWiegand;
    }
}
