/*
 * Composes the Russian result messages from fixed phrases and the values passed in. The functions
 * keep no state and do not escape or shorten those values, so making a reply or a name fit for
 * display is left to the caller. For a failed upload, UploadFailed takes the main sentence from
 * UploadFailureText and appends what is known about the old file and the server's reply.
 */
#include "core/base/TResultText.h"

#include <QDir>

// The separators change only on Windows, where C:/keys.csv becomes C:\keys.csv; elsewhere the name
// stays as given.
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
QString TResultText::Uploaded(const QString &Host)
{
    return QStringLiteral("Файл Torvik.tvk загружен на ") + Host;
}

namespace {

// Detail appears only for Folder, SizeMismatch and Other; with the remaining kinds it is dropped,
// so what it says is not shown.
QString UploadFailureText(TResultText::TUploadFailure Failure, const QString &Host, const QString &Detail)
{
    using F = TResultText::TUploadFailure;
    // There is no default branch, so a compiler can warn when a new kind of failure has no text
    // here.
    switch (Failure) {
    case F::Unreachable:
        return QStringLiteral("Нет связи с FTP-сервером ") + Host;
    case F::UnknownHost:
        return QStringLiteral("Нет связи с FTP-сервером ") + Host +
               QStringLiteral(": имя сервера не найдено, проверьте адрес");
    case F::Login:
        return QStringLiteral("FTP-сервер ") + Host +
               QStringLiteral(" не принял имя пользователя или пароль");
    case F::Folder:
        return QStringLiteral("На FTP-сервере ") + Host + QStringLiteral(" нет папки ") + Detail +
               QStringLiteral(" (или нет права писать в неё)");
    case F::Refused:
        return QStringLiteral("FTP-сервер ") + Host + QStringLiteral(" не принял файл");
    case F::NoRoom:
        return QStringLiteral("На FTP-сервере ") + Host + QStringLiteral(" нет места для файла Torvik.tvk");
    case F::Lost:
        return QStringLiteral("Связь с FTP-сервером ") + Host +
               QStringLiteral(" прервалась во время загрузки");
    case F::Timeout:
        return QStringLiteral("FTP-сервер ") + Host + QStringLiteral(" не ответил вовремя");
    case F::Certificate:
        return QStringLiteral("Сертификат FTP-сервера ") + Host +
               QStringLiteral(" не подтверждён: укажите доверенный сертификат сервера");
    case F::NoTls:
        return QStringLiteral("FTP-сервер ") + Host + QStringLiteral(" не поддерживает FTPS");
    case F::SizeMismatch:
        return QStringLiteral("Файл на FTP-сервере ") + Host + QStringLiteral(" получен не целиком (") +
               Detail + QLatin1Char(')');
    case F::Rename:
        return QStringLiteral("FTP-сервер ") + Host +
               QStringLiteral(" не дал переименовать загруженный файл в Torvik.tvk");
    case F::Cancelled:
        return QStringLiteral("Загрузка на ") + Host + QStringLiteral(" отменена");
    // Leaves the switch for the general text below, which also serves a value that matches no
    // case.
    case F::Other:
        break;
    }
    return QStringLiteral("Ошибка загрузки на FTP-сервер ") + Host + QStringLiteral(": ") + Detail;
}

} // namespace

QString TResultText::UploadFailed(TUploadFailure Failure, const QString &Host, const QString &Detail,
                                  const QString &Reply, bool OldFileKept)
{
    // The parts join into one line without a closing full stop: the failure, then "; " and the
    // note on the old file, then ". " and the reply. An empty reply leaves out its label as well.
    QString text = UploadFailureText(Failure, Host, Detail);
    if (OldFileKept)
        text += QStringLiteral("; прежний файл Torvik.tvk на устройстве не тронут");
    if (!Reply.isEmpty())
        text += QStringLiteral(". Ответ сервера: ") + Reply;
    return text;
}
