#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDecoder>

// Collects the pieces of one device reply as they come off the line: decodes them as Windows-1251, says
// when the reply is complete (it ends with CR LF) or too long to wait for, and gives the reply in the
// simplified form that the protocol compares.
class TReplyCollector
{
public:
    // A reply is never longer than this; a device that babbles is cut off here.
    static const int MaxReplyChars = 4096;

    TReplyCollector();

    // Adds received bytes; true when the reply is complete or has reached its length bound.
    bool Add(const QByteArray &Bytes);
    QString Simplified() const;

    // The protocol's reading of a reply.
    static bool IsIdentity(const QString &Reply);
    static bool IsAcknowledged(const QString &Reply);

private:
    QTextDecoder Decoder;
    QString Reply;
};
