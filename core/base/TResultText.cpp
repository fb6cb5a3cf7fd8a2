#include "core/base/TResultText.h"

#include <QDir>

QString TResultText::OpenFailed(const QString &Name)
{
    return QStringLiteral("Ошибка открытия файла ") + QDir::toNativeSeparators(Name);
}

QString TResultText::ReadFailed(const QString &Name)
{
    return QStringLiteral("Ошибка чтения файла ") + QDir::toNativeSeparators(Name);
}

QString TResultText::WriteFailed(const QString &Name)
{
    return QStringLiteral("Ошибка записи файла ") + QDir::toNativeSeparators(Name);
}
