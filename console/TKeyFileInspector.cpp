/*
 * Checks a key file or a text key list in one pass, handing the records to a sink and gathering
 * defects on the way. Open must come first: it resets the object, tells the format and, for a key
 * file, reads the header. ReadRecords then takes the path for that format, and both paths meet in
 * PassOn, which compares a record with the one before it. Just that one record is remembered, so
 * the length of the file does not matter. Summary and the defects are complete only after
 * ReadRecords.
 */
#include "TKeyFileInspector.h"

#include "core/base/TOutsideText.h"
#include "core/keylist/TKeyListDefects.h"
#include "core/keylist/TKeyListFormat.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

namespace {

const int HeaderSize = TKeyListFormat::HeaderSize;

QString Hex(quint32 Value, int Width = 2)
{
    return QStringLiteral("0x") + QString::number(Value, 16).rightJustified(Width, QLatin1Char('0'));
}

} // namespace

TKeyFileInspector::TFormat TKeyFileInspector::Open(const QString &FileName, QIODevice &Input)
{
    *this = TKeyFileInspector();
    // The device is borrowed, not owned: it must stay open until ReadRecords has returned.
    File = &Input;
    // Peeking leaves the read position at the start, so the header or the first line is still
    // there to be read.
    switch (TKeyListFormat::Sniff(File->peek(TKeyListFormat::SniffBytes), FileName)) {
    case TKeyListFormat::KeyFile:
        FileFormat = KeyFile;
        ReadHeader();
        break;
    case TKeyListFormat::TextList:
        FileFormat = TextList;
        break;
    default:
        FileFormat = NoKeyList;
    }
    return FileFormat;
}

TKeyFileInspector::TResult TKeyFileInspector::ReadRecords(const TRecordSink &Sink)
{
    // Whatever is not a key file is read as text, so the caller has to stop on NoKeyList first, as
    // TInspectCommand::Run does.
    return FileFormat == KeyFile ? ReadKeyFile(Sink) : ReadTextList(Sink);
}

// The header's defects and the record count come first, from the file's size.
void TKeyFileInspector::ReadHeader()
{
    const qint64 size = File->size();
    if (size < HeaderSize) {
        HeaderBytes = size;
        AddDefect([&] { return TKeyListDefects::HeaderCut(size); });
        return;
    }
    const QByteArray header = File->read(HeaderSize);
    // The size promised a full header, so a short read is a failure of the device, not a defect of
    // the file. Open returns only the format; the flag lets ReadKeyFile report it.
    if (header.size() != HeaderSize) {
        HeaderUnread = true;
        return;
    }
    FileHeader = TKeyListFormat::ReadHeader(header.constData());
    const int faults = TKeyListFormat::HeaderFaults(FileHeader);
    for (const int fault :
         {TKeyListFormat::WrongRecordSize, TKeyListFormat::WrongVersion, TKeyListFormat::ReservedSet})
        if (faults & fault)
            AddDefect([&] { return TKeyListDefects::HeaderFault(fault, FileHeader); });
    CheckLength(size - HeaderSize);
}

// Bytes past the records the header counts are extra, not the rest of a cut record.
void TKeyFileInspector::CheckLength(qint64 Body)
{
    const int faults = TKeyListFormat::LengthFaults(Body, FileHeader.Count);
    // Whole records by the file's size, whatever the header counts: a body of three and a half
    // records gives 3. This number also limits the reading.
    Expected = Body / KeyRecordSize;
    for (const int fault :
         {TKeyListFormat::ExtraBytes, TKeyListFormat::CutRecord, TKeyListFormat::CountDiffers})
        if (faults & fault)
            AddDefect([&] { return TKeyListDefects::LengthFault(fault, Body, FileHeader.Count); });
}

TKeyFileInspector::TResult TKeyFileInspector::ReadKeyFile(const TRecordSink &Sink)
{
    if (HeaderUnread)
        return ReadFailed;
    const auto take = [this, &Sink](const TKeyRecord &Record) {
        // Counted before the checks, so the first record is number 1 in the messages.
        ++Position;
        CheckRecord(Record);
        return PassOn(Record, Sink);
    };
    // Position is still 0 when the limit is worked out, so it covers all whole records; a cut one
    // at the end is not read.
    switch (TKeyListFormat::ReadRecords(*File, Expected - Position, take)) {
    case TKeyListFormat::ReadFailed:
        return ReadFailed;
    case TKeyListFormat::TakeStopped:
        return Stopped;
    default:
        return Finished;
    }
}

void TKeyFileInspector::CheckRecord(const TKeyRecord &Record)
{
    const int faults = TKeyListFormat::RecordFaults(Record);
    if (faults == 0)
        return;
    // Goes through the bits from the lowest up: faults 5 gives one defect for bit 1 and one for
    // bit 4.
    for (int fault = 1; fault <= faults; fault <<= 1)
        if (faults & fault)
            AddDefect([&] { return TKeyListDefects::RecordFault(fault, Record, Position); });
}

// Every record must come after the one before it; a repeated record is named with the first of its
// run, as the list building names a dropped duplicate.
bool TKeyFileInspector::PassOn(const TKeyRecord &Record, const TRecordSink &Sink)
{
    const bool keyFile = FileFormat == KeyFile;
    // The first record has nothing before it to be compared with.
    if (Records > 0 && Record < Previous)
        AddDefect([&] {
            return QStringLiteral("%1 %2 стоит не по порядку: меньше предыдущей")
                .arg(keyFile ? QStringLiteral("Запись") : QStringLiteral("Строка"))
                .arg(Position);
        });
    // RunStart moves only when the record differs from the one before. With the same key at 3, 4
    // and 5, both 4 and 5 are said to repeat 3.
    if (Records > 0 && Record == Previous)
        AddDefect([&] {
            return QStringLiteral("%1 %2 повторяет %3 %4")
                .arg(keyFile ? QStringLiteral("Запись") : QStringLiteral("Строка"))
                .arg(Position)
                .arg(keyFile ? QStringLiteral("запись") : QStringLiteral("строку"))
                .arg(RunStart);
        });
    else
        RunStart = Position;
    // Kept even for a record out of order, so one misplaced record is told once: in 1, 9, 2, 3
    // only the 2 is reported.
    Previous = Record;
    ++Records;
    return Sink(Record);
}

// Lines are cut at LF; of a long line only its start is kept, which is enough to show it.
TKeyFileInspector::TResult TKeyFileInspector::ReadTextList(const TRecordSink &Sink)
{
    TKeyListLines lines(*File, TKeyListDefects::KeptLineBytes);
    TKeyListLines::TLine line;
    for (;;) {
        const TKeyListLines::TStep step = lines.Next(line);
        if (step == TKeyListLines::ReadFailed)
            return ReadFailed;
        if (step == TKeyListLines::End)
            return Finished;
        if (!TakeTextLine(line, Sink))
            return Stopped;
    }
}

bool TKeyFileInspector::TakeTextLine(const TKeyListLines::TLine &Line, const TRecordSink &Sink)
{
    // Bad lines count here but not in Records, so the messages give true line numbers.
    ++Position;
    if (!Line.EndsWithCrLf)
        AddDefect([&] { return TKeyListDefects::NoCrLf(Position); });
    TKeyRecord record;
    // A bad line does not end the check. It skips PassOn, so the next good line is compared with
    // the last good one before it.
    if (Line.Cut || !TKeyListFormat::ParseLine(Line.Text, &record)) {
        AddDefect([&] { return TKeyListDefects::BadLine(Position, Line.Text); });
        return true;
    }
    // A defect, but the record is still passed on and printed.
    if (!TKeyListFormat::KnownType(record.Type))
        AddDefect([&] { return TKeyListDefects::UnknownLineType(Position, record.Type); });
    return PassOn(record, Sink);
}

// A number's record may hold any bytes, which are shown as outside text.
QString TKeyFileInspector::ShownKey(const TKeyRecord &Record)
{
    const QString key = TKeyListFormat::KeyText(Record);
    // The key text is taken as one character a byte; toLatin1 gives the bytes back and they are
    // read as UTF-8. Bytes D0 96 thus show as one Cyrillic letter, not two Latin-1 characters.
    return Record.Type == ktDigits ? TOutsideText::Shown(QString::fromUtf8(key.toLatin1())) : key;
}

QStringList TKeyFileInspector::Summary(const QString &FileName) const
{
    QStringList lines{QStringLiteral("Файл: ") + TOutsideText::ShownPath(FileName)};
    if (FileFormat == TextList) {
        lines << QStringLiteral("Формат: текстовый список ключей")
              << QStringLiteral("Записей: %1").arg(Records);
        return lines;
    }
    lines << QStringLiteral("Формат: файл ключей для FTP");
    if (HeaderCut()) // its fields are not in the file: zeros would pass for values
        return lines << QStringLiteral("Заголовок обрезан: %1 байт из %2").arg(HeaderBytes).arg(HeaderSize);
    lines << QStringLiteral("Сигнатура: ") + Hex(FileHeader.Signature, 8)
          << QStringLiteral("Размер записи: %1").arg(FileHeader.RecordSize)
          << QStringLiteral("Версия: %1").arg(FileHeader.Version)
          << QStringLiteral("Записей в заголовке: %1, в файле: %2").arg(FileHeader.Count).arg(Expected)
          << QStringLiteral("Время записи: ") +
                 QDateTime::fromSecsSinceEpoch(FileHeader.Time, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 QStringLiteral(" UTC");
    return lines;
}
