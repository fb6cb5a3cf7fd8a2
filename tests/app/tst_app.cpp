// The program's start-up and teardown: the order of the four application-wide objects, exceptions,
// the argument list, and the two ways to end a real run.
#include "TPtyDevice.h"
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "app/TAppRunner.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "sound/TSound.h"
#include "sound/TSoundGlobal.h"
#include "ui/TMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace {

QStringList Log;
const int Rows = 3000;

QString AppState() { return QCoreApplication::instance() ? QStringLiteral("app") : QStringLiteral("no app"); }

struct TLogSound : TSound {
    ~TLogSound() override { Log << "~Sound " + AppState(); }
};
struct TLogModel : TKeyDataModel {
    ~TLogModel() override { Log << "~Model " + AppState(); }
};
struct TLogUtil : TKeyDataUtil {
    ~TLogUtil() override { Log << "~Util " + AppState(); }
};
struct TLogDvc : TTorvikDvc {
    ~TLogDvc() override { Log << "~Dvc " + AppState(); }
};

// Creates the logging objects; the object named by Throwing throws instead of being created.
TAppFactory LoggingFactory(const QString &Throwing)
{
    auto create = [Throwing](const QString &Name, auto Make) {
        return [Throwing, Name, Make] {
            Log << "+" + Name;
            if (Name == Throwing)
                throw std::runtime_error("start-up failed");
            return Make();
        };
    };
    TAppFactory f;
    f.CreateSound = create("Sound", [] { return static_cast<TSound *>(new TLogSound); });
    f.CreateKeyDataModel = create("Model", [] { return static_cast<TKeyDataModel *>(new TLogModel); });
    f.CreateKeyDataUtil = create("Util", [] { return static_cast<TKeyDataUtil *>(new TLogUtil); });
    f.CreateTorvikDvc = create("Dvc", [] { return static_cast<TTorvikDvc *>(new TLogDvc); });
    f.RunWindow = [Throwing](QApplication &App, const QStringList &Args, const QList<QByteArray> &) {
        Log << "window " + Args.join('|');
        if (Throwing == "window")
            throw 42; // any type of exception
        if (Throwing == "event loop") {
            QTimer::singleShot(0, [] { throw std::runtime_error("handler failed"); });
            return App.exec();
        }
        return Throwing == "code 3" ? 3 : 0;
    };
    return f;
}

int Run(const TAppFactory &Factory, QList<QByteArray> Args = {"TorvikPrepare"})
{
    std::vector<char *> argv;
    for (QByteArray &arg : Args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = int(Args.size());
    return RunApp(argc, argv.data(), Factory);
}

TMainWindow *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TMainWindow *>(w))
            return window;
    return nullptr;
}

QAction *ExitAction()
{
    if (TMainWindow *window = MainWindow())
        for (QAction *action : window->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Выход"))
                return action;
    return nullptr;
}

// Files written meanwhile cannot grow beyond Bytes: a disk that fills up in the middle of a save.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a failed write instead of the end of the process
        getrlimit(RLIMIT_FSIZE, &Old);
        rlimit limit = Old;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit Old{};
};

// A real message box runs an event loop of its own; once the application has been told to quit, such a
// loop ends at once and the box vanishes unread.
bool BoxCanStayOpen()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 1;
}

QByteArray TableOf(int Rows)
{
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= Rows; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + "\n";
    return csv;
}

} // namespace

class TstApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void init() { Log.clear(); }

    void lifetime_data();
    void lifetime();
    void argumentsFromLocal8Bit();
    void windowIdentity();
    void realRunEnds_data();
    void realRunEnds();
    void leavingWhileACommandRuns_data();
    void leavingWhileACommandRuns();
};

void TstApp::lifetime_data()
{
    QTest::addColumn<QString>("throwing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("log");

    const QStringList teardown{"~Dvc no app", "~Util no app", "~Model no app", "~Sound no app"};
    QTest::newRow("normal run") << "" << 0
                                << QStringList{"+Sound", "+Model", "+Util", "+Dvc", "window TorvikPrepare"} +
                                       teardown;
    QTest::newRow("event loop's code")
        << "code 3" << 3
        << QStringList{"+Sound", "+Model", "+Util", "+Dvc", "window TorvikPrepare"} + teardown;
    QTest::newRow("first throws") << "Sound" << -1 << QStringList{"+Sound"};
    QTest::newRow("third throws") << "Util" << -1
                                  << QStringList{"+Sound", "+Model", "+Util", "~Model no app",
                                                 "~Sound no app"};
    QTest::newRow("fourth throws") << "Dvc" << -1
                                   << QStringList{"+Sound",       "+Model",        "+Util",        "+Dvc",
                                                  "~Util no app", "~Model no app", "~Sound no app"};
    QTest::newRow("event loop throws")
        << "event loop" << -1
        << QStringList{"+Sound", "+Model", "+Util", "+Dvc", "window TorvikPrepare"} + teardown;
    QTest::newRow("window throws") << "window" << -1
                                   << QStringList{"+Sound", "+Model", "+Util", "+Dvc",
                                                  "window TorvikPrepare"} +
                                          teardown;
}

void TstApp::lifetime()
{
    QFETCH(QString, throwing);
    QFETCH(int, exitCode);
    QFETCH(QStringList, log);
    QCOMPARE(Run(LoggingFactory(throwing)), exitCode);
    QCOMPARE(Log, log);
    QVERIFY(!Sound && !KeyDataModel && !KeyDataUtil && !TorvikDvc);
    QVERIFY(!QCoreApplication::instance());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Corvane"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("TorvikPrepare"));
}

void TstApp::argumentsFromLocal8Bit()
{
    Run(LoggingFactory(QString()), {"/opt/torvik/TorvikPrepare", "-fo=C:\\My keys\\ключи.csv", "-ds"});
    QCOMPARE(Log[4], QStringLiteral("window /opt/torvik/TorvikPrepare|-fo=C:\\My keys\\ключи.csv|-ds"));
}

// Docks and task bars group the windows under the menu entry and show the program's own icon.
void TstApp::windowIdentity()
{
    TAppFactory factory = LoggingFactory(QString());
    QString desktopName;
    QImage icon;
    QImage ownIcon;
    factory.RunWindow = [&](QApplication &, const QStringList &, const QList<QByteArray> &) {
        desktopName = QGuiApplication::desktopFileName();
        QWidget window;
        icon = window.windowIcon().pixmap(32).toImage();
        ownIcon = QIcon(QStringLiteral(":/icons/ru.corvane.TorvikPrepare.svg")).pixmap(32).toImage();
        return 0;
    };
    QCOMPARE(Run(factory), 0);
    QCOMPARE(desktopName, QStringLiteral("ru.corvane.TorvikPrepare"));
    QVERIFY(!ownIcon.isNull()); // the SVG from the resources, drawn
    QCOMPARE(icon, ownIcon);
}

void TstApp::realRunEnds_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("menu command Выход") << false;
    QTest::newRow("window closed") << true;
}

// The program as it starts for real; only the way it ends is chosen here. Only closing saves.
void TstApp::realRunEnds()
{
    QFETCH(bool, closeWindow);
    ClearSettings();
    TAppFactory factory = TAppFactory::Default();
    const auto runWindow = factory.RunWindow;
    bool found = false;
    factory.RunWindow = [&](QApplication &App, const QStringList &Args, const QList<QByteArray> &ArgBytes) {
        QTimer::singleShot(50, [&] {
            QAction *exit = ExitAction();
            found = exit != nullptr;
            if (closeWindow)
                MainWindow()->close();
            else if (exit)
                exit->trigger();
        });
        QTimer::singleShot(10000, &App, &QCoreApplication::quit); // never hang the suite
        return runWindow(App, Args, ArgBytes);
    };
    QCOMPARE(Run(factory), 0);
    QVERIFY(found);
    QCOMPARE(QSettings(QStringLiteral("Corvane"), QStringLiteral("TorvikPrepare")).allKeys().size(),
             closeWindow ? 7 : 0);
    QVERIFY(!Sound && !KeyDataModel && !KeyDataUtil && !TorvikDvc);
}

void TstApp::leavingWhileACommandRuns_data()
{
    QTest::addColumn<bool>("closeWindow"); // else the menu command "Выход"
    QTest::addColumn<QString>("during");   // the report during which the operator asks to leave
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("deviceLines");

    const QString saved = QStringLiteral("information Сохранен файл %list");
    const QString saveFailed = QStringLiteral("critical Ошибка записи файла %list");
    const QString written = QStringLiteral("information Набор ключей сохранен в УОО Торвик");
    const int allLines = 1 + Rows / 10 + 1; // "#V", the blocks, "#S"
    for (const bool closeWindow : {true, false}) {
        const char *how = closeWindow ? "window closed" : "Выход";
        QTest::addRow("%s during the save", how)
            << closeWindow << "Сохранение" << false << QStringList{saved} << 0;
        QTest::addRow("%s during a failing save", how)
            << closeWindow << "Сохранение" << true << QStringList{saveFailed} << 0;
        QTest::addRow("%s during the device write", how)
            << closeWindow << "Запись" << false << QStringList{saved, written} << allLines;
    }
}

// Started with -fo -fs -ds; the operator asks to leave in the middle of one step. That step runs to its
// end and shows its result; then the program ends without starting another step.
void TstApp::leavingWhileACommandRuns()
{
    QFETCH(bool, closeWindow);
    QFETCH(QString, during);
    QFETCH(bool, diskFull);
    QFETCH(QStringList, boxes);
    QFETCH(int, deviceLines);
    ClearSettings();
    QTemporaryDir dir;
    const QString table = WriteFixture(dir, QStringLiteral("keys.csv"), TableOf(Rows));
    const QString list = dir.filePath(QStringLiteral("keys.txt"));
    TPtyDevice device;
    QStringList shown;
    TAppFactory factory = TAppFactory::Default();
    factory.RunWindow = [&](QApplication &App, const QStringList &Args, const QList<QByteArray> &ArgBytes) {
        TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
        TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc}, Args, ArgBytes);
        auto recorder = std::make_unique<TRecordingDialogs>();
        TRecordingDialogs *dialogs = recorder.get();
        window.SetDialogs(std::move(recorder));
        dialogs->OnBox = [&] {
            const TRecordingDialogs::TBox &box = dialogs->Boxes.constLast();
            shown.append(box.Kind + " " + box.Text + (window.isVisible() ? "" : " (window gone)") +
                         (BoxCanStayOpen() ? "" : " (box closes at once)"));
        };
        bool asked = false;
        const auto leave = [&] {
            if (std::exchange(asked, true))
                return;
            // Both arrive as events, which the running step lets through.
            if (closeWindow)
                QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
            else
                QTimer::singleShot(0, ExitAction(), &QAction::trigger);
        };
        QObject::connect(KeyDataUtil, &TKeyDataUtil::SignSetProgressState, &window, [&](const QString &Txt) {
            if (Txt == during)
                leave();
        });
        // The device write runs beside the window: it is asked to leave once the first block is out.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            if (during == QStringLiteral("Запись") && device.BlockCount() > 0)
                leave();
        });
        watch.start(1);
        QTimer::singleShot(60000, &App, &QCoreApplication::quit); // never hang the suite
        return App.exec();
    };
    std::unique_ptr<TFileSizeLimit> limit;
    if (diskFull)
        limit = std::make_unique<TFileSizeLimit>(Rows * 20 / 3);
    const int exitCode = Run(factory, {"TorvikPrepare", "-fo=" + QFile::encodeName(table),
                                       "-fs=" + QFile::encodeName(list), "-ds"});
    limit.reset();
    QCOMPARE(exitCode, 0);
    QCOMPARE(shown, boxes.replaceInStrings(QStringLiteral("%list"), list));
    QCOMPARE(device.Lines().size(), deviceLines);
    if (deviceLines)
        QCOMPARE(device.Lines().constLast(), QByteArray("#S")); // the write was not cut short
    QCOMPARE(QFile(list).size(), diskFull ? 0 : Rows * 20);
    QCOMPARE(QSettings(QStringLiteral("Corvane"), QStringLiteral("TorvikPrepare")).allKeys().size(),
             closeWindow ? 7 : 0);
}

int main(int argc, char *argv[])
{
    // No application object here: every run makes and destroys its own.
    TstApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app.moc"
