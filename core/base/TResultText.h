#pragma once

#include <QString>

// The result texts of the deliveries and those that name a file, composed in one place for the window,
// the console and the core. Name is put in with the system's separators ("C:\Таблицы\keys.csv" on
// Windows); the caller shows it as plain text in its own way.
namespace TResultText {
QString OpenFailed(const QString &Name);  // "Ошибка открытия файла NAME"
QString ReadFailed(const QString &Name);  // "Ошибка чтения файла NAME"
QString WriteFailed(const QString &Name); // "Ошибка записи файла NAME"
QString FileSaved(const QString &Name);   // "Сохранен файл NAME"
QString DeviceWritten();                  // "Набор ключей сохранен в УОО Торвик"
QString DeviceNotFound();                 // "Торвик не найден"
} // namespace TResultText
