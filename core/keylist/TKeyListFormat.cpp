/*
 * Holds the rules of the two key list formats: telling them apart, writing and reading the header,
 * and checking lengths, records and text lines. The checks return flags and leave the wording and
 * the choice of the first fault to the caller. Header numbers pass through little-endian
 * conversions, so the file is the same on every host, while records are copied byte for byte.
 * ReadRecords does no checking itself: its Take function judges each record and can stop the
 * reading.
 */
#include "core/keylist/TKeyListFormat.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

const int CodeDigits = 16;
// With 16-byte records a chunk is 64 KiB, so memory use does not grow with the file.
const int ChunkRecords = 4096;

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLowerHex(char C) { return IsDigit(C) || (C >= 'a' && C <= 'f'); }

bool AllOf(const char *From, const char *To, bool (*Test)(char)) { return std::all_of(From, To, Test); }

// Valid only for characters that passed IsLowerHex; a capital letter would give a wrong value.
int HexValue(char C) { return IsDigit(C) ? C - '0' : C - 'a' + 10; }

// The first line of a file's start without its line end, or nothing when the start holds no whole line.
QByteArray FirstLine(const QByteArray &Start, bool WholeFile)
{
    // Without an LF the start counts as a line only when it is the whole file; otherwise the line
    // goes on past what was read, and a part of it must not be judged.
    const int lf = Start.indexOf('\n');
    if (lf < 0 && !WholeFile)
        return QByteArray();
    QByteArray line = Start.left(lf < 0 ? Start.size() : lf);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void AppendLe32(QByteArray &Out, quint32 Value)
{
    char bytes[4];
    qToLittleEndian(Value, bytes);
    Out.append(bytes, 4);
}

} // namespace

bool TKeyListFormat::HasKeyFileName(const QString &FileName)
{
    return FileName.endsWith(QLatin1String(".tvk"), Qt::CaseInsensitive);
}

TKeyListFormat::TFormat TKeyListFormat::Sniff(const QByteArray &Start, const QString &FileName)
{
    // The signature as it lies in the file, lowest byte first: 23 08 34 7A.
    char signature[4];
    qToLittleEndian(Signature, signature);
    if (Start.startsWith(QByteArray(signature, 4)))
        return KeyFile;
    if (Start.isEmpty())
        return HasKeyFileName(FileName) ? NoKeyList : TextList;
    TKeyRecord record;
    // Fewer than SniffBytes bytes mean that the whole file is here. A record's line takes at most
    // 3 + 1 + 16 = 20 characters, so 64 bytes without an LF cannot begin with one. The type code
    // need not be a known one here: such a file is still a text list, and its reader can then name
    // the bad line.
    return ParseLine(FirstLine(Start, Start.size() < SniffBytes), &record) ? TextList : NoKeyList;
}

QByteArray TKeyListFormat::WriteHeader(int Count, quint32 Time)
{
    QByteArray header;
    header.reserve(HeaderSize);
    AppendLe32(header, Signature);
    AppendLe32(header, KeyRecordSize);
    AppendLe32(header, Version);
    AppendLe32(header, quint32(Count));
    AppendLe32(header, Time);
    // The five numbers take 20 bytes; the other 128 must be zero, or HeaderFaults would report
    // ReservedSet.
    header.append(HeaderSize - header.size(), '\0');
    return header;
}

TKeyListFormat::THeader TKeyListFormat::ReadHeader(const char *Data)
{
    THeader header;
    header.Signature = qFromLittleEndian<quint32>(Data);
    header.RecordSize = qFromLittleEndian<quint32>(Data + 4);
    header.Version = qFromLittleEndian<quint32>(Data + 8);
    header.Count = qFromLittleEndian<quint32>(Data + 12);
    header.Time = qFromLittleEndian<quint32>(Data + 16);
    header.ReservedZero = std::all_of(Data + 20, Data + HeaderSize, [](char C) { return C == 0; });
    return header;
}

int TKeyListFormat::HeaderFaults(const THeader &Header)
{
    return (Header.RecordSize != quint32(KeyRecordSize) ? WrongRecordSize : 0) |
           (Header.Version != Version ? WrongVersion : 0) | (Header.ReservedZero ? 0 : ReservedSet);
}

int TKeyListFormat::LengthFaults(qint64 Body, quint32 Count)
{
    const qint64 counted = qint64(Count) * KeyRecordSize;
    // With 16-byte records, 40 bytes for a Count of 2 are 8 extra bytes and nothing else. For a
    // Count of 3 the same 40 bytes give CutRecord and CountDiffers, as only two whole records are
    // there. 48 bytes for a Count of 2 give CountDiffers alone, since no part of a record is left
    // over.
    if (Body % KeyRecordSize != 0 && Body > counted)
        return ExtraBytes;
    return (Body % KeyRecordSize != 0 ? CutRecord : 0) | (Body / KeyRecordSize != Count ? CountDiffers : 0);
}

bool TKeyListFormat::KnownType(quint8 Type)
{
    return Type == ktOneWire || Type == ktWiegand || Type == ktDigits || Type == ktKeyFob;
}

int TKeyListFormat::RecordFaults(const TKeyRecord &Record)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(&Record);
    int faults = 0;
    if (Record.CheckSum != CalcCheckSum(bytes, CheckedBytes))
        faults |= WrongCheckSum;
    if (Record.Reserved != 0)
        faults |= ReservedByteSet;
    if (!KnownType(Record.Type))
        faults |= UnknownType;
    const bool digits = Record.Type == ktDigits;
    // An unknown type is measured like a hexadecimal key, so its record can carry BytesAfterKey
    // besides UnknownType.
    const int keyEnd = digits ? 1 + Record.DigitCount() : CodeEnd;
    if (digits && !std::all_of(bytes + 1, bytes + keyEnd, [](quint8 B) { return B >= '0' && B <= '9'; }))
        faults |= NotDigits;
    // Stops before the reserved byte and the checksum, which have tests of their own above.
    if (!std::all_of(bytes + keyEnd, bytes + CheckedBytes, [](quint8 B) { return B == 0; }))
        faults |= BytesAfterKey;
    return faults;
}

bool TKeyListFormat::ParseLine(const QByteArray &Line, TKeyRecord *Record)
{
    const int blank = Line.indexOf(' ');
    const char *const type = Line.constData();
    const char *const key = type + blank + 1;
    const char *const end = type + Line.size();
    // The test of blank must come first: without a blank it is -1, and key - 1 would point before
    // the line. A code of 0 passes but 04 does not, because the program writes no leading zeros.
    if (blank < 1 || blank > 3 || !AllOf(type, key - 1, IsDigit) || (blank > 1 && type[0] == '0'))
        return false;
    const int code = Line.left(blank).toInt();
    // Three digits reach 999, and the cast below would turn 260 into 4, a known type.
    if (code > 255)
        return false;
    TKeyRecord record;
    record.Type = quint8(code);
    if (code == ktDigits) {
        if (end - key > MaxDigits || !AllOf(key, end, IsDigit))
            return false;
        std::memcpy(record.Digits, key, size_t(end - key));
    } else {
        if (end - key != CodeDigits || !AllOf(key, end, IsLowerHex))
            return false;
        quint64 value = 0;
        // Each digit moves the value up four bits: 1 and then f give 16 + 15 = 31. Sixteen digits
        // fill the 64 bits exactly, so nothing is shifted out.
        for (const char *p = key; p < end; ++p)
            value = value << 4 | quint64(HexValue(*p));
        record.SetCode(value);
    }
    // The text carries no checksum, so it is computed once the type and key are in place. The
    // caller's record is set only here; a refused line leaves it untouched.
    record.UpdateCheckSum();
    *Record = record;
    return true;
}

TKeyListFormat::TRecordsRead TKeyListFormat::ReadRecords(QIODevice &In, qint64 Count,
                                                         const std::function<bool(const TKeyRecord &)> &Take)
{
    QByteArray chunk;
    for (qint64 done = 0; done < Count;) {
        // The last chunk is smaller: 5000 records are read as 4096 and then 904. A Count of 0
        // reads nothing and ends as AllRead.
        const qint64 wanted = qMin<qint64>(Count - done, ChunkRecords) * KeyRecordSize;
        chunk = In.read(wanted);
        if (chunk.size() != wanted)
            return ReadFailed;
        for (int offset = 0; offset < chunk.size(); offset += KeyRecordSize, ++done) {
            TKeyRecord record;
            // Copied out because the chunk is plain bytes, with no promise of the alignment a
            // record may need.
            std::memcpy(&record, chunk.constData() + offset, KeyRecordSize);
            if (!Take(record))
                return TakeStopped;
        }
    }
    return AllRead;
}
