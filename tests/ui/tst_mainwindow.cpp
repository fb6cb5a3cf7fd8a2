// The main window: its menus, command states, progress display, settings, and the open, save and
// device commands as the operator runs them.
#include "TPtyDevice.h"
#include "TWindowFixture.h"
#include "TZipMaker.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "ui/TMainWindow.h"
#include "ui/TReportButton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using TBox = TRecordingDialogs::TBox;
Q_DECLARE_METATYPE(TBox)

namespace {

// The longest a 5 ms timer may wait while a write runs beside the window: 50 ms, as an operator sees no
// stall; a sanitized build runs every turn several times slower, and is still held well below the 150 ms
// the device is silent.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVIK_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TORVIK_ADDRESS_SANITIZER)
const qint64 LongestTimerGapMs = 110;
#else
const qint64 LongestTimerGapMs = 50;
#endif

const QStringList AllKeys{"MainWinGeometry", "MainWinState", "LastDir", "Separator",
                          "FileHasHeader",   "KeyColumn",    "KeyType"};

QSettings Store() { return QSettings(QStringLiteral("Corvane"), QStringLiteral("TorvikPrepare")); }

QAction *Action(TMainWindow &Window, const QString &Text)
{
    for (QAction *action : Window.findChildren<QAction *>())
        if (action->text() == Text)
            return action;
    qFatal("no action %s", qPrintable(Text));
    return nullptr;
}

const QStringList Commands{"Открыть файл...", "Сохранить файл для FTP...", "Сохранить в текстовой файл...",
                           "Выход",           "Записать в устройство...",  "&Параметры"};

QList<bool> EnabledStates(TMainWindow &Window)
{
    QList<bool> states;
    for (const QString &text : Commands)
        states.append(Action(Window, text)->isEnabled());
    return states;
}

// What a window with this geometry stores, as if it had been closed like that on this screen.
// As saved on a screen ScreenWidth pixels wide, or on this one. Qt rejects a geometry from a screen of a
// much other width.
QByteArray StoredGeometry(const QRect &Geometry, int ScreenWidth = 0)
{
    QWidget widget;
    widget.setGeometry(Geometry);
    QByteArray stored = widget.saveGeometry();
    if (ScreenWidth != 0) {
        // After the magic number, the version, both rectangles, the screen's number and two flags.
        const int widthAt = 4 + 2 + 2 + 16 + 16 + 4 + 1 + 1;
        const quint32 width = qToBigEndian(quint32(ScreenWidth));
        stored.replace(widthAt, 4, reinterpret_cast<const char *>(&width), 4);
    }
    return stored;
}

// Before the window manager tells the frame, the window reckons with a title bar as high as this.
const int TitleBarGuess = 20;

QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The size the window takes where nothing usable is stored: 800 x 600 as far as the screen holds it with
// the title bar.
QSize DefaultShown() { return QSize(800, 600).boundedTo(ScreenArea().size() - QSize(0, TitleBarGuess)); }

bool TitleBarOnScreen(const QRect &Geometry)
{
    return ScreenArea().contains(QPoint(Geometry.center().x(), Geometry.top()));
}

// Keys of every kind and prefix, some unreadable, some repeated (a quarter of the rows), in random order.
QByteArray MixedTable(int Rows)
{
    QRandomGenerator random(Rows);
    const char *prefixes[] = {"", "L", "W", "R", "+", "P", " L"};
    QByteArray csv = "N;Key;Type\n";
    for (int i = 0; i < Rows; ++i) {
        QByteArray key = prefixes[random.bounded(7)] + QByteArray::number(random.bounded(Rows), 16);
        if (random.bounded(20) == 0)
            key += "zz";
        csv += QByteArray::number(i) + ';' + key + ';' + QByteArray::number(random.bounded(3)) + '\n';
    }
    return csv;
}

QString BoxText(const TBox &Box) { return Box.Kind + " | " + Box.Title + " | " + Box.Text; }

QStringList BoxTexts(const TRecordingDialogs &Dialogs)
{
    QStringList texts;
    for (const TBox &box : Dialogs.Boxes)
        texts.append(BoxText(box));
    return texts;
}

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void init();
    void cleanup();

    void windowLayout();
    void menus();
    void commandStates_data();
    void commandStates();
    void progressDisplay();
    void progressShownWhenItChanges();
    void firstStart();
    void settingsRoundTrip();
    void badStoredValues_data();
    void badStoredValues();
    void closeSavesExitDoesNot();
    void storedGeometryChecked_data();
    void storedGeometryChecked();
    void frameFitsScreens_data();
    void frameFitsScreens();
    void openCommand();
    void dialogsStartInDocuments_data();
    void dialogsStartInDocuments();
    void openFailureKeepsTable();
    void openWorkbook();
    void saveTextList();
    void saveFtpFolderRule_data();
    void saveFtpFolderRule();
    void saveFailureBox();
    void commandsDisabledWhileSaving();
    void closeDuringSaveWaitsForResult();
    void firstLeaveRequestDecides_data();
    void firstLeaveRequestDecides();
    void reportFieldAfterBuild();
    void saveUsesTheCheckedList_data();
    void saveUsesTheCheckedList();
    void openWhileChecking();
    void reportFieldSqueezes();
    void statusTextsKeepTheirRoom();
    void columnsFitTheKeys();
    void reportFollowsTheWrites();
    void notKeptWarningStays_data();
    void notKeptWarningStays();
    void dropOpensFile_data();
    void dropOpensFile();
    void deviceCommand_data();
    void deviceCommand();
    void windowLiveDuringWrite();

private:
    TMainWindow &Window() { return Fixture->Window(); }
    TRecordingDialogs &Dialogs() { return Fixture->Dialogs(); }
    const QTemporaryDir &Dir() const { return Fixture->Dir(); }
    void LoadTable(const QByteArray &Csv) { Fixture->LoadTable(Csv); }
    QToolButton *Report() { return Fixture->Report(); }

    std::unique_ptr<TWindowFixture> Fixture;
};

void TstMainWindow::init() { Fixture = std::make_unique<TWindowFixture>(); }

void TstMainWindow::cleanup() { Fixture.reset(); }

void TstMainWindow::windowLayout()
{
    TMainWindow &w = Window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Подготовка данных для УОО Торвик"));
    QVERIFY(w.isVisible());
    auto *view = qobject_cast<QTableView *>(w.centralWidget());
    QVERIFY(view);
    QCOMPARE(view->model(), KeyDataModel);
    QCOMPARE(view->minimumWidth(), 100);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(view->autoFillBackground());
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Window, QPalette::Base})
            QCOMPARE(view->palette().color(group, role), QColor(255, 255, 230));
    auto *label = Fixture->StatusLabel();
    auto *bar = w.statusBar()->findChild<QProgressBar *>();
    QVERIFY(label && bar);
    QCOMPARE(w.statusBar()->findChildren<QLabel *>().size(), 1);
    QVERIFY(w.statusBar()->findChild<QToolButton *>(QStringLiteral("ReportButton"))); // the report field
    QVERIFY(label->text().isEmpty());
    QVERIFY(bar->isHidden());
}

void TstMainWindow::menus()
{
    TMainWindow &w = Window();
    QStringList bar;
    for (QAction *action : w.menuBar()->actions())
        bar.append(action->text());
    QCOMPARE(bar, (QStringList{"&Файл", "&Торвик", "&Параметры"}));
    const QList<QAction *> top = w.menuBar()->actions();
    QVERIFY(!top[2]->menu());
    QStringList file;
    for (QAction *action : top[0]->menu()->actions())
        file.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    QCOMPARE(file, (QStringList{"Открыть файл...", "Сохранить файл для FTP...",
                                "Сохранить в текстовой файл...", "---", "Выход"}));
    QCOMPARE(top[1]->menu()->actions().size(), 3);
    QCOMPARE(top[1]->menu()->actions()[0]->text(), QStringLiteral("Записать в устройство..."));
    QCOMPARE(top[1]->menu()->actions()[1]->text(), QStringLiteral("Записать во все устройства..."));
    QVERIFY(top[1]->menu()->actions()[1]->shortcut().isEmpty());
    QCOMPARE(top[1]->menu()->actions()[2]->text(), QStringLiteral("Загрузить на устройство по FTP..."));
    for (const QString &text : Commands)
        QVERIFY2(Action(w, text)->shortcut().isEmpty(), qPrintable(text));
}

void TstMainWindow::commandStates_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("reports"); // "text/max/value" sent in turn; "" ends a report
    QTest::addColumn<QList<bool>>("enabled"); // in the order of Commands

    const QList<bool> idleEmpty{true, false, false, true, false, true};
    const QList<bool> idleRows{true, true, true, true, true, true};
    const QList<bool> busy{false, false, false, true, false, false};
    QTest::newRow("empty table") << QByteArray() << QStringList() << idleEmpty;
    QTest::newRow("table with rows") << QByteArray("K\n1\n") << QStringList() << idleRows;
    QTest::newRow("header only") << QByteArray("K\n") << QStringList() << idleEmpty;
    QTest::newRow("report running") << QByteArray("K\n1\n") << QStringList{"Запись/10/3"} << busy;
    QTest::newRow("report running, empty table") << QByteArray() << QStringList{"Сохранение/0/0"} << busy;
    QTest::newRow("report ended") << QByteArray("K\n1\n") << QStringList{"Запись/10/3", ""} << idleRows;
    QTest::newRow("report ended, empty table") << QByteArray() << QStringList{"Запись/10/3", ""} << idleEmpty;
}

void TstMainWindow::commandStates()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, reports);
    QFETCH(QList<bool>, enabled);
    LoadTable(table);
    for (const QString &report : reports) {
        const QStringList parts = report.split('/');
        if (report.isEmpty())
            emit KeyDataUtil->SignSetProgressState(QString(), 0, 0);
        else
            emit KeyDataModel->SignSetProgressState(parts[0], parts[1].toInt(), parts[2].toInt());
    }
    QCOMPARE(EnabledStates(Window()), enabled);
    QCOMPARE(Action(Window(), QStringLiteral("Записать во все устройства..."))->isEnabled(),
             Action(Window(), QStringLiteral("Записать в устройство..."))->isEnabled());
}

void TstMainWindow::progressDisplay()
{
    TMainWindow &w = Window();
    auto *label = Fixture->StatusLabel();
    auto *bar = w.statusBar()->findChild<QProgressBar *>();
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 25, 10);
    QCOMPARE(label->text(), QStringLiteral("Запись: "));
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->maximum(), 25);
    QCOMPARE(bar->value(), 10);
    QVERIFY(label->geometry().right() <= bar->geometry().left());
    emit KeyDataModel->SignSetProgressState(QStringLiteral("Построение списка"), 0, 0);
    QCOMPARE(bar->minimum(), 0); // 0 of 0: Qt's busy bar
    QCOMPARE(bar->maximum(), 0);
    emit KeyDataUtil->SignSetProgressState(QString(), 7, 7);
    QVERIFY(bar->isHidden());
    QVERIFY(label->text().isEmpty());
}

// A save reports every 16 records; the bar is set only when its length or its percentage changes.
void TstMainWindow::progressShownWhenItChanges()
{
    TMainWindow &w = Window();
    auto *label = Fixture->StatusLabel();
    auto *bar = w.statusBar()->findChild<QProgressBar *>();
    const int records = 100000;
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Сохранение"), records, 0);
    QSignalSpy setValues(bar, &QProgressBar::valueChanged);
    for (int i = 16; i < records; i += 16) {
        emit KeyDataUtil->SignSetProgressState(QStringLiteral("Сохранение"), records, i);
        if (i == records / 2)
            QCOMPARE(bar->text(), QStringLiteral("50%"));
    }
    // At most once a percent and once a pixel, of 6249 reports.
    QVERIFY2(setValues.count() <= 100 + bar->width(), qPrintable(QString::number(setValues.count())));
    QCOMPARE(bar->text(), QStringLiteral("99%"));
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), records, records - 16); // another text
    QCOMPARE(label->text(), QStringLiteral("Запись: "));
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 20, 10); // another maximum
    QCOMPARE(bar->maximum(), 20);
    QCOMPARE(bar->value(), 10);
    emit KeyDataUtil->SignSetProgressState(QString(), 0, 0);
    QVERIFY(bar->isHidden());
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 20, 10); // as before, but shown anew
    QVERIFY(!bar->isHidden());
    QCOMPARE(label->text(), QStringLiteral("Запись: "));
}

void TstMainWindow::firstStart()
{
    TMainWindow &w = Window();
    QCOMPARE(w.size(), DefaultShown());
    const TImportParams &p = w.GetParams();
    QCOMPARE(p.LastDir, QString());
    QCOMPARE(p.Separator, QLatin1Char(';'));
    QCOMPARE(p.FileHasHeader, true);
    QCOMPARE(p.KeyColumn, 1);
    QCOMPARE(p.KeyType, 1);
}

void TstMainWindow::settingsRoundTrip()
{
    {
        QSettings store = Store();
        store.setValue("LastDir", "/data/ключи");
        store.setValue("Separator", int(','));
        store.setValue("FileHasHeader", false);
        store.setValue("KeyColumn", 3);
        store.setValue("KeyType", 2);
    }
    TMainWindow &w = Window();
    QCOMPARE(w.GetParams().LastDir, QStringLiteral("/data/ключи"));
    QCOMPARE(w.GetParams().Separator, QLatin1Char(','));
    QCOMPARE(w.GetParams().FileHasHeader, false);
    QCOMPARE(w.GetParams().KeyColumn, 3);
    QCOMPARE(w.GetParams().KeyType, 2);
    w.resize(640, 480);
    w.close();
    QSettings store = Store();
    QCOMPARE(store.value("LastDir").toString(), QStringLiteral("/data/ключи"));
    QCOMPARE(store.value("Separator").toInt(), int(','));
    QCOMPARE(store.value("FileHasHeader").toBool(), false);
    QCOMPARE(store.value("KeyColumn").toInt(), 3);
    QCOMPARE(store.value("KeyType").toInt(), 2);
    Fixture->EndWindow();
    QCOMPARE(Window().size(), QSize(640, 480));
}

void TstMainWindow::badStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("loaded");

    QTest::newRow("separator 0") << "Separator" << QVariant(0) << QVariant(QChar(';'));
    QTest::newRow("separator not a number") << "Separator" << QVariant("abc") << QVariant(QChar(';'));
    QTest::newRow("separator tab") << "Separator" << QVariant(9) << QVariant(QChar('\t'));
    QTest::newRow("separator low 16 bits") << "Separator" << QVariant(65536 + 44) << QVariant(QChar(','));
    QTest::newRow("key column not a number") << "KeyColumn" << QVariant("x") << QVariant(0);
    QTest::newRow("key column negative") << "KeyColumn" << QVariant(-1) << QVariant(-1);
    QTest::newRow("key column as unsigned 32 bits") << "KeyColumn" << QVariant(4294967295u) << QVariant(-1);
    QTest::newRow("key type not a number") << "KeyType" << QVariant("Wiegand") << QVariant(0);
    QTest::newRow("key type out of range kept") << "KeyType" << QVariant(7) << QVariant(7);
    QTest::newRow("geometry garbage")
        << "MainWinGeometry" << QVariant(QByteArray("garbage")) << QVariant(DefaultShown());
    QTest::newRow("state garbage") << "MainWinState" << QVariant(QByteArray("garbage"))
                                   << QVariant(DefaultShown());
}

void TstMainWindow::badStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, loaded);
    Store().setValue(key, stored);
    TMainWindow &w = Window();
    const TImportParams &p = w.GetParams();
    if (key == "Separator")
        QCOMPARE(QVariant(p.Separator), loaded);
    else if (key == "KeyColumn")
        QCOMPARE(p.KeyColumn, loaded.toInt());
    else if (key == "KeyType")
        QCOMPARE(p.KeyType, loaded.toInt());
    else
        QCOMPARE(w.size(), loaded.toSize());
}

void TstMainWindow::closeSavesExitDoesNot()
{
    TMainWindow &w = Window();
    Action(w, QStringLiteral("Выход"))->trigger();
    QVERIFY(Store().allKeys().isEmpty());
    w.close();
    QStringList keys = Store().allKeys();
    keys.sort();
    QStringList expected = AllKeys;
    expected.sort();
    QCOMPARE(keys, expected);
}

void TstMainWindow::storedGeometryChecked_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("corrected");
    QTest::addColumn<int>("screenWidth"); // of the screen it was stored on, 0: this one

    const QRect area = ScreenArea();
    const QSize half = area.size() / 2;
    const QPoint inside = area.topLeft() + QPoint(10, 40);
    QTest::newRow("fits: kept") << QRect(inside, half) << false << 0;
    QTest::newRow("far larger than the screen") << QRect(area.topLeft(), QSize(100000, 100000)) << true << 0;
    QTest::newRow("one pixel too wide") << QRect(area.topLeft(), area.size() + QSize(1, 0)) << true << 0;
    QTest::newRow("one pixel too high") << QRect(area.topLeft(), area.size() + QSize(0, 1)) << true << 0;
    QTest::newRow("status bar below the screen")
        << QRect(QPoint(inside.x(), area.top() + area.height() * 3 / 4), half) << true << 0;
    QTest::newRow("bottom edge one pixel below the screen")
        << QRect(QPoint(inside.x(), area.bottom() + 2 - half.height()), half) << true << 0;
    QTest::newRow("right half past the screen")
        << QRect(QPoint(area.right() - half.width() / 2, inside.y()), half) << true << 0;
    QTest::newRow("larger than the screen, stored on a screen twice as wide")
        << QRect(area.topLeft() + QPoint(20, 20), area.size() * 3 / 2) << true << area.width() * 2;
    // Qt itself pulls these back onto the screen they were stored for; where they then fit, they stay.
    QTest::newRow("entirely off-screen")
        << QRect(area.bottomRight() + QPoint(5000, 5000), half) << false << 0;
    QTest::newRow("title bar far above the screen")
        << QRect(area.topLeft() - QPoint(0, 5000), half) << false << 0;
}

// A geometry stored on another screen layout must not make the window unusable, now or at the next start.
void TstMainWindow::storedGeometryChecked()
{
    QFETCH(QRect, stored);
    QFETCH(bool, corrected);
    QFETCH(int, screenWidth);
    Store().setValue("MainWinGeometry", StoredGeometry(stored, screenWidth));
    const QRect area = ScreenArea();
    const QRect shown = Window().geometry();
    // Up to the frame of two pixels this platform draws around a window, and may add to its position.
    QVERIFY2(area.marginsAdded(QMargins(2, 2, 2, 2)).contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                     .arg(shown.x())
                                                                                     .arg(shown.y())
                                                                                     .arg(shown.width())
                                                                                     .arg(shown.height())));
    QVERIFY(TitleBarOnScreen(shown));
    if (corrected) {
        // The default size, as far as the screen holds it with the title bar, centred.
        QCOMPARE(shown.size(), DefaultShown());
        QVERIFY((shown.center() - area.center()).manhattanLength() <= TitleBarGuess);
    } else {
        QCOMPARE(shown.size(), stored.size());
        if (area.contains(stored))
            QCOMPARE(shown, stored);
    }
    Window().close();
    Fixture->EndWindow();
    // What was saved is the corrected geometry, and it stays.
    QCOMPARE(Window().geometry(), shown);
}

// The frame must lie inside the available area of one screen, or of several side by side that it
// spans; a frame inside has its title bar on a screen.
void TstMainWindow::frameFitsScreens_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<bool>("fits");

    const QRect screen(0, 0, 1280, 1024);
    const QList<QRect> one{screen};
    const QList<QRect> beside{screen, QRect(1280, 0, 1920, 1200)};
    QTest::newRow("inside") << QRect(240, 200, 800, 620) << one << true;
    QTest::newRow("the whole area") << screen << one << true;
    QTest::newRow("800x600 at y=450: status bar below") << QRect(100, 430, 802, 625) << one << false;
    QTest::newRow("one pixel past the right") << QRect(479, 0, 802, 625) << one << false;
    QTest::newRow("one pixel past the bottom") << QRect(0, 400, 802, 625) << one << false;
    QTest::newRow("title bar above the screen") << QRect(100, -10, 802, 625) << one << false;
    QTest::newRow("larger than the screen") << QRect(0, 0, 1281, 1025) << one << false;
    QTest::newRow("off every screen") << QRect(5000, 5000, 802, 625) << one << false;
    QTest::newRow("on the second screen") << QRect(2000, 500, 802, 625) << beside << true;
    QTest::newRow("spanning two screens") << QRect(1000, 100, 802, 625) << beside << true;
    QTest::newRow("spanning, below the lower screen") << QRect(1000, 500, 802, 625) << beside << false;
    QTest::newRow("no screen") << QRect(0, 0, 802, 625) << QList<QRect>() << false;
}

void TstMainWindow::frameFitsScreens()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, areas);
    QFETCH(bool, fits);
    QCOMPARE(TMainWindow::FitsScreens(frame, areas), fits);
}

void TstMainWindow::openCommand()
{
    TMainWindow &w = Window();
    const QString table = WriteFixture(Dir(), QStringLiteral("keys.csv"), "N;Key\n1;L1\n2;L2\n");
    Action(w, QStringLiteral("Открыть файл..."))->trigger(); // cancelled
    QCOMPARE(w.GetParams().LastDir, QString());
    QCOMPARE(KeyDataModel->rowCount(), 0);
    QCOMPARE(Dialogs().FileAsks.size(), 1);
    QCOMPARE(Dialogs().FileAsks[0].Caption, QStringLiteral("Выбор файла БД"));
    QCOMPARE(Dialogs().FileAsks[0].Filter,
             QStringLiteral(
                 "Таблица значений (*.csv);;Все файлы (*.*);;Книга электронной таблицы (*.xlsx *.ods)"));

    Dialogs().FileChoices.enqueue({true, Dir().path(), table});
    Action(w, QStringLiteral("Открыть файл..."))->trigger();
    QCOMPARE(w.GetParams().LastDir, Dir().path());
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QVERIFY(Action(w, QStringLiteral("Записать в устройство..."))->isEnabled());
    QVERIFY(Dialogs().Boxes.isEmpty());

    Dialogs().FileChoices.enqueue({true, QStringLiteral("/elsewhere"), QString()}); // accepted, no file
    Action(w, QStringLiteral("Открыть файл..."))->trigger();
    QCOMPARE(Dialogs().FileAsks[2].Dir, Dir().path());
    QCOMPARE(w.GetParams().LastDir, QStringLiteral("/elsewhere"));
    QCOMPARE(KeyDataModel->rowCount(), 2);
}

// With no folder chosen before, the dialogs open in the current folder, unless it is the program's own or
// one the user cannot write to: a save there would fail, so they open in the user's Documents.
void TstMainWindow::dialogsStartInDocuments_data()
{
    QTest::addColumn<QString>("current"); // "program": the program's folder; "locked": one without rights
    QTest::addColumn<bool>("documents");
    QTest::newRow("a folder of the user's") << QString() << false;
    QTest::newRow("the program's folder") << QStringLiteral("program") << true;
    QTest::newRow("a folder without rights") << QStringLiteral("locked") << true;
}

void TstMainWindow::dialogsStartInDocuments()
{
    QFETCH(QString, current);
    QFETCH(bool, documents);
    QString folder = Dir().filePath(QStringLiteral("own"));
    QVERIFY(QDir().mkpath(folder));
    if (current == QStringLiteral("program"))
        folder = QCoreApplication::applicationDirPath();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    auto restore = qScopeGuard([&] {
        QDir::setCurrent(before);
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (current == QStringLiteral("locked")) {
        QVERIFY(QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this user writes into a folder without rights (root)");
    }
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    Action(Window(), QStringLiteral("Открыть файл..."))->trigger(); // cancelled
    QCOMPARE(Dialogs().FileAsks.size(), 1);
    QCOMPARE(Dialogs().FileAsks[0].Dir,
             documents ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), files); // the check leaves nothing there
}

void TstMainWindow::openFailureKeepsTable()
{
    LoadTable("K\n1\n");
    const QString missing = Dir().filePath(QStringLiteral("<b>нет</b>.csv"));
    Dialogs().FileChoices.enqueue({true, Dir().path(), missing});
    Action(Window(), QStringLiteral("Открыть файл..."))->trigger();
    QCOMPARE(BoxTexts(Dialogs()),
             QStringList{"critical | Ошибка | Ошибка открытия файла " + QDir::toNativeSeparators(missing)});
    QCOMPARE(KeyDataModel->rowCount(), 1);
    QCOMPARE(Window().GetParams().LastDir, Dir().path()); // set even though the import failed
    QVERIFY(Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->isEnabled());
}

// A workbook opened as a table: its cells in the view, its rows named by their sheet rows; a bad one is
// refused in a box and the table stays.
void TstMainWindow::openWorkbook()
{
    const QByteArray sheet =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>Имя</t></is></c><c t=\"inlineStr\"><is><t>Ключ"
        "</t></is></c></row><row r=\"3\"><c t=\"inlineStr\"><is><t>a;b</t></is></c><c s=\"1\"><v>"
        "79161234567</v></c></row><row r=\"4\"><c r=\"B4\"><v>89161234567</v></c></row>";
    const QString book =
        WriteFixture(Dir(), QStringLiteral("keys.xlsx"),
                     TZipMaker::Xlsx({sheet, "<row r=\"1\"><c><v>1</v></c></row>"}, QByteArray(),
                                     "<numFmt numFmtId=\"164\" formatCode=\"\\+0\"/>", {0, 164}));
    Dialogs().FileChoices.enqueue({true, Dir().path(), book});
    Action(Window(), QStringLiteral("Открыть файл..."))->trigger();
    QVERIFY(Dialogs().Boxes.isEmpty());
    QCOMPARE(KeyDataModel->rowCount(), 2);
    const QTableView *view = Window().findChild<QTableView *>();
    QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ключ"));
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("a;b"));
    QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("+79161234567"));
    QCOMPARE(KeyDataModel->SourceLine(1), 4);
    Fixture->WaitForCheck();
    QVERIFY2(Report()->text().endsWith(QStringLiteral(", лист «Лист1»")), qPrintable(Report()->text()));

    const QString locked =
        WriteFixture(Dir(), QStringLiteral("locked.xlsx"),
                     QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0') +
                         QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
    Dialogs().FileChoices.enqueue({true, Dir().path(), locked});
    Action(Window(), QStringLiteral("Открыть файл..."))->trigger();
    QCOMPARE(
        BoxTexts(Dialogs()),
        QStringList{"critical | Ошибка | Файл книги защищён паролем: сохраните книгу без пароля: " + locked});
    QCOMPARE(KeyDataModel->rowCount(), 2);
}

void TstMainWindow::saveTextList()
{
    LoadTable("N;Key\n1;L1\n2;+12\n");
    const QString name = Dir().filePath(QStringLiteral("list.txt"));
    Dialogs().FileChoices.enqueue({true, Dir().path(), name});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QCOMPARE(Dialogs().FileAsks.constLast().Caption, QStringLiteral("Выбор файла для сохранения ключей"));
    QCOMPARE(Dialogs().FileAsks.constLast().Filter,
             QStringLiteral("Текстовой список ключей (*.txt);;Все файлы (*.*)"));
    QCOMPARE(Dialogs().FileAsks.constLast().Suffix, QStringLiteral("txt"));
    QCOMPARE(ReadAll(name), QByteArray("1 0000000000000001\r\n4 12\r\n"));
    QCOMPARE(BoxTexts(Dialogs()), QStringList{"information | Операция завершена | Сохранен файл " +
                                              QDir::toNativeSeparators(name)});
    QCOMPARE(Window().GetParams().LastDir, Dir().path());
}

void TstMainWindow::saveFtpFolderRule_data()
{
    QTest::addColumn<bool>("trailingSlash");
    QTest::newRow("folder with its separator, like C:/") << true;
    QTest::newRow("folder without, like C:/Keys") << false;
}

void TstMainWindow::saveFtpFolderRule()
{
    QFETCH(bool, trailingSlash);
    LoadTable("N;Key\n1;L1\n");
    const QString folder = Dir().path() + (trailingSlash ? "/" : "");
    Dialogs().Folders.enqueue(folder);
    Action(Window(), QStringLiteral("Сохранить файл для FTP..."))->trigger();
    const QString name = Dir().path() + "/Torvik.tvk";
    QCOMPARE(Dialogs().FileAsks.constLast().Kind, QStringLiteral("folder"));
    QCOMPARE(Dialogs().FileAsks.constLast().Caption, QStringLiteral("Выбор папки для сохранения ключей"));
    QCOMPARE(ReadAll(name).size(), 148 + 16);
    QCOMPARE(BoxTexts(Dialogs()), QStringList{"information | Операция завершена | Сохранен файл " +
                                              QDir::toNativeSeparators(name)});
    QCOMPARE(Window().GetParams().LastDir, folder);
}

void TstMainWindow::saveFailureBox()
{
    LoadTable("N;Key\n1;L1\n");
    const QString folder = Dir().filePath(QStringLiteral("vanished"));
    Dialogs().Folders.enqueue(folder); // chosen, then gone before the write
    Action(Window(), QStringLiteral("Сохранить файл для FTP..."))->trigger();
    QCOMPARE(BoxTexts(Dialogs()), QStringList{"critical | Ошибка | Ошибка открытия файла " +
                                              QDir::toNativeSeparators(folder + "/Torvik.tvk")});
    QCOMPARE(EnabledStates(Window()), (QList<bool>{true, true, true, true, true, true}));
    // A failed save stops nothing later.
    Dialogs().FileChoices.enqueue({true, Dir().path(), Dir().filePath("ok.txt")});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QCOMPARE(Dialogs().Boxes.constLast().Kind, QStringLiteral("information"));
}

void TstMainWindow::commandsDisabledWhileSaving()
{
    LoadTable("K\n1\n2\n");
    QList<QList<bool>> during;
    connect(KeyDataUtil, &TKeyDataUtil::SignSetProgressState, this, [&](const QString &Txt) {
        if (!Txt.isEmpty())
            during.append(EnabledStates(Window()));
    });
    Dialogs().FileChoices.enqueue({true, Dir().path(), Dir().filePath("x.txt")});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QCOMPARE(during, (QList<QList<bool>>{{false, false, false, true, false, false}}));
    QCOMPARE(EnabledStates(Window()), (QList<bool>{true, true, true, true, true, true}));
}

// The operator closes the window while a save from the menu runs: the save ends, its box is shown over the
// open window, and only then does the window close, saving the settings as usual.
void TstMainWindow::closeDuringSaveWaitsForResult()
{
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= 500; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i) + '\n';
    LoadTable(csv);
    const QString name = Dir().filePath("x.txt");
    // The close arrives while the save runs, as it does from the events that the save lets run.
    bool closeAsked = false;
    connect(KeyDataUtil, &TKeyDataUtil::SignSetProgressState, this, [&](const QString &Txt) {
        if (Txt == QStringLiteral("Сохранение") && !std::exchange(closeAsked, true))
            QVERIFY(!Window().close());
    });
    QStringList visibleAtBox;
    Dialogs().OnBox = [&] { visibleAtBox.append(Window().isVisible() ? "open" : "closed"); };
    Dialogs().FileChoices.enqueue({true, Dir().path(), name});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QCOMPARE(BoxTexts(Dialogs()), QStringList{"information | Операция завершена | Сохранен файл " +
                                              QDir::toNativeSeparators(name)});
    QCOMPARE(visibleAtBox, QStringList{"open"});
    QCOMPARE(QFile(name).size(), 500 * 20);
    QVERIFY(!Window().isVisible());
    QCOMPARE(Store().allKeys().size(), AllKeys.size());
    QCOMPARE(Store().value("LastDir").toString(), Dir().path());
}

void TstMainWindow::firstLeaveRequestDecides_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("close, then Выход: closed, settings saved") << true;
    QTest::newRow("Выход, then close: left, settings not saved") << false;
}

// Both ways of leaving are asked for while a save runs: the first one asked is the one taken at its end.
void TstMainWindow::firstLeaveRequestDecides()
{
    QFETCH(bool, closeFirst);
    LoadTable("N;Key\n1;L1\n");
    bool asked = false;
    connect(KeyDataUtil, &TKeyDataUtil::SignSetProgressState, this, [&](const QString &Txt) {
        if (Txt != QStringLiteral("Сохранение") || std::exchange(asked, true))
            return;
        if (closeFirst)
            QVERIFY(!Window().close());
        Action(Window(), QStringLiteral("Выход"))->trigger();
        if (!closeFirst)
            QVERIFY(!Window().close());
    });
    Dialogs().FileChoices.enqueue({true, Dir().path(), Dir().filePath("x.txt")});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QVERIFY(asked);
    QCOMPARE(BoxTexts(Dialogs()).size(), 1);
    QCOMPARE(Window().isVisible(), !closeFirst);
    QCOMPARE(Store().allKeys().size(), closeFirst ? AllKeys.size() : 0);
}

void TstMainWindow::reportFieldAfterBuild()
{
    LoadTable("N;Key\n1;L1\n2;Lzz\n3;L1\n4;+\n5;L01\n");
    auto *report = Report();
    const QString figures = QStringLiteral("Записей: 3, повторов отброшено: 2, нечитаемых ключей: 2");
    QCOMPARE(report->text(), figures); // from the opening already
    Dialogs().FileChoices.enqueue({true, Dir().path(), Dir().filePath("r.txt")});
    Action(Window(), QStringLiteral("Сохранить в текстовой файл..."))->trigger();
    QCOMPARE(report->text(), figures);
    auto *label = Fixture->StatusLabel();
    QVERIFY(label->text().isEmpty()); // the progress label is untouched by it
    QVERIFY(label->geometry().right() < report->geometry().left());
}

void TstMainWindow::saveUsesTheCheckedList_data()
{
    QTest::addColumn<QString>("change"); // between the open and the save
    QTest::addColumn<bool>("reused");    // the checked list is saved, not built again
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("saved before the check ends") << QStringLiteral("no wait") << true;
    QTest::newRow("the key column in the stored settings") << QStringLiteral("KeyColumn") << false;
    QTest::newRow("the default type in the stored settings") << QStringLiteral("KeyType") << false;
    QTest::newRow("the separator in the stored settings") << QStringLiteral("Separator") << true;
}

// A save builds the list from the table and the parameters as they are, as the check did when nothing
// it reads has changed since: the file is the same byte for byte as one of a list built anew.
void TstMainWindow::saveUsesTheCheckedList()
{
    QFETCH(QString, change);
    QFETCH(bool, reused);
    const QString table = WriteFixture(Dir(), QStringLiteral("mixed.csv"), MixedTable(3000));
    Window().LoadFile(table);
    if (change != QStringLiteral("no wait"))
        Fixture->WaitForCheck();
    if (change == QStringLiteral("KeyColumn"))
        Store().setValue(change, 0);
    if (change == QStringLiteral("KeyType"))
        Store().setValue(change, 2);
    if (change == QStringLiteral("Separator"))
        Store().setValue(change, int(',')); // for the next import only
    Window().LoadSettings();
    QSignalSpy builds(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    const QString saved = Dir().filePath(QStringLiteral("saved.txt"));
    Window().SaveToFile(saved, true);
    QCOMPARE(builds.count(), 1);
    QCOMPARE(builds[0][0].toString(), QStringLiteral("Построение списка"));
    QCOMPARE(builds[0][1].toInt(), 3000);
    QCOMPARE(KeyDataUtil->GetKeys().isSharedWith(Window().TableReport().KeyList()), reused);

    KeyDataModel->BuildKeyList(Window().GetParams(), *KeyDataUtil);
    const QString built = Dir().filePath(QStringLiteral("built.txt"));
    QCOMPARE(TKeyListWriter::SaveKeyFile(*KeyDataUtil, built, true), QString());
    QCOMPARE(ReadAll(saved), ReadAll(built));
    QVERIFY(ReadAll(saved).size() > 1000);
}

// A table opened while the check of the one before still runs: that check's result never shows, the
// newer one does, and a window closed while a check runs waits for it.
void TstMainWindow::openWhileChecking()
{
    QByteArray big = "N;Key\n";
    for (int i = 0; i < 200000; ++i)
        big += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    const QString bigTable = WriteFixture(Dir(), QStringLiteral("big.csv"), big);
    Window().LoadFile(bigTable);
    QCOMPARE(Report()->text(), TTableReport::RunningText());
    QVERIFY(!Report()->isHidden());
    LoadTable("N;Key\n1;L1\n2;L1\n3;L2\n");
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 2, повторов отброшено: 1, нечитаемых ключей: 0"));
    QTest::qWait(300); // time for the older check to end, were it not dropped
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 2, повторов отброшено: 1, нечитаемых ключей: 0"));

    Window().LoadFile(bigTable);
    Window().LoadFile(bigTable);
    QVERIFY(Window().close());
    Fixture->EndWindow();
    QCOMPARE(KeyDataModel->rowCount(), 200000);
}

// A report longer than the status bar has room for, beside a progress report, is cut with an ellipsis:
// the window keeps its width, and the whole report stays in the field's text and tooltip.
void TstMainWindow::reportFieldSqueezes()
{
    LoadTable("N;Key\n1;L1\n2;L2\n");
    TMainWindow &w = Window();
    auto *report = Report();
    const QString whole = report->text();
    // About as wide as the report alone needs.
    w.resize(qMax(w.minimumSizeHint().width(), report->sizeHint().width()), w.height());
    QCoreApplication::processEvents();
    const int width = w.width();
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 25, 10);
    QCoreApplication::processEvents();
    w.statusBar()->layout()->activate();
    QCOMPARE(w.width(), width);
    QVERIFY(report->width() < report->sizeHint().width());
    QVERIFY(report->geometry().right() < w.statusBar()->width());
    QCOMPARE(report->text(), whole);
    QVERIFY(ShownToolTip(report->toolTip()).startsWith(whole + '\n'));
    emit KeyDataUtil->SignSetProgressState(QString(), 0, 0);
    QCoreApplication::processEvents();
    QCOMPARE(w.width(), width);
}

// While the bar has room for the operation's name, the progress bar and the whole report, none of them
// is cut: the progress bar gives way first.
void TstMainWindow::statusTextsKeepTheirRoom()
{
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= 109; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i) + '\n';
    LoadTable(csv);
    TMainWindow &w = Window();
    auto *report = Report();
    QLabel *label = Fixture->StatusLabel();
    auto *progress = w.statusBar()->findChild<QProgressBar *>();
    emit KeyDataModel->SignSetProgressState(QStringLiteral("Построение списка"), 109, 0);
    const int needed = label->sizeHint().width() + progress->minimumWidth() + report->sizeHint().width();
    for (const int spare : {200, 60}) {
        w.resize(qMax(w.minimumSizeHint().width(), needed + spare), w.height());
        QCoreApplication::processEvents();
        w.statusBar()->layout()->activate();
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(QString::number(spare)));
        QVERIFY2(report->width() >= report->sizeHint().width(), qPrintable(QString::number(spare)));
        QVERIFY(progress->width() >= progress->minimumWidth());
        QVERIFY(report->geometry().right() < w.statusBar()->width());
    }
    // The next operation's shorter name leaves the progress bar the room the longer one took.
    emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 109, 10);
    w.statusBar()->layout()->activate();
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(QStringLiteral("Построение списка: ")));
    emit KeyDataModel->SignSetProgressState(QString(), 0, 0);
    QCoreApplication::processEvents();
    QVERIFY(report->width() >= report->sizeHint().width());
    // A text that got its whole room is never cut, whatever fractions of a pixel its letters take.
    auto *button = static_cast<TReportButton *>(report);
    for (int rows = 1; rows <= 120; ++rows) {
        button->SetReport(QStringLiteral("Записей: %1, повторов отброшено: 0, нечитаемых ключей: %2")
                              .arg(rows)
                              .arg(rows % 7));
        button->resize(button->sizeHint());
        QCOMPARE(button->ShownText(), button->text());
    }
    button->resize(button->sizeHint().width() - 20, button->height());
    QVERIFY(button->ShownText().endsWith(QChar(0x2026)));
}

// After an open every column shows its header and its cells whole, the key column also a key far
// below the rows measured; a column of long texts leaves room for the others.
void TstMainWindow::columnsFitTheKeys()
{
    QByteArray csv = "N;Ключ;Владелец\n";
    for (int i = 1; i <= 3000; ++i) {
        const QByteArray key = i == 2500 ? "W18446744073709551615" : i == 7 ? "L0000123A4BCDEF0" : "L1";
        csv += QByteArray::number(i) + ';' + key + ';' + (i == 3 ? QByteArray(300, 'x') : "Иванов") + '\n';
    }
    LoadTable(csv);
    auto *view = qobject_cast<QTableView *>(Window().centralWidget());
    QHeaderView *header = view->horizontalHeader();
    for (int column = 0; column < 2; ++column)
        QVERIFY(header->sectionSizeHint(column) <= view->columnWidth(column));
    int widestKey = 0;
    for (int row = 0; row < KeyDataModel->rowCount(); ++row)
        widestKey = qMax(widestKey, view->sizeHintForIndex(KeyDataModel->index(row, 1)).width());
    QVERIFY2(widestKey <= view->columnWidth(1), qPrintable(QString::number(widestKey)));
    QVERIFY(view->sizeHintForIndex(KeyDataModel->index(0, 0)).width() <= view->columnWidth(0));
    QVERIFY(view->columnWidth(2) <= view->viewport()->width() / 2);
    QVERIFY(view->columnWidth(0) + view->columnWidth(1) < view->viewport()->width() / 2);
}

// The comparison with the last kept write follows each write, the table opened, and a write another
// program kept meanwhile; after a refused write the device's set is unknown.
void TstMainWindow::reportFollowsTheWrites()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    auto *report = Report();
    const QString figures = QStringLiteral("Записей: %1, повторов отброшено: 0, нечитаемых ключей: 0");
    const QString changes = QStringLiteral(", +%1 \u2212%2 к последней записи");
    LoadTable("N;Key\n1;L1\n2;L2\n");
    QCOMPARE(report->text(), figures.arg(2)); // nothing kept yet
    Action(Window(), QStringLiteral("Записать в устройство..."))->trigger();
    QCOMPARE(BoxTexts(Dialogs()).last(),
             QStringLiteral("information | Операция завершена | Набор ключей сохранен в УОО Торвик"));
    QCOMPARE(report->text(), figures.arg(2) + changes.arg(0).arg(0));
    LoadTable("N;Key\n1;L2\n2;L3\n3;L4\n");
    QCOMPARE(report->text(), figures.arg(3) + changes.arg(2).arg(1));

    // A refused write leaves the device's set unknown: nothing to count against.
    device.SetDefaultBlockReply(TPtyDevice::TReply::Line("#ERR"));
    Window().SaveKeysToDevice();
    QCOMPARE(Dialogs().Boxes.last().Kind, QStringLiteral("critical"));
    QVERIFY2(report->text().startsWith(figures.arg(3) + ", последняя запись (") &&
                 report->text().endsWith(") не завершена: набор ключей в устройстве неизвестен"),
             qPrintable(report->text()));

    const QVector<TKeyRecord> written{TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("4"))};
    QCOMPARE(TWriteHistory().Keep(written, QStringLiteral("#Torvik 1.0"), QString()), QString());
    Window().SaveToFile(Dir().filePath("keys.txt"), true);
    QCOMPARE(report->text(), figures.arg(3) + changes.arg(2).arg(0));
}

void TstMainWindow::notKeptWarningStays_data()
{
    QTest::addColumn<bool>("nextSaves"); // the next command: a save, else an open
    QTest::newRow("until an open") << false;
    QTest::newRow("until a save") << true;
}

// A write the history cannot keep is still a write done: its box tells the success, and the warning stays
// in the status bar, as plain text, until the next command starts.
void TstMainWindow::notKeptWarningStays()
{
    TORVIK_NEEDS_PTY();
    QFETCH(bool, nextSaves);
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    LoadTable("N;Key\n1;L1\n2;L2\n");
    const QString blocker = WriteFixture(Dir(), QStringLiteral("<b>data"), "not a folder");
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    QLabel *label = Fixture->StatusLabel();
    QStringList atBox;
    Dialogs().OnBox = [&] { atBox.append(label->text()); };
    const QSize size = Window().size();
    Window().SaveKeysToDevice();
    QCOMPARE(BoxTexts(Dialogs()),
             QStringList{"information | Операция завершена | Набор ключей сохранен в УОО Торвик"});
    const QString folder = TWriteHistory::DefaultFolder();
    QVERIFY(folder.startsWith(blocker + '/'));
    const QString warning =
        "Набор ключей записан, но не сохранён в истории записей: не создана папка " + folder;
    QCOMPARE(atBox, QStringList{warning});
    QCOMPARE(label->text(), warning);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->isVisible() && !label->visibleRegion().isEmpty());
    QVERIFY(Window().statusBar()->currentMessage().isEmpty()); // no message covers it
    QCOMPARE(ShownToolTip(label->toolTip()), warning);         // whole, where the bar cuts it
    QCOMPARE(Window().size(), size);
    emit KeyDataUtil->SignSetProgressState(QString(), 0, 0); // a report that ends gives it back its place
    QCOMPARE(label->text(), warning);

    if (nextSaves)
        Window().SaveToFile(Dir().filePath(QStringLiteral("keys.txt")), true);
    else
        LoadTable("N;Key\n1;L3\n");
    QCOMPARE(atBox.mid(1), nextSaves ? QStringList{QString()} : QStringList());
    QVERIFY(label->text().isEmpty());
    QVERIFY(label->toolTip().isEmpty());
}

void TstMainWindow::dropOpensFile_data()
{
    QTest::addColumn<QStringList>("urls"); // %1: the test's folder
    QTest::addColumn<bool>("busy");        // a command runs
    QTest::addColumn<int>("rows");         // of the table afterwards; 0: refused

    const QStringList one{"file://%1/dropped.csv"};
    QTest::newRow("a table") << one << false << 2;
    QTest::newRow("while a command runs") << one << true << 0;
    QTest::newRow("two files") << QStringList{one[0], "file://%1/other.csv"} << false << 0;
    QTest::newRow("not a local file") << QStringList{"https://example.org/dropped.csv"} << false << 0;
}

// A file dropped on the window opens as "Открыть файл..." opens it.
void TstMainWindow::dropOpensFile()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, busy);
    QFETCH(int, rows);
    WriteFixture(Dir(), QStringLiteral("dropped.csv"), "N;Key\n1;L1\n2;L2\n");
    WriteFixture(Dir(), QStringLiteral("other.csv"), "N;Key\n1;L1\n");
    TMainWindow &w = Window();
    if (busy)
        emit KeyDataUtil->SignSetProgressState(QStringLiteral("Запись"), 10, 3);
    QMimeData data;
    QList<QUrl> list;
    for (const QString &url :
         urls) // a local file's URL made as the system makes it (file:///C:/... on Windows)
        list.append(url.startsWith(QLatin1String("file://"))
                        ? QUrl::fromLocalFile(url.mid(7).arg(Dir().path()))
                        : QUrl(url));
    data.setUrls(list);
    const QPoint at = w.centralWidget()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QCOMPARE(enter.isAccepted(), rows != 0);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    QCOMPARE(drop.isAccepted(), rows != 0);
    QCoreApplication::processEvents(); // the open follows the drop
    QCOMPARE(KeyDataModel->rowCount(), rows);
    QCOMPARE(w.windowFilePath(), rows != 0 ? Dir().filePath("dropped.csv") : QString());
    QCOMPARE(w.GetParams().LastDir, rows != 0 ? Dir().path() : QString());
    QVERIFY(Dialogs().Boxes.isEmpty());
    QVERIFY(Dialogs().FileAsks.isEmpty());
}

void TstMainWindow::deviceCommand_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("blockReply");
    QTest::addColumn<QStringList>("boxes"); // after the question
    QTest::addColumn<int>("linesOnWire");

    QTest::newRow("yes, written")
        << int(QMessageBox::Yes) << QByteArray("#OK")
        << QStringList{"information | Операция завершена | Набор ключей сохранен в УОО Торвик"} << 3;
    QTest::newRow("yes, device refuses")
        << int(QMessageBox::Yes) << QByteArray("<i>#ERR</i>")
        << QStringList{"critical | Ошибка | Ошибка <i>#ERR</i> при записи в Торвик"} << 2;
    QTest::newRow("no") << int(QMessageBox::No) << QByteArray("#OK") << QStringList() << 0;
}

void TstMainWindow::deviceCommand()
{
    TORVIK_NEEDS_PTY();
    QFETCH(int, answer);
    QFETCH(QByteArray, blockReply);
    QFETCH(QStringList, boxes);
    QFETCH(int, linesOnWire);
    TPtyDevice device;
    device.SetDefaultBlockReply(TPtyDevice::TReply::Line(blockReply));
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    LoadTable("N;Key\n1;L1\n2;L2\n");
    Dialogs().Answer = QMessageBox::StandardButton(answer);
    QSignalSpy reports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    Action(Window(), QStringLiteral("Записать в устройство..."))->trigger();
    QCOMPARE(Dialogs().Boxes.size(), boxes.size() + 1);
    QCOMPARE(
        BoxText(Dialogs().Boxes[0]),
        QStringLiteral("question | Предупреждение | Набор ключей УОО Торвик будет стерт и заменен новым, из "
                       "открытого файла. Продолжить?"));
    QCOMPARE(Dialogs().LastButtons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(Dialogs().LastDefault, QMessageBox::Yes);
    QCOMPARE(BoxTexts(Dialogs()).mid(1), boxes);
    QCOMPARE(device.Lines().size(), linesOnWire);
    QCOMPARE(reports.count(), answer == QMessageBox::Yes ? 1 : 0); // no list built after No
    QCOMPARE(EnabledStates(Window()), (QList<bool>{true, true, true, true, true, true}));
}

// A write to a slow device runs beside the window: its event loop keeps turning throughout (a timer fires
// every few milliseconds, where the write used to hold it for a whole block), and a close asked for
// midway waits for the write and its box, then closes the window and saves the settings.
void TstMainWindow::windowLiveDuringWrite()
{
    TORVIK_NEEDS_PTY();
    // An earlier test's "Выход" left the application leaving, which ends every event loop at once (and a
    // write then runs to its end with the window waiting); a turn of the main loop starts it afresh.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    TPtyDevice device;
    // Silent 150 ms twice a block: a loop that waited for the device would miss its timer that long.
    device.SetDefaultBlockReply({{"#", "OK", "\r\n"}, 150});
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= 40; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i) + '\n';
    LoadTable(csv);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    bool closeAsked = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (ticks++ > 0)
            longestGap = qMax(longestGap, sinceTick.elapsed());
        sinceTick.start();
        if (device.BlockCount() >= 2 && !std::exchange(closeAsked, true))
            QVERIFY(!Window().close()); // refused for now
    });
    ticker.start(5);
    QStringList visibleAtBox;
    Dialogs().OnBox = [&] {
        ticker.stop();
        visibleAtBox.append(Window().isVisible() ? "open" : "closed");
    };
    Window().SaveKeysToDevice();
    QCOMPARE(BoxTexts(Dialogs()),
             QStringList{"information | Операция завершена | Набор ключей сохранен в УОО Торвик"});
    QVERIFY2(closeAsked, qPrintable(QString::number(ticks)));
    QVERIFY2(ticks >= 80, qPrintable(QString::number(ticks))); // the write took 800 ms at least
    QVERIFY2(longestGap <= LongestTimerGapMs, qPrintable(QString::number(longestGap)));
    QCOMPARE(BoxTexts(Dialogs()),
             QStringList{"information | Операция завершена | Набор ключей сохранен в УОО Торвик"});
    QCOMPARE(visibleAtBox, QStringList{"open"});
    QCOMPARE(device.BlockCount(), 4);
    QCOMPARE(device.Lines().constLast(), QByteArray("#S"));
    QVERIFY(!Window().isVisible());
    QCOMPARE(Store().allKeys().size(), AllKeys.size());
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
