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

QString TResultText::FileSaved(const QString &Name)
{
    return QStringLiteral("Сохранен файл ") + QDir::toNativeSeparators(Name);
}

QString TResultText::DeviceWritten() { return QStringLiteral("Набор ключей сохранен в УОО Торвик"); }

QString TResultText::DeviceNotFound() { return QStringLiteral("Торвик не найден"); }
