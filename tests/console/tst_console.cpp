// torvik-keys run as a process: build reports, file checks, port probe, device write and bad usage.
#include "TKeysRunner.h"
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QProcess>
#include <QSerialPort>
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using TReply = TPtyDevice::TReply;

namespace {

// The largest resident size, in KB, of the child processes that ended so far.
long ChildrenMaxRssKb()
{
    rusage usage{};
    // The figure covers children that were waited for and is the peak of the largest one, not a
    // sum. It never falls: a later reading still includes the peaks of earlier runs.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Creates a file under a name given as raw bytes, which QFile cannot spell when they are not UTF-8.
bool CreateRawNamed(const QByteArray &Name, const QByteArray &Bytes)
{
    const int fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure too, so a file that is only partly filled is not taken for
    // a fixture.
    const bool written = ::write(fd, Bytes.constData(), size_t(Bytes.size())) == Bytes.size();
    // The close comes first in the condition, so the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && written;
}

// MemAvailable of /proc/meminfo, the kernel's estimate, in KiB; -1 where it tells none.
qint64 AvailableKib()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    // With MultilineOption the anchors match at each line of the text, so the entry is found
    // wherever it stands in the file.
    const QRegularExpression line(QStringLiteral("^MemAvailable:\\s+(\\d+) kB$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(info.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

const QByteArray Table = "Владелец;Ключ\n"
                         "Иванов;L1A2B3C4D5E6F\n"
                         "Петров;Lxyz\n"
                         "Сидоров;L1a2b3c4d5e6f\n"
                         "Кузнецов;1,23457E+11\n"
                         "Охрана;+79161234567\n"
                         "Охрана 2;P8 916 123-45-67\n"
                         "Склад;W12345678\n"
                         "Склад 2;W00345678\n"
                         "Склад 3;W45678\n";

// A key file whose second record is Record with its checksum made right, unless it is 16 bytes already.
QByteArray KeyFileWith(const QByteArray &Good, QByteArray Record)
{
    // Fourteen bytes are the summed part: the type and the thirteen bytes after it. The checksum
    // becomes byte 14 and a zero reserved byte 15 completes the record. A record of 16 bytes
    // passes unchanged, which lets a caller plant a wrong checksum or reserved byte.
    if (Record.size() == 14)
        Record += char(CalcCheckSum(reinterpret_cast<const quint8 *>(Record.constData()), 14)) +
                  QByteArray(1, '\0');
    QByteArray file = Good;
    // The header takes 148 bytes and a record 16, so the second record starts at offset 164. An
    // empty Record removes those 16 bytes, and the third record moves up into their place.
    file.replace(148 + 16, 16, Record);
    return file;
}

// Built without AddressSanitizer, whose shadow memory no address space limit leaves room for.
bool AddressSpaceCanBeLimited()
{
#if defined(__SANITIZE_ADDRESS__)
    // The second way of asking, __has_feature, sits in a nested condition, because a preprocessor
    // that does not know it could not parse the call in the same line as the defined() test.
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace

// Each test starts the tool as a process of its own and judges it by exit code, standard output,
// standard error and the files or device lines it leaves. Most commands end with 0 for success, 1
// for failure and 2 for bad usage; diff uses 1 for differing sets and 2 for trouble. The folder
// and the runner are shared by all tests, so a test that leaves settings or special files behind
// has to remove them.
class TstConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buildReport();
    void buildWritesFiles();
    void strictWritesNothing_data();
    void strictWritesNothing();
    void buildWithoutKeys();
    void tableBeyondMemoryBound();
    void storedSettingsAndOptions();
    void inspectGoodFiles();
    void inspectEmptyKeyFile();
    void inspectDefects_data();
    void inspectDefects();
    void inspectJson();
    void inspectTextList_data();
    void inspectTextList();
    void inspectCutHeader();
    void inspectNoKeyList_data();
    void inspectNoKeyList();
    void inspectCapsDefects();
    void inspectBigFileInBoundedMemory();
    void unusableInput_data();
    void unusableInput();
    void nameThatDoesNotSurvive_data();
    void nameThatDoesNotSurvive();
    void failedStandardStream_data();
    void failedStandardStream();
    void outsideTextEscaped();
    void invisibleCharactersEscaped_data();
    void invisibleCharactersEscaped();
    void probe();
    void probeReplyEscaped();
    void write();
    void writeRefusesDamagedTables_data();
    void writeRefusesDamagedTables();
    void noTable_data();
    void noTable();
    void outsideBytesOfRecords();
    void oneWordingPerDefect_data();
    void oneWordingPerDefect();
    void diffJsonInBoundedMemory();
    void closedOutputAfterWrite();
    void writeWithoutDevice();
    void writeWithoutRecords_data();
    void writeWithoutRecords();
    void badUsage_data();
    void badUsage();
    void help_data();
    void help();

private:
    // A second call with the same name replaces the first file. Inputs that one run needs together
    // must therefore have different names, as a.txt and b.txt in the diff test.
    QString Fixture(const QByteArray &Bytes, const QString &Name = QStringLiteral("table.csv"))
    {
        return WriteFixture(Dir, Name, Bytes);
    }
    QByteArray GoodKeyFile();
    QString DefectiveKeyFile(const QByteArray &Record);

    QTemporaryDir Dir;
    // TORVIK_KEYS has to be a string literal, since QStringLiteral works on literals alone. It is
    // the path of the tool to run.
    TKeysRunner Keys{QStringLiteral(TORVIK_KEYS)};
};

// When initTestCase() fails, QtTest runs none of the test functions, so a tool that was not built
// gives one clear failure instead of dozens.
void TstConsole::initTestCase() { QVERIFY(QFile::exists(QStringLiteral(TORVIK_KEYS))); }

void TstConsole::buildReport()
{
    const TKeysRun run = Keys.Run({"build", Fixture(Table)});
    QCOMPARE(run.Exit, 0);
    // Nine rows less two repeats make seven records. The two unreadable keys are among the seven:
    // both are stored as 0, yet neither is counted as a repeat of the other. The exponential cell
    // is listed twice, as unreadable and as suspicious.
    QCOMPARE(run.Out,
             QStringLiteral("Прочитано строк: 9\n"
                            "Построено записей: 7\n"
                            "Отброшено повторов: 2\n"
                            "  строка 4: L1a2b3c4d5e6f повторяет строку 2\n"
                            "  строка 7: P8 916 123-45-67 повторяет строку 6\n"
                            "Нечитаемые ключи (записаны как 0): 2\n"
                            "  строка 3: \"Lxyz\"\n"
                            "  строка 5: \"1,23457E+11\"\n"
                            "Подозрительные ячейки: 1\n"
                            "  строка 5: 1,23457E+11 - число в экспоненциальной записи, ключ испорчен "
                            "электронной таблицей\n"));
    QCOMPARE(run.Err, QString());
}

void TstConsole::buildWritesFiles()
{
    QTemporaryDir out;
    const QString txt = out.filePath(QStringLiteral("keys.txt"));
    // Given a folder, --tvk writes Torvik.tvk inside it; given a file name, as further below, it
    // writes exactly that file.
    const TKeysRun run =
        Keys.Run({"build", Fixture("N;K\n1;L1\n2;+123\n"), "--txt", txt, "--tvk", out.path()});
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.endsWith("Сохранен файл " + txt + "\nСохранен файл " + out.path() + "/Torvik.tvk\n"));
    // A key of type 1 is padded to sixteen digits, while a number of type 4 is written as it is,
    // without its plus sign. Lines end in CR LF whatever the platform.
    QCOMPARE(ReadAll(txt), QByteArray("1 0000000000000001\r\n4 123\r\n"));
    const QByteArray tvk = ReadAll(out.filePath(QStringLiteral("Torvik.tvk")));
    // The size follows from the records: 148 bytes of header plus two records of 16 bytes make
    // 180.
    QCOMPARE(tvk.size(), 148 + 32);
    QCOMPARE(tvk.left(4), QByteArray("\x23\x08\x34\x7a"));
    const QString named = out.filePath(QStringLiteral("other.tvk"));
    QCOMPARE(Keys.Run({"build", Fixture("N;K\n1;L1\n"), "--tvk", named}).Exit, 0);
    QCOMPARE(ReadAll(named).size(), 148 + 16);
    // The missing folders are not created for the user: the run fails with 1 and names the full
    // path.
    const TKeysRun failed =
        Keys.Run({"build", Fixture("N;K\n1;L1\n"), "--txt", out.filePath("no/such/dir/k.txt")});
    QCOMPARE(failed.Exit, 1);
    QCOMPARE(failed.Err, "Ошибка открытия файла " + out.filePath("no/such/dir/k.txt") + "\n");
}

void TstConsole::strictWritesNothing_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("passes");
    // This table has both kinds of trouble. The next two rows have one each, so a strict check
    // that looked at just one of them would be noticed.
    QTest::newRow("unreadable keys and duplicates") << Table << false;
    QTest::newRow("one unreadable key, no duplicate") << QByteArray("N;K\n1;L1\n2;Lxyz\n") << false;
    QTest::newRow("one duplicate, no unreadable key") << QByteArray("N;K\n1;L1\n2;L1\n") << false;
    // A table without any key would write an empty list over the good one.
    QTest::newRow("empty table") << QByteArray() << false;
    QTest::newRow("header only") << QByteArray("N;K\n") << false;
    QTest::newRow("clean") << QByteArray("N;K\n1;L1\n2;L2\n") << true;
}

void TstConsole::strictWritesNothing()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, passes);
    QTemporaryDir out;
    // The list that must survive holds the keys 1 and 3, while the clean table builds 1 and 2. The
    // final comparison can thus tell an untouched file from a rewritten one.
    const QByteArray good = "1 0000000000000001\r\n1 0000000000000003\r\n";
    const QString txt = WriteFixture(out, "k.txt", good);
    const TKeysRun run = Keys.Run({"build", Fixture(table), "--strict", "--txt", txt, "--tvk", out.path()});
    QCOMPARE(run.Exit, passes ? 0 : 1);
    QCOMPARE(run.Err.contains("Строгая проверка не пройдена"), !passes);
    // The two tables without a key are the ones that contain no letter L. They must be told apart
    // from tables whose keys are merely bad.
    QCOMPARE(run.Err.contains("нет ни одного ключа"), !passes && !table.contains('L'));
    // One file is the k.txt put there beforehand. A run that passes adds Torvik.tvk, which makes
    // two.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), passes ? 2 : 1);
    QCOMPARE(ReadAll(txt) == good, !passes);
}

// Without --strict an empty list is a result, but not a silent one.
void TstConsole::buildWithoutKeys()
{
    // The empty list is really written: the file exists afterwards with no bytes in it. The
    // warning goes to standard error, apart from the report, and the exit code stays 0.
    const QString txt = Dir.filePath("empty.txt");
    const TKeysRun run = Keys.Run({"build", Fixture("N;K\n"), "--txt", txt});
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.contains("Построено записей: 0\n"));
    QCOMPARE(run.Err, QStringLiteral("Предупреждение: в таблице нет ни одного ключа, список ключей пуст\n"));
    QCOMPARE(ReadAll(txt), QByteArray());
    // One key is enough to silence the warning.
    const TKeysRun some = Keys.Run({"build", Fixture("N;K\n1;L1\n")});
    QCOMPARE(some.Err, QString());
}

// A table may take a third of the memory available; the bound told is that third in MiB.
void TstConsole::tableBeyondMemoryBound()
{
    QFile huge(Dir.filePath(QStringLiteral("huge.csv")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // The ll suffix is needed, as 512 shifted by 30 does not fit an int. The size is 512 GiB, so a
    // machine would need 1.5 TiB of available memory before a third of it let this table through.
    QVERIFY(huge.resize(512ll << 30)); // sparse: zeros that take no disk
    huge.close();
    if (AvailableKib() < 0)
        QSKIP("this system tells no available memory");
    const QRegularExpression text(QStringLiteral("^Слишком большая таблица \\(больше (\\d+) МБ\\): (.*)\n$"));
    // Other programs take and give memory while the tool runs: within 1 % of the figures around it, on
    // one of a few tries. Kilobytes taken as 1000 bytes would give 2.3 % less.
    QString failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Memory is read on both sides of the run, because the tool takes its own reading at some
        // moment in between.
        const qint64 before = AvailableKib();
        const TKeysRun run = Keys.Run({"build", huge.fileName()});
        const qint64 after = AvailableKib();
        QCOMPARE(run.Exit, 1);
        const QRegularExpressionMatch match = text.match(run.Err);
        QVERIFY2(match.hasMatch(), qPrintable(run.Err));
        QCOMPARE(match.captured(2), huge.fileName());
        const double bound = match.captured(1).toDouble();
        // KiB divided by 3 and by 1024 give MiB. With 6291456 KiB available the third is 2048 MiB,
        // and the check below accepts 2026.52 to 2068.48. A bound computed with 1000-byte
        // kilobytes would be 2000 and fail.
        const double low = double(std::min(before, after)) / 3 / 1024;
        const double high = double(std::max(before, after)) / 3 / 1024;
        // The extra 1 at the lower end leaves room for the bound being told as a whole number.
        if (bound >= 0.99 * low - 1 && bound <= 1.01 * high) {
            huge.remove();
            return;
        }
        // Kept for the end: only when all three tries miss does the last one's text become the
        // failure.
        failure = QStringLiteral("%1 MiB, expected %2 to %3").arg(bound).arg(low).arg(high);
    }
    QFAIL(qPrintable(failure));
}

void TstConsole::storedSettingsAndOptions()
{
    QDir(Keys.ConfigHome()).mkpath("Corvane");
    // Separator holds a character code, 44 being the comma. Without a header the row "10,x" is
    // data, and column 0 is the first one, so both 10 and 20 become keys, read as hexadecimal
    // digits.
    WriteFixture(Keys.ConfigFolder(), "Corvane/TorvikPrepare.conf",
                 "[General]\nSeparator=44\nFileHasHeader=false\nKeyColumn=0\nKeyType=0\n");
    const QString table = Fixture("10,x\n20,y\n");
    const TKeysRun stored = Keys.Run({"build", table, "--txt", Dir.filePath("s.txt")});
    QCOMPARE(stored.Exit, 0);
    QCOMPARE(ReadAll(Dir.filePath("s.txt")), QByteArray("1 0000000000000010\r\n1 0000000000000020\r\n"));
    // Options win over the stored settings. The header option takes "10,x" away as a heading, and
    // column -2 counts from the right, which in a table of two columns is the first. What remains
    // is key 20, now with the type code 5.
    const TKeysRun given = Keys.Run({"build", table, "--header", "--type", "fob", "--column", "-2", "--sep",
                                     ",", "--txt", Dir.filePath("g.txt")});
    QCOMPARE(given.Exit, 0);
    QCOMPARE(ReadAll(Dir.filePath("g.txt")), QByteArray("5 0000000000000020\r\n"));
    // The runner's settings folder serves the later tests too; with this file left there they
    // would split their tables at commas.
    QFile::remove(Keys.ConfigHome() + "/Corvane/TorvikPrepare.conf");
}

// Made with the program's own store and writer, not with the tool under test. The three records
// start at offsets 148, 164 and 180, have the types 1, 3 and 4 and are in the order inspect
// expects. The defect tests rely on these offsets, types and the count of 3.
QByteArray TstConsole::GoodKeyFile()
{
    TKeyDataUtil store;
    store.AddKey(1, "abc");
    store.AddKey(3, "ff");
    store.AddKey(4, "123");
    const QString name = Dir.filePath(QStringLiteral("good.tvk"));
    TKeyListWriter::SaveKeyFile(store, name, false);
    return ReadAll(name);
}

// Puts Record in the second place, between two good ones. Given 14 bytes it gets a matching
// checksum, so that the checksum does not add a defect of its own.
QString TstConsole::DefectiveKeyFile(const QByteArray &Record)
{
    return Fixture(KeyFileWith(GoodKeyFile(), Record), QStringLiteral("defective.tvk"));
}

void TstConsole::inspectGoodFiles()
{
    const QString tvk = Fixture(GoodKeyFile(), "Torvik.tvk");
    const TKeysRun run = Keys.Run({"inspect", tvk});
    QCOMPARE(run.Exit, 0);
    // Records go to standard output and the summary to standard error, so redirected output is a
    // plain key list.
    QCOMPARE(run.Out, QStringLiteral("1 0000000000000abc\r\n3 00000000000000ff\r\n4 123\r\n"));
    QVERIFY(run.Err.contains("Формат: файл ключей для FTP"));
    QVERIFY(run.Err.contains("Записей в заголовке: 3, в файле: 3"));
    QVERIFY(run.Err.endsWith("Ошибок не найдено\n"));
    // The output of the first run is fed back as a text list and must come out unchanged. The list
    // is pure ASCII, so the conversion to Latin-1 loses nothing.
    const TKeysRun text = Keys.Run({"inspect", Fixture(run.Out.toLatin1(), "keys.txt")});
    QCOMPARE(text.Exit, 0);
    QCOMPARE(text.Out, run.Out);
}

// The key file of an empty table is its header alone: whole, not cut.
void TstConsole::inspectEmptyKeyFile()
{
    QTemporaryDir out;
    QCOMPARE(Keys.Run({"build", Fixture("N;K\n"), "--tvk", out.path()}).Exit, 0);
    const QString tvk = out.filePath(QStringLiteral("Torvik.tvk"));
    QCOMPARE(ReadAll(tvk).size(), 148);
    const TKeysRun run = Keys.Run({"inspect", tvk});
    QCOMPARE(run.Exit, 0);
    QCOMPARE(run.Out, QString());
    QVERIFY2(run.Err.contains("Записей в заголовке: 0, в файле: 0\n"), qPrintable(run.Err));
    QVERIFY2(run.Err.endsWith("Ошибок не найдено\n"), qPrintable(run.Err));
}

void TstConsole::inspectDefects_data()
{
    // The name selects the damage done in inspectDefects(); the message is a part that must occur
    // in the report. A new row needs a branch there, as unknown names fall into the last one.
    QTest::addColumn<QString>("defect");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad checksum") << "checksum"
                                  << "Запись 2: неверная контрольная сумма";
    QTest::newRow("wrong count") << "count"
                                 << "Число записей в заголовке 4, в файле 3";
    QTest::newRow("unsorted") << "unsorted"
                              << "Запись 2 стоит не по порядку";
    QTest::newRow("duplicate") << "duplicate"
                               << "Запись 3 повторяет запись 2";
    QTest::newRow("truncated") << "truncated"
                               << "Файл обрезан: последняя запись неполная (10 байт из 16)";
    // The line end belongs to the expected text: without it, "4" would also match a longer number
    // such as 40.
    QTest::newRow("bytes appended")
        << "appended"
        << "Файл длиннее, чем говорит число записей в заголовке (3): лишних байт в конце: 4\n";
    // The surplus is one whole record and four bytes, 16 + 4 = 20. It is told as one figure, not
    // as an additional record with a cut one behind it.
    QTest::newRow("record and bytes appended")
        << "appended 20"
        << "Файл длиннее, чем говорит число записей в заголовке (3): лишних байт в конце: 20\n";
    QTest::newRow("shorter than the header") << "header"
                                             << "Заголовок обрезан: 100 байт из 148";
    QTest::newRow("reserved byte") << "reserved"
                                   << "Запись 1: резервный байт 0x01 не нулевой";
    QTest::newRow("number not of digits") << "digits"
                                          << "Запись 3: в номере не только цифры";
    QTest::newRow("byte 13, the last one after the key") << "byte 13"
                                                         << "Запись 3: байт 13 после ключа не нулевой";
    QTest::newRow("text list line") << "text"
                                    << "Строка 2: неверный формат «3 ff»";
    QTest::newRow("text list order") << "text order"
                                     << "Строка 2 стоит не по порядку";
}

void TstConsole::inspectDefects()
{
    QFETCH(QString, defect);
    QFETCH(QString, message);
    QByteArray file = GoodKeyFile();
    QString name = QStringLiteral("Torvik.tvk");
    // Record counts from 0 here, while the messages count from 1. The sum is taken from the file
    // as it stands, so this has to be called after the damage is done; otherwise a wrong checksum
    // would be reported as well.
    auto fixChecksum = [&file](int Record) {
        const QByteArray r = file.mid(148 + 16 * Record, 14);
        file[148 + 16 * Record + 14] =
            char(CalcCheckSum(reinterpret_cast<const quint8 *>(r.constData()), 14));
    };
    if (defect == "checksum") {
        file[148 + 16 + 14] = char(file[148 + 16 + 14] + 1);
    } else if (defect == "count") {
        // Changes the lowest byte of the record count from 3 to 4, while the file still holds
        // three records.
        file[12] = 4;
    } else if (defect == "unsorted") {
        // The first two records change places as whole blocks. Their checksums travel with them,
        // so the order is the one thing wrong.
        file = file.left(148) + file.mid(148 + 16, 16) + file.mid(148, 16) + file.mid(148 + 32);
    } else if (defect == "duplicate") {
        file.replace(148 + 32, 16, file.mid(148 + 16, 16));
    } else if (defect == "truncated") {
        // Taking 6 of the last record's 16 bytes leaves the 10 that the message names.
        file.chop(6);
    } else if (defect == "appended") {
        file += "junk";
    } else if (defect == "appended 20") {
        file += file.mid(148, 16) + "junk";
    } else if (defect == "header") {
        file = file.left(100);
    } else if (defect == "reserved") {
        file[148 + 15] = 1;
        fixChecksum(0);
    } else if (defect == "digits") {
        // The digits start at byte 1 of the record, after the type, so this turns "123" into
        // "1x3".
        file[148 + 32 + 2] = 'x'; // "123"
        fixChecksum(2);
    } else if (defect == "byte 13") {
        file.replace(148 + 32 + 1, 12, "123456789012"); // the longest number: byte 13 is the one after it
        file[148 + 32 + 13] = 1;
        fixChecksum(2);
    } else if (defect == "text") {
        // The second line lacks the zeros that pad a key to sixteen digits, which makes it a line
        // the program does not write.
        file = "1 0000000000000abc\r\n3 ff\r\n";
        name = "keys.txt";
    } else {
        file = "3 00000000000000ff\r\n1 0000000000000abc\r\n";
        name = "keys.txt";
    }
    const TKeysRun run = Keys.Run({"inspect", Fixture(file, name)});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    // A file that is too long must not be reported as cut, even when its last bytes do not fill a
    // record.
    QVERIFY2(!defect.startsWith("appended") || !run.Err.contains("обрезан"), qPrintable(run.Err));
    QVERIFY(run.Err.endsWith("Файл содержит ошибки\n"));
}

void TstConsole::inspectJson()
{
    const TKeysRun run = Keys.Run({"inspect", Fixture(GoodKeyFile(), "Torvik.tvk"), "--json"});
    QCOMPARE(run.Exit, 0);
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    QCOMPARE(json["format"].toString(), QStringLiteral("tvk"));
    // A missing member would be read as 0, so the 3 shows both that the field is there and that
    // its value is right.
    QCOMPARE(json["header"].toObject()["count"].toInt(), 3);
    QCOMPARE(json["records"].toArray().size(), 3);
    QCOMPARE(json["records"].toArray()[2].toObject()["key"].toString(), QStringLiteral("123"));
    QVERIFY(json["defects"].toArray().isEmpty());
    QCOMPARE(Keys.Run({"inspect", Dir.filePath("missing.tvk")}).Exit, 1);
}

void TstConsole::inspectTextList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("defects"); // the lines between the summary and the verdict

    // Two good lines in the right order. The rows below append to them or cut them, so that the
    // damage sits on a known line.
    const QByteArray a = "1 0000000000000abc\r\n";
    const QByteArray b = "3 00000000000000ff\r\n";
    QTest::newRow("empty list") << QByteArray() << ""
                                << "";
    QTest::newRow("one record") << a << QString(a) << "";
    QTest::newRow("a number of twelve digits, the longest written")
        << QByteArray("4 123456789012\r\n") << "4 123456789012\r\n"
        << "";
    // A line with a damaged end still counts as a record, and is printed with a full CR LF: the
    // output is put right while the defect is reported.
    QTest::newRow("last line ends in CR without LF")
        << a + b.chopped(1) << QString(a + b) << "Строка 2: не заканчивается на CR LF\n";
    QTest::newRow("last line without line end")
        << a + b.chopped(2) << QString(a + b) << "Строка 2: не заканчивается на CR LF\n";
    QTest::newRow("LF alone") << a.chopped(2) + "\n" << QString(a) << "Строка 1: не заканчивается на CR LF\n";
    QTest::newRow("repeated line") << a + b + b + b << QString(a + b + b + b)
                                   << "Строка 3 повторяет строку 2\nСтрока 4 повторяет строку 2\n";
    // Unlike a line with a wrong end, a line that cannot be parsed is left out of standard output
    // and of the record count.
    QTest::newRow("Cyrillic text") << a + "4 ключ\r\n"
                                   << QString(a) << "Строка 2: неверный формат «4 ключ»\n";
    QTest::newRow("control characters") << a + "3 \x1b[2J\x07\r\n"
                                        << QString(a) << "Строка 2: неверный формат «3 \\x1b[2J\\x07»\n";
    QTest::newRow("bytes that are not UTF-8") << a + "3 \xff\r\n"
                                              << QString(a) << "Строка 2: неверный формат «3 \uFFFD»\n";
    // The quoted text stops after 200 characters and an ellipsis marks the cut, so a line of
    // 100000 characters cannot flood the terminal.
    QTest::newRow("a long line is cut")
        << a + QByteArray(100000, 'x') + "\r\n"
        << QString(a) << "Строка 2: неверный формат «" + QString(200, 'x') + "…»\n";
    // The form of the line is right, so it is printed and counted as a record; the type code alone
    // makes it a defect.
    QTest::newRow("unknown type") << QByteArray("2 0000000000000abc\r\n") << "2 0000000000000abc\r\n"
                                  << "Строка 1: неизвестный тип ключа 2\n";
    // Only the lines the program writes: the type code without leading zeros, lower-case digits.
    QTest::newRow("type with a leading zero")
        << a + "03 00000000000000ff\r\n"
        << QString(a) << "Строка 2: неверный формат «03 00000000000000ff»\n";
    QTest::newRow("upper-case digits") << a + "3 00000000000000FF\r\n"
                                       << QString(a) << "Строка 2: неверный формат «3 00000000000000FF»\n";
}

// A text list is read line by line: the records on standard output, the defects after the summary.
void TstConsole::inspectTextList()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, out);
    QFETCH(QString, defects);
    const QString name = Fixture(list, "keys.txt");
    const TKeysRun run = Keys.Run({"inspect", name});
    QCOMPARE(run.Out, out);
    // Each record is one line of the expected output, which gives the number the summary must
    // tell.
    const int records = out.count('\n');
    const QString summary =
        "Файл: " + name + "\nФормат: текстовый список ключей\nЗаписей: " + QString::number(records) + '\n';
    // Standard error is compared as a whole, so a defect too many fails the test just as a missing
    // one does.
    QCOMPARE(run.Err,
             summary + defects + (defects.isEmpty() ? "Ошибок не найдено\n" : "Файл содержит ошибки\n"));
    QCOMPARE(run.Exit, defects.isEmpty() ? 0 : 1);
}

// A file shorter than the header has no header fields to show: zeros there would look like values.
void TstConsole::inspectCutHeader()
{
    const QString name = Fixture(GoodKeyFile().left(100), "Torvik.tvk");
    const TKeysRun run = Keys.Run({"inspect", name});
    QCOMPARE(run.Exit, 1);
    QCOMPARE(run.Out, QString());
    QCOMPARE(run.Err,
             "Файл: " + name +
                 "\nФормат: файл ключей для FTP\nЗаголовок обрезан: 100 байт из 148\nФайл содержит ошибки\n");
    const TKeysRun json = Keys.Run({"inspect", name, "--json"});
    QCOMPARE(json.Exit, 1);
    const QJsonObject object = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    // The header member is present but null, so a program reading the JSON can tell a cut header
    // from one whose fields are zero.
    QVERIFY2(object.contains("header") && object["header"].isNull(), qPrintable(json.Out));
    QCOMPARE(object["defectCount"].toInt(), 1);
}

void TstConsole::inspectNoKeyList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray otherSignature = GoodKeyFile();
    // One changed byte in the signature is enough: the rest of the file is still a valid key file.
    otherSignature[0] = 'x';
    QTest::newRow("table") << "table.csv" << Table;
    // The size fits a header and exactly 1000 records, so neither the length nor the name can be
    // the ground for refusing it.
    QTest::newRow("zeros named .tvk") << "x.tvk" << QByteArray(148 + 16 * 1000, '\0');
    QTest::newRow("key file of another signature") << "Torvik.tvk" << otherSignature;
    QTest::newRow("zeros") << "x.bin" << QByteArray(1000, '\0');
    // The name matters for an empty file: as keys.txt it passes for an empty text list, as
    // Torvik.tvk it is refused.
    QTest::newRow("empty file named .tvk") << "Torvik.tvk" << QByteArray();
}

// Without the key file's signature a file is no key file, whatever its name: one line, no records.
void TstConsole::inspectNoKeyList()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file = Fixture(bytes, name);
    // With --json, too, standard output stays empty: no partial document is left for a reader to
    // parse.
    for (const QStringList &args : {QStringList{"inspect", file}, QStringList{"inspect", file, "--json"}}) {
        const TKeysRun run = Keys.Run(args);
        QCOMPARE(run.Exit, 1);
        QCOMPARE(run.Out, QString());
        QCOMPARE(run.Err, "Файл " + file + " не является ни файлом ключей, ни текстовым списком ключей\n");
    }
}

// Zero records: each has a wrong checksum and an unknown type and repeats the first one.
void TstConsole::inspectCapsDefects()
{
    const int records = 200;
    const QString name =
        Fixture(QByteArray("\x23\x08\x34\x7a") + QByteArray(144 + 16 * records, '\0'), "Torvik.tvk");
    // The header gives 3 defects. Each of the 200 records gives 3, except the first, which has no
    // earlier record to repeat: 3 + 600 - 1 = 602.
    const int all = 3 + 3 * records - 1; // record size, version and count in the header
    const TKeysRun run = Keys.Run({"inspect", name});
    QCOMPARE(run.Exit, 1);
    QCOMPARE(run.Out.count('\n'), records);
    // The three header defects use up part of the 100 shown, leaving 97. Record 1 takes 2, records
    // 2 to 32 take 93, and record 33 gets the last 2, its checksum and its type. Hence the report
    // ends at record 33.
    QCOMPARE(run.Err.count("Запись "), 100 - 3);
    QVERIFY(run.Err.endsWith(QStringLiteral("Запись 33: неизвестный тип ключа 0\n"
                                            "Показаны первые 100 ошибок, всего ошибок: %1\n"
                                            "Файл содержит ошибки\n")
                                 .arg(all)));
    const TKeysRun json = Keys.Run({"inspect", name, "--json"});
    QCOMPARE(json.Exit, 1);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.Out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object["records"].toArray().size(), records);
    // The list is capped as on the terminal, while defectCount tells the full number.
    QCOMPARE(object["defects"].toArray().size(), 100);
    QCOMPARE(object["defectCount"].toInt(), all);
}

// Neither the records nor their defects are held: a key file many times the bound is checked within it.
void TstConsole::inspectBigFileInBoundedMemory()
{
    const qint64 size = 128 * 1024 * 1024;
    // The bound is 64 MiB against a file of 128 MiB, so a tool that loaded the whole file would
    // exceed it.
    const long boundKb = 64 * 1024;
    QFile big(Dir.filePath("big.tvk"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QCOMPARE(big.write("\x23\x08\x34\x7a"), 4);
    QVERIFY(big.resize(size)); // sparse: zeros that take no disk
    big.close();
    // Standard output goes to the null device: the millions of record lines would otherwise be
    // collected by this test.
    TKeysRunner::TOptions measured = TKeysRunner::TOptions::Output(QProcess::nullDevice());
    measured.MemoryMeasured = true;
    measured.FinishMs = 240000; // 8 million records: slow under the sanitizers on a busy machine
    const TKeysRun run = Keys.Run({"inspect", big.fileName()}, measured);
    QCOMPARE(run.Exit, 1);
    // The division rounds down: 134217580 bytes after the header make 8388598 whole records, and
    // the 12 bytes left over are not counted as one.
    QVERIFY2(run.Err.contains(QStringLiteral("в файле: %1\n").arg((size - 148) / 16)), qPrintable(run.Err));
    QVERIFY2(run.Err.contains("Показаны первые 100 ошибок"), qPrintable(run.Err));
    QVERIFY2(ChildrenMaxRssKb() < boundKb, qPrintable(QString::number(ChildrenMaxRssKb())));
    QCOMPARE(Keys.Run({"inspect", big.fileName(), "--json"}, measured).Exit, 1);
    // The peak of the first run is still in this figure, so it checks both runs together, and the
    // limit holds for the JSON output as well.
    QVERIFY2(ChildrenMaxRssKb() < boundKb, qPrintable(QString::number(ChildrenMaxRssKb())));
    big.remove();
}

void TstConsole::unusableInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    for (const char *command : {"build", "inspect", "write"})
        for (const char *kind : {"FIFO", "folder", "character device", "missing"})
            QTest::addRow("%s %s", command, kind) << command << kind;
}

// Only a regular file is read: a FIFO would block the open for ever, /dev/zero never ends.
void TstConsole::unusableInput()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QString name = Dir.filePath("input");
    // The name is used by each row in turn. mkfifo() fails on an existing name, and the "missing"
    // row needs it to be absent.
    QFile::remove(name);
    if (kind == "FIFO")
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (kind == "folder")
        name = Dir.path();
    else if (kind == "character device")
        name = "/dev/zero";
    TPtyDevice device;
    const TKeysRun run =
        Keys.Run(QStringList{command, name, "--port", device.PortName()}.mid(0, command == "write" ? 4 : 2));
    QCOMPARE(run.Exit, 1);
    QCOMPARE(run.Out, QString());
    QCOMPARE(run.Err, "Ошибка открытия файла " + name + '\n');
    // An unreadable input must stop write before it sends even its first question to the device.
    QVERIFY(device.Lines().isEmpty());
    QFile::remove(Dir.filePath("input"));
}

void TstConsole::nameThatDoesNotSurvive_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    // RunWithBytes() turns a backslash, a zero and octal digits into one byte: \0376 is 0xFE,
    // which does not occur in UTF-8. Shown as text, the byte becomes U+FFFD.
    QTest::newRow("table") << QStringList{"build", "t\\0376.csv"} << "t\uFFFD.csv";
    QTest::newRow("inspected file") << QStringList{"inspect", "t\\0376.csv"} << "t\uFFFD.csv";
    QTest::newRow("--txt") << QStringList{"build", "good.csv", "--txt", "o\\0376.txt"} << "o\uFFFD.txt";
    QTest::newRow("--txt=") << QStringList{"build", "good.csv", "--txt=o\\0376.txt"} << "o\uFFFD.txt";
    QTest::newRow("--tvk") << QStringList{"build", "good.csv", "--tvk", "o\\0376.tvk"} << "o\uFFFD.tvk";
}

// A name of bytes that are not UTF-8 is refused: read or written, it would stand for another file,
// the one named with U+FFFD in their place.
void TstConsole::nameThatDoesNotSurvive()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    const QByteArray table = "N;K\n1;L1\n";
    QVERIFY(CreateRawNamed(QFile::encodeName(Dir.path()) + "/t\xfe.csv", table));
    // The file under the replacement name really exists. A tool that converted the name carelessly
    // would open this one and succeed.
    Fixture(table, "t\uFFFD.csv");
    Fixture(table, "good.csv");
    const QStringList before = QDir(Dir.path()).entryList(QDir::Files);
    const TKeysRun run = Keys.RunWithBytes(args, Dir.path());
    QCOMPARE(run.Exit, 1);
    QCOMPARE(run.Out, QString());
    QCOMPARE(run.Err, "Ошибка открытия файла " + shown + '\n');
    // The same listing as before shows that no output file appeared under a replacement name
    // either.
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), before);
    QCOMPARE(::unlink(QFile::encodeName(Dir.path()) + "/t\xfe.csv"),
             0); // the folder's removal cannot name it
    // The counterpart: the octal bytes 0320 and 0272 are 0xD0 0xBA, the UTF-8 form of one Cyrillic
    // letter. Names outside ASCII are accepted as long as they are valid.
    QCOMPARE(Keys.RunWithBytes({"build", "good.csv", "--txt", "o\\0320\\0272.txt"}, Dir.path()).Exit,
             0); // "oк.txt" is UTF-8
    QVERIFY(QFile::remove(Dir.filePath("oк.txt")));
}

void TstConsole::failedStandardStream_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("errorStream"); // else standard output fails
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exit");
    const QString out = "Ошибка записи в стандартный вывод\n";
    const QString err = "Ошибка записи в поток ошибок\n";
    // Words starting with @ are placeholders. failedStandardStream() replaces them, as the files
    // and the port do not exist yet when the rows are made.
    QTest::newRow("inspect records") << QStringList{"inspect", "@tvk"} << false << out << 1;
    QTest::newRow("inspect --json") << QStringList{"inspect", "@tvk", "--json"} << false << out << 1;
    QTest::newRow("build report") << QStringList{"build", "@table"} << false << out << 1;
    QTest::newRow("build report, no file written")
        << QStringList{"build", "@table", "--txt", "@out"} << false << out << 1;
    QTest::newRow("write report, nothing sent")
        << QStringList{"write", "@table", "--port", "@port"} << false << out << 1;
    QTest::newRow("help") << QStringList{"--help"} << false << out << 1;
    QTest::newRow("inspect summary") << QStringList{"inspect", "@tvk"} << true << err << 1;
    QTest::newRow("bad usage") << QStringList{"fly"} << true << err << 1;
    // diff's 1 means "the sets differ": its trouble is 2, as for diff(1).
    QTest::newRow("diff of different sets") << QStringList{"diff", "@tvk", "@table"} << false << out << 2;
    QTest::newRow("diff of equal sets") << QStringList{"diff", "@tvk", "@tvk"} << false << out << 2;
    QTest::newRow("diff --json") << QStringList{"diff", "@tvk", "@table", "--json"} << false << out << 2;
    // The missing file makes diff write to standard error, the stream that fails in this row.
    QTest::newRow("diff, failed error stream") << QStringList{"diff", "@tvk", "@missing"} << true << err << 2;
}

// /dev/full takes nothing: every failed write is a failure, told on the other stream.
void TstConsole::failedStandardStream()
{
    QFETCH(QStringList, args);
    QFETCH(bool, errorStream);
    QFETCH(QString, message);
    QFETCH(int, exit);
    const QString out = Dir.filePath("out.txt");
    // Left over from another test, this file would look like one written by the failing run.
    QFile::remove(out);
    args.replaceInStrings("@tvk", Fixture(GoodKeyFile(), "Torvik.tvk"));
    args.replaceInStrings("@missing", Dir.filePath("missing.csv"));
    args.replaceInStrings("@table", Fixture("N;K\n1;L1\n"));
    args.replaceInStrings("@out", out);
    TPtyDevice device;
    args.replaceInStrings("@port", device.PortName());
    // The first argument says where standard output goes, the second standard error. The empty
    // string leaves standard output to be captured, since the message is expected there when the
    // error stream fails.
    const TKeysRun run = Keys.Run(args, errorStream ? TKeysRunner::TOptions::Output(QString(), "/dev/full")
                                                    : TKeysRunner::TOptions::Output("/dev/full"));
    QCOMPARE(run.Exit, exit);
    // Standard output may already hold regular text, so only its end is compared. In the other
    // case standard error must hold the message alone, without the summary that inspect normally
    // prints.
    QCOMPARE(errorStream ? run.Out.right(message.size()) : run.Err, message);
    // A report that could not be delivered stops the command before it writes the list or sends
    // anything to the device.
    QVERIFY(!QFile::exists(out));
    QVERIFY(device.Lines().isEmpty());
}

// Outside texts (cells, file names) reach the terminal with control characters escaped, long ones cut.
void TstConsole::outsideTextEscaped()
{
    // An escape character and a line feed are allowed in Linux file names. The file is created
    // under the real name, and only the displayed name is escaped.
    const QString txt = Dir.filePath("k\x1b[2J\n.txt");
    const TKeysRun run =
        Keys.Run({"build", Fixture("N;K\n1;L\x1b[31m\x07\n2;L" + QByteArray(300, 'z') + "\n"), "--txt", txt});
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.contains("  строка 2: \"L\\x1b[31m\\x07\"\n"), qPrintable(run.Out));
    // The cell has 301 characters. The 200 that are shown are the L and 199 of the z's.
    QVERIFY2(run.Out.contains("  строка 3: \"L" + QString(199, 'z') + "…\"\n"), qPrintable(run.Out));
    QVERIFY2(run.Out.endsWith("Сохранен файл " + Dir.filePath("k\\x1b[2J\\x0a.txt") + '\n'),
             qPrintable(run.Out));
    QVERIFY(QFile::exists(txt));
    QVERIFY(!run.Out.contains('\x1b'));
}

void TstConsole::invisibleCharactersEscaped_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line separator") << QString(QChar(0x2028)) << "\\u2028";
    QTest::newRow("paragraph separator") << QString(QChar(0x2029)) << "\\u2029";
    // This row and the next are the ends of the range U+202A to U+202E, and the two after them the
    // ends of U+2066 to U+2069.
    QTest::newRow("left-to-right embedding, the first override") << QString(QChar(0x202A)) << "\\u202a";
    QTest::newRow("right-to-left override, the last") << QString(QChar(0x202E)) << "\\u202e";
    QTest::newRow("left-to-right isolate, the first isolate") << QString(QChar(0x2066)) << "\\u2066";
    QTest::newRow("pop directional isolate, the last") << QString(QChar(0x2069)) << "\\u2069";
    // U+202F directly follows the first range, so a range reaching one character too far would
    // show here.
    QTest::newRow("narrow no-break space, a seen one") << QString(QChar(0x202F)) << QString(QChar(0x202F));
}

// What reorders the rest of a terminal line is escaped: "x\u202etxt.exe" would show as "xexe.txt".
void TstConsole::invisibleCharactersEscaped()
{
    QFETCH(QString, character);
    QFETCH(QString, shown);
    const QString txt = Dir.filePath("k" + character + ".txt");
    const TKeysRun run = Keys.Run({"build", Fixture("N;K\n1;L1\n"), "--txt", txt});
    QCOMPARE(run.Exit, 0);
    // The output ends with a line feed, so the last section is empty and the one before it, -2, is
    // the last line.
    QCOMPARE(run.Out.section('\n', -2, -2), "Сохранен файл " + Dir.filePath("k" + shown + ".txt"));
    QVERIFY(QFile::remove(txt));
}

// Every port in the order given, every device marked.
void TstConsole::probe()
{
    TPtyDevice silent, busy, device, second;
    silent.SetIdentity(TReply::Silent());
    second.SetIdentity(TReply::Line("#Torvik 2.0"));
    // While this object holds the port open, the tool cannot open it. It has to live until the run
    // is over, or the port would count as a device.
    QSerialPort holder(busy.PortName());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const TKeysRun run =
        Keys.Run({"probe", "--port", silent.PortName(), "--port", busy.PortName(), "--port",
                  "/dev/no-such-port", "--port", device.PortName(), "--port", second.PortName()});
    QCOMPARE(run.Exit, 0);
    // One line for each port, including those that could not be opened, and a search that goes on
    // after the first device: both are marked and counted.
    QCOMPARE(run.Out,
             silent.PortName() + ": открыт, ответ: нет ответа\n" + busy.PortName() +
                 ": не открыт (занят другой программой)\n/dev/no-such-port: не открыт (порт не найден)\n" +
                 device.PortName() + ": открыт, ответ: #Torvik 1.0  <- УОО Торвик\n" + second.PortName() +
                 ": открыт, ответ: #Torvik 2.0  <- УОО Торвик\nНайдено устройств: 2\n");
    const TKeysRun none = Keys.Run({"probe", "--port", silent.PortName()});
    // Exit code 0 means that at least one device was found. A port that opens but does not answer
    // is not enough.
    QCOMPARE(none.Exit, 1);
    QVERIFY(none.Out.endsWith("Торвик не найден\n"));
}

void TstConsole::probeReplyEscaped()
{
    TPtyDevice device;
    device.SetIdentity(TReply::Line("#Torvik\x1b[2J" + QByteArray(300, 'v')));
    const TKeysRun run = Keys.Run({"probe", "--port", device.PortName()});
    // The cut is made after escaping: "#Torvik" has 7 characters, the escaped control character 4
    // and "[2J" 3, which leaves 186 of the 200 for the v's. The long reply is still marked as the
    // device.
    QVERIFY2(run.Out.startsWith(device.PortName() + ": открыт, ответ: #Torvik\\x1b[2J" + QString(186, 'v') +
                                "…  <- УОО Торвик\n"),
             qPrintable(run.Out));
    QVERIFY(!run.Out.contains('\x1b'));
}

void TstConsole::write()
{
    TPtyDevice device;
    const TKeysRun run = Keys.Run({"write", Fixture("N;K\n1;L1\n2;L2\n3;L1\n"), "--port", device.PortName()});
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.contains("Отброшено повторов: 1\n"));
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));
    QCOMPARE(run.Err, QStringLiteral("Запись: 0 из 2\n")); // plain lines: standard error is no terminal here
    // Two records fit into one block, so the device receives three lines: "#V", the block and
    // "#S".
    QCOMPARE(device.Lines().size(), 3);
    QVERIFY(device.Lines()[1].startsWith("#K Y 1 "));

    // From here on the device answers blocks with an error, which the tool must pass on in its
    // message and turn into exit code 1.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    const TKeysRun refused = Keys.Run({"write", Fixture("N;K\n1;L1\n"), "--port", device.PortName()});
    QCOMPARE(refused.Exit, 1);
    QVERIFY(refused.Err.endsWith("Ошибка #ERR при записи в Торвик\n"));
}

void TstConsole::writeRefusesDamagedTables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("sent");
    const QStringList none, force{"--force"};
    QTest::newRow("unreadable key") << QByteArray("N;K\n1;L1\n2;Lxyz\n") << none << false;
    QTest::newRow("scientific notation") << QByteArray("N;K\n1;L1\n2;1,23457E+11\n") << none << false;
    // Eleven digits without a plus sign: the cell can be read, but not as the phone number it was
    // meant to be. A readable key may thus be refused too.
    QTest::newRow("phone without plus") << QByteArray("N;K\n1;L1\n2;79161234567\n") << none << false;
    QTest::newRow("shifted columns") << QByteArray("N;C;K\nx;y;L2\n\"a;b\";L1\n")
                                     << QStringList{"--column", "2"} << false;
    // A leading blank leaves no type letter: the key is unreadable, and shown with its blank.
    QTest::newRow("leading blank") << QByteArray("N;K\n1;L1\n2; W13 \n") << none << false;
    QTest::newRow("unreadable key, --force") << QByteArray("N;K\n1;L1\n2;Lxyz\n") << force << true;
    QTest::newRow("scientific notation, --force")
        << QByteArray("N;K\n1;L1\n2;1,23457E+11\n") << force << true;
    // Repeats are dropped and short keys only possibly lost zeros: neither changes what the table meant.
    QTest::newRow("repeats") << QByteArray("N;K\n1;L1\n2;L1\n") << none << true;
    QTest::newRow("short key") << QByteArray("N;K\n1;L1\n2;W45678\n") << none << true;
}

// Write is the one command that replaces the device's whole set without a question: a table whose keys
// were not read as the table meant them goes out only with --force, and without it nothing is sent.
void TstConsole::writeRefusesDamagedTables()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, options);
    QFETCH(bool, sent);
    TPtyDevice device;
    const TKeysRun run =
        Keys.Run(QStringList{"write", Fixture(table), "--port", device.PortName()} + options);
    QCOMPARE(run.Exit, sent ? 0 : 1);
    QCOMPARE(run.Err.contains("--force"), !sent);
    // No line at all may arrive, not even the "#V" that asks for the device: the table is judged
    // before the port is used.
    QCOMPARE(device.Lines().isEmpty(), !sent);
    if (QTest::currentDataTag() == QLatin1String("leading blank"))
        QVERIFY2(run.Out.contains("  строка 3: \" W13\"\n"), qPrintable(run.Out));
    // The whole of standard error is compared, so a refused table shows no progress line either.
    if (!sent)
        QCOMPARE(run.Err,
                 QStringLiteral("В таблице есть нечитаемые или испорченные ключи: набор ключей в УОО "
                                "Торвик не изменён, ничего не отправлено. Записать её всё равно: "
                                "--force\n"));
}

void TstConsole::noTable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QByteArray binary(3000, '\0');
    // A repeatable pattern instead of random bytes. 251 is prime and does not divide 7919, so the
    // value is zero at 0, 251, 502 and so on, 12 times in 3000 bytes.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7919 % 251);
    for (const char *command : {"build", "write"}) {
        QTest::addRow("%s: binary file", command)
            << command << "r.bin" << binary << "в нём есть нулевые байты";
        QTest::addRow("%s: NUL bytes", command)
            << command << "t.csv" << QByteArray(1000, '\0') << "в нём есть нулевые байты";
    }
    // Write takes a key file as the set to write back; build has no use for one.
    QTest::newRow("build: key file") << "build"
                                     << "k.csv" << QByteArray() << "это файл ключей";
}

void TstConsole::noTable()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    TPtyDevice device;
    const QString file = Fixture(bytes.isEmpty() ? GoodKeyFile() : bytes, name);
    const TKeysRun run = Keys.Run({command, file, "--port", device.PortName()});
    QCOMPARE(run.Exit, command == "build" ? 2 : 1); // build takes no --port: bad usage before anything
    // Without --port both commands get as far as reading the file, so their messages can be
    // compared. For write it also shows that the file is refused before a device is looked for.
    const TKeysRun plain = Keys.Run({command, file});
    QCOMPARE(plain.Exit, 1);
    QCOMPARE(plain.Out, QString());
    QCOMPARE(plain.Err, "Файл " + file + " не является таблицей: " + why + '\n');
    QVERIFY(device.Lines().isEmpty());
    if (command == "write") {
        QCOMPARE(run.Err, plain.Err);
        // --force is for doubtful keys in a table; it does not turn a file that is no table into
        // one.
        QCOMPARE(Keys.Run({command, file, "--force", "--port", device.PortName()}).Exit, 1);
        QVERIFY(device.Lines().isEmpty());
    }
}

// A number's record may hold any bytes: as JSON they are a string, on the terminal escaped text.
void TstConsole::outsideBytesOfRecords()
{
    // The twelve characters after the type fill the longest possible key. Copied into JSON
    // unescaped, they would close the string and begin another object.
    const QByteArray record = "\x04\"},{\"type\":1\0";
    // Made from a literal, the array ends at the first zero byte and has 13 bytes. The fourteenth
    // is the terminator that constData() guarantees.
    const QString name = DefectiveKeyFile(QByteArray(record.constData(), 14));
    const TKeysRun json = Keys.Run({"inspect", name, "--json"});
    QCOMPARE(json.Exit, 1);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.Out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray records = object["records"].toArray();
    // Still three records: the quoted text stayed inside its string and added none.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].toObject()["key"].toString(), QStringLiteral("\"},{\"type\":1"));
    QCOMPARE(records[1].toObject()["type"].toInt(), 4);

    // The literal is split after \x04 and \x9b, because the digits that follow would be read as
    // part of the hexadecimal escapes. The byte 0x9b is not valid UTF-8 on its own and is expected
    // as U+FFFD.
    const QString escape = DefectiveKeyFile(QByteArray("\x04"
                                                       "12\x1b[2J\x07\x9b"
                                                       "3\0\0\0\0\0",
                                                       14));
    const TKeysRun plain = Keys.Run({"inspect", escape});
    QCOMPARE(plain.Exit, 1);
    QVERIFY2(plain.Out.contains("\r\n4 12\\x1b[2J\\x07\uFFFD3\r\n"), qPrintable(plain.Out));
    QVERIFY(!plain.Out.contains('\x1b') && !plain.Out.contains('\x07'));
    const TKeysRun asJson = Keys.Run({"inspect", escape, "--json"});
    // The JSON holds the visible escape as text, a backslash followed by x1b, so both forms of
    // output show the same key.
    QCOMPARE(QJsonDocument::fromJson(asJson.Out.toUtf8()).object()["records"].toArray()[1].toObject()["key"],
             QStringLiteral("12\\x1b[2J\\x07\uFFFD3"));
}

void TstConsole::oneWordingPerDefect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // a key file's second record, or a whole text list
    const QByteArray a = "1 0000000000000001\r\n";
    // The empty record removes the second one, so what is read at offset 164 is the former third,
    // the number 123. With its reserved byte changed it is put in second place by the test.
    QByteArray reserved = KeyFileWith(GoodKeyFile(), QByteArray()).mid(148 + 16, 16);
    reserved[15] = 5; // not summed: the checksum stays right
    QTest::newRow("reserved byte") << "k.tvk" << reserved;
    // All 16 bytes are given, so KeyFileWith() leaves the wrong checksum alone. The rows with 14
    // bytes get a right one and show just their own defect.
    QTest::newRow("checksum") << "k.tvk" << QByteArray("\x03\x01\0\0\0\0\0\0\0\0\0\0\0\0\x11\0", 16);
    QTest::newRow("unknown type") << "k.tvk" << QByteArray("\x09\x01\0\0\0\0\0\0\0\0\0\0\0", 14);
    QTest::newRow("number not of digits") << "k.tvk"
                                          << QByteArray("\x04"
                                                        "12a\0\0\0\0\0\0\0\0\0\0",
                                                        14);
    QTest::newRow("byte after the key") << "k.tvk" << QByteArray("\x03\x01\0\0\0\0\0\0\0\0\0\x07\0", 14);
    QTest::newRow("Cyrillic line") << "k.txt" << a + "4 Привет мир\r\n";
    QTest::newRow("control characters") << "k.txt" << a + "4 \x1b[2J\x07\r\n";
    QTest::newRow("unknown type of a line") << "k.txt" << a + "2 0000000000000002\r\n";
    QTest::newRow("no CR LF") << "k.txt" << a + "1 0000000000000002\n";
}

// A damaged key list: inspect names its first defect, and diff and write, which refuse it, name it in the
// same words.
void TstConsole::oneWordingPerDefect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file =
        name.endsWith(".tvk") ? Fixture(KeyFileWith(GoodKeyFile(), bytes), name) : Fixture(bytes, name);
    const TKeysRun inspect = Keys.Run({"inspect", file});
    QCOMPARE(inspect.Exit, 1);
    const QStringList lines = inspect.Err.split('\n');
    const int first = lines.indexOf(QRegularExpression("^(Запись|Строка) 2:.*"));
    QVERIFY2(first > 0, qPrintable(inspect.Err));
    const QString defect = lines[first];
    // "Ð" is what the first byte of many Cyrillic letters looks like when UTF-8 is taken for
    // Latin-1, so it would reveal a wrong decoding.
    QVERIFY2(!defect.contains('\x1b') && !defect.contains("Ð"), qPrintable(defect));
    // In the refusal the defect follows a colon, so its first letter becomes small; the other
    // words must be identical.
    const QString expected =
        "Файл " + file + " не прочитан: " + defect.left(1).toLower() + defect.mid(1) + '\n';
    const TKeysRun diff = Keys.Run({"diff", file, Fixture("N;K\n1;L1\n")});
    QCOMPARE(diff.Exit, 2);
    QCOMPARE(diff.Err, expected);
    TPtyDevice device;
    const TKeysRun write = Keys.Run({"write", file, "--port", device.PortName()});
    QCOMPARE(write.Exit, 1);
    QCOMPARE(write.Err, expected);
    QVERIFY(device.Lines().isEmpty());
}

// The JSON of many changes is written as it is made: under an address space limit that the whole
// document would break (it took about 1.3 KB a changed key), diff finishes with every change.
void TstConsole::diffJsonInBoundedMemory()
{
    if (!AddressSpaceCanBeLimited())
        QSKIP("AddressSanitizer's shadow memory needs more address space than the limit leaves");
    const int keys = 400000;
    QByteArray list;
    // A line has 20 bytes: the type and a blank, sixteen digits, CR and LF. The list thus takes
    // 8000000 bytes.
    list.reserve(keys * 20);
    for (int i = 1; i <= keys; ++i)
        list += "1 " + QByteArray::number(i, 16).rightJustified(16, '0') + "\r\n";
    const QString a = Fixture(list, "a.txt");
    // The other list is empty, so each of the 400000 keys is a removed one and the document is as
    // long as it can be.
    const QString b = Fixture(QByteArray(), "b.txt");
    const QString out = Dir.filePath("diff.json");
    // In the shell, $0 is the tool and $@ its arguments. The limit is 300 MiB, while a document
    // held whole would take about 520 MB at 1.3 KB a key. Output goes straight to a file.
    const TKeysRun run =
        Keys.RunInShell(QStringLiteral("prlimit --as=$((300 * 1024 * 1024)) -- \"$0\" \"$@\" > \"$OUT\"")
                            .replace("$OUT", out),
                        {"diff", a, b, "--json"});
    QCOMPARE(run.Err, QString());
    // For diff, 1 is the regular result for differing sets. Running out of memory would not look
    // like this, and standard error is empty as well.
    QCOMPARE(run.Exit, 1);
    QJsonParseError error{};
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(out), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray removed = json["removed"].toArray();
    QCOMPARE(removed.size(), keys);
    QCOMPARE(removed[keys - 1].toObject()["key"].toString(), QStringLiteral("0000000000061a80"));
    QCOMPARE(removed[keys - 1].toObject()["line"].toInt(), keys);
    QVERIFY(json["added"].toArray().isEmpty());
    QCOMPARE(json["same"].toInt(), 0);
    QCOMPARE(json["a"].toObject()["count"].toInt(), keys);
    QFile::remove(out);
}

// A reader that went away (| head) takes neither the write nor its keeping: the tool finishes both and
// reports the output it could not write.
void TstConsole::closedOutputAfterWrite()
{
    TPtyDevice device;
    device.SetIdentity({{"#Torvik", " 1.0\r\n"}, 300}); // a slow answer: the reader is gone by the end
    // PIPESTATUS[0] is the exit code of the tool; without it the shell would return that of head,
    // which succeeds.
    const TKeysRun run =
        Keys.RunInShell("\"$0\" \"$@\" | head -n 1 > /dev/null; exit ${PIPESTATUS[0]}",
                        {"write", Fixture("N;K\n1;L1\n2;L2\n"), "--port", device.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.endsWith("Ошибка записи в стандартный вывод\n"), qPrintable(run.Err));
    // The question, one block and the closing line: the device got the complete set although
    // nobody was reading the report.
    QCOMPARE(device.Lines().size(), 3);
    // A new process reads the history, so the entry must have been stored by the earlier run.
    const TKeysRun history = Keys.Run({"history"});
    QVERIFY2(history.Out.startsWith("1  "), qPrintable(history.Out));
    QVERIFY2(history.Out.contains("записей: 2"), qPrintable(history.Out));
}

void TstConsole::writeWithoutDevice()
{
    TPtyDevice silent;
    silent.SetIdentity(TReply::Silent());
    const TKeysRun run = Keys.Run({"write", Fixture("N;K\n1;L1\n"), "--port", silent.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.endsWith("Торвик не найден\n\n" + silent.PortName() + ": открыт, ответ: нет ответа\n"),
             qPrintable(run.Err));
    // The port was asked who it is and did not answer, so no key was sent. The message lists the
    // port with what was found there.
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
    QCOMPARE(Keys.Run({"write", Fixture("N;K\n1;L1\n"), "--strict", "--port", silent.PortName()}).Exit, 1);
}

void TstConsole::writeWithoutRecords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // %1: the file
    // The two messages differ in their subject, the table or the named file, and so show which
    // kind of input write took the file for.
    const QString table = "В таблице нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего не "
                          "отправлено\n";
    const QString list = "В файле %1 нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего не "
                         "отправлено\n";
    QTest::newRow("header-only table") << "t.csv" << QByteArray("N;K\n") << "Построено записей: 0\n" << table;
    // An empty file is an empty text list, as inspect takes it, whatever its name but the key file's.
    QTest::newRow("empty file") << "t.csv" << QByteArray() << "" << list;
    QTest::newRow("empty text list") << "e.txt" << QByteArray() << "" << list;
    // Blank lines are no line of a key list: the file is a table, and one without rows.
    QTest::newRow("blank lines only") << "e.txt" << QByteArray("\r\n\r\n") << "Построено записей: 0\n"
                                      << table;
}

// An empty set would erase the device's keys: nothing is sent, not even the search for the device.
void TstConsole::writeWithoutRecords()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TPtyDevice device;
    const QString file = Fixture(bytes, name);
    const TKeysRun run = Keys.Run({"write", file, "--port", device.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Out.contains(out), qPrintable(run.Out));
    // The message for tables has no %1 and stays as it is; the one for lists gets the file name.
    QCOMPARE(run.Err, err.arg(file));
    // Not even "#V" is there: the emptiness is noticed before any port is asked.
    QVERIFY(device.Lines().isEmpty());
}

void TstConsole::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The tables named in these rows are not created. Usage is judged before a file is opened;
    // otherwise a missing file would end the run with 1 instead of 2.
    QTest::newRow("no command") << QStringList() << "Не задана команда.";
    QTest::newRow("unknown command") << QStringList{"fly"} << "Неизвестная команда: fly";
    QTest::newRow("unknown option") << QStringList{"build", "t.csv", "--colour"}
                                    << "Неизвестный параметр: colour";
    QTest::newRow("missing value") << QStringList{"build", "t.csv", "--sep"}
                                   << "Параметру не задано значение: --sep";
    QTest::newRow("no table") << QStringList{"build"} << "Не задан файл";
    QTest::newRow("two tables") << QStringList{"write", "a.csv", "b.csv"} << "Не задан файл";
    QTest::newRow("bad type") << QStringList{"build", "t.csv", "--type", "rfid"}
                              << "Недопустимый тип ключей: rfid";
    QTest::newRow("bad separator") << QStringList{"build", "t.csv", "--sep", ";;"}
                                   << "Недопустимый разделитель: ;;";
    // Two blanks before the line end: one belongs to the message, the other is the rejected
    // separator itself.
    QTest::newRow("blank separator") << QStringList{"build", "t.csv", "--sep", " "}
                                     << "Недопустимый разделитель:  \n";
    // The tab is shown in its escaped form, as it would be invisible in the message.
    QTest::newRow("tab separator") << QStringList{"build", "t.csv", "--sep", "\t"}
                                   << "Недопустимый разделитель: \\x09\n";
    QTest::newRow("tab by name") << QStringList{"build", "t.csv", "--sep", "tab"}
                                 << "Недопустимый разделитель: tab\n";
    QTest::newRow("non-ASCII separator")
        << QStringList{"write", "t.csv", "--sep", "§"} << "Недопустимый разделитель: §\n";
    QTest::newRow("bad column") << QStringList{"build", "t.csv", "--column", "2.5"}
                                << "Недопустимая колонка: 2.5";
    QTest::newRow("both header options")
        << QStringList{"build", "t.csv", "--header", "--no-header"} << "--header";
    QTest::newRow("probe takes no file") << QStringList{"probe", "x"} << "Лишние аргументы: x";
    // An empty value is not the same as a missing one: the option was given, so the message asks
    // for the name. The row after it checks the spelling with an equals sign, which must behave
    // alike.
    QTest::newRow("empty --txt") << QStringList{"build", "t.csv", "--txt", ""}
                                 << "Не задано имя файла для --txt\n";
    QTest::newRow("empty --txt=") << QStringList{"build", "t.csv", "--txt="}
                                  << "Не задано имя файла для --txt\n";
    QTest::newRow("empty --tvk") << QStringList{"build", "t.csv", "--tvk", ""}
                                 << "Не задано имя файла для --tvk\n";
    QTest::newRow("empty --port of write")
        << QStringList{"write", "t.csv", "--port", ""} << "Не задано имя порта для --port\n";
    QTest::newRow("empty --port= of write")
        << QStringList{"write", "t.csv", "--port="} << "Не задано имя порта для --port\n";
    QTest::newRow("empty --port of probe")
        << QStringList{"probe", "--port", ""} << "Не задано имя порта для --port\n";
}

void TstConsole::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const TKeysRun run = Keys.Run(args);
    QCOMPARE(run.Exit, 2);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    // Complaints go to standard error alone, so a redirected report or key list is not mixed with
    // them.
    QVERIFY(run.Out.isEmpty());
}

void TstConsole::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("first");
    QTest::newRow("tool") << QStringList{"--help"} << "Использование: torvik-keys КОМАНДА";
    QTest::newRow("build") << QStringList{"build", "--help"} << "Использование: torvik-keys build";
    QTest::newRow("inspect") << QStringList{"inspect", "--help"} << "Использование: torvik-keys inspect";
    QTest::newRow("probe") << QStringList{"probe", "--help"} << "Использование: torvik-keys probe";
    QTest::newRow("write") << QStringList{"write", "--help"} << "Использование: torvik-keys write";
}

void TstConsole::help()
{
    QFETCH(QStringList, args);
    QFETCH(QString, first);
    const TKeysRun run = Keys.Run(args);
    // Help that was asked for is a success: it goes to standard output with exit code 0, while the
    // same tool without a command fails with 2.
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.startsWith(first), qPrintable(run.Out));
}

// Creates a QCoreApplication and no windows, so the suite needs no display; the processes and the
// serial port used here do not need one either.
QTEST_GUILESS_MAIN(TstConsole)
#include "tst_console.moc"
