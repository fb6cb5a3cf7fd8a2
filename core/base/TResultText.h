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

// The key file's upload to a device by FTP: its success, and each way it fails. Host as the operator
// gave it; Reply the server's last reply (put in as given, like Name).
QString Uploaded(const QString &Host); // "Файл Torvik.tvk загружен на HOST"
enum class TUploadFailure {
    Unreachable,  // no connection to the server
    UnknownHost,  // no address for the server's name
    Login,        // the user or the password refused
    Folder,       // no such folder, or no right to it
    Refused,      // the server did not take the file
    NoRoom,       // the server's disk or quota is full
    Lost,         // the connection went in the middle
    Timeout,      // no reply, or no byte moving, for the idle time
    Certificate,  // the server's certificate is not trusted
    NoTls,        // FTPS asked for, the server has none
    SizeMismatch, // the file on the server is not as long as the one sent
    Rename,       // the server would not rename the uploaded file to Torvik.tvk
    Cancelled,
    Other
};
// Detail: what the failure alone does not tell (the folder, the sizes, the library's own words).
// OldFileKept: the upload ended before the rename, so the device's old Torvik.tvk is as it was.
QString UploadFailed(TUploadFailure Failure, const QString &Host, const QString &Detail, const QString &Reply,
                     bool OldFileKept);
} // namespace TResultText
