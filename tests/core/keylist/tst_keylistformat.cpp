// The rules of the two key-list files: what a file's start tells, the key file's header, length and
// records, a line of the text key list, and the reading of records a chunk at a time.
#include "TFailingDevice.h"
#include "TTestSupport.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QBuffer>
#include <QtTest>
#include <cstring>
#include <limits>

using TFormat = TKeyListFormat;

namespace {

// ReadRecords takes this many records a read: the reading tests cross its boundaries.
const int Chunk = 4096;

// Turns spaced hex into bytes. The blanks are only for the reader, so a table may group the fields
// of a header or record as it likes.
QByteArray Hex(const char *Spaced) { return QByteArray::fromHex(QByteArray(Spaced).replace(' ', "")); }

// Copies the record's memory as it stands, so comparing two results covers the checksum and the
// reserved byte as well as the type and key.
QByteArray Bytes(const TKeyRecord &R)
{
    return QByteArray(reinterpret_cast<const char *>(&R), KeyRecordSize);
}

TKeyRecord RecordOf(const QByteArray &Bytes)
{
    // Bytes must hold at least KeyRecordSize bytes, as nothing here checks it. Copying, rather
    // than casting the pointer, puts no demand on the alignment of the data.
    TKeyRecord record;
    std::memcpy(&record, Bytes.constData(), KeyRecordSize);
    return record;
}

QByteArray BodyOf(const QVector<TKeyRecord> &Records)
{
    QByteArray body;
    for (const TKeyRecord &record : Records)
        body += Bytes(record);
    return body;
}

// The lines take 20, 16, 20 and 20 bytes, 76 in all. The first 64 thus end inside the fourth line,
// as the start of a longer file may, and must still be known as a text list.
const QByteArray TextStart =
    "1 0000000000000abc\r\n4 123456789012\r\n3 0102030405060708\r\n5 00000000000000ff\r\n";

} // namespace

// Most tests here are tables: a _data slot lists the inputs with the expected result, and the slot
// of the same name runs once for each row. Several faults in one input are expected as OR-ed bits,
// and 0 means none.
class TstKeyListFormat : public QObject
{
    Q_OBJECT
private slots:
    void sniff_data();
    void sniff();
    void keyFileName();
    void header();
    void headerFaults_data();
    void headerFaults();
    void lengthFaults_data();
    void lengthFaults();
    void recordFaults_data();
    void recordFaults();
    void programsOwnRecords_data();
    void programsOwnRecords();
    void knownTypes();
    void parseLine_data();
    void parseLine();
    void readsAllAndNoMore_data();
    void readsAllAndNoMore();
    void takeStops_data();
    void takeStops();
    void shortRead_data();
    void shortRead();
};

void TstKeyListFormat::sniff_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");

    const QByteArray signature = Hex("23 08 34 7A");
    // The content decides before the name does: the signature makes a key file of keys.txt, and a
    // text line makes a text list of Torvik.tvk.
    QTest::newRow("signature under another name")
        << signature + QByteArray(60, '\0') << "keys.txt" << int(TFormat::KeyFile);
    QTest::newRow("signature alone") << signature << "x" << int(TFormat::KeyFile);
    // Three of the four signature bytes are not enough, and the .tvk name does not make up for the
    // missing one.
    QTest::newRow("three bytes of the signature")
        << signature.left(3) << "Torvik.tvk" << int(TFormat::NoKeyList);
    QTest::newRow("signature big-endian")
        << Hex("7A 34 08 23") + QByteArray(60, '\0') << "Torvik.tvk" << int(TFormat::NoKeyList);
    QTest::newRow("zero-filled .tvk") << QByteArray(64, '\0') << "Torvik.tvk" << int(TFormat::NoKeyList);
    QTest::newRow("short zero-filled .tvk")
        << QByteArray(10, '\0') << "Torvik.tvk" << int(TFormat::NoKeyList);
    QTest::newRow("text list") << TextStart.left(64) << "keys.txt" << int(TFormat::TextList);
    QTest::newRow("text list under the key file's name")
        << TextStart.left(64) << "Torvik.tvk" << int(TFormat::TextList);
    QTest::newRow("LF alone ends the line")
        << QByteArray("3 0102030405060708\n") << "k" << int(TFormat::TextList);
    QTest::newRow("whole short file without line end")
        << QByteArray("4 123") << "k" << int(TFormat::TextList);
    // These are 64 bytes without a line end, and 62 digits are no valid code either. The short "4
    // 123" above also has no line end but is a whole line by itself.
    QTest::newRow("start without line end")
        << "1 " + QByteArray(62, '0') << "keys.txt" << int(TFormat::NoKeyList);
    QTest::newRow("first line not a record's")
        << QByteArray("Name;Key\r\n1 0000000000000abc\r\n") << "keys.txt" << int(TFormat::NoKeyList);
    QTest::newRow("first line upper-case hex")
        << QByteArray("1 0000000000000ABC\r\n") << "keys.txt" << int(TFormat::NoKeyList);
    // Only with no content does the name decide. A text list without keys is an empty file, but a
    // key file has its header even without keys, so an empty .tvk is neither.
    QTest::newRow("empty file") << QByteArray() << "keys.txt" << int(TFormat::TextList);
    QTest::newRow("empty key file") << QByteArray() << "Torvik.tvk" << int(TFormat::NoKeyList);
    QTest::newRow("empty key file, upper case")
        << QByteArray() << "/tmp/BACKUP.TVK" << int(TFormat::NoKeyList);
}

void TstKeyListFormat::sniff()
{
    QFETCH(QByteArray, start);
    QFETCH(QString, name);
    QFETCH(int, format);
    // Compared as int because the column was declared as int, which Qt Test can store and print
    // without registering the enumeration.
    QCOMPARE(int(TFormat::Sniff(start, name)), format);
}

void TstKeyListFormat::keyFileName()
{
    QVERIFY(TFormat::HasKeyFileName(TFormat::KeyFileName()));
    // The suffix is compared without regard to case and may follow a path. It must stand at the
    // very end and with its dot, so .tvk.txt and _tvk are refused.
    QVERIFY(TFormat::HasKeyFileName(QStringLiteral("/home/user/Keys.TvK")));
    QVERIFY(!TFormat::HasKeyFileName(QStringLiteral("Torvik.tvk.txt")));
    QVERIFY(!TFormat::HasKeyFileName(QStringLiteral("Torvik_tvk")));
    QVERIFY(!TFormat::HasKeyFileName(QString()));
}

void TstKeyListFormat::header()
{
    // Little-endian signature, record size, version, count and time, then 128 reserved zeros.
    const QByteArray expected =
        Hex("23 08 34 7A  10 00 00 00  01 00 00 00  03 00 00 00  04 03 02 01") + QByteArray(128, '\0');
    // The four bytes of the time all differ, so a wrong byte order would show: 0x01020304 is
    // written as 04 03 02 01. Comparing hex text makes a failure readable.
    QCOMPARE(TFormat::WriteHeader(3, 0x01020304).toHex(' '), expected.toHex(' '));
    const TFormat::THeader read = TFormat::ReadHeader(expected.constData());
    QCOMPARE(read.Signature, 0x7A340823u);
    QCOMPARE(read.RecordSize, 16u);
    QCOMPARE(read.Version, 1u);
    QCOMPARE(read.Count, 3u);
    QCOMPARE(read.Time, 0x01020304u);
    QVERIFY(read.ReservedZero);

    // Takes the fields to their ends: the largest int as count and all bits of the time set. Both
    // must come back as unsigned values, with no sign carried over, and the header is still
    // without fault.
    const QByteArray largest = TFormat::WriteHeader(std::numeric_limits<int>::max(), 0xFFFFFFFF);
    QCOMPARE(largest.size(), TFormat::HeaderSize);
    const TFormat::THeader back = TFormat::ReadHeader(largest.constData());
    QCOMPARE(back.Count, quint32(std::numeric_limits<int>::max()));
    QCOMPARE(back.Time, 0xFFFFFFFFu);
    QCOMPARE(TFormat::HeaderFaults(back), 0);
}

void TstKeyListFormat::headerFaults_data()
{
    QTest::addColumn<QList<int>>("flipped"); // offsets whose lowest bit is flipped
    QTest::addColumn<int>("faults");

    QTest::newRow("as written") << QList<int>{} << 0;
    // Flipping the lowest bit turns one byte into a chosen value: at offset 4 the size 16 becomes
    // 17, and at 5, worth 256, it becomes 272. At 8 version 1 becomes 0, and at 11 it gains 2^24,
    // so all four bytes of a field must be looked at.
    QTest::newRow("record size 17") << QList<int>{4} << int(TFormat::WrongRecordSize);
    QTest::newRow("record size 272") << QList<int>{5} << int(TFormat::WrongRecordSize);
    QTest::newRow("version 0") << QList<int>{8} << int(TFormat::WrongVersion);
    QTest::newRow("version 2^24 + 1") << QList<int>{11} << int(TFormat::WrongVersion);
    // The reserved bytes run from 20 to 147. Testing both ends shows that none is left out at
    // either side.
    QTest::newRow("first reserved byte") << QList<int>{20} << int(TFormat::ReservedSet);
    QTest::newRow("last reserved byte") << QList<int>{147} << int(TFormat::ReservedSet);
    // Offset 0 is in the signature, 15 is the top byte of the count and 19 that of the time.
    // HeaderFaults judges none of these: the signature is left to Sniff and the count to
    // LengthFaults.
    QTest::newRow("count, time and signature are no fault") << QList<int>{0, 15, 19} << 0;
    QTest::newRow("all three") << QList<int>{4, 8, 100}
                               << int(TFormat::WrongRecordSize | TFormat::WrongVersion |
                                      TFormat::ReservedSet);
}

void TstKeyListFormat::headerFaults()
{
    QFETCH(QList<int>, flipped);
    QFETCH(int, faults);
    QByteArray header = TFormat::WriteHeader(5, 1234);
    // Starts from a header without fault, so each fault that comes back is due to the flipped
    // bits.
    for (const int offset : flipped)
        header[offset] = char(header[offset] ^ 1);
    QCOMPARE(TFormat::HeaderFaults(TFormat::ReadHeader(header.constData())), faults);
}

void TstKeyListFormat::lengthFaults_data()
{
    QTest::addColumn<qint64>("body");
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("faults");

    // A body that ends inside a counted record has both faults: the record is cut, and there are
    // fewer whole records than the header says.
    const int cut = TFormat::CutRecord | TFormat::CountDiffers;
    const uint most = std::numeric_limits<quint32>::max();
    QTest::newRow("exact") << qint64(48) << 3u << 0;
    QTest::newRow("none") << qint64(0) << 0u << 0;
    QTest::newRow("one byte extra") << qint64(49) << 3u << int(TFormat::ExtraBytes);
    // The count 3 stands for 48 bytes. With 72 there are 24 too many, and as that is no whole
    // number of records they are extra bytes; 64 is 16 too many, exactly one record, so there the
    // count differs.
    QTest::newRow("a record and a half extra") << qint64(72) << 3u << int(TFormat::ExtraBytes);
    QTest::newRow("bytes where none are counted") << qint64(5) << 0u << int(TFormat::ExtraBytes);
    QTest::newRow("a whole record extra") << qint64(64) << 3u << int(TFormat::CountDiffers);
    // 47 bytes are two whole records and 15 bytes of the third. In the row with 40 bytes and a
    // count of 4 the cut falls in the third record, and the fourth is missing altogether.
    QTest::newRow("last record one byte short") << qint64(47) << 3u << cut;
    QTest::newRow("first record cut") << qint64(1) << 1u << cut;
    QTest::newRow("cut a record before the last") << qint64(40) << 4u << cut;
    QTest::newRow("a whole record missing") << qint64(32) << 3u << int(TFormat::CountDiffers);
    QTest::newRow("no record of three") << qint64(0) << 3u << int(TFormat::CountDiffers);
    // Counted bytes beyond 32 bits: a cut body is not taken for one with extra bytes.
    QTest::newRow("largest count, exact") << qint64(most) * 16 << most << 0;
    QTest::newRow("largest count, cut") << qint64(most) * 16 - 8 << most << cut;
    QTest::newRow("largest count, extra") << qint64(most) * 16 + 8 << most << int(TFormat::ExtraBytes);
}

void TstKeyListFormat::lengthFaults()
{
    QFETCH(qint64, body);
    QFETCH(uint, count);
    QFETCH(int, faults);
    QCOMPARE(TFormat::LengthFaults(body, count), faults);
}

void TstKeyListFormat::recordFaults_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("faults");

    // Byte 0 is the type, a code fills bytes 1 to 8 and a number up to 12 bytes from 1. Byte 14 is
    // the low byte of 55 plus the sum of bytes 0 to 13, in hex: 01 + BC + 0A + 55 = 11C gives 1C.
    QTest::newRow("1-Wire code") << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 00") << 0;
    QTest::newRow("12-digit number") << Hex("04 31 32 33 34 35 36 37 38 39 30 31 32 00 C9 00") << 0;
    QTest::newRow("checksum one more")
        << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1D 00") << int(TFormat::WrongCheckSum);
    // Byte 15 lies outside the checksum, so setting it leaves 1C right and brings this one fault
    // alone.
    QTest::newRow("reserved byte, outside the sum")
        << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 01") << int(TFormat::ReservedByteSet);
    // The checksum was worked out anew for the changed byte: 02 + BC + 0A + 55 = 11D gives 1D. The
    // rows below do the same, so that each shows its own fault and not a wrong checksum too.
    QTest::newRow("type 2") << Hex("02 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1D 00")
                            << int(TFormat::UnknownType);
    QTest::newRow("letter in a number")
        << Hex("04 31 41 32 00 00 00 00 00 00 00 00 00 00 FD 00") << int(TFormat::NotDigits);
    QTest::newRow("blank in a number")
        << Hex("04 31 20 32 00 00 00 00 00 00 00 00 00 00 DC 00") << int(TFormat::NotDigits);
    // Twelve digits fill bytes 1 to 12, so 13 is the first byte that no number can use, and it
    // must be zero.
    QTest::newRow("byte 13 after 12 digits")
        << Hex("04 31 32 33 34 35 36 37 38 39 30 31 32 01 CA 00") << int(TFormat::BytesAfterKey);
    // The first zero byte ends the number. What follows is then a byte after the key, even where
    // it is a digit.
    QTest::newRow("digit after the number's end")
        << Hex("04 31 32 00 33 00 00 00 00 00 00 00 00 00 EF 00") << int(TFormat::BytesAfterKey);
    QTest::newRow("byte 9 after a code")
        << Hex("01 BC 0A 00 00 00 00 00 00 01 00 00 00 00 1D 00") << int(TFormat::BytesAfterKey);
    QTest::newRow("byte 13 after a code")
        << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 01 1D 00") << int(TFormat::BytesAfterKey);
    // The right checksum would be 1E, since 02 + BC + 0A + 01 + 55 = 11E. With 1F and byte 15 set,
    // four faults have to be reported together, so finding one must not end the check.
    QTest::newRow("several at once") << Hex("02 BC 0A 00 00 00 00 00 00 00 00 00 00 01 1F 01")
                                     << int(TFormat::WrongCheckSum | TFormat::ReservedByteSet |
                                            TFormat::UnknownType | TFormat::BytesAfterKey);
}

void TstKeyListFormat::recordFaults()
{
    QFETCH(QByteArray, record);
    QFETCH(int, faults);
    QCOMPARE(TFormat::RecordFaults(RecordOf(record)), faults);
}

// Every record the program builds from a key text is sound, and its written line reads back as it.
void TstKeyListFormat::programsOwnRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    QTest::newRow("1-Wire") << int(ktOneWire) << "abc";
    QTest::newRow("Wiegand, all bits") << int(ktWiegand) << "ffffffffffffffff";
    QTest::newRow("fob, 0x before") << int(ktKeyFob) << "0x1F";
    // The rows from here on hold odd input: text that is no hex, empty text, signs, too many
    // digits, digits of another script. No particular key is expected, only a record without fault
    // that survives the way through a text line.
    QTest::newRow("unreadable hex") << int(ktKeyFob) << "xyz";
    QTest::newRow("empty hex") << int(ktWiegand) << "";
    QTest::newRow("number") << int(ktDigits) << "+7 (123) 45";
    QTest::newRow("number cut to 12 digits") << int(ktDigits) << "123456789012345";
    QTest::newRow("number of other digits") << int(ktDigits) << QString::fromUtf8("\u0661\u0662\u0663");
    QTest::newRow("number of leading zeros") << int(ktDigits) << "007";
    QTest::newRow("number without digits") << int(ktDigits) << "-";
}

void TstKeyListFormat::programsOwnRecords()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    const TKeyRecord built = TKeyDataUtil::MakeKey(type, text);
    QCOMPARE(TFormat::RecordFaults(built), 0);
    const QByteArray line = TKeyListWriter::TextLine(built);
    QVERIFY(line.endsWith("\r\n"));
    TKeyRecord read;
    // ParseLine takes a line without its end and refuses a CR left on it, so both end bytes are
    // removed first.
    QVERIFY2(TFormat::ParseLine(line.chopped(2), &read), line.constData());
    // The whole record is compared, so the checksum that ParseLine works out must equal the one
    // from MakeKey.
    QCOMPARE(Bytes(read).toHex(' '), Bytes(built).toHex(' '));
}

void TstKeyListFormat::knownTypes()
{
    // Goes through all values the type byte can have, which also proves that 2, in the middle of
    // the known ones, and the values past 5 are refused.
    for (int type = 0; type < 256; ++type)
        QCOMPARE(TFormat::KnownType(quint8(type)), type == 1 || type == 3 || type == 4 || type == 5);
}

void TstKeyListFormat::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("record"); // empty: the line is refused

    // The empty array marks a line that must be refused. No accepted line can be mistaken for it,
    // because a record has 16 bytes.
    const QByteArray refused;
    QTest::newRow("code") << QByteArray("1 0000000000000abc")
                          << Hex("01 BC 0A 00 00 00 00 00 00 00 00 00 00 00 1C 00");
    // The text has the highest byte first and the record the lowest. Eight different bytes show
    // the whole order, which abc with its zeros would not.
    QTest::newRow("code, bytes in order")
        << QByteArray("3 0102030405060708") << Hex("03 08 07 06 05 04 03 02 01 00 00 00 00 00 7C 00");
    QTest::newRow("12 digits") << QByteArray("4 123456789012")
                               << Hex("04 31 32 33 34 35 36 37 38 39 30 31 32 00 C9 00");
    // A number is kept as its characters and not as a value, so the zeros of 007 stay: 30 30 37.
    QTest::newRow("digits with leading zeros")
        << QByteArray("4 007") << Hex("04 30 30 37 00 00 00 00 00 00 00 00 00 00 F0 00");
    // A number may be empty, but the blank after the type is still needed. A code may not be
    // empty: the row "no hex digits" is refused.
    QTest::newRow("no digits") << QByteArray("4 ") << Hex("04 00 00 00 00 00 00 00 00 00 00 00 00 00 59 00");
    // Reading a line does not ask whether the type is known: 0 and 255 are taken and read as hex
    // codes. Whether the type is known is a matter for KnownType and RecordFaults.
    QTest::newRow("type 255") << QByteArray("255 ffffffffffffffff")
                              << Hex("FF FF FF FF FF FF FF FF FF 00 00 00 00 00 4C 00");
    QTest::newRow("type 0") << QByteArray("0 0000000000000000")
                            << Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 55 00");

    // Each type has just one accepted spelling, so zeros in front and a plus sign are refused
    // although their value would be in range. From 256 on the value no longer fits the type byte.
    QTest::newRow("leading zero in the type") << QByteArray("01 0000000000000abc") << refused;
    QTest::newRow("type 00") << QByteArray("00 0000000000000abc") << refused;
    QTest::newRow("type 004") << QByteArray("004 123") << refused;
    QTest::newRow("type 256") << QByteArray("256 0000000000000abc") << refused;
    QTest::newRow("type 1000") << QByteArray("1000 0000000000000abc") << refused;
    QTest::newRow("type +1") << QByteArray("+1 0000000000000abc") << refused;
    QTest::newRow("upper-case hex") << QByteArray("1 0000000000000ABC") << refused;
    QTest::newRow("15 hex digits") << QByteArray("1 000000000000abc") << refused;
    QTest::newRow("17 hex digits") << QByteArray("1 00000000000000abc") << refused;
    QTest::newRow("0x in the code") << QByteArray("1 0x0000000000000a") << refused;
    QTest::newRow("no hex digits") << QByteArray("1 ") << refused;
    QTest::newRow("13 digits") << QByteArray("4 1234567890123") << refused;
    QTest::newRow("letter among digits") << QByteArray("4 12a") << refused;
    // The length is given because the literal contains a zero byte. Without it the array would end
    // at that byte and hold the valid line "4 12".
    QTest::newRow("zero byte among digits") << QByteArray("4 12\0", 5) << refused;
    QTest::newRow("number in hex") << QByteArray("4 0000000000000abc") << refused;
    QTest::newRow("blank before") << QByteArray(" 1 0000000000000abc") << refused;
    QTest::newRow("two blanks") << QByteArray("1  0000000000000abc") << refused;
    QTest::newRow("blank after a code") << QByteArray("1 0000000000000abc ") << refused;
    QTest::newRow("blank after digits") << QByteArray("4 123 ") << refused;
    QTest::newRow("tab for the blank") << QByteArray("1\t0000000000000abc") << refused;
    QTest::newRow("CR after a code") << QByteArray("1 0000000000000abc\r") << refused;
    QTest::newRow("CR after digits") << QByteArray("4 123\r") << refused;
    QTest::newRow("no blank") << QByteArray("10000000000000abc") << refused;
    QTest::newRow("empty") << QByteArray() << refused;
}

void TstKeyListFormat::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, record);
    TKeyRecord read;
    // The result must be true exactly for the rows that have a record. After a refusal nothing is
    // asked of the record.
    QCOMPARE(TFormat::ParseLine(line, &read), !record.isEmpty());
    if (!record.isEmpty())
        QCOMPARE(Bytes(read).toHex(' '), record.toHex(' '));
}

void TstKeyListFormat::readsAllAndNoMore_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    // Exactly 4096 shows that a full chunk is not followed by a failing read for more, 4097 leaves
    // a single record for the second read, and 8195 makes two full chunks and a rest of 3.
    QTest::newRow("one chunk") << Chunk;
    QTest::newRow("one past a chunk") << Chunk + 1;
    QTest::newRow("three chunks, the last short") << 2 * Chunk + 3;
}

void TstKeyListFormat::readsAllAndNoMore()
{
    QFETCH(int, count);
    // One record more than is asked for lies in the buffer, so reading too far would show in the
    // position at the end.
    const QVector<TKeyRecord> records = NumberedKeys(count + 1);
    QByteArray body = BodyOf(records);
    QBuffer in(&body);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVector<TKeyRecord> taken;
    const auto take = [&taken](const TKeyRecord &Record) {
        // Returning true asks for the next record. The reading then ends by the count and not by
        // the callback.
        taken.append(Record);
        return true;
    };
    QCOMPARE(TFormat::ReadRecords(in, count, take), TFormat::AllRead);
    QCOMPARE(BodyOf(taken), BodyOf(records.mid(0, count)));
    QCOMPARE(in.pos(), qint64(count) * KeyRecordSize); // the record after them stays unread
}

void TstKeyListFormat::takeStops_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::newRow("first") << 1;
    QTest::newRow("last of the first chunk") << Chunk;
    QTest::newRow("first of the second chunk") << Chunk + 1;
}

void TstKeyListFormat::takeStops()
{
    QFETCH(int, stopAt);
    QByteArray body = BodyOf(NumberedKeys(2 * Chunk + 3));
    QBuffer in(&body);
    QVERIFY(in.open(QIODevice::ReadOnly));
    int taken = 0;
    // The record at which the callback says stop has been handed over too: with stopAt 1 the first
    // call makes taken 1, and 1 < 1 is false. Any call after the stop would push taken past
    // stopAt.
    const auto take = [&taken, stopAt](const TKeyRecord &) { return ++taken < stopAt; };
    QCOMPARE(TFormat::ReadRecords(in, 2 * Chunk + 3, take), TFormat::TakeStopped);
    QCOMPARE(taken, stopAt);
}

void TstKeyListFormat::shortRead_data()
{
    QTest::addColumn<qint64>("available"); // of the bytes of 2 * Chunk + 3 records
    QTest::addColumn<bool>("failing");     // the device fails there, rather than ending

    // 8195 records of 16 bytes are 131120 bytes. The rows end inside a record, between two
    // records, just into the second chunk and on a device error; the file is too short in each
    // case, and each must give the same result.
    const qint64 all = qint64(2 * Chunk + 3) * KeyRecordSize;
    QTest::newRow("nothing") << qint64(0) << false;
    QTest::newRow("half the first record") << qint64(8) << false;
    QTest::newRow("a byte into the second chunk") << qint64(Chunk) * KeyRecordSize + 1 << false;
    QTest::newRow("one byte short") << all - 1 << false;
    QTest::newRow("a record short") << all - KeyRecordSize << false;
    QTest::newRow("read error in the second chunk") << qint64(Chunk + 5) * KeyRecordSize << true;
}

void TstKeyListFormat::shortRead()
{
    QFETCH(qint64, available);
    QFETCH(bool, failing);
    const int count = 2 * Chunk + 3;
    const QVector<TKeyRecord> records = NumberedKeys(count);
    const QByteArray body = BodyOf(records);
    // QBuffer reads from the array it points to, so the cut copy is a variable of its own that
    // outlives the buffer.
    QByteArray start = body.left(int(available));
    QBuffer buffer(&start);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TFailingDevice failingDevice(body, available);
    QIODevice &in = failing ? static_cast<QIODevice &>(failingDevice) : buffer;
    QVector<TKeyRecord> taken;
    const auto take = [&taken](const TKeyRecord &Record) {
        taken.append(Record);
        return true;
    };
    QCOMPARE(TFormat::ReadRecords(in, count, take), TFormat::ReadFailed);
    // What was given before the failure is the file's own records, in order.
    QVERIFY(taken.size() <= available / KeyRecordSize);
    QCOMPARE(BodyOf(taken), BodyOf(records.mid(0, taken.size())));
}

// This gives the file a main() of its own, so it is built as a separate test program.
QTEST_GUILESS_MAIN(TstKeyListFormat)
#include "tst_keylistformat.moc"
