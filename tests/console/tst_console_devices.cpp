// torvik-keys write into several devices at once: a line (or a JSON object) for each device as it ends,
// the summary, the exit code that only a full success makes 0, and each device's write in the history.
#include "TKeysRunner.h"
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/history/TWriteHistory.h"

#include <QtTest>
#include <memory>

using TReply = TPtyDevice::TReply;

namespace {

const QByteArray Table = "N;K\n1;L1\n2;L2\n3;L3\n";

TReply SlowOk() { return {{"#", "OK", "\r\n"}, 50}; }

} // namespace

class TstConsoleDevices : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Data = std::make_unique<QTemporaryDir>();
        Keys.SetDataHome(Data->path());
    }
    void cleanup() { Data.reset(); }

    void allAmongPorts();
    void allFindsNone();
    void samePortTwice_data();
    void samePortTwice();
    void oneFails_data();
    void oneFails();
    void json();
    void usage_data();
    void usage();

private:
    QString TableFile() { return WriteFixture(Dir, QStringLiteral("site.csv"), Table); }
    QVector<TWriteHistory::TEntry> Kept() const
    {
        return TWriteHistory(Keys.DataHome() + QStringLiteral("/Corvane/TorvikPrepare/history")).Entries();
    }
    // The lines about the devices, in the order they came, without the list building's report.
    static QStringList DeviceLines(const QString &Out)
    {
        QStringList lines;
        for (const QString &line : Out.split('\n', Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("/dev/")))
                lines.append(line);
        return lines;
    }

    QTemporaryDir Dir;
    std::unique_ptr<QTemporaryDir> Data; // the history of each test function
    TKeysRunner Keys{QStringLiteral(TORVIK_KEYS)};
};

// --all with ports given searches only those: the silent one is no device and is left alone; the three
// devices get the search's "#V", then exactly the lines of a single write (which asks its port again).
void TstConsoleDevices::allAmongPorts()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice alone;
    QCOMPARE(Keys.Run({"write", TableFile(), "--port", alone.PortName()}).Exit, 0);
    TPtyDevice first, silent, second, third;
    silent.SetIdentity(TReply::Silent());
    QStringList args{"write", TableFile(), "--all"};
    for (const TPtyDevice *device : {&first, &silent, &second, &third})
        args << "--port" << device->PortName();
    const TKeysRun run = Keys.Run(args);
    QCOMPARE(run.Exit, 0);
    QStringList expected;
    for (const TPtyDevice *device : {&first, &second, &third}) {
        expected.append(device->PortName() + QStringLiteral(": #Torvik 1.0: записан"));
        QCOMPARE(device->Lines(), QList<QByteArray>{"#V"} + alone.Lines());
    }
    QStringList lines = DeviceLines(run.Out);
    lines.sort();
    expected.sort();
    QCOMPARE(lines, expected);
    QVERIFY2(run.Out.endsWith(QStringLiteral("\nЗаписано в 3 из 3 устройств\n")), qPrintable(run.Out));
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"}); // asked by the search, then left alone
    QCOMPARE(run.Err, QString());
    QCOMPARE(Kept().size(), 4); // the single write's and the three
}

// No device among the ports: nothing is sent, and each port's answer is told, as the write to one device
// tells it.
void TstConsoleDevices::allFindsNone()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice silent, refusing;
    silent.SetIdentity(TReply::Silent());
    refusing.SetIdentity(TReply::Line("#Other 2.0"));
    const TKeysRun run =
        Keys.Run({"write", TableFile(), "--all", "--port", silent.PortName(), "--port", refusing.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(!run.Out.contains("Записано"), qPrintable(run.Out)); // the build's report only
    QCOMPARE(run.Err, "Торвик не найден: набор ключей в УОО Торвик не изменён, ничего не отправлено\n\n" +
                          silent.PortName() + ": открыт, ответ: нет ответа\n" + refusing.PortName() +
                          ": открыт, ответ: #Other 2.0\n");
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
    QVERIFY(Kept().isEmpty());
}

void TstConsoleDevices::samePortTwice_data()
{
    QTest::addColumn<QString>("spelling"); // the second --port; %1: the port's name in /dev/pts
    QTest::newRow("the same name") << QStringLiteral("/dev/pts/%1");
    QTest::newRow("another spelling") << QStringLiteral("/dev/pts//%1");
}

// One device named by two --port is written once: two writes at once to one port would share its lines,
// and "2 из 2" would count a device that is not there.
void TstConsoleDevices::samePortTwice()
{
    TORVIK_NEEDS_PTY();
    QFETCH(QString, spelling);
    TPtyDevice alone;
    QCOMPARE(Keys.Run({"write", TableFile(), "--port", alone.PortName()}).Exit, 0);
    TPtyDevice device;
    const QString other = spelling.arg(device.PortName().section(QLatin1Char('/'), -1));
    const TKeysRun run = Keys.Run({"write", TableFile(), "--port", device.PortName(), "--port", other});
    QCOMPARE(run.Exit, 0);
    QCOMPARE(DeviceLines(run.Out), QStringList{device.PortName() + QStringLiteral(": #Torvik 1.0: записан")});
    QVERIFY2(run.Out.endsWith(QStringLiteral("\nЗаписано в 1 из 1 устройства\n")), qPrintable(run.Out));
    QCOMPARE(device.Lines(), alone.Lines());
    QCOMPARE(Kept().size(), 2);
}

void TstConsoleDevices::oneFails_data()
{
    QTest::addColumn<int>("fault"); // 0: hang-up at the second block, 1: "#ERR" to it, 2: silent port
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("kept");
    QTest::newRow("hang-up") << 0 << QString() << 3;
    QTest::newRow("#ERR") << 1
                          << QStringLiteral(": #Torvik 1.0: Ошибка #ERR при записи в Торвик (подтверждено "
                                            "блоков: 1 из 3)")
                          << 3;
    QTest::newRow("no device") << 2 << QStringLiteral(": Торвик не найден") << 2;
}

// Named ports are each written: the one that fails ends its own write, the others finish; exit 1 names it.
void TstConsoleDevices::oneFails()
{
    TORVIK_NEEDS_PTY();
    QFETCH(int, fault);
    QFETCH(QString, outcome);
    QFETCH(int, kept);
    TPtyDevice first, failing, third;
    for (TPtyDevice *device : {&first, &failing, &third})
        device->SetDefaultBlockReply(SlowOk());
    if (fault == 0)
        failing.HangUpAtBlock(2);
    else if (fault == 1)
        failing.SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR")});
    else
        failing.SetIdentity(TReply::Silent());
    // Three keys of one type in blocks of ten: one block; more keys make three.
    QByteArray table = "N;K\n";
    for (int i = 1; i <= 25; ++i)
        table += QByteArray::number(i) + ";L" + QByteArray::number(i) + '\n';
    const QString file = WriteFixture(Dir, QStringLiteral("big.csv"), table);
    const TKeysRun run = Keys.Run({"write", file, "--port", first.PortName(), "--port", failing.PortName(),
                                   "--port", third.PortName()});
    QCOMPARE(run.Exit, 1);
    const QStringList lines = DeviceLines(run.Out);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.contains(first.PortName() + QStringLiteral(": #Torvik 1.0: записан")));
    QVERIFY(lines.contains(third.PortName() + QStringLiteral(": #Torvik 1.0: записан")));
    const QString failed = lines.filter(failing.PortName()).value(0);
    if (outcome.isEmpty())
        QVERIFY2(failed.endsWith(QStringLiteral("(подтверждено блоков: 1 из 3)")), qPrintable(failed));
    else
        QCOMPARE(failed, failing.PortName() + outcome);
    QVERIFY(run.Out.endsWith(QStringLiteral("\nЗаписано в 2 из 3 устройств\n")));
    QCOMPARE(run.Err, QStringLiteral("Не записаны: ") + failing.PortName() + '\n');
    QCOMPARE(first.Lines().last(), QByteArray("#S"));
    QCOMPARE(third.Lines().last(), QByteArray("#S"));
    const QVector<TWriteHistory::TEntry> entries = Kept();
    QCOMPARE(entries.size(), kept);
    for (const TWriteHistory::TEntry &entry : entries)
        QCOMPARE(entry.Failed, entry.Port.Name == failing.PortName());
}

// One object a line for each device on standard output; the summary goes to standard error.
void TstConsoleDevices::json()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice first, second;
    second.SetDefaultBlockReply(TReply::Line("#ERR"));
    const TKeysRun run =
        Keys.Run({"write", TableFile(), "--json", "--port", first.PortName(), "--port", second.PortName()});
    QCOMPARE(run.Exit, 1);
    QMap<QString, QJsonObject> objects;
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith('{'))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        objects.insert(object.value("port").toString(), object);
    }
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[first.PortName()], (QJsonObject{{"port", first.PortName()},
                                                     {"device", "#Torvik 1.0"},
                                                     {"written", true},
                                                     {"result", "Набор ключей сохранен в УОО Торвик"},
                                                     {"acknowledged", 1},
                                                     {"blocks", 1}}));
    QCOMPARE(objects[second.PortName()].value("written"), QJsonValue(false));
    QCOMPARE(objects[second.PortName()].value("result"), QJsonValue("Ошибка #ERR при записи в Торвик"));
    QCOMPARE(objects[second.PortName()].value("acknowledged"), QJsonValue(0));
    QVERIFY(!run.Out.contains(QStringLiteral("Записано в")));
    QCOMPARE(run.Err, QStringLiteral("Не записаны: ") + second.PortName() +
                          QStringLiteral("\nЗаписано в 1 из 2 устройств\n"));
}

void TstConsoleDevices::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    QTest::newRow("json for one device")
        << QStringList{"--json"} << "--json - только с --all или несколькими --port";
    QTest::newRow("empty second port")
        << QStringList{"--port", "/dev/null", "--port", ""} << "Не задано имя порта для --port";
}

void TstConsoleDevices::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const TKeysRun run = Keys.Run(QStringList{"write", TableFile()} + args);
    QCOMPARE(run.Exit, 2);
    QVERIFY2(run.Err.startsWith(err), qPrintable(run.Err));
    QCOMPARE(run.Out, QString()); // told before the table is read
}

QTEST_GUILESS_MAIN(TstConsoleDevices)
#include "tst_console_devices.moc"
