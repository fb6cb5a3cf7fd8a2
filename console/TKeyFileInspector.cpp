#include "TKeyFileInspector.h"

#include "TOutsideText.h"
#include "keydata/TKeyDataUtil.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

const int HeaderSize = 148;
const QByteArray SignatureBytes("\x23\x08\x34\x7A", 4);
const int ChunkRecords = 4096;
const int ChunkBytes = 64 * 1024;
// A record's line is at most 21 bytes; this much of a longer line is kept to be shown in its defect.
const int MaxKeptLine = 4 * (TOutsideText::MaxShown + 1);
// The start of a file looked at to tell its format.
const int RecognizedBytes = 64;

QString Hex(quint32 Value, int Width = 2)
{
    return QStringLiteral("0x") + QString::number(Value, 16).rightJustified(Width, QLatin1Char('0'));
}

bool KnownType(quint8 Type)
{
    return Type == ktOneWire || Type == ktWiegand || Type == ktDigits || Type == ktKeyFob;
}

bool AllOf(const QByteArray &Bytes, bool (*Test)(char))
{
    return std::all_of(Bytes.cbegin(), Bytes.cend(), Test);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLowerHex(char C) { return IsDigit(C) || (C >= 'a' && C <= 'f'); }

// A line of the text key list, without its line end: "4 " and up to 12 digits for a number, else a
// type code below 256, a blank and 16 lower-case hexadecimal digits.
bool ParseLine(const QByteArray &Line, TKeyRecord *Record)
{
    const int blank = Line.indexOf(' ');
    const QByteArray type = Line.left(blank);
    const QByteArray key = Line.mid(blank + 1);
    if (blank < 1 || blank > 3 || !AllOf(type, IsDigit) || type.toInt() > 255)
        return false;
    if (type == "4") {
        if (key.size() > 12 || !AllOf(key, IsDigit))
            return false;
    } else if (type.toInt() == ktDigits || key.size() != 16 || !AllOf(key, IsLowerHex)) {
        return false;
    }
    *Record = TKeyDataUtil::MakeKey(type.toInt(), QString::fromLatin1(key));
    return true;
}

// The first line of a file's start, or nothing when the start holds no whole line.
QByteArray FirstLine(const QByteArray &Start, bool WholeFile)
{
    const int lf = Start.indexOf('\n');
    if (lf < 0 && !WholeFile)
        return QByteArray();
    QByteArray line = Start.left(lf < 0 ? Start.size() : lf);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

TKeyFileInspector::TFormat TKeyFileInspector::Open(const QString &FileName, QIODevice &Input)
{
    *this = TKeyFileInspector();
    File = &Input;
    const QByteArray start = File->peek(RecognizedBytes);
    // Only the signature makes a key file, whatever the name: read as records, a file of zeros named
    // .tvk would fill the screen with millions of them. An empty file is an empty list, but not under
    // the key file's name, where it is a key file that was never written.
    const bool keyFileName = FileName.endsWith(QLatin1String(".tvk"), Qt::CaseInsensitive);
    TKeyRecord record;
    if (start.startsWith(SignatureBytes))
        FileFormat = KeyFile;
    else if (start.isEmpty() ? !keyFileName
                             : ParseLine(FirstLine(start, start.size() < RecognizedBytes), &record))
        FileFormat = TextList;
    if (FileFormat == KeyFile)
        ReadHeader();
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
    const char *data = header.constData();
    FileHeader = {qFromLittleEndian<quint32>(data), qFromLittleEndian<quint32>(data + 4),
                  qFromLittleEndian<quint32>(data + 8), qFromLittleEndian<quint32>(data + 12),
                  qFromLittleEndian<quint32>(data + 16)};
    if (FileHeader.RecordSize != quint32(KeyRecordSize))
        AddDefect([&] {
            return QStringLiteral("Размер записи в заголовке %1, ожидался %2")
                .arg(FileHeader.RecordSize)
                .arg(KeyRecordSize);
        });
    if (FileHeader.Version != 1)
        AddDefect([&] {
            return QStringLiteral("Поле версии в заголовке %1, ожидалось 1").arg(FileHeader.Version);
        });
    if (header.mid(20).count('\0') != HeaderSize - 20)
        AddDefect([&] { return QStringLiteral("Резервные байты заголовка (смещения 20-147) не нулевые"); });
    CheckLength(size - HeaderSize);
}

// Bytes past the records the header counts are extra, not the rest of a cut record.
void TKeyFileInspector::CheckLength(qint64 Body)
{
    const qint64 counted = qint64(FileHeader.Count) * KeyRecordSize;
    Expected = Body / KeyRecordSize;
    if (Body % KeyRecordSize != 0 && Body > counted) {
        AddDefect([&] {
            return QStringLiteral("Файл длиннее, чем говорит число записей в заголовке (%1): лишних байт в "
                                  "конце: %2")
                .arg(FileHeader.Count)
                .arg(Body - counted);
        });
        return;
    }
    if (Body % KeyRecordSize != 0)
        AddDefect([&] {
            return QStringLiteral("Файл обрезан: последняя запись неполная (%1 байт из %2)")
                .arg(Body % KeyRecordSize)
                .arg(KeyRecordSize);
        });
    if (FileHeader.Count != Expected)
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
    while (Position < Expected) {
        const qint64 wanted = qMin<qint64>(Expected - Position, ChunkRecords) * KeyRecordSize;
        const QByteArray chunk = File->read(wanted);
        if (chunk.size() != wanted) // a regular file gives what its size promised
            return ReadFailed;
        for (int offset = 0; offset < chunk.size(); offset += KeyRecordSize) {
            TKeyRecord record;
            memcpy(&record, chunk.constData() + offset, KeyRecordSize);
            ++Position;
            CheckRecord(record);
            if (!PassOn(record, Sink))
                return Stopped;
        }
    }
    return Finished;
}

void TKeyFileInspector::CheckRecord(const TKeyRecord &Record)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(&Record);
    const quint8 sum = CalcCheckSum(bytes, 14);
    if (Record.CheckSum != sum)
        AddDefect([&] {
            return QStringLiteral("Запись %1: неверная контрольная сумма %2, ожидалась %3")
                .arg(Position)
                .arg(Hex(Record.CheckSum), Hex(sum));
        });
    if (Record.Reserved != 0)
        AddDefect([&] {
            return QStringLiteral("Запись %1: резервный байт %2 не нулевой")
                .arg(Position)
                .arg(Hex(Record.Reserved));
        });
    if (!KnownType(Record.Type))
        AddDefect([&] {
            return QStringLiteral("Запись %1: неизвестный тип ключа %2").arg(Position).arg(Record.Type);
        });
    const int from = Record.Type == ktDigits ? 1 + Record.DigitCount() : 9;
    for (int i = from; i < 14; ++i)
        if (bytes[i] != 0) {
            AddDefect([&] {
                return QStringLiteral("Запись %1: байт %2 после ключа не нулевой").arg(Position).arg(i);
            });
            break;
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
    QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    QByteArray line;
    bool cut = false;
    char last = 0;
    for (;;) {
        const qint64 got = File->read(buffer.data(), buffer.size());
        if (got < 0)
            return ReadFailed;
        if (got == 0)
            break;
        const char *from = buffer.constData();
        const char *const end = from + got;
        while (from < end) {
            const char *lf = static_cast<const char *>(memchr(from, '\n', size_t(end - from)));
            const char *const pieceEnd = lf ? lf : end;
            const int room = MaxKeptLine - line.size();
            line.append(from, int(qMin<qint64>(room, pieceEnd - from)));
            cut = cut || pieceEnd - from > room;
            last = pieceEnd > from ? pieceEnd[-1] : last;
            if (!lf)
                break;
            if (!TakeTextLine(line, cut, last == '\r', true, Sink))
                return Stopped;
            line.clear();
            cut = false;
            last = 0;
            from = lf + 1;
        }
    }
    if ((!line.isEmpty() || cut) && !TakeTextLine(line, cut, last == '\r', false, Sink))
        return Stopped;
    return Finished;
}

bool TKeyFileInspector::TakeTextLine(QByteArray Line, bool Cut, bool EndsWithCr, bool EndsWithLf,
                                     const TRecordSink &Sink)
{
    ++Position;
    if (!EndsWithCr || !EndsWithLf)
        AddDefect([&] { return QStringLiteral("Строка %1: не заканчивается на CR LF").arg(Position); });
    if (EndsWithCr && !Cut)
        Line.chop(1);
    TKeyRecord record;
    if (Cut || !ParseLine(Line, &record)) {
        AddDefect([&] {
            return QStringLiteral("Строка %1: неверный формат «%2»")
                .arg(Position)
                .arg(TOutsideText::Shown(QString::fromUtf8(Line)));
        });
        return true;
    }
    if (!KnownType(record.Type))
        AddDefect([&] {
            return QStringLiteral("Строка %1: неизвестный тип ключа %2").arg(Position).arg(record.Type);
        });
    return PassOn(record, Sink);
}

QString TKeyFileInspector::KeyText(const TKeyRecord &Record)
{
    const QByteArray line = TKeyDataUtil::TextLine(Record);
    return QString::fromLatin1(line.mid(line.indexOf(' ') + 1).chopped(2));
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
