// torvik-keys run as a process: build reports, file checks, port probe, device write and bad usage.
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "keydata/TKeyDataUtil.h"

#include <QProcess>
#include <QSerialPort>
#include <QtTest>

using TReply = TPtyDevice::TReply;

namespace {

// What one finished run left behind, with both streams kept apart so that a test can tell results
// on standard output from diagnostics on standard error. Exit is 0 for success, 1 for a run that
// failed or found defects, and 2 for wrong arguments.
struct TRun {
    int Exit;
    QString Out;
    QString Err;
};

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

} // namespace

// Qt Test runs the slots in the order of their declaration on one object, so both folders are
// shared by all the tests, and what one test leaves there is seen by the next.
class TstConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buildReport();
    void buildWritesFiles();
    void strictWritesNothing();
    void storedSettingsAndOptions();
    void inspectGoodFiles();
    void inspectDefects_data();
    void inspectDefects();
    void inspectJson();
    void probe();
    void write();
    void writeWithoutDevice();
    void badUsage_data();
    void badUsage();
    void help_data();
    void help();

private:
    TRun Run(const QStringList &Args);
    // Without a Name each call writes to the same table.csv, so the returned path stands for the
    // latest content only. Run the program on one fixture before making the next.
    QString Fixture(const QByteArray &Bytes, const QString &Name = QStringLiteral("table.csv"))
    {
        return WriteFixture(Dir, Name, Bytes);
    }
    QByteArray GoodKeyFile();

    QTemporaryDir Dir;
    // Serves as the program's configuration folder in each run. It has to stay without a settings
    // file, except inside storedSettingsAndOptions, because the other tests expect the default
    // separator, header and column.
    QTemporaryDir Config;
};

// TORVIK_KEYS is a string literal set by the build. A failure here makes Qt Test skip the other
// tests, so a missing program is reported once and not by each of them.
void TstConsole::initTestCase() { QVERIFY(QFile::exists(QStringLiteral(TORVIK_KEYS))); }

// Blocks until the process ends and does not run this thread's event loop, so a simulated device
// has to answer without help from that loop.
TRun TstConsole::Run(const QStringList &Args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path()); // never the user's own settings
    // The output is decoded as UTF-8 below and compared with Cyrillic text, so the locale is
    // fixed. LC_ALL is set as well because it overrides LANG and might be inherited from the
    // caller.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TORVIK_KEYS), Args);
    // False also when the process could not be started. qFatal ends the whole test program, as no
    // result could be returned.
    if (!process.waitForFinished(60000))
        qFatal("torvik-keys did not finish");
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void TstConsole::buildReport()
{
    const TRun run = Run({"build", Fixture(Table)});
    QCOMPARE(run.Exit, 0);
    // Nine data rows less two repeats give seven records. The two unreadable keys stay among the
    // seven as zero keys, and the three W rows count as different keys.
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
    // The --tvk option gets a folder here, and the program adds the name Torvik.tvk itself.
    // Further down it gets a full file name, which is used as it is.
    const TRun run = Run({"build", Fixture("N;K\n1;L1\n2;+123\n"), "--txt", txt, "--tvk", out.path()});
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.endsWith("Сохранен файл " + txt + "\nСохранен файл " + out.path() + "/Torvik.tvk\n"));
    // The L key is padded to 16 digits, while the + key is written with its own digits only.
    QCOMPARE(ReadAll(txt), QByteArray("1 0000000000000001\r\n4 123\r\n"));
    const QByteArray tvk = ReadAll(out.filePath(QStringLiteral("Torvik.tvk")));
    // A key file is a header of 148 bytes followed by 16 bytes for each record: two records make
    // 180 bytes, and the single record below makes 164.
    QCOMPARE(tvk.size(), 148 + 32);
    QCOMPARE(tvk.left(4), QByteArray("\x23\x08\x34\x7a"));
    const QString named = out.filePath(QStringLiteral("other.tvk"));
    QCOMPARE(Run({"build", Fixture("N;K\n1;L1\n"), "--tvk", named}).Exit, 0);
    QCOMPARE(ReadAll(named).size(), 148 + 16);
    const TRun failed = Run({"build", Fixture("N;K\n1;L1\n"), "--txt", out.filePath("no/such/dir/k.txt")});
    QCOMPARE(failed.Exit, 1);
    QCOMPARE(failed.Err, "Ошибка открытия файла " + out.filePath("no/such/dir/k.txt") + "\n");
}

void TstConsole::strictWritesNothing()
{
    // Both outputs are aimed at this empty folder, so listing its files shows whether either of
    // them was written.
    QTemporaryDir out;
    const TRun run =
        Run({"build", Fixture(Table), "--strict", "--txt", out.filePath("k.txt"), "--tvk", out.path()});
    QCOMPARE(run.Exit, 1);
    QVERIFY(run.Err.contains("Строгая проверка не пройдена"));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    // A table without findings passes the same option and is written, which shows that --strict
    // stops the output because of the findings and not by itself.
    QCOMPARE(Run({"build", Fixture("N;K\n1;L1\n2;L2\n"), "--strict", "--txt", out.filePath("k.txt")}).Exit,
             0);
    QVERIFY(QFile::exists(out.filePath("k.txt")));
}

void TstConsole::storedSettingsAndOptions()
{
    QDir(Config.path()).mkpath("Corvane");
    // Run points the program at this folder. Separator holds a character code, 44 being the comma.
    // With no header and column 0, both rows become records, with the keys 10 and 20.
    WriteFixture(Config, "Corvane/TorvikPrepare.conf",
                 "[General]\nSeparator=44\nFileHasHeader=false\nKeyColumn=0\nKeyType=0\n");
    const QString table = Fixture("10,x\n20,y\n");
    const TRun stored = Run({"build", table, "--txt", Dir.filePath("s.txt")});
    QCOMPARE(stored.Exit, 0);
    QCOMPARE(ReadAll(Dir.filePath("s.txt")), QByteArray("1 0000000000000010\r\n1 0000000000000020\r\n"));
    // The options win over the stored values. --header turns the row "10,x" into a header, which
    // leaves one record. Column -2 counts from the end, so in "20,y" it is the first column, and
    // the type fob is written as 5.
    const TRun given = Run({"build", table, "--header", "--type", "fob", "--column", "-2", "--sep", ",",
                            "--txt", Dir.filePath("g.txt")});
    QCOMPARE(given.Exit, 0);
    QCOMPARE(ReadAll(Dir.filePath("g.txt")), QByteArray("5 0000000000000020\r\n"));
    // Later tests read tables with semicolons and a header, so the stored settings must be gone
    // before they run.
    QFile::remove(Config.filePath("Corvane/TorvikPrepare.conf"));
}

// Builds the sound file that the inspect tests start from: three records already in order, at the
// offsets 148, 164 and 180, 196 bytes in all. The damage done in inspectDefects relies on these
// positions and on the count of three.
QByteArray TstConsole::GoodKeyFile()
{
    TKeyDataUtil store;
    store.AddKey(1, "abc");
    store.AddKey(3, "ff");
    store.AddKey(4, "123");
    const QString name = Dir.filePath(QStringLiteral("good.tvk"));
    store.SaveKeyFile(name, false);
    return ReadAll(name);
}

void TstConsole::inspectGoodFiles()
{
    const QString tvk = Fixture(GoodKeyFile(), "Torvik.tvk");
    const TRun run = Run({"inspect", tvk});
    QCOMPARE(run.Exit, 0);
    // The records go to standard output in the form of the text list and the summary goes to
    // standard error. That is why the output can be stored as keys.txt below and inspected again
    // with the same result.
    QCOMPARE(run.Out, QStringLiteral("1 0000000000000abc\r\n3 00000000000000ff\r\n4 123\r\n"));
    QVERIFY(run.Err.contains("Формат: файл ключей для FTP"));
    QVERIFY(run.Err.contains("Записей в заголовке: 3, в файле: 3"));
    QVERIFY(run.Err.endsWith("Ошибок не найдено\n"));
    const TRun text = Run({"inspect", Fixture(run.Out.toLatin1(), "keys.txt")});
    QCOMPARE(text.Exit, 0);
    QCOMPARE(text.Out, run.Out);
}

// The first column picks a branch in inspectDefects, the second is a piece of the expected error
// text. Messages count records from 1, so "Запись 2" is the record with index 1 in the code.
void TstConsole::inspectDefects_data()
{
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
    QTest::newRow("shorter than the header") << "header"
                                             << "Файл короче заголовка: 100 байт из 148";
    QTest::newRow("reserved byte") << "reserved"
                                   << "Запись 1: резервный байт 0x01 не нулевой";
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
    // Record counts from 0. The checksum covers the first 14 bytes of a record and is stored in
    // byte 14, so for record 0 it reads bytes 148 to 161 and writes byte 162.
    auto fixChecksum = [&file](int Record) {
        const QByteArray r = file.mid(148 + 16 * Record, 14);
        file[148 + 16 * Record + 14] =
            char(CalcCheckSum(reinterpret_cast<const quint8 *>(r.constData()), 14));
    };
    if (defect == "checksum") {
        file[148 + 16 + 14] = char(file[148 + 16 + 14] + 1);
    } else if (defect == "count") {
        // Byte 12 belongs to the record count in the header. The records stay as they are, so the
        // header claims 4 and the file holds 3.
        file[12] = 4;
    } else if (defect == "unsorted") {
        // Swaps the first two records whole. Each keeps its own valid checksum, so only the order
        // is wrong.
        file = file.left(148) + file.mid(148 + 16, 16) + file.mid(148, 16) + file.mid(148 + 32);
    } else if (defect == "duplicate") {
        file.replace(148 + 32, 16, file.mid(148 + 16, 16));
    } else if (defect == "truncated") {
        // Leaves 190 bytes. Less the header that is 42, or two full records and 10 bytes of the
        // third, as the message says.
        file.chop(6);
    } else if (defect == "header") {
        file = file.left(100);
    } else if (defect == "reserved") {
        // Byte 15 lies beyond the 14 bytes under the checksum, so the record's checksum still
        // matches and the reserved byte is the only defect.
        file[148 + 15] = 1;
        fixChecksum(0);
    } else if (defect == "text") {
        // The key "ff" lacks the padding to 16 digits that this type has in the text list.
        file = "1 0000000000000abc\r\n3 ff\r\n";
        // The text cases replace the binary content altogether, so the name changes with it.
        name = "keys.txt";
    } else {
        file = "3 00000000000000ff\r\n1 0000000000000abc\r\n";
        name = "keys.txt";
    }
    const TRun run = Run({"inspect", Fixture(file, name)});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Err.endsWith("Файл содержит ошибки\n"));
}

void TstConsole::inspectJson()
{
    const TRun run = Run({"inspect", Fixture(GoodKeyFile(), "Torvik.tvk"), "--json"});
    QCOMPARE(run.Exit, 0);
    // Text that is not valid JSON gives an empty object, and the comparison of the format then
    // fails.
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    QCOMPARE(json["format"].toString(), QStringLiteral("tvk"));
    QCOMPARE(json["header"].toObject()["count"].toInt(), 3);
    QCOMPARE(json["records"].toArray().size(), 3);
    QCOMPARE(json["records"].toArray()[2].toObject()["key"].toString(), QStringLiteral("123"));
    QVERIFY(json["defects"].toArray().isEmpty());
    // A file that cannot be read is a failed run with code 1, not wrong usage with code 2.
    QCOMPARE(Run({"inspect", Dir.filePath("missing.tvk")}).Exit, 1);
}

void TstConsole::probe()
{
    TPtyDevice silent, busy, device, second;
    silent.SetIdentity(TReply::Silent());
    // Keeps the port open in this process so that the program finds it occupied. The holder has to
    // live until Run returns.
    QSerialPort holder(busy.PortName());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const TRun run = Run({"probe", "--port", silent.PortName(), "--port", busy.PortName(), "--port",
                          "/dev/no-such-port", "--port", device.PortName(), "--port", second.PortName()});
    QCOMPARE(run.Exit, 0);
    // The lines follow the order of the --port options. Both working devices answer alike, but
    // only the first one gets the arrow. One answer is enough for exit code 0, whatever happened
    // on the other ports.
    QCOMPARE(run.Out,
             silent.PortName() + ": открыт, ответ: нет ответа\n" + busy.PortName() +
                 ": не открыт (занят другой программой)\n/dev/no-such-port: не открыт (порт не найден)\n" +
                 device.PortName() + ": открыт, ответ: #Torvik 1.0  <- УОО Торвик\n" + second.PortName() +
                 ": открыт, ответ: #Torvik 1.0\n");
    const TRun none = Run({"probe", "--port", silent.PortName()});
    QCOMPARE(none.Exit, 1);
    QVERIFY(none.Out.endsWith("Торвик не найден\n"));
}

void TstConsole::write()
{
    TPtyDevice device;
    // The third row repeats the first, so two records are left to write, which is the 2 in the
    // progress line.
    const TRun run = Run({"write", Fixture("N;K\n1;L1\n2;L2\n3;L1\n"), "--port", device.PortName()});
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.contains("Отброшено повторов: 1\n"));
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));
    QCOMPARE(run.Err, QStringLiteral("Запись: 0 из 2\n")); // plain lines: standard error is no terminal here
    QCOMPARE(device.Lines().size(), 3);
    QVERIFY(device.Lines()[1].startsWith("#K Y 1 "));

    // Only the reply to key blocks changes. The device still identifies itself, so the program
    // finds it and fails during the write, quoting the reply in its message.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    const TRun refused = Run({"write", Fixture("N;K\n1;L1\n"), "--port", device.PortName()});
    QCOMPARE(refused.Exit, 1);
    QVERIFY(refused.Err.endsWith("Ошибка #ERR при записи в Торвик\n"));
}

void TstConsole::writeWithoutDevice()
{
    TPtyDevice silent;
    silent.SetIdentity(TReply::Silent());
    const TRun run = Run({"write", Fixture("N;K\n1;L1\n"), "--port", silent.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY(run.Err.endsWith("Торвик не найден\n"));
    // The port received the identity query and nothing else: no key data is sent to a port that
    // did not answer. This is compared before the next run uses the same device.
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
    // The table has no findings, so the strict check has nothing to refuse and the code 1 comes
    // from the missing device.
    QCOMPARE(Run({"write", Fixture("N;K\n1;L1\n"), "--strict", "--port", silent.PortName()}).Exit, 1);
}

// The files named here are not created by these tests. Each row expects a complaint about the
// arguments, not about a file that cannot be opened.
void TstConsole::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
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
    QTest::newRow("bad column") << QStringList{"build", "t.csv", "--column", "2.5"}
                                << "Недопустимая колонка: 2.5";
    QTest::newRow("both header options")
        << QStringList{"build", "t.csv", "--header", "--no-header"} << "--header";
    QTest::newRow("probe takes no file") << QStringList{"probe", "x"} << "Лишние аргументы: x";
}

void TstConsole::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const TRun run = Run(args);
    // Code 2 sets wrong usage apart from a failed run. Standard output must stay empty, so a
    // script reading it does not take an error for a result.
    QCOMPARE(run.Exit, 2);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Out.isEmpty());
}

// "build --help" names no table and still succeeds, while "build" alone is refused in badUsage:
// the request for help comes before the check of the arguments.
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
    const TRun run = Run(args);
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.startsWith(first), qPrintable(run.Out));
}

// Creates a QCoreApplication without a GUI, so these tests run without a display.
QTEST_GUILESS_MAIN(TstConsole)
#include "tst_console.moc"
