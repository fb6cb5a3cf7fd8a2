/*
 * Accumulates decoded text across Add calls until one returns true, then classifies the simplified
 * text by its prefix.
 */
#include "core/device/TReplyCollector.h"

#include <QTextCodec>

namespace {

QTextCodec *ReplyCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

} // namespace

TReplyCollector::TReplyCollector() : Decoder(ReplyCodec()) {}

bool TReplyCollector::Add(const QByteArray &Bytes)
{
    Reply += Decoder.toUnicode(Bytes);
    if (Reply.size() >= MaxReplyChars) {
        Reply.truncate(MaxReplyChars);
        return true;
    }
    // The whole text is tested, not just the new piece, so a CR LF split between two calls is
    // still found.
    return Reply.endsWith(QLatin1String("\r\n"));
}

QString TReplyCollector::Simplified() const { return Reply.simplified(); }

bool TReplyCollector::IsIdentity(const QString &Reply) { return Reply.startsWith(QLatin1String("#Torvik")); }

bool TReplyCollector::IsAcknowledged(const QString &Reply) { return Reply.startsWith(QLatin1String("#OK")); }
