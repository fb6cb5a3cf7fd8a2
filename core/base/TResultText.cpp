#include "core/base/TResultText.h"

QString TResultText::OpenFailed(const QString &Name)
{
    return QStringLiteral("Ошибка открытия файла ") + Name;
}

QString TResultText::ReadFailed(const QString &Name) { return QStringLiteral("Ошибка чтения файла ") + Name; }

QString TResultText::WriteFailed(const QString &Name)
{
    return QStringLiteral("Ошибка записи файла ") + Name;
}

QString TResultText::FileSaved(const QString &Name) { return QStringLiteral("Сохранен файл ") + Name; }

QString TResultText::DeviceWritten() { return QStringLiteral("Набор ключей сохранен в УОО Торвик"); }

QString TResultText::DeviceNotFound() { return QStringLiteral("Торвик не найден"); }
