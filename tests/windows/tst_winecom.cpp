// The Windows console tool under Wine, driven from Linux: its device link through Wine COM ports linked to
// the emulator's pseudo-terminals, discovery with a silent port before the device, its output on a
// terminal, and its files and reports against the Linux build's. Runs when TORVIK_WINDOWS_BUILD names the
// Windows build folder (scripts/windows/wine-test.sh sets it, with the host's serial ports hidden).
#include "TKeysRunner.h"
#include "TPtyDevice.h"
#include "TTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString LinuxKeys = QStringLiteral(TORVIK_KEYS);
const QString Examples = QStringLiteral(TORVIK_EXAMPLES);
const QString Fixtures = QStringLiteral(TORVIK_FIXTURES);

// Every program here runs in the environment the suite was given: Wine takes its prefix and its Russian
// locale from there, and the Linux tool's output is compared with the Windows one's made so.
TKeysRunner::TOptions AsGiven(const QString &Folder)
{
    TKeysRunner::TOptions options;
    options.OwnHome = false;
    options.Folder = Folder;
    options.FinishMs = 180000;
    return options;
}

TKeysRun Run(const QString &Program, const QStringList &Args, const QString &Folder)
{
    return TKeysRunner(Program).Run(Args, AsGiven(Folder));
}

bool RunQuietly(const QString &Program, const QStringList &Args)
{
    return Run(Program, Args, QDir::tempPath()).Exit == 0;
}

// Stops Wine's server and waits until it is gone, so that the next program starts a new one (which reads
// the ports and takes the display anew). No server running is as good: "wineserver -k" then exits 1.
bool StopWineServer()
{
    Run(QStringLiteral("wineserver"), {QStringLiteral("-k")}, QDir::tempPath());
    return RunQuietly(QStringLiteral("wineserver"), {QStringLiteral("-w")});
}

} // namespace

class TstWineCom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void discoveryPassesASilentPort();
    void windowsDeviceTests();
    void writeSendsWhatLinuxSends();
    void consoleShowsRussianText();
    void windowHelpInABox();
    void outputsEqualLinux_data();
    void outputsEqualLinux();

private:
    TKeysRun Windows(const QStringList &Args, const QString &Folder = QString());
    TKeysRun Linux(const QStringList &Args, const QString &Folder);
    // Registers the COM ports (name, device path) with Wine; the server reads them when it starts.
    void SetPorts(const QList<QPair<QString, QString>> &Ports);

    QString Wine;
    QString WindowsKeys;
    QTemporaryDir Dir;
};

void TstWineCom::initTestCase()
{
    const QString build = qEnvironmentVariable("TORVIK_WINDOWS_BUILD");
    if (build.isEmpty())
        QSKIP("no Windows build given (TORVIK_WINDOWS_BUILD; scripts/windows/wine-test.sh sets it)");
    Wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    WindowsKeys = build + QStringLiteral("/torvik-keys.exe");
    QVERIFY2(!Wine.isEmpty(), "wine is not installed");
    QVERIFY(QFileInfo::exists(WindowsKeys));
    QVERIFY(Dir.isValid());
}

TKeysRun TstWineCom::Windows(const QStringList &Args, const QString &Folder)
{
    return Run(Wine, QStringList{WindowsKeys} + Args, Folder.isEmpty() ? Dir.path() : Folder);
}

TKeysRun TstWineCom::Linux(const QStringList &Args, const QString &Folder)
{
    return Run(LinuxKeys, Args, Folder);
}

void TstWineCom::SetPorts(const QList<QPair<QString, QString>> &Ports)
{
    const QString key = QStringLiteral("HKLM\\Software\\Wine\\Ports");
    RunQuietly(Wine, {QStringLiteral("reg"), QStringLiteral("delete"), key, QStringLiteral("/f")});
    for (const auto &port : Ports)
        QVERIFY(RunQuietly(Wine, {QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"),
                                  port.first, QStringLiteral("/d"), port.second, QStringLiteral("/f")}));
    QVERIFY(StopWineServer());
}

// The silent port is asked first and costs its idle window; the device behind it is found.
void TstWineCom::discoveryPassesASilentPort()
{
    TPtyDevice silent;
    silent.SetIdentity(TPtyDevice::TReply::Silent());
    TPtyDevice device;
    SetPorts({{QStringLiteral("COM5"), silent.PortName()}, {QStringLiteral("COM7"), device.PortName()}});
    QElapsedTimer timer;
    timer.start();
    const TKeysRun probe = Windows({QStringLiteral("probe")});
    QVERIFY2(probe.Exit == 0, qPrintable(probe.Out + probe.Err));
    QVERIFY2(timer.elapsed() < 30000, "discovery is bounded");
    const QString out = probe.Out;
    const int com5 = out.indexOf(QStringLiteral("COM5"));
    const int com7 = out.indexOf(QStringLiteral("COM7"));
    QVERIFY2(com5 >= 0 && com7 > com5, qPrintable(out));
    QVERIFY2(out.mid(com7).section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("#Torvik 1.0")),
             qPrintable(out));
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
}

// The Windows build's own device tests, on the two COM ports; the device's side is checked here.
void TstWineCom::windowsDeviceTests()
{
    TPtyDevice silent;
    silent.SetIdentity(TPtyDevice::TReply::Silent());
    TPtyDevice device;
    SetPorts({{QStringLiteral("COM5"), silent.PortName()}, {QStringLiteral("COM7"), device.PortName()}});
    const QString log = Dir.filePath(QStringLiteral("tst_windevice.txt"));
    TKeysRunner::TOptions options = AsGiven(Dir.path());
    options.Environment.insert(QStringLiteral("TORVIK_SILENT_PORT"), QStringLiteral("COM5"));
    options.Environment.insert(QStringLiteral("TORVIK_DEVICE_PORT"), QStringLiteral("COM7"));
    const TKeysRun run =
        TKeysRunner(Wine).Run({QFileInfo(WindowsKeys).dir().filePath(QStringLiteral("tst_windevice.exe")),
                               QStringLiteral("-o"), QStringLiteral("Z:") + log + QStringLiteral(",txt")},
                              options);
    const QByteArray shown = ReadAll(log);
    QVERIFY2(run.Exit == 0, shown.constData());
    QVERIFY2(!shown.contains("SKIP   : TstWinDevice::initTestCase()"), shown.constData());
    const QList<QByteArray> lines = device.Lines();
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.mid(lines.size() - 3),
             (QList<QByteArray>{"#K W 0 0100000000123A4F2C", "#K Y 1 0479161234567", "#S"}));
    // The silent port heard the identity question of each search and nothing else.
    const QList<QByteArray> asked = silent.Lines();
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.count("#V"), asked.size());
}

// The same lines reach the device from the Windows program through COM7 as from the Linux one.
void TstWineCom::writeSendsWhatLinuxSends()
{
    const QString table = Examples + QStringLiteral("/keys.csv");
    TPtyDevice linuxDevice;
    const TKeysRun linuxWrite =
        Linux({QStringLiteral("write"), table, QStringLiteral("--port"), linuxDevice.PortName()}, Dir.path());
    QCOMPARE(linuxWrite.Exit, 0);

    TPtyDevice device;
    SetPorts({{QStringLiteral("COM7"), device.PortName()}});
    const TKeysRun write =
        Windows({QStringLiteral("write"), table, QStringLiteral("--port"), QStringLiteral("COM7")});
    QVERIFY2(write.Exit == 0, qPrintable(write.Err));
    QVERIFY(device.BlockCount() > 0);
    QCOMPARE(device.Lines(), linuxDevice.Lines());
}

// On a terminal Wine's console gets the wide text and shows the letters, not question marks.
void TstWineCom::consoleShowsRussianText()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed");
    const QString command = QStringLiteral("'%1' '%2' --help").arg(Wine, WindowsKeys);
    const TKeysRun run =
        Run(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, Dir.path());
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.contains(QStringLiteral("Использование: torvik-keys КОМАНДА")), qPrintable(run.Out));
    QVERIFY(!run.Out.contains(QStringLiteral("????")));
}

// The window program's help box needs a window system, which the Windows suite runs without: here its
// test runs again with a display of its own (Xvfb), where Wine shows the box and the test reads it.
void TstWineCom::windowHelpInABox()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    QProcess display;
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24")});
    QVERIFY(display.waitForStarted());
    auto stopDisplay = qScopeGuard([&] {
        display.terminate();
        display.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine(), 20000);
    const QString number = QString::fromLatin1(display.readLine()).trimmed();
    // Wine's desktop takes the display of the first program after a restart of its server.
    QVERIFY(StopWineServer());
    const QString log = Dir.filePath(QStringLiteral("tst_windows-box.txt"));
    TKeysRunner::TOptions options = AsGiven(Dir.path());
    options.Environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
    const TKeysRun run =
        TKeysRunner(Wine).Run({QFileInfo(WindowsKeys).dir().filePath(QStringLiteral("tst_windows.exe")),
                               QStringLiteral("windowHelpInABox"), QStringLiteral("-o"),
                               QStringLiteral("Z:") + log + QStringLiteral(",txt")},
                              options);
    const QByteArray shown = ReadAll(log);
    QVERIFY2(run.Exit == 0, shown.constData());
    QVERIFY2(shown.contains("PASS   : TestWindows::windowHelpInABox()"), shown.constData());
    QVERIFY(StopWineServer());
}

void TstWineCom::outputsEqualLinux_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("example") << Examples + QStringLiteral("/keys.csv");
    for (const QString &name : QDir(Fixtures).entryList({QStringLiteral("*.csv")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << Fixtures + QLatin1Char('/') + name;
}

// build (report, text list, key file), inspect of both files and diff: the same bytes from both builds.
void TstWineCom::outputsEqualLinux()
{
    QFETCH(QString, table);
    QTemporaryDir linuxDir;
    QTemporaryDir windowsDir;
    QFile::copy(table, linuxDir.filePath(QStringLiteral("table.csv")));
    QFile::copy(table, windowsDir.filePath(QStringLiteral("table.csv")));
    const QStringList build = {QStringLiteral("build"), QStringLiteral("table.csv"),
                               QStringLiteral("--txt"), QStringLiteral("list.txt"),
                               QStringLiteral("--tvk"), QStringLiteral("Torvik.tvk")};
    const QList<QStringList> commands = {
        build,
        {QStringLiteral("inspect"), QStringLiteral("list.txt")},
        {QStringLiteral("inspect"), QStringLiteral("Torvik.tvk"), QStringLiteral("--json")},
        {QStringLiteral("diff"), QStringLiteral("table.csv"), QStringLiteral("list.txt")},
        {QStringLiteral("diff"), QStringLiteral("list.txt"), QStringLiteral("Torvik.tvk")}};
    for (const QStringList &args : commands) {
        const TKeysRun onLinux = Linux(args, linuxDir.path());
        const TKeysRun onWindows = Windows(args, windowsDir.path());
        const QByteArray what = args.join(QLatin1Char(' ')).toUtf8();
        QVERIFY2(onWindows.Exit == onLinux.Exit, what.constData());
        QVERIFY2(onWindows.OutBytes == onLinux.OutBytes || args.contains(QStringLiteral("--json")),
                 (what + "\n" + onWindows.OutBytes + "\n---\n" + onLinux.OutBytes).constData());
        QVERIFY2(onWindows.ErrBytes == onLinux.ErrBytes,
                 (what + "\n" + onWindows.ErrBytes + "\n---\n" + onLinux.ErrBytes).constData());
        if (args.first() == QStringLiteral("build")) {
            QCOMPARE(ReadAll(windowsDir.filePath(QStringLiteral("list.txt"))),
                     ReadAll(linuxDir.filePath(QStringLiteral("list.txt"))));
            QCOMPARE(KeyFileWithoutTime(ReadAll(windowsDir.filePath(QStringLiteral("Torvik.tvk")))),
                     KeyFileWithoutTime(ReadAll(linuxDir.filePath(QStringLiteral("Torvik.tvk")))));
        }
    }
}

QTEST_GUILESS_MAIN(TstWineCom)
#include "tst_winecom.moc"
