// The history of device writes and what works on key sets: reading key files and text key lists, the kept
// writes and their bound, the changes model, and torvik-keys' diff, history and write of a kept set.
#include "TKeysRunner.h"
#include "TPtyDevice.h"
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "core/base/TAppGlobals.h"
#include "core/check/TKeyChangesModel.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "ui/TMainWindow.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QStatusBar>
#include <QtTest>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using TReply = TPtyDevice::TReply;

namespace {

// Makes its bytes with the program's own writer, so the tests follow the real format: a 148-byte
// header, then 16 bytes a record. The folder is its own because the `_data` functions call this
// before `init()` has made `Dir`. The file is read back before `dir` goes out of scope and takes
// it away. SaveKeyFile reports success as an empty string.
QByteArray KeyFileOf(const QVector<TKeyRecord> &Records)
{
    TKeyDataUtil store;
    store.AssignKeys(Records);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("k.tvk"));
    if (!store.SaveKeyFile(name, false).isEmpty())
        qFatal("cannot write a key file");
    return ReadAll(name);
}

// Built one by one: an initializer list of records trips a false overflow warning of GCC 12 in QVector.
QVector<TKeyRecord> Records(std::initializer_list<std::pair<int, const char *>> Keys)
{
    QVector<TKeyRecord> records;
    for (const auto &key : Keys)
        records.append(TKeyDataUtil::MakeKey(key.first, QString::fromLatin1(key.second)));
    return records;
}

// One key of each of the four types, listed in the order the program writes them: by type (1, 3,
// 4, 5) and then by code. Tests that damage a record count on this order: the digits key is the
// third record and starts at byte 148 + 32.
QVector<TKeyRecord> SomeKeys()
{
    return Records({{ktOneWire, "abc"}, {ktWiegand, "ff"}, {ktDigits, "79161234567"}, {ktKeyFob, "1"}});
}

// The text form of the same records. TextLine ends its line with CR LF, so the result is a whole
// list as `history --show` prints it.
QByteArray TextListOf(const QVector<TKeyRecord> &Records)
{
    QByteArray text;
    for (const TKeyRecord &record : Records)
        text += TKeyDataUtil::TextLine(record);
    return text;
}

// Gives a key as its text, '@' and its place, for example "4 79161234567@3", so one comparison
// checks type, code and record or line number together.
QStringList KeyTexts(const QVector<TListedKey> &Keys)
{
    QStringList texts;
    for (const TListedKey &key : Keys)
        texts.append(TKeyLists::KeyText(key.Record) + '@' + QString::number(key.Line));
    return texts;
}

// A table of Count keys L1, L2, ... plus the keys given.
QByteArray Table(int Count, const QByteArray &Extra = QByteArray())
{
    // Row i stands on file line i + 1 because of the header. The code is written in hex: Table(12)
    // ends with "12;Lc". Extra must bring its own line end.
    QByteArray table = "N;K\n";
    for (int i = 1; i <= Count; ++i)
        table += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    return table + Extra;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row as well
// as around each plain test. A `_data` function runs before the init() of its rows, when Dir and
// Data are still null, so rows hold bytes, bare names or placeholders such as %1, and the test
// body turns them into files.
class TstHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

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

    void keepAndList();
    void boundOfHundred();
    void boundOfBytes();
    void boundOfBytesReachedExactly();
    void folderNotWritable();
    void indexNotWritable();
    void lockFailures_data();
    void lockFailures();
    void damagedIndexRebuilt();
    void nameTimeIsUtc();
    void changesModel();

    void consoleWriteKeepsHistory();
    void consoleFailedWriteKeepsNothing();
    void consoleFolderNotWritable();
    void keptSetWritesSameLines();
    void consoleWriteRefusesBadLists_data();
    void consoleWriteRefusesBadLists();
    void diff_data();
    void diff();
    void diffJson();
    void diffBadUsage_data();
    void diffBadUsage();
    void historyShowBadNumber();
    void historyKeepsNumbersOfMissingFiles();
    void historyOutsideTextEscaped();
    void diffOutsideTextEscaped_data();
    void diffOutsideTextEscaped();

    void windowWriteKeepsHistory();
    void windowFolderNotWritable();

private:
    // Writes into the current test's Dir and returns the full path. The arguments stand in the
    // other order than in WriteFixture. A second call with the same name replaces the file's
    // content.
    QString Fixture(const QByteArray &Bytes, const QString &Name) { return WriteFixture(*Dir, Name, Bytes); }
    // Spells out the path that follows from the organization and application names set in
    // initTestCase(), so both places have to change together. Tests open this folder with their
    // own TWriteHistory to prepare or check what torvik-keys sees.
    QString ConsoleHistoryFolder() const
    {
        return Data->filePath(QStringLiteral("Corvane/TorvikPrepare/history"));
    }

    // Holds the fixtures of one test, and also the history folder "h" of the tests that use
    // TWriteHistory directly.
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<QTemporaryDir> Data; // the per-user data folder of one test
    // One runner serves the whole class, so init() has to point it at the new Data folder before
    // every test.
    TKeysRunner Keys{QStringLiteral(TORVIK_KEYS)};
};

// The names decide where per-user data goes, see ConsoleHistoryFolder(). The check of the
// program's path stands here because a failure in initTestCase() stops the whole run, in place of
// one puzzling failure per console test.
void TstHistory::initTestCase()
{
    UseTemporarySettings();
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("TorvikPrepare"));
    QVERIFY(QFile::exists(QStringLiteral(TORVIK_KEYS)));
}

// New folders for each test and row mean that every history starts empty. Setting XDG_DATA_HOME
// again also undoes the change made by windowFolderNotWritable(), which leaves the variable
// pointing at its blocker file.
void TstHistory::init()
{
    Dir = std::make_unique<QTemporaryDir>();
    Data = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", Data->path().toLocal8Bit());
    Keys.SetDataHome(Data->path()); // the same folder for the program's runs and the test's own history
}

// Resetting the pointers deletes both folders with their content. This needs the folders to be
// writable again, which is why lockFailures() gives the right to write back.
void TstHistory::cleanup()
{
    Dir.reset();
    Data.reset();
}

// ---- reading key sets

void TstHistory::readKeyLists()
{
    TKeyDataUtil store;
    store.AssignKeys(SomeKeys());
    // Types 1, 3 and 5 show their code as 16 hex digits padded with zeros, type 4 shows its digits
    // as they are. The number after '@' counts from 1, for records of a key file and for lines of
    // a text list alike, so one expectation serves both formats.
    const QStringList expected{"1 0000000000000abc@1", "3 00000000000000ff@2", "4 79161234567@3",
                               "5 0000000000000001@4"};
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(Fixture(KeyFileOf(SomeKeys()), "k.tvk")), QString());
    QCOMPARE(reader.Format(), TKeyListReader::KeyFile);
    QCOMPARE(KeyTexts(reader.Entries()), expected);
    // The texts show only type and code; comparing all 16 bytes also covers the checksum and the
    // reserved byte. This form of std::equal takes no end for the second range, so it relies on
    // the comparison above, which has already left the test if the number of entries differs.
    QVERIFY(std::equal(store.GetKeys().begin(), store.GetKeys().end(), reader.Entries().begin(),
                       [](const TKeyRecord &A, const TListedKey &B) { return !memcmp(&A, &B.Record, 16); }));
    // The wording follows the format last read: a record for a key file, a line for a text list.
    // The same reader is used for all three files, so this also shows that each reading replaces
    // the format and the entries of the one before.
    QCOMPARE(reader.Where(3), QStringLiteral("запись 3"));

    // A text list as the program writes it: CR LF after every line.
    QCOMPARE(reader.ReadList(Fixture(TextListOf(SomeKeys()), "k.txt")), QString());
    QCOMPARE(reader.Format(), TKeyListReader::TextList);
    QCOMPARE(KeyTexts(reader.Entries()), expected);
    QCOMPARE(reader.Where(3), QStringLiteral("строка 3"));
    QCOMPARE(reader.OrderError(), QString());

    // A table reads as the list building reads it: first of equal keys kept, file lines.
    QCOMPARE(reader.Read(Fixture("N;K\n\n1;L2\n2;L1\n3;L02\n", "t.csv"), TImportParams()), QString());
    QCOMPARE(reader.Format(), TKeyListReader::Table);
    QCOMPARE(KeyTexts(reader.Ordered()), (QStringList{"1 0000000000000001@4", "1 0000000000000002@3"}));
}

void TstHistory::sniff_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    // As long as a key file with one record, but without the signature, so length alone must not
    // make it a key file.
    const QByteArray zeros(148 + 16, '\0');
    QTest::newRow("table") << "t.csv" << QByteArray("N;K\n1;L1\n") << int(TKeyListReader::Table);
    QTest::newRow("table without header") << "t.csv" << QByteArray("1;L1\n") << int(TKeyListReader::Table);
    QTest::newRow("key file by signature")
        << "x.bin" << KeyFileOf(SomeKeys()) << int(TKeyListReader::KeyFile);
    // The second line is no key line, yet the file still counts as a text list: the first line
    // settles the format, and the later ones are checked when the list is read.
    QTest::newRow("text list") << "x.csv" << QByteArray("4 123\r\nanything") << int(TKeyListReader::TextList);
    // Only the content decides, as inspect decides: the name only keeps a .tvk from being a table.
    QTest::newRow("text list named .tvk")
        << "before.tvk" << TextListOf(SomeKeys()) << int(TKeyListReader::TextList);
    // The upper-case suffix counts as .tvk too. Without that name, content that is neither a key
    // file nor a text list would be taken for a table, as the row with the blank first line shows.
    QTest::newRow("zeros named .tvk") << "x.TVK" << zeros << int(TKeyListReader::NoKeyList);
    QTest::newRow("empty file named .tvk") << "e.tvk" << QByteArray() << int(TKeyListReader::NoKeyList);
    QTest::newRow("empty file named .txt") << "e.txt" << QByteArray() << int(TKeyListReader::TextList);
    QTest::newRow("empty file") << "e.csv" << QByteArray() << int(TKeyListReader::TextList);
    QTest::newRow("blank first line") << "e.txt" << QByteArray("\r\n4 123\r\n") << int(TKeyListReader::Table);
}

// Sniff() gives a format and no error text. A file that does not exist comes out as a table, so
// the message about it has to come from the reading that follows.
void TstHistory::sniff()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QCOMPARE(int(TKeyListReader::Sniff(Fixture(bytes, name))), format);
    QCOMPARE(int(TKeyListReader::Sniff(Dir->filePath("missing.csv"))), int(TKeyListReader::Table));
}

// Each row breaks one thing in a list that is otherwise right, so the expected message can come
// from one check alone. The offsets used: header byte 4 is the record size and byte 12 the record
// count; in a record, byte 0 is the type, the code starts at byte 1, byte 14 is the checksum over
// bytes 0 to 13, and byte 15 is reserved.
void TstHistory::damagedLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    const QByteArray good = KeyFileOf(SomeKeys());
    QByteArray badSum = good, count = good, extraByte = good, unknownType = good, badRecordSize = good;
    // Record 2 starts at 148 + 16. Adding 1 to its checksum makes it wrong whatever its value was.
    badSum[148 + 16 + 14] = char(badSum[148 + 16 + 14] + 1);
    // The lowest byte of the count: the header now says 5 while 4 records follow.
    count[12] = 5;
    extraByte[148 + 15] = 1; // reserved byte, checksum still right since it is not summed
    unknownType[148 + 32] = 9;
    // The checksum is made anew after the type has been changed; otherwise the row would end in
    // the checksum message and the type check would go untested. The same holds for notDigits
    // below.
    unknownType[148 + 32 + 14] =
        char(CalcCheckSum(reinterpret_cast<const quint8 *>(unknownType.constData()) + 148 + 32, 14));
    badRecordSize[4] = 17;
    QByteArray headerReserved = good, notDigits = good;
    headerReserved[100] = 1;
    notDigits[148 + 32 + 3] = 'a'; // "79161234567": the third digit
    notDigits[148 + 32 + 14] =
        char(CalcCheckSum(reinterpret_cast<const quint8 *>(notDigits.constData()) + 148 + 32, 14));
    QTest::newRow("shorter than the header")
        << "k.tvk" << good.left(100) << "он короче заголовка файла ключей (100 байт из 148)";
    QTest::newRow("no signature") << "k.tvk" << QByteArray(148, 'x')
                                  << "он не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("empty key file name")
        << "k.tvk" << QByteArray() << "он не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("record size") << "k.tvk" << badRecordSize << "размер записи в заголовке не 16";
    QTest::newRow("header reserved bytes")
        << "k.tvk" << headerReserved << "резервные байты заголовка не нулевые";
    // The file ends 13 bytes into its fourth record, so the rest after the header is no multiple
    // of 16. The next row has 4 bytes too many instead: all records the header counts are whole,
    // and the message tells the surplus apart from a cut file.
    QTest::newRow("truncated") << "k.tvk" << good.chopped(3) << "последняя запись неполная, файл обрезан";
    QTest::newRow("bytes appended") << "k.tvk" << good + "junk"
                                    << "после записей, которые считает заголовок (4), лишние байты: 4";
    QTest::newRow("count") << "k.tvk" << count << "число записей в заголовке 5, в файле 4";
    QTest::newRow("checksum") << "k.tvk" << badSum << "запись 2: неверная контрольная сумма";
    QTest::newRow("reserved byte") << "k.tvk" << extraByte
                                   << "запись 1: не ключ, какой записывает программа (тип 1)";
    QTest::newRow("unknown type") << "k.tvk" << unknownType
                                  << "запись 3: не ключ, какой записывает программа (тип 9)";
    QTest::newRow("number not of digits")
        << "k.tvk" << notDigits << "запись 3: не ключ, какой записывает программа (тип 4)";
    QTest::newRow("text line") << "k.txt" << QByteArray("1 0000000000000abc\r\n3 ff\r\n")
                               << "строка 2 не строка списка ключей: «3 ff»";
    QTest::newRow("text type") << "k.txt" << QByteArray("2 0000000000000abc\r\n")
                               << "строка 1 не строка списка ключей: «2 0000000000000abc»";
    QTest::newRow("text digits") << "k.txt" << QByteArray("4 1234567890123\r\n")
                                 << "строка 1 не строка списка ключей: «4 1234567890123»";
    // What the program never writes is refused, as inspect reports it.
    QTest::newRow("upper-case digits") << "k.txt" << QByteArray("1 0000000000000ABC\r\n")
                                       << "строка 1 не строка списка ключей: «1 0000000000000ABC»";
    QTest::newRow("type with a leading zero") << "k.txt" << QByteArray("01 0000000000000abc\r\n")
                                              << "строка 1 не строка списка ключей: «01 0000000000000abc»";
    QTest::newRow("blank line") << "k.txt" << QByteArray("1 0000000000000abc\r\n\r\n")
                                << "строка 2 не строка списка ключей: «»";
    QTest::newRow("LF without CR") << "k.txt" << QByteArray("1 0000000000000abc\n")
                                   << "строка 1 не заканчивается на CR LF";
    QTest::newRow("last line without line end")
        << "k.txt" << QByteArray("1 0000000000000abc\r\n3 00000000000000ff")
        << "строка 2 не заканчивается на CR LF";
    // The message quotes the first 60 characters, so a file of one huge line cannot flood the
    // output.
    QTest::newRow("a long line") << "k.txt" << QByteArray(100000, '1')
                                 << "строка 1 не строка списка ключей: «" + QString(60, '1') + "»";
}

// A failed reading must leave no entries, even when good records came before the bad one, so that
// a caller cannot go on with half a list.
void TstHistory::damagedLists()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QString file = Fixture(bytes, name);
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(file), "Файл " + file + " не прочитан: " + problem);
    QVERIFY(reader.Entries().isEmpty());
}

// A list is taken up to the records a write can hold; the bound is the machine's, here a small one.
void TstHistory::listBounds()
{
    // Four keys against a bound of 3 must fail and against a bound of 4 must pass, which fixes the
    // limit as inclusive. Both formats are tried because the number of records becomes known
    // differently: from the file's size in one, line by line in the other.
    const TKeyListReader::TLimits three{3};
    QVector<TKeyRecord> four = SomeKeys();
    std::sort(four.begin(), four.end());
    const QString tvk = Fixture(KeyFileOf(four), "k.tvk");
    const QString txt = Fixture(TextListOf(four), "k.txt");
    for (const QString &file : {tvk, txt}) {
        TKeyListReader reader(three);
        QCOMPARE(reader.ReadList(file),
                 "Файл " + file + " не прочитан: в нём больше записей, чем может быть в наборе ключей (3)");
        QVERIFY(reader.Entries().isEmpty());
        TKeyListReader roomy(TKeyListReader::TLimits{4});
        QCOMPARE(roomy.ReadList(file), QString());
        QCOMPARE(roomy.Entries().size(), 4);
    }
    // The machine's bound: what a table may give a write, unless the memory is smaller.
    const qint64 bound = TKeyListReader::TLimits::ForThisMachine().MaxRecords;
    // The value depends on the memory of the machine running the test, so only its range can be
    // checked.
    QVERIFY2(bound > 0 && bound <= 100000000, qPrintable(QString::number(bound)));

    TKeyListReader reader;
    const QString fifo = Dir->filePath("fifo.tvk");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
    // opened the path without looking at its kind would hang the test run instead of failing it.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(reader.ReadList(fifo), "Ошибка открытия файла " + fifo); // never blocks on the FIFO
    QCOMPARE(reader.ReadList(Dir->path()), "Ошибка открытия файла " + Dir->path());
}

// Every write that is kept can be read back: more keys than a 64 MB file holds.
void TstHistory::bigWriteReadBack()
{
    // 4300000 records take 4300000 * 16 + 148 = 68800148 bytes, more than the 67108864 of 64 MB.
    // The history's default bound has to take such a file as well, or Keep() would refuse it.
    const int count = 4300000;
    QVector<TKeyRecord> keys(count);
    for (int i = 0; i < count; ++i) {
        keys[i].Type = ktOneWire;
        keys[i].SetCode(quint64(i) + 1);
        // Comes last because the sum covers the type and the code set just before. The codes rise
        // from 1, so the list is in order and OrderError() below finds nothing.
        keys[i].UpdateCheckSum();
    }
    TWriteHistory history(Dir->filePath("h"));
    QCOMPARE(history.Keep(keys, "#Torvik 1.0", QString()), QString());
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(history.FilePath(history.Entries()[0])), QString());
    QCOMPARE(reader.Entries().size(), count);
    QCOMPARE(reader.Entries().last().Record.Code(), quint64(count));
    QCOMPARE(reader.OrderError(), QString());
}

void TstHistory::order_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");
    // The same code under types 1 and 3 makes two different keys. The type is compared first,
    // which is why the next row, with the two lines swapped, is out of order.
    QTest::newRow("in order") << QByteArray("1 0000000000000001\r\n3 0000000000000001\r\n4 1\r\n")
                              << QString();
    QTest::newRow("unsorted") << QByteArray("3 0000000000000001\r\n1 0000000000000001\r\n")
                              << "строка 2: ключ меньше, чем в предыдущей";
    QTest::newRow("repeated") << QByteArray("3 0000000000000001\r\n4 1\r\n4 1\r\n")
                              << "строка 3: тот же ключ, что в предыдущей";
    // Numbers compare by their ten significant digits, as the list building drops them.
    QTest::newRow("equal numbers") << QByteArray("4 79161234567\r\n4 89161234567\r\n")
                                   << "строка 2: тот же ключ, что в предыдущей";
}

// Reading and order are two separate checks: ReadList() accepts lists that are unsorted or hold
// repeated keys, and a caller that needs the order must ask OrderError() afterwards.
void TstHistory::order()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    const QString file = Fixture(text, "k.txt");
    TKeyListReader reader;
    QCOMPARE(reader.ReadList(file), QString());
    QCOMPARE(reader.OrderError(),
             problem.isEmpty()
                 ? QString()
                 : "Ключи файла " + file + " не по порядку, как их записывает программа: " + problem);
}

void TstHistory::readerAgreesWithInspect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QVector<TKeyRecord> keys = SomeKeys();
    // inspect reports wrong order as a defect, so the list the rows start from has to be sorted;
    // otherwise the undamaged rows would fail too.
    std::sort(keys.begin(), keys.end());
    const QByteArray good = KeyFileOf(keys);
    const QByteArray text = TextListOf(keys);
    QByteArray headerReserved = good, notDigits = good;
    // The last byte of the 148-byte header, so the check of the reserved bytes has to reach up to
    // the first record.
    headerReserved[147] = 1;
    // Offset 1 is the first digit of the number. The character ':' follows '9' directly in ASCII,
    // so it also catches a digit check whose upper limit is one too high.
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
    // The first line is 20 bytes long: type, space, 16 digits, CR LF. Moving just these bytes to
    // the end keeps every line whole, so the order is the single defect.
    QTest::newRow("out of order") << "k.txt" << text.mid(20) + text.left(20);
}

// A key list is sound for the program's reading exactly when inspect finds no defect in it, and both
// take the same records from it.
void TstHistory::readerAgreesWithInspect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file = Fixture(bytes, name);
    TKeyListReader reader;
    const QString error = reader.ReadList(file);
    // inspect has one exit code for all defects, while the reader tells damage and wrong order
    // separately, so both must be empty before the two can be compared.
    const bool read = error.isEmpty() && reader.OrderError().isEmpty();
    const TKeysRun inspect = Keys.Run({"inspect", file});
    QVERIFY2((inspect.Exit == 0) == read, qPrintable(error + '|' + inspect.Err));
    QByteArray lines;
    for (const TListedKey &key : reader.Entries())
        lines += TKeyDataUtil::TextLine(key.Record);
    // The records are compared just for sound lists: an unsorted list still leaves entries in the
    // reader, though inspect ends with an error for it.
    if (read)
        QCOMPARE(inspect.Out.toLatin1(), lines);
}

// ---- the kept writes

void TstHistory::keepAndList()
{
    // The folder does not exist yet; asking for the entries then gives an empty list and no error.
    TWriteHistory history(Dir->filePath("h"));
    QVERIFY(history.Entries().isEmpty());
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QCOMPARE(history.Keep(SomeKeys().mid(0, 2), "#Torvik 1.0", Fixture("x", "first.csv")), QString());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 2.0", QString()), QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].Identity, QStringLiteral("#Torvik 2.0")); // newest first
    QCOMPARE(entries[0].Count, 4);
    QCOMPARE(entries[0].Source, QString());
    QCOMPARE(entries[1].Source, Dir->filePath("first.csv"));
    QCOMPARE(entries[1].Count, 2);
    QVERIFY(entries[1].Time >= before && entries[1].Time <= entries[0].Time);
    // File names are built from the time down to the millisecond, and two quick writes may fall
    // into the same one. They still need different names, or the second would replace the first.
    QVERIFY(entries[0].FileName != entries[1].FileName);
    // The kept set is the key file the writer makes, byte for byte but for its time field.
    QByteArray kept = ReadAll(history.FilePath(entries[0]));
    QByteArray made = KeyFileOf(SomeKeys());
    QCOMPARE(kept.size(), made.size());
    // Everything from byte 148 on is records and must be equal. Of the header, the first 16 bytes
    // are compared, which include the record size and the count; the bytes between are left out
    // because the time of saving is among them.
    QCOMPARE(kept.mid(148), made.mid(148));
    QCOMPARE(kept.left(16), made.left(16));
}

void TstHistory::boundOfHundred()
{
    TWriteHistory history(Dir->filePath("h"));
    QString firstFile;
    // With a bound of 100 this makes 105 writes, named "0" to "104" by their source. The oldest
    // five go, so the list runs from "104" down to "5".
    for (int i = 0; i < TWriteHistory::MaxEntries + 5; ++i) {
        QCOMPARE(history.Keep({TKeyDataUtil::MakeKey(ktOneWire, QString::number(i + 1))}, "#Torvik 1.0",
                              QString::number(i)),
                 QString());
        // Remembered while it is still the newest entry, to check at the end that the file itself
        // was deleted and not just its line in the index.
        if (i == 0)
            firstFile = history.Entries()[0].FileName;
    }
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), TWriteHistory::MaxEntries);
    // Comparing the bare file name makes the check independent of whether a relative source is
    // kept as given or as a full path.
    QCOMPARE(QFileInfo(entries[0].Source).fileName(), QStringLiteral("104"));
    QCOMPARE(QFileInfo(entries.last().Source).fileName(), QStringLiteral("5"));
    QStringList files = QDir(history.Folder()).entryList(QDir::Files);
    // The exact count also shows that no lock file stays behind after the last write.
    QCOMPARE(files.size(), TWriteHistory::MaxEntries + 1); // and the index
    QVERIFY(!files.contains(firstFile));
}

// The kept files take at most the bound together: the oldest go first, the newest write is always kept.
void TstHistory::boundOfBytes()
{
    const qint64 bound = 1 << 20;
    const int records = 10000; // 160148 bytes a kept file: six take the bound
    // Makes Count one-wire keys with codes rising from First, so sets with different First differ
    // in content while their files have the same size.
    auto keys = [](int Count, int First) {
        QVector<TKeyRecord> list;
        for (int i = 0; i < Count; ++i)
            list.append(TKeyDataUtil::MakeKey(ktOneWire, QString::number(First + i, 16)));
        return list;
    };
    TWriteHistory history(Dir->filePath("h"), bound);
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(history.Keep(keys(records, i), "#Torvik 1.0", QString::number(i)), QString());
    auto sources = [&history] {
        QStringList names;
        for (const TWriteHistory::TEntry &entry : history.Entries())
            names.append(QFileInfo(entry.Source).fileName());
        return names;
    };
    // Six files take 6 * 160148 = 960888 bytes of the 1048576 allowed; a seventh would bring them
    // to 1121036. So after eight writes the two oldest are gone.
    QCOMPARE(sources(), (QStringList{"8", "7", "6", "5", "4", "3"}));
    QCOMPARE(QDir(history.Folder()).entryList(QDir::Files).size(), 6 + 1); // and the index
    // A big write takes the place of as many older ones as it needs.
    QCOMPARE(history.Keep(keys(3 * records, 1), "#Torvik 1.0", "big"), QString());
    // The big file takes 30000 * 16 + 148 = 480148 bytes, which leaves 568428 for older ones.
    // Three files of 160148 fit into that, a fourth does not, so "5", "4" and "3" go.
    QCOMPARE(sources(), (QStringList{"big", "8", "7", "6"}));
    // A set beyond the whole bound is not kept; the write itself is done, and the history stays.
    QCOMPARE(history.Keep(keys(7 * records, 1), "#Torvik 1.0", "huge"),
             QStringLiteral("Набор ключей записан, но не сохранён в истории записей: набор из 70000 записей "
                            "больше, чем вмещает история (1 МБ)"));
    // 70000 records need 1120148 bytes, more than the whole bound. The size has to be checked
    // before older files are removed, or the history would be emptied for a set that cannot be
    // kept anyway.
    QCOMPARE(sources(), (QStringList{"big", "8", "7", "6"}));
    // Sums the key files alone, as the bound does not count the index.
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(history.Folder()).entryInfoList({"*.tvk"}, QDir::Files))
        bytes += file.size();
    QVERIFY(bytes <= bound);
}

// Files that take exactly the bound together are within it: none goes.
void TstHistory::boundOfBytesReachedExactly()
{
    // One record makes a file of 164 bytes, and the bound is 328. Old files may therefore go when
    // the sum is greater than the bound, not when it is equal.
    const qint64 fileBytes = 148 + 16;
    TWriteHistory history(Dir->filePath("h"), 2 * fileBytes);
    QCOMPARE(history.Keep(Records({{ktOneWire, "1"}}), "#Torvik 1.0", "older"), QString());
    QCOMPARE(history.Keep(Records({{ktOneWire, "2"}}), "#Torvik 1.0", "newer"), QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(QFileInfo(history.FilePath(entries[1])).size(), fileBytes);
    QCOMPARE(QFileInfo(entries[1].Source).fileName(), QStringLiteral("older"));
}

void TstHistory::folderNotWritable()
{
    // A plain file in the place of a parent folder makes the creation fail for every user, root
    // included, which taking away rights would not do.
    const QString blocker = Fixture("a file where the folder should be", "h");
    TWriteHistory history(blocker + "/history");
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()),
             "Набор ключей записан, но не сохранён в истории записей: не создана папка " + blocker +
                 "/history");
    QVERIFY(history.Entries().isEmpty());
}

void TstHistory::indexNotWritable()
{
    TWriteHistory history(Dir->filePath("h"));
    // A folder with the index's name cannot be opened as a file, so the writing of the index fails
    // while the history folder itself stays writable.
    QVERIFY(QDir().mkpath(Dir->filePath("h/index.json")));
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()),
             "Набор ключей записан, но не сохранён в истории записей: Ошибка записи файла " +
                 Dir->filePath("h/index.json"));
    QCOMPARE(QDir(history.Folder()).entryList(QDir::Files), QStringList()); // no kept file without index
}

void TstHistory::lockFailures_data()
{
    QTest::addColumn<QString>("cause");
    // The "cause" words pick the branch in lockFailures(); a row with a new word would fall into
    // its last branch, the read-only folder.
    QTest::addColumn<QString>("reason"); // %1: the folder
    QTest::newRow("held by another program") << "held"
                                             << "папку %1 занимает другая программа";
    QTest::newRow("no file can be made")
        << "no files"
        << "не удалось создать файл в папке %1 (диск полон или папка недоступна)";
    QTest::newRow("no right to write") << "read-only"
                                       << "нет права записи в папку %1";
}

// Only a lock that is held means another program: a folder that takes no file is told as such.
void TstHistory::lockFailures()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    // The folder is made beforehand so that Keep() gets past creating it and fails at the lock. In
    // each branch the result is stored and compared only after the branch has undone its change: a
    // failing QCOMPARE leaves the function, and the process would be left without free descriptors
    // or the folder without its right to write.
    const QString folder = Dir->filePath("h");
    QVERIFY(QDir().mkpath(folder));
    TWriteHistory history(folder);
    // The same path as the history's own lock, so holding it here looks to Keep() like another
    // program at work.
    QLockFile holder(folder + "/index.lock");
    rlimit files{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
    QString error;
    if (cause == "held") {
        QVERIFY(holder.tryLock());
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
    } else if (cause == "no files") {
        // dup() returns the lowest free number, say 7 when 0 to 6 are open. A limit of 7 then
        // allows numbers up to 6, and all of these are taken.
        const int lowestFree = dup(0); // every open needs a number below the limit: none is left
        QVERIFY(lowestFree >= 0);
        close(lowestFree);
        rlimit none = files;
        // Only the soft limit is lowered; the hard one stays, so the old value can be set again
        // without special rights.
        none.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &files), 0);
    } else {
        // Rights on folders do not hold root back, so under root this cause cannot be produced.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // The right to execute is kept so that the folder can still be entered; only the making of
        // files in it is refused.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    }
    QCOMPARE(error, "Набор ключей записан, но не сохранён в истории записей: " + reason.arg(folder));
    // Does nothing in the branches that did not take the lock. After it the entries can be read
    // under any cause, and there must be none.
    holder.unlock();
    QVERIFY(history.Entries().isEmpty());
}

void TstHistory::damagedIndexRebuilt()
{
    TWriteHistory history(Dir->filePath("h"));
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Keep(SomeKeys().mid(1), "#Torvik 1.0", QString()), QString());
    const QVector<TWriteHistory::TEntry> good = history.Entries();
    // The text is valid JSON, but its entry names a file outside the history folder. Such an index
    // counts as damaged as a whole, and the list is made anew from the key files in the folder.
    WriteFixture(*Dir, "h/index.json", "{\"writes\": [{\"file\": \"../../etc/passwd\"}]}");
    const QVector<TWriteHistory::TEntry> rebuilt = history.Entries();
    QCOMPARE(rebuilt.size(), 2);
    QCOMPARE(rebuilt[0].FileName, good[0].FileName);
    // Count comes from the key file and Time from its name, so both survive the loss of the index.
    // Identity was stored in the index alone and comes back empty.
    QCOMPARE(rebuilt[0].Count, 3);
    QCOMPARE(rebuilt[1].Count, 4);
    QCOMPARE(rebuilt[1].Time.toMSecsSinceEpoch(), good[1].Time.toMSecsSinceEpoch());
    QVERIFY(rebuilt[1].Identity.isEmpty());
    // The next write goes on from the rebuilt list and keeps both older sets.
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 3);
}

// A rebuilt index takes each write's time from its file name, which is UTC: also a time that does not
// exist on the local clock (the hour skipped when daylight-saving time begins there).
void TstHistory::nameTimeIsUtc()
{
    // A variable that is not set gives a null array, one set to nothing gives an empty array that
    // is not null. Testing isNull() below tells the two apart and restores either state. tzset()
    // is needed after each change, as the C library does not have to notice it by itself.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const QString folder = Dir->filePath("gap");
    QVERIFY(QDir().mkpath(folder));
    TKeyDataUtil keys;
    keys.AddKey(ktOneWire, QStringLiteral("1"));
    // The name has the form of a kept write, and the folder has no index, so the entry has to be
    // rebuilt from the name. In New York the clock goes from 2:00 to 3:00 on 8 March 2026, so 2:30
    // does not exist there; read as local time it would be moved or become invalid.
    QCOMPARE(keys.SaveKeyFile(folder + "/20260308-023000-000.tvk", false), QString());
    // Read while the foreign zone is in force. The zone is set back before any check, because a
    // failing check would leave it changed for the tests that follow.
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory(folder).Entries();
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Time, QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC));
}

void TstHistory::changesModel()
{
    TKeyChangesModel model;
    // Watches the model's signals and checks its structure at every change from here on. It is
    // declared after the model and so is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto key = [](int Type, const char *Text, int Line) {
        return TListedKey{TKeyDataUtil::MakeKey(Type, QString::fromLatin1(Text)), Line};
    };
    // Both lists are given in key order. Common to them are 1-Wire 1 and the number 123; 1-Wire 2
    // is found in the first list alone, Wiegand ff and key fob a in the second alone. That makes 1
    // removed, 2 added and 2 kept.
    const TKeyList kept{key(ktOneWire, "1", 1), key(ktOneWire, "2", 2), key(ktDigits, "123", 3)};
    const TKeyList table{key(ktOneWire, "1", 7), key(ktWiegand, "ff", 2), key(ktDigits, "123", 5),
                         key(ktKeyFob, "a", 9)};
    QCOMPARE(model.rowCount(), 0);
    model.SetLists(kept, TKeyListReader::KeyFile, table, TKeyListReader::Table);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.AddedCount(), 2);
    QCOMPARE(model.RemovedCount(), 1);
    QCOMPARE(model.KeptCount(), 2);
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells.append(model.data(model.index(r, c)).toString());
        rows.append(cells.join(" | "));
    }
    // Kept keys get no row. Removed and added ones stand together in key order, not in two groups.
    // The last column names the place in the list the key comes from, worded by that list's
    // format: a record of the kept set, a line of the table.
    QCOMPARE(rows, (QStringList{"удалится | 1-Wire (1) | 0000000000000002 | запись 2",
                                "добавится | Wiegand (3) | 00000000000000ff | строка 2",
                                "добавится | Брелок (5) | 000000000000000a | строка 9"}));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Изменение"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Где"));
    QCOMPARE(model.data(model.index(1, 0), TKeyChangesModel::AddedRole).toBool(), true);
    QCOMPARE(model.data(model.index(2, 3), TKeyChangesModel::LineRole).toInt(), 9);
    // The same list on both sides leaves no rows while all 4 keys count as kept; an empty first
    // list turns all of them into added ones.
    model.SetLists(table, TKeyListReader::Table, table, TKeyListReader::Table);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.KeptCount(), 4);
    model.SetLists({}, TKeyListReader::KeyFile, table, TKeyListReader::Table);
    QCOMPARE(model.AddedCount(), 4);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

// ---- torvik-keys

void TstHistory::consoleWriteKeepsHistory()
{
    TPtyDevice device;
    device.SetIdentity(TReply::Line("#Torvik 3.1 SN 77"));
    const QString first = Fixture(Table(3), "first.csv");
    QCOMPARE(Keys.Run({"write", first, "--port", device.PortName()}).Exit, 0);
    // Holds L1, L2 and L10 where the first table held L1, L2 and L3: one key added and one
    // removed, which gives the "+1 −1" expected below.
    const QString second = Fixture(Table(2, "9;L10\n"), "second.csv");
    const TKeysRun run = Keys.Run({"write", second, "--port", device.PortName()});
    QCOMPARE(run.Exit, 0);
    // The whole error output is compared, so a warning about the history would fail the test even
    // though the exit code stays 0.
    QCOMPARE(run.Err, QStringLiteral("Запись: 0 из 3\n")); // no warning
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));

    const TKeysRun list = Keys.Run({"history"});
    QCOMPARE(list.Exit, 0);
    // The folder goes to the error output, which leaves nothing but entries in the standard output
    // for other programs to read.
    QCOMPARE(list.Err, "Папка истории: " + ConsoleHistoryFolder() + "\n");
    const QStringList lines = list.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression when(QStringLiteral("^1  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "));
    QVERIFY2(when.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    // The minus before the number of removed keys is the character U+2212, not a hyphen.
    QVERIFY2(lines[0].endsWith("  #Torvik 3.1 SN 77  " + second + "  записей: 3  +1 \u22121 к предыдущей"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith("  #Torvik 3.1 SN 77  " + first + "  записей: 3  первая в истории"),
             qPrintable(lines[1]));
    QVERIFY(lines[1].startsWith("2  "));

    // Numbers count from the newest write, so 2 is the first table. The output is a text list with
    // CR LF, which can be written back, see keptSetWritesSameLines().
    const TKeysRun show = Keys.Run({"history", "--show", "2"});
    QCOMPARE(show.Exit, 0);
    QCOMPARE(show.Out, QStringLiteral("1 0000000000000001\r\n1 0000000000000002\r\n1 0000000000000003\r\n"));
}

void TstHistory::consoleFailedWriteKeepsNothing()
{
    // Two ways to fail: one device accepts the first block and refuses the second, the other does
    // not even name itself. Fifteen keys are enough to need that second block, and BlockCount()
    // confirms that sending stopped there.
    TPtyDevice refusing, silent;
    refusing.SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR")});
    silent.SetIdentity(TReply::Silent());
    QCOMPARE(Keys.Run({"write", Fixture(Table(15), "t.csv"), "--port", refusing.PortName()}).Exit, 1);
    QCOMPARE(Keys.Run({"write", Fixture(Table(1), "t.csv"), "--port", silent.PortName()}).Exit, 1);
    QCOMPARE(refusing.BlockCount(), 2);
    // Either state is fine: the folder was not made, or it was made and holds nothing.
    QVERIFY(!QFileInfo::exists(ConsoleHistoryFolder()) || QDir(ConsoleHistoryFolder()).isEmpty());
    QCOMPARE(Keys.Run({"history"}).Out, QStringLiteral("История записей пуста\n"));
}

void TstHistory::consoleFolderNotWritable()
{
    TPtyDevice device;
    const QString blocker = Fixture("not a folder", "data");
    // The last field of the run options replaces the data folder for this run. It is a plain file,
    // so no folder can be made under it.
    const TKeysRun run = Keys.Run({"write", Fixture(Table(2), "t.csv"), "--port", device.PortName()},
                                  {{}, {}, false, blocker});
    // The keys are in the device by the time the history fails, so the run counts as a success and
    // the failure is told as a warning. An exit code of 1 would make a script write again.
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));
    QCOMPARE(run.Err,
             "Запись: 0 из 2\nПредупреждение: Набор ключей записан, но не сохранён в истории записей: "
             "не создана папка " +
                 blocker + "/Corvane/TorvikPrepare/history\n");
    QCOMPARE(device.Lines().size(), 3); // the write itself went through
}

// Undoing a write: the kept set, as key file or as text list, goes out exactly as it did the first time.
void TstHistory::keptSetWritesSameLines()
{
    // One device for each write, so that the recorded lines of a run can be compared whole with
    // those of the first.
    TPtyDevice original, fromKeyFile, fromText, fromNamed;
    QCOMPARE(Keys.Run({"write", Fixture(Table(25, "x;+79161234567\ny;R1f\n"), "t.csv"), "--port",
                       original.PortName()})
                 .Exit,
             0);
    // One line before the keys, three blocks for the 27 keys and one line after them. More than
    // one block is wanted here so that the division into blocks is compared too.
    QCOMPARE(original.Lines().size(), 1 + 3 + 1);
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory(ConsoleHistoryFolder()).Entries();
    QCOMPARE(entries.size(), 1);
    const QString kept = TWriteHistory(ConsoleHistoryFolder()).FilePath(entries[0]);

    const TKeysRun again = Keys.Run({"write", kept, "--port", fromKeyFile.PortName()});
    QCOMPARE(again.Exit, 0);
    QVERIFY(again.Out.startsWith("Записей в списке: 27\n"));
    QCOMPARE(fromKeyFile.Lines(), original.Lines());

    // The printed text goes into the file unchanged, CR LF included; the reader refuses lines that
    // end in a bare LF.
    const QString text = Fixture(Keys.Run({"history", "--show", "1"}).Out.toLatin1(), "kept.txt");
    QCOMPARE(Keys.Run({"write", text, "--port", fromText.PortName()}).Exit, 0);
    QCOMPARE(fromText.Lines(), original.Lines());
    // Saved under the key file's name the text list is still one, for the writing as for inspect.
    const QString named = Fixture(ReadAll(text), "before.tvk");
    QCOMPARE(Keys.Run({"inspect", named}).Exit, 0);
    const TKeysRun asNamed = Keys.Run({"write", named, "--port", fromNamed.PortName()});
    QVERIFY2(asNamed.Exit == 0, qPrintable(asNamed.Err));
    QCOMPARE(fromNamed.Lines(), original.Lines());
    // Both writes back are kept in turn, naming the file they came from.
    const QVector<TWriteHistory::TEntry> after = TWriteHistory(ConsoleHistoryFolder()).Entries();
    // The first write and the three writes back make four entries: equal sets are kept again and
    // not merged. Newest first, the sources are therefore the named copy, the text list and the
    // kept key file.
    QCOMPARE(after.size(), 4);
    QCOMPARE(after[0].Source, named);
    QCOMPARE(after[1].Source, text);
    QCOMPARE(after[2].Source, kept);
    QCOMPARE(after[1].Count, 27);
}

void TstHistory::consoleWriteRefusesBadLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("unsorted") << "k.txt" << QByteArray("3 0000000000000001\r\n1 0000000000000001\r\n")
                              << "не по порядку, как их записывает программа: строка 2: ключ меньше";
    QTest::newRow("damaged") << "k.tvk" << KeyFileOf(SomeKeys()).chopped(1) << "последняя запись неполная";
    // KeyFileOf({}) gives a sound file with a header and no records. Reading it is no error; the
    // write refuses it so that an empty list does not clear the set in the device.
    QTest::newRow("empty key file")
        << "k.tvk" << KeyFileOf({})
        << "нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего не отправлено";
}

// The list is checked completely before the device is touched: no line reaches it, and the history
// folder is not even made. The messages are parts of the text, as the full one names a temporary
// path.
void TstHistory::consoleWriteRefusesBadLists()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TPtyDevice device;
    const TKeysRun run = Keys.Run({"write", Fixture(bytes, name), "--port", device.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QCOMPARE(device.Lines(), QList<QByteArray>()); // not even the device search
    QVERIFY(!QFileInfo::exists(ConsoleHistoryFolder()));
}

void TstHistory::diff_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // The key file holds L1, L2, +79161234567 (from the write of Table(2) plus the number).
    QTest::newRow("equal") << QByteArray("N;K\n1;+7 916 123-45-67\n2;L2\n3;L1\n4;L01\n") << 0
                           << "Только в A (удалены): 0, только в B (добавлены): 0, в обоих: 3\n";
    QTest::newRow("added and removed") << QByteArray("N;K\n1;L1\n\n2;W255\n3;+79161234567\n4;R5\n") << 1
                                       << "- 1 0000000000000002\tзапись 2\n"
                                          "+ 3 00000000000000ff\tстрока 4\n"
                                          "+ 5 0000000000000005\tстрока 6\n"
                                          "Только в A (удалены): 1, только в B (добавлены): 2, в обоих: 2\n";
    // A table without keys is an ordinary side of a comparison, unlike in a write, where an empty
    // list is refused.
    QTest::newRow("all removed") << QByteArray("N;K\n") << 1
                                 << "- 1 0000000000000001\tзапись 1\n"
                                    "- 1 0000000000000002\tзапись 2\n"
                                    "- 4 79161234567\tзапись 3\n"
                                    "Только в A (удалены): 3, только в B (добавлены): 0, в обоих: 0\n";
}

void TstHistory::diff()
{
    QFETCH(QByteArray, table);
    QFETCH(int, exit);
    QFETCH(QString, out);
    TKeyDataUtil store;
    store.AssignKeys(Records({{ktOneWire, "1"}, {ktOneWire, "2"}, {ktDigits, "79161234567"}}));
    const QString tvk = Dir->filePath("Torvik.tvk");
    QCOMPARE(store.SaveKeyFile(tvk, false), QString());
    const TKeysRun run = Keys.Run({"diff", tvk, Fixture(table, "t.csv")});
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Exit, exit);
    // The other way round the same keys change sides; a text list compares as the key file does.
    QCOMPARE(Keys.Run({"diff", Dir->filePath("t.csv"), tvk}).Exit, exit);
    const QString text = Fixture(TextListOf(store.GetKeys()), "keys.txt");
    const TKeysRun asText = Keys.Run({"diff", text, Dir->filePath("t.csv")});
    QCOMPARE(asText.Exit, exit);
    // Record n of the key file is line n of the text list made from it, so the outputs differ in
    // that one word and not in the numbers.
    QCOMPARE(asText.Out, QString(out).replace("запись", "строка"));
}

void TstHistory::diffJson()
{
    const QString a = Fixture("1 0000000000000001\r\n1 0000000000000002\r\n", "a.txt");
    const QString b = Fixture("x,y\n1,L2\n2,L3\n", "b.csv");
    const TKeysRun run = Keys.Run({"diff", "--json", a, b, "--sep", ",", "--no-header", "--column", "1"});
    QCOMPARE(run.Exit, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    QCOMPARE(json["a"].toObject()["format"].toString(), QStringLiteral("text"));
    QCOMPARE(json["b"].toObject()["format"].toString(), QStringLiteral("table"));
    QCOMPARE(json["b"].toObject()["count"].toInt(), 3); // the header line read as a key
    QCOMPARE(json["same"].toInt(), 1);
    const QJsonArray removed = json["removed"].toArray();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].toObject()["key"].toString(), QStringLiteral("0000000000000001"));
    QCOMPARE(removed[0].toObject()["line"].toInt(), 1);
    const QJsonArray added = json["added"].toArray();
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[1].toObject()["typeName"].toString(), QStringLiteral("Wiegand")); // "y" as default type
    QCOMPARE(added[1].toObject()["line"].toInt(), 1);
}

void TstHistory::diffBadUsage_data()
{
    // %1 stands for a good table, %2 for a damaged key file and %3 for a .tvk that is no key list;
    // the test body puts the paths in. The first two rows name files that do not exist, so the
    // arguments have to be checked before any file is opened.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("one file") << QStringList{"diff", "a.csv"} << "Не задан файл";
    QTest::newRow("unknown option") << QStringList{"diff", "a", "b", "--colour"}
                                    << "Неизвестный параметр: colour";
    QTest::newRow("bad separator") << QStringList{"diff", "%1", "%1", "--sep", ";;"}
                                   << "Недопустимый разделитель: ;;";
    QTest::newRow("missing file") << QStringList{"diff", "%1", "no-such.csv"}
                                  << "Ошибка открытия файла no-such.csv";
    QTest::newRow("damaged key file") << QStringList{"diff", "%1", "%2"} << "размер записи в заголовке не 16";
    QTest::newRow("no key file, named as one")
        << QStringList{"diff", "%1", "%3"} << "не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("history takes no file") << QStringList{"history", "x"} << "Лишние аргументы: x";
}

void TstHistory::diffBadUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString table = Fixture("N;K\n1;L1\n", "t.csv");
    // The leading four bytes make the file count as a key file, and its 200 bytes are more than
    // the header needs, so the first thing found wrong is the record size.
    const QString damaged = Fixture(QByteArray("\x23\x08\x34\x7a") + QByteArray(196, 'x'), "d.tvk");
    args.replaceInStrings("%1", table);
    args.replaceInStrings("%2", damaged);
    args.replaceInStrings("%3", Fixture(QByteArray(200, 'x'), "x.tvk"));
    const TKeysRun run = Keys.Run(args);
    // Exit code 2 keeps trouble apart from 1, which for diff means that the lists differ. The
    // standard output stays empty, so a script cannot take an error for a result.
    QCOMPARE(run.Exit, 2);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Out.isEmpty());
}

void TstHistory::historyShowBadNumber()
{
    TWriteHistory history(ConsoleHistoryFolder());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    // With one write kept, these are a number below the range, one above it and no number at all.
    // All three count as bad usage and give 2.
    for (const QString number : {"0", "2", "x"}) {
        const TKeysRun run = Keys.Run({"history", "--show", number});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("В истории нет записи с номером " + number + " (записей: 1)"),
                 qPrintable(run.Err));
    }
    QVERIFY(Keys.Run({"diff", "--help"}).Out.startsWith("Использование: torvik-keys diff A B"));
    QVERIFY(Keys.Run({"history", "--help"}).Out.startsWith("Использование: torvik-keys history"));
}

// A kept file removed by hand leaves its entry in place: "history --show 2" stays the write before the last.
void TstHistory::historyKeepsNumbersOfMissingFiles()
{
    // Write i holds the keys 1 and i + 1, so the sets can be told apart: w2 has 1 and 3, which is
    // what number 3 must show below.
    TWriteHistory history(ConsoleHistoryFolder());
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(history.Keep(Records({{ktOneWire, "1"}, {ktOneWire, QByteArray::number(i + 1).constData()}}),
                              "#Torvik 1.0", Fixture("x", QStringLiteral("w%1.csv").arg(i))),
                 QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    // Entries are newest first, so this removes the files of w3 and w1. The index is left alone
    // and still knows their source and count.
    QVERIFY(QFile::remove(history.FilePath(entries[1])));
    QVERIFY(QFile::remove(history.FilePath(entries[3])));
    QCOMPARE(history.Entries().size(), 4);
    QVERIFY(history.Entries()[1].Missing && history.Entries()[3].Missing && !history.Entries()[2].Missing);

    const TKeysRun list = Keys.Run({"history"});
    QCOMPARE(list.Exit, 0);
    const QStringList lines = list.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // A write whose own file is there but whose predecessor's file is gone cannot be compared, so
    // its changes are called unknown and not given as zero. The entry without a file says just
    // that.
    const QStringList ends{"w4.csv  записей: 2  изменения неизвестны: файл предыдущей записи отсутствует",
                           "w3.csv  записей: 2  файл записи отсутствует",
                           "w2.csv  записей: 2  изменения неизвестны: файл предыдущей записи отсутствует",
                           "w1.csv  записей: 2  файл записи отсутствует"};
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].startsWith(QString::number(i + 1) + "  "), qPrintable(lines[i]));
        QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
    }

    const TKeysRun missing = Keys.Run({"history", "--show", "2"});
    // The number itself is valid and its file is what is gone, hence 1 and not the 2 of a bad
    // number.
    QCOMPARE(missing.Exit, 1);
    QCOMPARE(missing.Out, QString());
    QCOMPARE(missing.Err,
             "Файл записи 2 отсутствует (удалён из папки истории): " + history.FilePath(entries[1]) + '\n');
    const TKeysRun third = Keys.Run({"history", "--show", "3"});
    QCOMPARE(third.Exit, 0);
    QCOMPARE(third.Out, QStringLiteral("1 0000000000000001\r\n1 0000000000000003\r\n"));

    // The next write still numbers from the top; the missing entries keep their places below it.
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 5);
    // The new write takes number 1 and pushes w3 from 2 to 3, so the number that has just shown w2
    // now belongs to the missing file.
    QVERIFY(history.Entries()[2].Missing);
    QCOMPARE(Keys.Run({"history", "--show", "3"}).Exit, 1);
}

// Device replies and file names reach the terminal escaped; JSON keeps them exact.
void TstHistory::historyOutsideTextEscaped()
{
    // Control characters are put into all three texts that `history` prints from outside: the data
    // folder, the source file's name and the device's reply.
    const QString dataHome = Dir->filePath("data\x1b[2J");
    QVERIFY(QDir().mkpath(dataHome));
    const QString folder = dataHome + "/Corvane/TorvikPrepare/history";
    TWriteHistory history(folder);
    const QString source = Dir->filePath("s\x1b[31m\nx.csv");
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik \x1b[2J\x1b]0;x\x07", source), QString());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0\r\n", source), QString());
    const TKeysRun run = Keys.Run({"history"}, {{}, {}, false, dataHome});
    QCOMPARE(run.Exit, 0);
    QVERIFY(!run.Out.contains('\x1b') && !run.Err.contains('\x1b'));
    QCOMPARE(run.Err, "Папка истории: " + Dir->filePath("data\\x1b[2J") + "/Corvane/TorvikPrepare/history\n");
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // The line feed in the source's name is shown as \x0a, so an entry still takes exactly one
    // line. Unescaped, it would split each entry and the output would no longer have two lines.
    QCOMPARE(lines.size(), 2);
    const QString shownSource = Dir->filePath("s\\x1b[31m\\x0ax.csv");
    QVERIFY2(lines[0].contains("  #Torvik 1.0\\x0d\\x0a  " + shownSource + "  записей: 4  "),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains("  #Torvik \\x1b[2J\\x1b]0;x\\x07  " + shownSource + "  записей: 4  "),
             qPrintable(lines[1]));
}

void TstHistory::diffOutsideTextEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is missing
    QTest::addColumn<QString>("message");  // %1: the file's name as shown
    QTest::newRow("missing file") << "m\x1b[2J\n.csv" << QByteArray() << "Ошибка открытия файла %1\n";
    // The file's name and the quoted line both hold an escape character, and both have to be shown
    // escaped within the same message.
    QTest::newRow("bad list line") << "l\x1b[2J.txt" << QByteArray("1 0000000000000001\r\n1 \x1b[2J\r\n")
                                   << "Файл %1 не прочитан: строка 2 не строка списка ключей: «1 \\x1b[2J»\n";
    QTest::newRow("damaged key file")
        << "k\x07.tvk" << QByteArray("\x23\x08\x34\x7a") + QByteArray(6, 'x')
        << "Файл %1 не прочитан: он короче заголовка файла ключей (10 байт из 148)\n";
}

void TstHistory::diffOutsideTextEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString file = bytes.isEmpty() ? Dir->filePath(name) : Fixture(bytes, name);
    // Builds the name as the program should show it, for the three control characters the rows
    // use; a row with another one needs its own replacement here. The copy is needed because
    // replace() changes the string it is called on.
    const QString shown =
        Dir->filePath(QString(name).replace('\x1b', "\\x1b").replace('\n', "\\x0a").replace('\x07', "\\x07"));
    const TKeysRun run = Keys.Run({"diff", Fixture("N;K\n1;L1\n", "t.csv"), file});
    QCOMPARE(run.Exit, 2);
    QCOMPARE(run.Out, QString());
    // The complete error output is compared, so no second, unescaped mention of the name can slip
    // through.
    QCOMPARE(run.Err, message.arg(shown));
}

// ---- the window

void TstHistory::windowWriteKeepsHistory()
{
    // Sets up the global objects such as TorvikDvc and KeyDataUtil that the window works with. It
    // comes first so that it is destroyed last, after the window and the device.
    TGlobalsFixture globals;
    TPtyDevice device;
    // The device is captured by reference, so it has to live as long as ports may still be
    // searched for.
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    TMainWindow window({QStringLiteral("TorvikPrepare")});
    // The window takes ownership in the next line. The bare pointer is kept to read the recorded
    // boxes and is good while the window holds these dialogs.
    auto *dialogs = new TRecordingDialogs;
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    const QString table = Fixture(Table(12), "t.csv");
    window.LoadFile(table);
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.size(), 1);
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    // Built without a folder, it uses the per-user one, which init() has moved into Data. The
    // object reads the folder anew on each call of Entries(), so it also serves for the check
    // after the refused write.
    const TWriteHistory history;
    QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Source, table);
    QCOMPARE(entries[0].Identity, QStringLiteral("#Torvik 1.0"));
    QCOMPARE(entries[0].Count, 12);
    TKeyListReader kept;
    QCOMPARE(kept.ReadList(history.FilePath(entries[0])), QString());
    QCOMPARE(TKeyLists::Records(kept.Entries()).size(), KeyDataUtil->GetKeys().size());

    // A refused write keeps nothing more.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.last().Kind, QStringLiteral("critical"));
    QCOMPARE(history.Entries().size(), 1);
}

void TstHistory::windowFolderNotWritable()
{
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    const QString blocker = Fixture("not a folder", "data");
    // Set before the window is made and the keys are written, so that the history finds a plain
    // file where its data folder should be. The next init() sets the variable again.
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    TMainWindow window({QStringLiteral("TorvikPrepare")});
    auto *dialogs = new TRecordingDialogs;
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    window.LoadFile(Fixture(Table(2), "t.csv"));
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.size(), 1);
    // The write has succeeded, so the box is the usual one and the only one. The trouble with the
    // history goes to the status bar, where it does not look like a failed write.
    QCOMPARE(dialogs->Boxes[0].Kind, QStringLiteral("information"));
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    QStringList texts;
    // Goes through all labels of the status bar and looks for the text, so the test does not
    // depend on which label carries the message.
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY2(texts.contains("Набор ключей записан, но не сохранён в истории записей: не создана папка " +
                            blocker + "/Corvane/TorvikPrepare/history"),
             qPrintable(texts.join('|')));
}

// The test class is declared in this source file and not in a header, so the code moc generates
// for its slots has to be included here, after the class.
QTEST_MAIN(TstHistory)
#include "tst_history.moc"
