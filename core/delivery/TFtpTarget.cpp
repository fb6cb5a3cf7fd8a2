/*
 * Turns typed server addresses and folders into one normal form, and builds from it the text shown
 * to the operator and the place used in the history. SetAddress and SetFolder check their input
 * before they store it, so a refused text leaves the target as it was. Address and Location rely
 * on the host being held without brackets and add them back where a colon would be ambiguous.
 */
#include "core/delivery/TFtpTarget.h"

#include "core/base/TOutsideText.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool HostLooksRight(const QString &Host)
{
    // The second form admits colons and a zone, as in "fe80::1%eth0"; only the characters and the
    // total length are checked.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9._-]+$|^[0-9A-Fa-f:.]+(%[A-Za-z0-9_.-]+)?$"));
    return !Host.isEmpty() && Host.size() <= 253 && name.match(Host).hasMatch();
}

bool ReadPort(const QString &Text, int *Port)
{
    bool ok = false;
    const int port = Text.toInt(&ok);
    // toInt reads "+21" as 21, so the sign is refused separately.
    if (!ok || port < 1 || port > 65535 || Text.startsWith(QLatin1Char('+')))
        return false;
    *Port = port;
    return true;
}

} // namespace

bool TFtpTarget::SetAddress(const QString &Address)
{
    const QString text = Address.trimmed();
    QString host = text;
    int port = DefaultPort;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && (!rest.startsWith(QLatin1Char(':')) || !ReadPort(rest.mid(1), &port)))
            return false;
        // Brackets are accepted only around an IPv6 address, so "[host]:21" fails here.
        if (!host.contains(QLatin1Char(':')))
            return false;
    } else if (text.count(QLatin1Char(':')) == 1) {
        // A single colon parts host and port; "::1" has two, skips this branch and keeps the
        // default port.
        host = text.section(QLatin1Char(':'), 0, 0);
        if (!ReadPort(text.section(QLatin1Char(':'), 1), &port))
            return false;
    }
    if (!HostLooksRight(host))
        return false;
    Host = host;
    Port = port;
    return true;
}

QString TFtpTarget::Address() const
{
    const QString host = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    // A bare IPv6 address needs no brackets when no port follows, and SetAddress reads it back
    // unchanged.
    return Port == DefaultPort ? Host : host + QLatin1Char(':') + QString::number(Port);
}

bool TFtpTarget::SetFolder(const QString &Text)
{
    for (const QChar ch : Text)
        if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator)
            return false;
    // "." and ".." resolved as the URL's path is (nothing above the root), so that one folder is one
    // place in the history however it was typed.
    QStringList parts;
    // " /a//b/../c/ " gives the parts a and c, stored as "/a/c"; an empty text gives "/".
    for (const QString &part : Text.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) // nothing above the root
                parts.removeLast();
        } else if (part != QLatin1String("."))
            parts.append(part);
    }
    Folder = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return true;
}

QString TFtpTarget::Location() const
{
    const QString host = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    // The root already ends with a slash, while "/keys" becomes "/keys/". The port is written even
    // when it is 21.
    const QString folder = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    return QStringLiteral("ftp://") + host + QLatin1Char(':') + QString::number(Port) + folder;
}

QString TFtpTarget::CertificateProblem() const
{
    if (TrustedCertificate.isEmpty())
        return QString();
    const QFileInfo file(TrustedCertificate);
    if (file.isFile() && file.isReadable())
        return QString();
    return QStringLiteral("Файл сертификата не прочитать: ") + TOutsideText::ShownPath(TrustedCertificate);
}
