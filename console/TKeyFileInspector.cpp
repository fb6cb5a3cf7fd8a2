#include "TKeyFileInspector.h"

#include "core/base/TOutsideText.h"
#include "core/keylist/TKeyListFormat.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

namespace {

const int HeaderSize = TKeyListFormat::HeaderSize;
// A record's line is at most 22 bytes; this much of a longer line is kept to be shown in its defect.
const int MaxKeptLine = 4 * (TOutsideText::MaxShown + 1);

QString Hex(quint32 Value, int Width = 2)
{
    return QStringLiteral("0x") + QString::number(Value, 16).rightJustified(Width, QLatin1Char('0'));
}

} // namespace

TKeyFileInspector::TFormat TKeyFileInspector::Open(const QString &FileName, QIODevice &Input)
{
    *this = TKeyFileInspector();
    File = &Input;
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
    return FileFormat == KeyFile ? ReadKeyFile(Sink) : ReadTextList(Sink);
}

// The header's defects and the record count come first, from the file's size.
void TKeyFileInspector::ReadHeader()
{
    const qint64 size = File->size();
    if (size < HeaderSize) {
        HeaderBytes = size;
        AddDefect(
            [&] { return QStringLiteral("Файл короче заголовка: %1 байт из %2").arg(size).arg(HeaderSize); });
        return;
    }
    const QByteArray header = File->read(HeaderSize);
    if (header.size() != HeaderSize) {
        HeaderUnread = true;
        return;
    }
    FileHeader = TKeyListFormat::ReadHeader(header.constData());
    const int faults = TKeyListFormat::HeaderFaults(FileHeader);
    if (faults & TKeyListFormat::WrongRecordSize)
        AddDefect([&] {
            return QStringLiteral("Размер записи в заголовке %1, ожидался %2")
                .arg(FileHeader.RecordSize)
                .arg(KeyRecordSize);
        });
    if (faults & TKeyListFormat::WrongVersion)
        AddDefect([&] {
            return QStringLiteral("Поле версии в заголовке %1, ожидалось 1").arg(FileHeader.Version);
        });
    if (faults & TKeyListFormat::ReservedSet)
        AddDefect([&] { return QStringLiteral("Резервные байты заголовка (смещения 20-147) не нулевые"); });
    CheckLength(size - HeaderSize);
}

// Bytes past the records the header counts are extra, not the rest of a cut record.
void TKeyFileInspector::CheckLength(qint64 Body)
{
    const int faults = TKeyListFormat::LengthFaults(Body, FileHeader.Count);
    Expected = Body / KeyRecordSize;
    if (faults & TKeyListFormat::ExtraBytes)
        AddDefect([&] {
            return QStringLiteral("Файл длиннее, чем говорит число записей в заголовке (%1): лишних байт в "
                                  "конце: %2")
                .arg(FileHeader.Count)
                .arg(Body - qint64(FileHeader.Count) * KeyRecordSize);
        });
    if (faults & TKeyListFormat::CutRecord)
        AddDefect([&] {
            return QStringLiteral("Файл обрезан: последняя запись неполная (%1 байт из %2)")
                .arg(Body % KeyRecordSize)
                .arg(KeyRecordSize);
        });
    if (faults & TKeyListFormat::CountDiffers)
        AddDefect([&] {
            return QStringLiteral("Число записей в заголовке %1, в файле %2")
                .arg(FileHeader.Count)
                .arg(Expected);
        });
}

TKeyFileInspector::TResult TKeyFileInspector::ReadKeyFile(const TRecordSink &Sink)
{
    if (HeaderUnread)
        return ReadFailed;
    const auto take = [this, &Sink](const TKeyRecord &Record) {
        ++Position;
        CheckRecord(Record);
        return PassOn(Record, Sink);
    };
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
    if (faults & TKeyListFormat::WrongCheckSum)
        AddDefect([&] {
            return QStringLiteral("Запись %1: неверная контрольная сумма %2, ожидалась %3")
                .arg(Position)
                .arg(Hex(Record.CheckSum), Hex(CalcCheckSum(reinterpret_cast<const quint8 *>(&Record),
                                                            TKeyListFormat::CheckedBytes)));
        });
    if (faults & TKeyListFormat::ReservedByteSet)
        AddDefect([&] {
            return QStringLiteral("Запись %1: резервный байт %2 не нулевой")
                .arg(Position)
                .arg(Hex(Record.Reserved));
        });
    if (faults & TKeyListFormat::UnknownType)
        AddDefect([&] {
            return QStringLiteral("Запись %1: неизвестный тип ключа %2").arg(Position).arg(Record.Type);
        });
    if (faults & TKeyListFormat::NotDigits)
        AddDefect([&] { return QStringLiteral("Запись %1: в номере не только цифры").arg(Position); });
    if (faults & TKeyListFormat::BytesAfterKey) {
        const auto *bytes = reinterpret_cast<const quint8 *>(&Record);
        int i = Record.Type == ktDigits ? 1 + Record.DigitCount() : TKeyListFormat::CodeEnd;
        while (bytes[i] == 0)
            ++i;
        AddDefect(
            [&] { return QStringLiteral("Запись %1: байт %2 после ключа не нулевой").arg(Position).arg(i); });
    }
}

// Every record must come after the one before it; a repeated record is named with the first of its
// run, as the list building names a dropped duplicate.
bool TKeyFileInspector::PassOn(const TKeyRecord &Record, const TRecordSink &Sink)
{
    const bool keyFile = FileFormat == KeyFile;
    if (Records > 0 && Record < Previous)
        AddDefect([&] {
            return QStringLiteral("%1 %2 стоит не по порядку: меньше предыдущей")
                .arg(keyFile ? QStringLiteral("Запись") : QStringLiteral("Строка"))
                .arg(Position);
        });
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
    Previous = Record;
    ++Records;
    return Sink(Record);
}

// Lines are cut at LF; of a long line only its start is kept, which is enough to show it.
TKeyFileInspector::TResult TKeyFileInspector::ReadTextList(const TRecordSink &Sink)
{
    TKeyListLines lines(*File, MaxKeptLine);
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
    ++Position;
    if (!Line.EndsWithCrLf)
        AddDefect([&] { return QStringLiteral("Строка %1: не заканчивается на CR LF").arg(Position); });
    TKeyRecord record;
    if (Line.Cut || !TKeyListFormat::ParseLine(Line.Text, &record)) {
        AddDefect([&] {
            return QStringLiteral("Строка %1: неверный формат «%2»")
                .arg(Position)
                .arg(TOutsideText::Shown(QString::fromUtf8(Line.Text)));
        });
        return true;
    }
    if (!TKeyListFormat::KnownType(record.Type))
        AddDefect([&] {
            return QStringLiteral("Строка %1: неизвестный тип ключа %2").arg(Position).arg(record.Type);
        });
    return PassOn(record, Sink);
}

QStringList TKeyFileInspector::Summary(const QString &FileName) const
{
    QStringList lines{QStringLiteral("Файл: ") + TOutsideText::Shown(FileName)};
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
