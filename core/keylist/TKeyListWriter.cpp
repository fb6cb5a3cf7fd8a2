#include "core/keylist/TKeyListWriter.h"

#include "core/base/TResultText.h"
#include "core/base/TSafeFile.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/store/TKeyDataUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDevice>
#include <cstring>

namespace {

const int ProgressStep = 16;
const int EventGapMs = 20;
const int WriteBufferBytes = 64 * 1024;
const int MaxTextLine = 22; // "255 " + 16 hexadecimal digits + CR LF

// The record's line of the text key list, CR LF included, at Out; gives its length.
int PutTextLine(const TKeyRecord &Key, char *Out)
{
    char *p = Out;
    if (Key.Type >= 100)
        *p++ = char('0' + Key.Type / 100);
    if (Key.Type >= 10)
        *p++ = char('0' + Key.Type / 10 % 10);
    *p++ = char('0' + Key.Type % 10);
    *p++ = ' ';
    if (Key.Type == ktDigits) {
        const int count = Key.DigitCount();
        std::memcpy(p, Key.Digits, size_t(count));
        p += count;
    } else {
        static const char hex[] = "0123456789abcdef";
        const quint64 code = Key.Code();
        for (int shift = 60; shift >= 0; shift -= 4)
            *p++ = hex[(code >> shift) & 0xF];
    }
    *p++ = '\r';
    *p++ = '\n';
    return int(p - Out);
}

// Collects what is written and hands it on in big pieces, checking every count.
class TWriteBuffer
{
public:
    explicit TWriteBuffer(QIODevice &Out) : Out(Out), Bytes(WriteBufferBytes + MaxTextLine, Qt::Uninitialized)
    {
    }
    // Room for Size more bytes at the returned place; false when handing on the buffer failed.
    char *Reserve(int Size)
    {
        if (Used + Size > WriteBufferBytes && !Flush())
            return nullptr;
        return Bytes.data() + Used;
    }
    void Commit(int Size) { Used += Size; }
    bool Flush()
    {
        const bool written = Used == 0 || Out.write(Bytes.constData(), Used) == Used;
        Used = 0;
        return written;
    }

private:
    QIODevice &Out;
    QByteArray Bytes;
    int Used = 0;
};

void Report(const TKeyListWriter::TProgress &Progress, const QString &Text, int MaxVal, int CurVal)
{
    if (Progress)
        Progress(Text, MaxVal, CurVal);
}

TKeyListWriter::TProgress StoreProgress(TKeyDataUtil &Store)
{
    return [&Store](const QString &Text, int MaxVal, int CurVal) {
        emit Store.SignSetProgressState(Text, MaxVal, CurVal);
    };
}

} // namespace

QByteArray TKeyListWriter::TextLine(const TKeyRecord &Key)
{
    char line[MaxTextLine];
    return QByteArray(line, PutTextLine(Key, line));
}

QString TKeyListWriter::LineText(const TKeyRecord &Key)
{
    return QString::fromLatin1(TextLine(Key).chopped(2));
}

QString TKeyListWriter::KeyText(const TKeyRecord &Key)
{
    const QByteArray line = TextLine(Key);
    return QString::fromLatin1(line.mid(line.indexOf(' ') + 1).chopped(2));
}

quint32 TKeyListWriter::KeyFileTime() { return quint32(QDateTime::currentSecsSinceEpoch()); }

QString TKeyListWriter::SaveKeyFile(const QString &FileName, const QVector<TKeyRecord> &Keys, bool TextList,
                                    const TProgress &Progress)
{
    TSafeFile file(FileName);
    if (!file.Open()) {
        Report(Progress, QString(), 0, 0);
        return TResultText::OpenFailed(FileName);
    }
    const bool written = WriteKeys(*file.Device(), Keys, TextList, Progress) && file.Commit();
    Report(Progress, QString(), 0, 0);
    if (!written)
        return TResultText::WriteFailed(FileName);
    return QString();
}

// Every write is checked: a short count is a failure here even though Qt does not call it an error.
bool TKeyListWriter::WriteKeys(QIODevice &Out, const QVector<TKeyRecord> &Keys, bool TextList,
                               const TProgress &Progress)
{
    TWriteBuffer buffer(Out);
    if (!TextList) {
        const QByteArray header = TKeyListFormat::WriteHeader(Keys.size(), KeyFileTime());
        char *place = buffer.Reserve(header.size());
        std::memcpy(place, header.constData(), size_t(header.size()));
        buffer.Commit(header.size());
    }
    // Letting events run costs a system call; every 16 records, when the time has come, is often enough
    // for the window to repaint.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (int i = 0; i < Keys.size(); ++i) {
        if (i % ProgressStep == 0 && (i == 0 || sinceEvents.hasExpired(EventGapMs))) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        char *place = buffer.Reserve(MaxTextLine);
        if (!place)
            return false;
        if (TextList) {
            buffer.Commit(PutTextLine(Keys[i], place));
        } else {
            std::memcpy(place, &Keys[i], KeyRecordSize);
            buffer.Commit(KeyRecordSize);
        }
        if (i % ProgressStep == 0)
            Report(Progress, QStringLiteral("Сохранение"), Keys.size(), i);
    }
    return buffer.Flush();
}

// The store's list is only read: a list shared with the table's report stays shared.
bool TKeyListWriter::WriteKeys(TKeyDataUtil &Store, QIODevice &Out, bool TextList)
{
    return WriteKeys(Out, Store.GetKeys(), TextList, StoreProgress(Store));
}

QString TKeyListWriter::SaveKeyFile(TKeyDataUtil &Store, const QString &FileName, bool TextList)
{
    return SaveKeyFile(FileName, Store.GetKeys(), TextList, StoreProgress(Store));
}
