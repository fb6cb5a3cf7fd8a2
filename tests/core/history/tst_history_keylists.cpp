// Reading key sets for the history of writes: key files and text key lists as the program writes
// them, what damages them, their bounds and order, in agreement with torvik-keys inspect.
#include "THistorySupport.h"
#include "TTestSupport.h"
#include "core/check/TKeyListReader.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QtTest>
#include <sys/stat.h>

using namespace THistorySupport;

// Each test writes bytes into a scratch folder, reads them back through TKeyListReader and
// compares the entries or the exact Russian message. Slots ending in _data supply rows to the slot
// of the same name, which QtTest runs once per row. The sniffing, damage, order and bounds tests
// state the expected outcome themselves, while readerAgreesWithInspect takes it from a run of the
// inspect command. Folders is the state the tests share, and it is renewed before and cleared
// after every row, so rows can reuse names such as k.tvk.
class TstHistoryKeyLists : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once, before the first init(), so the application is named before any
    // folder or history is made.
    void initTestCase() { THistoryFolders::NameApplication(); }
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void readKeyLists();
    void sniff_data();
    void sniff();
    void damagedLists_data();
    void damagedLists();
    void listBounds();
    void bigWriteReadBack();
    void readerAgreesWithInspect_data();
    void readerAgreesWithInspect();
    void order_data();
    void order();

private:
    THistoryFolders Folders;
};

void TstHistoryKeyLists::readKeyLists()
{
    // The store serves as the reference: the reader must give the same records, in the same order,
    // as AssignKeys() leaves them in.
    TKeyDataUtil store;
    store.AssignKeys(SomeKeys());
    // The number after @ is the entry's place in its source: the record number in a key file, the
    // line number in a text list or table.
    const QStringList expected{"1 0000000000000abc@1", "3 00000000000000ff@2", "4 79161234567@3",
                               "5 0000000000000001@4"};
    // One reader takes three files in turn, so each read has to replace the entries, format and
    // wording left by the one before.
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(Folders.Fixture(KeyFileOf(SomeKeys()), "k.tvk")), QString());
    QCOMPARE(reader.Format(), TKeyListReader::KeyFile);
    QCOMPARE(KeyTexts(reader.Entries()), expected);
    // This form of std::equal takes no end for the second range, so it relies on the comparison
    // above having shown that there are four entries. All 16 bytes are compared, the check sum and
    // reserved byte included.
    QVERIFY(std::equal(store.GetKeys().begin(), store.GetKeys().end(), reader.Entries().begin(),
                       [](const TKeyRecord &A, const TListedKey &B) { return !memcmp(&A, &B.Record, 16); }));
    // The wording follows the format last read: a key file counts records, a text list counts
    // lines.
    QCOMPARE(reader.Where(3), QStringLiteral("запись 3"));

    // A text list as the program writes it: CR LF after every line.
    QCOMPARE(reader.ReadList(Folders.Fixture(TextListOf(SomeKeys()), "k.txt")), QString());
    QCOMPARE(reader.Format(), TKeyListReader::TextList);
    QCOMPARE(KeyTexts(reader.Entries()), expected);
    QCOMPARE(reader.Where(3), QStringLiteral("строка 3"));
    QCOMPARE(reader.OrderError(), QString());

    // A table reads as the list building reads it: first of equal keys kept, file lines.
    QCOMPARE(reader.Read(Folders.Fixture("N;K\n\n1;L2\n2;L1\n3;L02\n", "t.csv"), TImportParams()), QString());
    QCOMPARE(reader.Format(), TKeyListReader::Table);
    QCOMPARE(KeyTexts(reader.Ordered()), (QStringList{"1 0000000000000001@4", "1 0000000000000002@3"}));
}

void TstHistoryKeyLists::sniff_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    // A header's length and one record's length of zeros: big enough for a key file, but without
    // the signature.
    const QByteArray zeros(148 + 16, '\0');
    QTest::newRow("table") << "t.csv" << QByteArray("N;K\n1;L1\n") << int(TKeyListReader::Table);
    QTest::newRow("table without header") << "t.csv" << QByteArray("1;L1\n") << int(TKeyListReader::Table);
    QTest::newRow("key file by signature")
        << "x.bin" << KeyFileOf(SomeKeys()) << int(TKeyListReader::KeyFile);
    // The first line is enough to make this a text list; the line after it fits no format, and the
    // .csv name does not matter.
    QTest::newRow("text list") << "x.csv" << QByteArray("4 123\r\nanything") << int(TKeyListReader::TextList);
    // Only the content decides, as inspect decides: the name only keeps a .tvk from being a table.
    QTest::newRow("text list named .tvk")
        << "before.tvk" << TextListOf(SomeKeys()) << int(TKeyListReader::TextList);
    // The upper-case extension shows that the name is matched without regard to case.
    QTest::newRow("zeros named .tvk") << "x.TVK" << zeros << int(TKeyListReader::NoKeyList);
    // Empty content has no first line to judge by, so here the name does decide: .tvk gives no key
    // list, other names give a text list with no keys.
    QTest::newRow("empty file named .tvk") << "e.tvk" << QByteArray() << int(TKeyListReader::NoKeyList);
    QTest::newRow("empty file named .txt") << "e.txt" << QByteArray() << int(TKeyListReader::TextList);
    QTest::newRow("empty file") << "e.csv" << QByteArray() << int(TKeyListReader::TextList);
    QTest::newRow("blank first line") << "e.txt" << QByteArray("\r\n4 123\r\n") << int(TKeyListReader::Table);
}

void TstHistoryKeyLists::sniff()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    // The format travels as an int because a test column needs a type known to Qt's meta-type
    // system.
    QCOMPARE(int(TKeyListReader::Sniff(Folders.Fixture(bytes, name))), format);
    // A missing file has no content to judge, and it falls to the table format.
    QCOMPARE(int(TKeyListReader::Sniff(Folders.Dir().filePath("missing.csv"))), int(TKeyListReader::Table));
}

void TstHistoryKeyLists::damagedLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // The offsets below follow the file layout: a 148-byte header, then 16-byte records, so record
    // 3 starts at 148 + 32. Within a record, byte 0 is the type, a number's digits start at byte
    // 1, byte 14 is the check sum of the 14 bytes before it, and byte 15 is reserved.
    const QByteArray good = KeyFileOf(SomeKeys());
    QByteArray badSum = good, count = good, extraByte = good, unknownType = good, badRecordSize = good;
    // Adding one makes the sum of record 2 differ whatever its value was, since a byte of 0xff
    // wraps to 0x00.
    badSum[148 + 16 + 14] = char(badSum[148 + 16 + 14] + 1);
    // The header now claims five records while the four in the file stay whole.
    count[12] = 5;
    extraByte[148 + 15] = 1; // reserved byte, checksum still right since it is not summed
    // The check sum is worked out again after the type is changed; otherwise the row could fail on
    // the sum and not on the type.
    unknownType[148 + 32] = 9;
    unknownType[148 + 32 + 14] =
        char(CalcCheckSum(reinterpret_cast<const quint8 *>(unknownType.constData()) + 148 + 32, 14));
    // The record size in the header becomes 17; the records themselves keep their 16 bytes.
    badRecordSize[4] = 17;
    QByteArray headerReserved = good, notDigits = good;
    headerReserved[100] = 1;
    notDigits[148 + 32 + 3] = 'a'; // "79161234567": the third digit
    notDigits[148 + 32 + 14] =
        char(CalcCheckSum(reinterpret_cast<const quint8 *>(notDigits.constData()) + 148 + 32, 14));
    QTest::newRow("shorter than the header")
        << "k.tvk" << good.left(100) << "файл короче заголовка: 100 байт из 148";
    QTest::newRow("no signature") << "k.tvk" << QByteArray(148, 'x')
                                  << "он не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("empty key file name")
        << "k.tvk" << QByteArray() << "он не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("record size") << "k.tvk" << badRecordSize << "размер записи в заголовке 17, ожидался 16";
    QTest::newRow("header reserved bytes")
        << "k.tvk" << headerReserved << "резервные байты заголовка (смещения 20-147) не нулевые";
    // Four records take 64 bytes; without the last three, 61 remain, which is three whole records
    // and 13 bytes. The cut record is reported, not the mismatch with the header's count.
    QTest::newRow("truncated") << "k.tvk" << good.chopped(3)
                               << "файл обрезан: последняя запись неполная (13 байт из 16)";
    QTest::newRow("bytes appended")
        << "k.tvk" << good + "junk"
        << "файл длиннее, чем говорит число записей в заголовке (4): лишних байт в конце: 4";
    QTest::newRow("count") << "k.tvk" << count << "число записей в заголовке 5, в файле 4";
    // The cast to quint8 matters where char is signed: a byte of 0x80 or more would be
    // sign-extended and not print as its own two digits. Padding turns 5 into 05.
    const auto hex = [](char Byte) { return QString::number(quint8(Byte), 16).rightJustified(2, '0'); };
    QTest::newRow("checksum") << "k.tvk" << badSum
                              << "запись 2: неверная контрольная сумма 0x" + hex(badSum[148 + 16 + 14]) +
                                     ", ожидалась 0x" + hex(good[148 + 16 + 14]);
    QTest::newRow("reserved byte") << "k.tvk" << extraByte << "запись 1: резервный байт 0x01 не нулевой";
    QTest::newRow("unknown type") << "k.tvk" << unknownType << "запись 3: неизвестный тип ключа 9";
    QTest::newRow("number not of digits") << "k.tvk" << notDigits << "запись 3: в номере не только цифры";
    // Codes are written with all 16 digits, so the short "3 ff" is a format error, though the line
    // before it is good.
    QTest::newRow("text line") << "k.txt" << QByteArray("1 0000000000000abc\r\n3 ff\r\n")
                               << "строка 2: неверный формат «3 ff»";
    QTest::newRow("text type") << "k.txt" << QByteArray("2 0000000000000abc\r\n")
                               << "строка 1: неизвестный тип ключа 2";
    QTest::newRow("text digits") << "k.txt" << QByteArray("4 1234567890123\r\n")
                                 << "строка 1: неверный формат «4 1234567890123»";
    // What the program never writes is refused, as inspect reports it.
    QTest::newRow("upper-case digits") << "k.txt" << QByteArray("1 0000000000000ABC\r\n")
                                       << "строка 1: неверный формат «1 0000000000000ABC»";
    QTest::newRow("type with a leading zero") << "k.txt" << QByteArray("01 0000000000000abc\r\n")
                                              << "строка 1: неверный формат «01 0000000000000abc»";
    QTest::newRow("blank line") << "k.txt" << QByteArray("1 0000000000000abc\r\n\r\n")
                                << "строка 2: неверный формат «»";
    // The line itself is well formed, so the complaint is about its ending.
    QTest::newRow("LF without CR") << "k.txt" << QByteArray("1 0000000000000abc\n")
                                   << "строка 1: не заканчивается на CR LF";
    QTest::newRow("last line without line end")
        << "k.txt" << QByteArray("1 0000000000000abc\r\n3 00000000000000ff")
        << "строка 2: не заканчивается на CR LF";
    // The line has neither a valid format nor a line end, and the format is reported first. Only
    // its first 200 characters are quoted, which keeps the message short for a file that is one
    // huge line.
    QTest::newRow("a long line") << "k.txt" << QByteArray(100000, '1')
                                 << "строка 1: неверный формат «" + QString(200, '1') + "…»";
}

void TstHistoryKeyLists::damagedLists()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QString file = Folders.Fixture(bytes, name);
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(file), "Файл " + file + " не прочитан: " + problem);
    // A failed read leaves no entries, even when good lines or records came before the damage.
    QVERIFY(reader.Entries().isEmpty());
}

// A list is taken up to the records a write can hold; the bound is the machine's, here a small one.
void TstHistoryKeyLists::listBounds()
{
    const TKeyListReader::TLimits three{3};
    QVector<TKeyRecord> four = SomeKeys();
    // Sorted keys leave the bound as the sole reason for a refusal.
    std::sort(four.begin(), four.end());
    const QString tvk = Folders.Fixture(KeyFileOf(four), "k.tvk");
    const QString txt = Folders.Fixture(TextListOf(four), "k.txt");
    for (const QString &file : {tvk, txt}) {
        TKeyListReader reader(three);
        // One record too many refuses the whole file; the list is not cut down to the first three.
        QCOMPARE(reader.ReadList(file),
                 "Файл " + file + " не прочитан: в нём больше записей, чем может быть в наборе ключей (3)");
        QVERIFY(reader.Entries().isEmpty());
        // The bound is inclusive: four records fit a limit of four.
        TKeyListReader roomy(TKeyListReader::TLimits{4});
        QCOMPARE(roomy.ReadList(file), QString());
        QCOMPARE(roomy.Entries().size(), 4);
    }
    // The machine's bound: what a table may give a write, unless the memory is smaller.
    const qint64 bound = TKeyListReader::TLimits::ForThisMachine().MaxRecords;
    // The upper end is what a table may give; a machine with less memory gets a lower bound, but
    // it must stay above zero.
    QVERIFY2(bound > 0 && bound <= 100000000, qPrintable(QString::number(bound)));

    TKeyListReader reader;
    const QString fifo = Folders.Dir().filePath("fifo.tvk");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that opened it like a plain file would hang the test.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(reader.ReadList(fifo), "Ошибка открытия файла " + fifo); // never blocks on the FIFO
    QCOMPARE(reader.ReadList(Folders.Dir().path()), "Ошибка открытия файла " + Folders.Dir().path());
}

// Every write that is kept can be read back: more keys than a 64 MB file holds.
void TstHistoryKeyLists::bigWriteReadBack()
{
    // 4300000 records of 16 bytes and the 148-byte header make 68800148 bytes, more than the
    // 67108864 of 64 MB.
    const int count = 4300000;
    QVector<TKeyRecord> keys(count);
    for (int i = 0; i < count; ++i) {
        keys[i].Type = ktOneWire;
        // Codes run from 1 to count, distinct and ascending, so the keys are already in the order
        // OrderError() expects.
        keys[i].SetCode(quint64(i) + 1);
        // This has to come after the type and code are set, because the sum covers both; a stale
        // sum would make the read fail.
        keys[i].UpdateCheckSum();
    }
    TWriteHistory history(Folders.Dir().filePath("h"));
    QCOMPARE(history.Keep(keys, "#Torvik 1.0", QString()), QString());
    TKeyListReader reader;
    // The folder is new for this test, so entry 0 is the write just kept.
    QCOMPARE(reader.ReadList(history.FilePath(history.Entries()[0])), QString());
    QCOMPARE(reader.Entries().size(), count);
    // Keys were numbered from 1, so the last code equals the count, which shows that the tail of
    // the file was read and not just counted.
    QCOMPARE(reader.Entries().last().Record.Code(), quint64(count));
    QCOMPARE(reader.OrderError(), QString());
}

void TstHistoryKeyLists::readerAgreesWithInspect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Rows here carry no expected verdict, only bytes: the test asks that the reader and inspect
    // agree. The keys are sorted so that a row fails for the damage it names and not for order.
    QVector<TKeyRecord> keys = SomeKeys();
    std::sort(keys.begin(), keys.end());
    const QByteArray good = KeyFileOf(keys);
    const QByteArray text = TextListOf(keys);
    QByteArray headerReserved = good, notDigits = good;
    // Byte 147 is the last of the reserved header bytes, so this tests the far edge of that range.
    headerReserved[147] = 1;
    // The colon follows '9' in ASCII, so it catches a digit test whose upper bound is off by one.
    notDigits[148 + 32 + 1] = ':'; // "79161234567", whose records stand third
    notDigits[148 + 32 + 14] =
        char(CalcCheckSum(reinterpret_cast<const quint8 *>(notDigits.constData()) + 148 + 32, 14));
    QTest::newRow("key file") << "k.tvk" << good;
    QTest::newRow("key file under another name") << "k.bin" << good;
    QTest::newRow("text list") << "k.txt" << text;
    QTest::newRow("text list named .tvk") << "before.tvk" << text;
    QTest::newRow("empty .txt") << "e.txt" << QByteArray();
    QTest::newRow("empty .tvk") << "e.tvk" << QByteArray();
    QTest::newRow("zeros .tvk") << "z.tvk" << QByteArray(148 + 32, '\0');
    QTest::newRow("header reserved bytes") << "k.tvk" << headerReserved;
    QTest::newRow("number not of digits") << "k.tvk" << notDigits;
    QTest::newRow("key file cut") << "k.tvk" << good.chopped(5);
    QTest::newRow("upper-case digits") << "k.txt" << QByteArray(text).replace("abc", "ABC");
    QTest::newRow("LF without CR") << "k.txt" << QByteArray(text).replace("\r\n", "\n");
    QTest::newRow("no last line end") << "k.txt" << text.chopped(2);
    QTest::newRow("blank line") << "k.txt" << text + "\r\n";
    QTest::newRow("type with a leading zero") << "k.txt"
                                              << "0" + text;
    QTest::newRow("unknown type") << "k.txt" << QByteArray("2 0000000000000abc\r\n");
    // The first line is 20 bytes long: the type, a space, 16 digits and CR LF. Moving it to the
    // end puts the smallest key last while every line stays well formed.
    QTest::newRow("out of order") << "k.txt" << text.mid(20) + text.left(20);
}

// A key list is sound for the program's reading exactly when inspect finds no defect in it, and both
// take the same records from it.
void TstHistoryKeyLists::readerAgreesWithInspect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file = Folders.Fixture(bytes, name);
    TKeyListReader reader;
    const QString error = reader.ReadList(file);
    // Order is part of the verdict because ReadList() accepts keys out of order and leaves that to
    // OrderError(), whereas inspect counts it as a defect.
    const bool read = error.isEmpty() && reader.OrderError().isEmpty();
    const TKeysRun inspect = Folders.Keys().Run({"inspect", file});
    // On disagreement both messages are printed, since either side may be the one that is wrong.
    QVERIFY2((inspect.Exit == 0) == read, qPrintable(error + '|' + inspect.Err));
    QByteArray lines;
    for (const TListedKey &key : reader.Entries())
        lines += TKeyListWriter::TextLine(key.Record);
    // The records are compared only for a sound list; for a damaged one the verdicts alone have to
    // match.
    if (read)
        QCOMPARE(inspect.Out.toLatin1(), lines);
}

void TstHistoryKeyLists::order_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("kept");
    QTest::newRow("in order") << QByteArray("1 0000000000000001\r\n3 0000000000000001\r\n4 1\r\n")
                              << QString() << 3;
    QTest::newRow("unsorted") << QByteArray("3 0000000000000001\r\n1 0000000000000001\r\n")
                              << "строка 2: ключ меньше, чем в предыдущей" << 2;
    // Three lines hold two different keys, so two are kept; the message names the later of the
    // equal lines.
    QTest::newRow("repeated") << QByteArray("3 0000000000000001\r\n4 1\r\n4 1\r\n")
                              << "строка 3: тот же ключ, что в предыдущей" << 2;
    // Numbers compare by their ten significant digits, as the list building drops them.
    QTest::newRow("equal numbers") << QByteArray("4 79161234567\r\n4 89161234567\r\n")
                                   << "строка 2: тот же ключ, что в предыдущей" << 1;
}

// A list out of order is told so, and ordered as the list building would: a key twice is one key, so
// comparing it with the same set finds no change.
void TstHistoryKeyLists::order()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QFETCH(int, kept);
    const QString file = Folders.Fixture(text, "k.txt");
    TKeyListReader reader;
    // Wrong order is not a read error: the entries are still taken, and the order is reported
    // separately.
    QCOMPARE(reader.ReadList(file), QString());
    QCOMPARE(reader.OrderError(),
             problem.isEmpty()
                 ? QString()
                 : "Ключи файла " + file + " не по порядку, как их записывает программа: " + problem);
    const TKeyList ordered = reader.Ordered();
    QCOMPARE(ordered.size(), kept);
    // The raw entries also go through the store, which sorts and drops repeats on its own path; no
    // key added or removed means that Ordered() arrives at the same set.
    TKeyDataUtil built;
    built.AssignKeys(TKeyLists::Records(reader.Entries()));
    const TKeyLists::TChanges changes = TKeyLists::Count(TKeyLists::Records(ordered), built.GetKeys());
    QCOMPARE(changes.Added + changes.Removed, 0);
}

// The class is declared in a .cpp file, so its moc output has to be included below it for the
// Q_OBJECT code to be built.
QTEST_MAIN(TstHistoryKeyLists)
#include "tst_history_keylists.moc"
