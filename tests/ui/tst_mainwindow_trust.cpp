// The main window where a mistake would cost the device's key set or hide why: the second question
// before a damaged table is written, why no device was found, a readable table under any theme, and
// columns that follow the window's width.
#include "TKeysRunner.h"
#include "TPtyDevice.h"
#include "TWindowFixture.h"
#include "core/device/TSearchReasons.h"
#include "core/device/TTorvikDvc.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "ui/TMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QSerialPort>
#include <QStyleFactory>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Matches the action by its visible text, searching the window's children at every depth, so a
// reworded menu entry has to be reworded here too. The result is used without a null check because
// a miss does not return.
QAction *Action(TMainWindow &Window, const QString &Text)
{
    for (QAction *action : Window.findChildren<QAction *>())
        if (action->text() == Text)
            return action;
    // qFatal ends the whole test program; the return below only gives the function a value on
    // every path.
    qFatal("no action %s", qPrintable(Text));
    return nullptr;
}

// Compared with the dialog's whole text, so any change of wording in the window fails the test.
const QString WriteQuestion =
    QStringLiteral("Набор ключей УОО Торвик будет стерт и заменен новым, из открытого файла. Продолжить?");
// The tail shared by every damage question. The data rows hold only the part before it, and the
// blank line at its start sets it off from the list of damage.
const QString DamageEnd =
    QStringLiteral("\n\nНабор ключей УОО Торвик будет заменен и этими ключами. Записать таблицу всё равно?");

// The contrast of two colours as the accessibility guidelines reckon it: 1 (none) to 21.
double Contrast(const QColor &A, const QColor &B)
{
    // Relative luminance: each channel, from 0 to 1, is made linear and then weighted. The weights
    // add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor &C) {
        const auto linear = [](double V) {
            return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(C.redF()) + 0.7152 * linear(C.greenF()) + 0.0722 * linear(C.blueF());
    };
    const double a = luminance(A);
    const double b = luminance(B);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

// Sets light text in all three colour groups, since the theme test checks each of them. If this
// text colour reached the table, 240 grey on the pale yellow (255, 255, 230) would have a contrast
// of about 1.1, far below the limit of 4.5.
QPalette DarkPalette()
{
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            dark.setColor(group, role,
                          group == QPalette::Disabled ? QColor(160, 160, 160) : QColor(240, 240, 240));
    }
    return dark;
}

} // namespace

// Each test drives a real TMainWindow owned by Fixture; its dialogs are recorded and answered
// through Dialogs(), and the devices are played by TPtyDevice. Where torvik-keys does the same
// job, the tests take its output as the measure for the window.
class TstMainWindowTrust : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first init(), so it comes before any window of these
    // tests is built.
    void initTestCase() { UseTemporarySettings(); }
    // Runs before every data row, not just every test function, so each row gets a new window and
    // new dialogs. A _data function runs earlier still and must not touch Fixture.
    void init() { Fixture = std::make_unique<TWindowFixture>(); }
    void cleanup() { Fixture.reset(); }

    void damagedTableAsksAgain_data();
    void damagedTableAsksAgain();
    void notFoundTellsEachPort_data();
    void notFoundTellsEachPort();
    void tableReadableUnderDarkTheme();
    void columnsFollowTheWidth();
    void keyListsOpenAsTheyAre_data();
    void keyListsOpenAsTheyAre();
    void damagedListRefused_data();
    void damagedListRefused();

private:
    // A text key list and a key file of a small table, made by the console tool.
    void MakeLists(QString *TextList, QString *KeyFile);
    TKeysRunner Keys{QStringLiteral(TORVIK_KEYS)};
    TMainWindow &Window() { return Fixture->Window(); }
    TRecordingDialogs &Dialogs() { return Fixture->Dialogs(); }

    // Null outside init() and cleanup(), so Window() and Dialogs() may be called only from a
    // running test.
    std::unique_ptr<TWindowFixture> Fixture;
};

void TstMainWindowTrust::damagedTableAsksAgain_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("damage"); // the second question without its end; empty: none asked
    QTest::addColumn<int>("answer");

    // The damage text lists one line per kind of damage. In "shifted columns" the quoted
    // semicolons give the first row more separators than the header has, and that one row is
    // expected in both counts: once as an unreadable key and once as a shifted row. The last table
    // has a repeated key and a short one and expects no damage text.
    const struct {
        const char *Name;
        QByteArray Csv;
        QString Damage;
    } tables[] = {
        {"unreadable keys", "N;Key\n1;L1\n2;Lxyz\n3;Lqq\n",
         QStringLiteral("В таблице 2 нечитаемых ключа: они будут записаны как 0.")},
        {"scientific notation", "N;Key\n1;L1\n2;+2E+11\n",
         QStringLiteral(
             "В таблице 1 число в экспоненциальной записи: электронная таблица испортила этот ключ.")},
        {"shifted columns", "N;K;M;R\n\"a; b\";0012AB34;1;\"x; y\"\nc;0012AB35;2;z\n",
         QStringLiteral(
             "В таблице 1 нечитаемый ключ: он будет записан как 0.\nВ таблице 1 строка со сдвинутыми "
             "столбцами: вместо ключа прочитано другое поле.")},
        {"phones without +", "N;Key\n1;L1\n2;79161234567\n3;89161234567\n",
         QStringLiteral(
             "В таблице 2 номера телефонов без «+»: они будут записаны как шестнадцатеричные ключи.")},
        {"repeats and short keys are no damage", "N;Key\n1;0011AB\n2;0022CD\n3;123\n4;0011AB\n", QString()},
    };
    // Five tables with two answers each give ten rows. For the table without damage the "no" row
    // matters as well: its keys must still be sent, because no second question is there to take
    // that answer.
    for (const auto &table : tables)
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes})
            QTest::addRow("%s, %s", table.Name, answer == QMessageBox::Yes ? "yes" : "no")
                << table.Csv << table.Damage << int(answer);
}

// The usual question first, then one that names the damage, «Нет» by default; only a yes to both sends.
void TstMainWindowTrust::damagedTableAsksAgain()
{
    TORVIK_NEEDS_PTY();
    QFETCH(QByteArray, csv);
    QFETCH(QString, damage);
    QFETCH(int, answer);
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    Fixture->LoadTable(csv);
    // Yes to the usual question, then the answer under test to the second.
    Dialogs().OnBox = [&] {
        // The box being shown is already in Boxes when this runs, so a size of 1 means the first
        // question. The answer set here is the one that question gets.
        Dialogs().Answer =
            Dialogs().Boxes.size() == 1 ? QMessageBox::Yes : QMessageBox::StandardButton(answer);
    };
    Action(Window(), QStringLiteral("Записать в устройство..."))->trigger();
    QStringList asked;
    for (const TRecordingDialogs::TBox &box : Dialogs().Boxes)
        if (box.Kind == QStringLiteral("question"))
            asked.append(box.Text);
    // Without damage the answer under test plays no part, and the yes to the usual question is
    // enough to send.
    const bool sent = damage.isEmpty() || answer == QMessageBox::Yes;
    QStringList expected{WriteQuestion};
    if (!damage.isEmpty())
        expected << damage + DamageEnd;
    QCOMPARE(asked, expected);
    // The usual question defaults to yes and the damage question to no, so pressing Enter through
    // both does not send a damaged table.
    const QMessageBox::StandardButton lastDefault = damage.isEmpty() ? QMessageBox::Yes : QMessageBox::No;
    QCOMPARE(Dialogs().LastDefault, lastDefault);
    // A refusal must leave the wire empty, without even the "#V" of a search, which shows that
    // both questions come before the port is used. The tables have two to four keys, few enough
    // for a finished write to take three lines.
    const int linesOnWire = sent ? 3 : 0;
    QCOMPARE(int(device.Lines().size()), linesOnWire);
}

void TstMainWindowTrust::notFoundTellsEachPort_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("boxes"); // the single write asks first, the write to all searches first
    QTest::newRow("one device") << QStringLiteral("Записать в устройство...") << 2;
    QTest::newRow("all devices") << QStringLiteral("Записать во все устройства...") << 1;
}

// "Торвик не найден" stays the message; each port's answer follows, as probe words it.
void TstMainWindowTrust::notFoundTellsEachPort()
{
    QFETCH(QString, command);
    QFETCH(int, boxes);
    TORVIK_NEEDS_PTY();
    TPtyDevice silent, busy, denied;
    silent.SetIdentity(TPtyDevice::TReply::Silent());
    // QSerialPort opens a port exclusively, so the window's own attempt fails as busy for as long
    // as holder lives. It has to stay open until the command has run.
    QSerialPort holder(busy.PortName());
    QVERIFY(holder.open(QIODevice::ReadWrite));
#ifdef Q_OS_WIN
    const bool canDeny = false;
#else
    const bool canDeny = geteuid() != 0; // root opens every port
    // Mode 0 takes the rights from the owner too, so the user running the test can no longer open
    // the port.
    if (canDeny)
        QVERIFY(chmod(QFile::encodeName(denied.PortName()).constData(), 0) == 0);
#endif
    // The denied port is listed only when its rights were really taken away. Its device has the
    // default identity, so if the port could be opened, it would be found and the message under
    // test would not appear.
    TorvikDvc->SetPortSource([&] {
        QStringList ports{silent.PortName(), busy.PortName()};
        if (canDeny)
            ports.append(denied.PortName());
        return ports;
    });
    Fixture->LoadTable("N;Key\n1;L1\n");
    Action(Window(), command)->trigger();
    QCOMPARE(Dialogs().Boxes.size(), boxes);
    // Ports are reported in the order in which the source lists them. The hint about access
    // follows after a blank line, and only when some port was denied.
    QString expected = "Торвик не найден\n\n" + silent.PortName() + ": открыт, ответ: нет ответа\n" +
                       busy.PortName() + ": не открыт (занят другой программой)";
    if (canDeny)
        expected += "\n" + denied.PortName() + ": не открыт (нет доступа)\n\n" + TSearchReasons::DeniedHint();
    QCOMPARE(Dialogs().Boxes.last().Kind, QStringLiteral("critical"));
    QCOMPARE(Dialogs().Boxes.last().Text, expected);
    // The other two ports have been checked by now, so the missing third is logged and the test is
    // not skipped as a whole.
    if (!canDeny)
        qInfo("the denied port is checked only as a user other than root");
}

// Under a dark theme the table keeps a dark text on its pale yellow, in every colour group and as drawn.
void TstMainWindowTrust::tableReadableUnderDarkTheme()
{
    const QPalette before = QApplication::palette();
    // Fusion paints from the application palette, whereas a native style may ignore it. The window
    // was already built in init(), so the table has to hold its colours when the theme changes
    // under it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
    Fixture->LoadTable("N;Key;Владелец\n1;L1A2B;Иванов\n");
    auto *view = qobject_cast<QTableView *>(Window().centralWidget());
    QVERIFY(view);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Checks the colours the view would use, in each group; a disabled or inactive table must
        // be as readable as an active one.
        const double contrast = Contrast(view->palette().color(group, QPalette::Text),
                                         view->palette().color(group, QPalette::Base));
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }
    // Column 2 is the owner's name. visualRect gives viewport coordinates, so the viewport is
    // grabbed and not the whole view, whose headers would shift the cell.
    const QRect cell = view->visualRect(KeyDataModel->index(0, 2));
    const QImage drawn = view->viewport()->grab(cell).toImage();
    // Starts at 1, no contrast, and keeps the strongest pixel. Smoothed letter edges blend into
    // the background, so only the core of a stroke shows the true text colour.
    double strongest = 1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            strongest = qMax(strongest, Contrast(drawn.pixelColor(x, y), QColor(255, 255, 230)));
    // Restored before the last check, because a failing QVERIFY2 returns at once and would leave
    // the dark palette to later tests.
    QApplication::setPalette(before);
    QVERIFY2(strongest >= 7, qPrintable(QString::number(strongest))); // the letters, not a light blur
}

// A column cut for a narrow window gets its width back in a wider one; one the operator set stays.
void TstMainWindowTrust::columnsFollowTheWidth()
{
    QByteArray csv = "N;Key;Владелец;Примечание\n";
    for (int i = 1; i <= 20; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i) + ';' + QByteArray(120, 'x') + ';' +
               QByteArray(120, 'y') + '\n';
    // Narrowed before the load, so the two columns of 120 characters are fitted to a window that
    // cannot hold them.
    Window().resize(500, 400);
    Fixture->LoadTable(csv);
    auto *view = qobject_cast<QTableView *>(Window().centralWidget());
    // The width the cell needs to show its full text; the later checks compare the column with it.
    const int whole = view->sizeHintForIndex(KeyDataModel->index(0, 2)).width();
    QVERIFY(view->columnWidth(2) < whole);
    view->setColumnWidth(3, 77); // the operator's own
    // Leaves room for both long columns at full width and 400 pixels for the rest, so column 3
    // staying at 77 cannot be put down to lack of space.
    Window().resize(2 * whole + 400, 400);
    // The columns may be refitted only once the resize events are handled, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(view->columnWidth(2) >= whole);
    QCOMPARE(view->columnWidth(3), 77);
    Window().resize(500, 400);
    QTRY_VERIFY(view->columnWidth(2) < whole);
    // Row 19 holds L20, one of the longer keys. The key column must stay whole even in the narrow
    // window, where the owner's column is cut.
    QVERIFY(view->columnWidth(1) >= view->sizeHintForIndex(KeyDataModel->index(19, 1)).width()); // whole
}

void TstMainWindowTrust::MakeLists(QString *TextList, QString *KeyFile)
{
    // Four keys in four notations become four records, the count the summaries expect. One run
    // writes both files, so the text list can also serve as the measure for what the key file
    // shows.
    const QString table = WriteFixture(Fixture->Dir(), QStringLiteral("made.csv"),
                                       "N;K\n1;L1A2B\n2;W255\n3;+79161234567\n4;R8C41F2\n");
    *TextList = Fixture->Dir().filePath(QStringLiteral("list.txt"));
    *KeyFile = Fixture->Dir().filePath(QStringLiteral("Torvik.tvk"));
    const TKeysRun made = Keys.Run({"build", table, "--txt", *TextList, "--tvk", *KeyFile});
    QCOMPARE(made.Exit, 0);
}

void TstMainWindowTrust::keyListsOpenAsTheyAre_data()
{
    QTest::addColumn<bool>("keyFile");
    QTest::addColumn<QString>("summary");
    QTest::newRow("text key list") << false << "Текстовый список ключей: записей 4";
    QTest::newRow("key file") << true << "Файл ключей: записей 4";
}

// Shown as its records in the file's order, written to the device as torvik-keys write sends it, and
// saved with the same records; a table opened next takes the table's place again.
void TstMainWindowTrust::keyListsOpenAsTheyAre()
{
    TORVIK_NEEDS_PTY();
    QFETCH(bool, keyFile);
    QFETCH(QString, summary);
    QString textList, keyFileName;
    MakeLists(&textList, &keyFileName);
    const QString opened = keyFile ? keyFileName : textList;
    // Five rows are opened first, one more than the list has, so rows left over from the table
    // would show up in the comparison below.
    Fixture->LoadTable("N;Key\n1;L5\n2;L6\n3;L7\n4;L8\n5;L9\n");
    Window().LoadFile(opened);
    QVERIFY(Dialogs().Boxes.isEmpty());
    auto *view = qobject_cast<QTableView *>(Window().centralWidget());
    QStringList shown;
    // Rebuilds the text list from the first two columns: number, space, key, CR LF. Comparing it
    // with the file checks values, order and row count at once, and the key file must show the
    // same records as the text list.
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shown << view->model()->index(row, 0).data().toString() + ' ' +
                     view->model()->index(row, 1).data().toString() + "\r\n";
    QCOMPARE(shown.join(QString()), QString::fromLatin1(ReadAll(textList)));
    QCOMPARE(Fixture->Report()->text(), summary);

    // Two devices alike: the window writes to one and torvik-keys to the other, from the same
    // opened file. Equal logs mean the same lines in the same order.
    TPtyDevice device, console;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    Action(Window(), QStringLiteral("Записать в устройство..."))->trigger();
    QCOMPARE(Keys.Run({"write", opened, "--port", console.PortName()}).Exit, 0);
    QCOMPARE(device.Lines(), console.Lines());
    QCOMPARE(Dialogs().Boxes.size(), 2); // the usual question and the result: a list has no damage to ask
    QCOMPARE(Dialogs().Boxes[1].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));

    const QString savedList = Fixture->Dir().filePath(QStringLiteral("saved.txt"));
    // True saves a text list, false a key file. Both are saved whichever kind was opened, so each
    // row also checks the conversion to the other kind.
    Window().SaveToFile(savedList, true);
    QCOMPARE(ReadAll(savedList), ReadAll(textList));
    const QString savedFile = Fixture->Dir().filePath(QStringLiteral("saved.tvk"));
    Window().SaveToFile(savedFile, false);
    // Only what follows the header is compared, so the headers may differ while the records must
    // be the same bytes.
    QCOMPARE(ReadAll(savedFile).mid(TKeyListFormat::HeaderSize),
             ReadAll(keyFileName).mid(TKeyListFormat::HeaderSize));

    Fixture->LoadTable("N;Key\n1;L5\n");
    // The same view must be back on the table's model, and the report must have dropped the list's
    // summary.
    QCOMPARE(view->model(), KeyDataModel);
    QCOMPARE(Fixture->Report()->text().startsWith(summary), false);
}

void TstMainWindowTrust::damagedListRefused_data()
{
    // The name is part of the case: table text under Torvik.tvk must be refused, not opened as a
    // table. The text rows each break one rule of the list: a number, a space and 16 hex digits,
    // ended by CR LF, in ascending order without repeats. With equal numbers the keys decide, so 1
    // with key 2 may not come before 1 with key 1.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the key file, cut in its third record
    QTest::newRow("a line that is no record") << "bad.txt" << QByteArray("1 0000000000000001\r\nzz\r\n");
    QTest::newRow("a line without CR") << "lf.txt" << QByteArray("1 0000000000000001\n");
    QTest::newRow("out of order") << "order.txt"
                                  << QByteArray("1 0000000000000002\r\n1 0000000000000001\r\n");
    QTest::newRow("a repeated record")
        << "repeat.txt" << QByteArray("1 0000000000000001\r\n1 0000000000000001\r\n");
    QTest::newRow("cut key file") << "Torvik.tvk" << QByteArray();
    QTest::newRow("no key file under its name") << "Torvik.tvk" << QByteArray("N;Key\n1;L1\n");
}

// Refused with the defect torvik-keys names, and the table open before stays with its figures.
void TstMainWindowTrust::damagedListRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    // The key file is made here and not in the data function, which runs before init() has built
    // the fixture whose folder MakeLists needs.
    if (bytes.isEmpty()) {
        QString textList, keyFile;
        MakeLists(&textList, &keyFile);
        bytes = ReadAll(keyFile);
        bytes.chop(TKeyListFormat::HeaderSize / 2);
    }
    const QString damaged = WriteFixture(Fixture->Dir(), name, bytes);
    // A good table is opened first, so there is something for a refused file to leave untouched.
    Fixture->LoadTable("N;Key\n1;L5\n2;L6\n");
    const QString figures = Fixture->Report()->text();
    Window().LoadFile(damaged);
    QCOMPARE(Dialogs().Boxes.size(), 1);
    QCOMPARE(Dialogs().Boxes[0].Kind, QStringLiteral("critical"));
    // The port does not exist, yet the message must be about the file: the tool has to check the
    // list before it tries the port. The dialog shows the same text without the closing line
    // break.
    const TKeysRun console = Keys.Run({"write", damaged, "--port", "/dev/no-such-port"});
    QCOMPARE(console.Exit, 1);
    QCOMPARE(Dialogs().Boxes[0].Text + '\n', console.Err);
    auto *view = qobject_cast<QTableView *>(Window().centralWidget());
    // Model, row count and report together show that the refused file replaced nothing: the two
    // rows loaded before are still there.
    QCOMPARE(view->model(), KeyDataModel);
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QCOMPARE(Fixture->Report()->text(), figures);
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstMainWindowTrust)
#include "tst_mainwindow_trust.moc"
