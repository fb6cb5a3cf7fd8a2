#include "core/base/TOutsideText.h"

#include <QDir>

namespace {

// Characters that change how the rest of a terminal line is shown without being seen themselves.
bool Invisible(QChar Char)
{
    const ushort code = Char.unicode();
    return Char.category() == QChar::Other_Control || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

QString Escape(QChar Char)
{
    const ushort code = Char.unicode();
    return code <= 0xFF
               ? QStringLiteral("\\x") + QString::number(code, 16).rightJustified(2, QLatin1Char('0'))
               : QStringLiteral("\\u") + QString::number(code, 16).rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString TOutsideText::Shown(const QString &Text, int Limit)
{
    QString shown;
    int i = 0;
    while (i < Text.size()) {
        // A surrogate pair is one character: never cut between its halves.
        const int length = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const QString piece = Invisible(Text.at(i)) ? Escape(Text.at(i)) : Text.mid(i, length);
        if (shown.size() + piece.size() > Limit)
            return shown + QChar(0x2026);
        shown += piece;
        i += length;
    }
    return shown;
}

QString TOutsideText::ShownPath(const QString &Path, int Limit)
{
    return Shown(QDir::toNativeSeparators(Path), Limit);
}

QString TOutsideText::AsRichText(const QString &Text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + Text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
