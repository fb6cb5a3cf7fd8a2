// The window keeps its device writes in the history.
#include "THistorySupport.h"
#include "TPtyDevice.h"
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "TWindowFixture.h"
#include "core/check/TKeyListReader.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"
#include "ui/TCheckWindow.h"
#include "ui/TMainWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>

using namespace THistorySupport;
using TReply = TPtyDevice::TReply;

// Runs the main window's write command against a scripted device and checks what the operator is
// told and what the history keeps. A test loads a table, has the device accept, refuse, hang up or
// be absent, then compares the message box, the newest history entries and the report text;
// several also click the report and read the check window. The port source is a lambda that reads
// the test's locals at the time of the call, so changing them redirects the next write. Tests
// share nothing but the folders, renewed before and cleared after each.
class TstHistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { THistoryFolders::NameApplication(); }
    // Qt Test calls init() before and cleanup() after each test function, also when it fails.
    // Checks such as "one entry after one write" hold only if the history starts empty.
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void windowWriteKeepsHistory();
    void windowFolderNotWritable();
    void failedWriteShown();
    void unpluggedWriteShown();
    void comparedWithTheSameDevice();
    void missingSetShown();
    void stoppedWriteShown();
    void finishLostShown();
    void rebuiltIndexShown();
    void heldUpWriteEnds();

private:
    THistoryFolders Folders;
};

// Builds the window by hand instead of through TWindowFixture. One accepted write and one refused
// write of the same 12 records show what an entry holds in either case.
void TstHistoryWindow::windowWriteKeepsHistory()
{
    TGlobalsFixture globals;
    TPtyDevice device;
    // The lambda holds the device by reference, so the device must outlive every write made
    // through this source.
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc}, {QStringLiteral("TorvikPrepare")});
    // The window takes ownership in the next statement; the raw pointer is kept only to read the
    // recorded boxes and is valid no longer than the window's dialogs.
    auto *dialogs = new TRecordingDialogs;
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    const QString table = Folders.Fixture(Table(12), "t.csv");
    window.LoadFile(table);
    window.SaveKeysToDevice();
    // Calling the write directly skips the question that the menu command asks first, so the
    // result box is the only one.
    QCOMPARE(dialogs->Boxes.size(), 1);
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    const TWriteHistory history;
    QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Source, table);
    QCOMPARE(entries[0].Identity, QStringLiteral("#Torvik 1.0"));
    QCOMPARE(entries[0].Count, 12);
    TKeyListReader kept;
    // An empty string from ReadList means success. The kept file is then read back and its record
    // count compared with the list the write was made from.
    QCOMPARE(kept.ReadList(history.FilePath(entries[0])), QString());
    QCOMPARE(TKeyLists::Records(kept.Entries()).size(), KeyDataUtil->GetKeys().size());

    // A refused write keeps no set, but is listed as failed.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.last().Kind, QStringLiteral("critical"));
    entries = history.Entries();
    // The newest entry comes first: the refused write is now entries[0] and the accepted one has
    // moved to entries[1].
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].Failed);
    QCOMPARE(entries[0].Acknowledged, 0);
    // The block total is recorded even though none was acknowledged. The figures in these tests
    // fit ten records a block: 12 records make 2 blocks, 25 make 3 and 35 make 4.
    QCOMPARE(entries[0].Blocks, 2);
    QCOMPARE(entries[0].Port.Name, device.PortName());
    QCOMPARE(entries[1].Port.Name, device.PortName());
}

// A history folder that cannot be created must not turn a finished write into a failure: the box
// still tells success, and the reason goes to a status bar label.
void TstHistoryWindow::windowFolderNotWritable()
{
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    const QString blocker = Folders.Fixture("not a folder", "<b>data"); // named as markup: shown as is
    // The data location now points at an ordinary file, so no folder can be made beneath it,
    // whatever rights the user has.
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc}, {QStringLiteral("TorvikPrepare")});
    auto *dialogs = new TRecordingDialogs;
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    window.LoadFile(Folders.Fixture(Table(2), "t.csv"));
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.size(), 1);
    QCOMPARE(dialogs->Boxes[0].Kind, QStringLiteral("information"));
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    const QString warning = "Набор ключей записан, но не сохранён в истории записей: не создана папка " +
                            blocker + "/Corvane/TorvikPrepare/history";
    QStringList texts;
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
        texts.append(label->text());
        // Other labels may share the status bar; the tooltip is checked only on the one that
        // carries the warning. If none does, the loop checks nothing, and the test after it fails
        // with the texts found.
        if (label->text() != warning)
            continue;
        QCOMPARE(ShownToolTip(label->toolTip()), warning); // whole again, its name as it is
    }
    QVERIFY2(texts.contains(warning), qPrintable(texts.join('|')));
}

// After a write the device refused at its third block the device's set is unknown: the figures and the
// changes say so and count nothing against the write before, until a write is done.
void TstHistoryWindow::failedWriteShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    const QList<TReply> ok{TReply::Line("#OK"), TReply::Line("#OK"), TReply::Line("#OK")};
    // Six replies for two writes: 25 records take the first three, all #OK; the 35 records then
    // get #OK, #OK, #ERR and stop at their third block. The last write of the test finds the
    // script used up and gets the default reply.
    device.SetBlockReplies(ok + ok.mid(0, 2) + QList<TReply>{TReply::Line("#ERR")});
    const QString figures = QStringLiteral("Записей: %1, повторов отброшено: 0, нечитаемых ключей: 0");
    fixture.LoadTable(Table(25));
    fixture.Window().SaveKeysToDevice();
    fixture.LoadTable(Table(35));
    // The longer table repeats the 25 records written and adds ten, hence +10 and nothing removed.
    QCOMPARE(fixture.Report()->text(), figures.arg(35) + ", +10 \u22120 к последней записи");
    fixture.Window().SaveKeysToDevice();
    QCOMPARE(fixture.Dialogs().Boxes.last().Text, QStringLiteral("Ошибка #ERR при записи в Торвик"));
    QCOMPARE(device.BlockCount(), 3 + 3);

    // value(0) gives a default entry when the history is empty, where [0] would be out of range.
    const TWriteHistory::TEntry failed = TWriteHistory().Entries().value(0);
    QVERIFY(failed.Failed);
    const QString time = failed.Time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
    QCOMPARE(fixture.Report()->text(), figures.arg(35) + ", последняя запись (" + time +
                                           ") не завершена: набор ключей в устройстве неизвестен");
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    TCheckWindow *check = fixture.Window().findChild<TCheckWindow *>();
    QVERIFY(check && check->isVisible());
    // 35 records make 4 blocks; the third was refused, so 2 of 4 were acknowledged.
    QCOMPARE(check->ChangesLabel()->text(),
             "Последняя запись не завершена: набор ключей в устройстве неизвестен (" + time +
                 ", #Torvik 1.0, порт " + device.PortName() + ", подтверждено блоков: 2 из 4).");
    QCOMPARE(check->ChangesModel().rowCount(), 0);

    // The check window stays open over this write, and the same pointer is read afterwards: its
    // text must follow the write without another click.
    fixture.Window().SaveKeysToDevice(); // done now
    QCOMPARE(fixture.Report()->text(), figures.arg(35) + ", +0 \u22120 к последней записи");
    QVERIFY2(check->ChangesLabel()->text().startsWith("Сравнение с последней записью в устройство: "),
             qPrintable(check->ChangesLabel()->text()));
    QVERIFY2(
        check->ChangesLabel()->text().contains(", #Torvik 1.0, порт " + device.PortName() + ", ключей: 35"),
        qPrintable(check->ChangesLabel()->text()));
}

// A write that finds no device (it was unplugged) sent nothing: the write before stays the device's, and
// the figures still count against it.
void TstHistoryWindow::unpluggedWriteShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    // Captured by reference below, so clearing the list later takes the port away while the device
    // object still exists.
    QStringList ports{device.PortName()};
    TorvikDvc->SetPortSource([&] { return ports; });
    const QString figures = QStringLiteral("Записей: %1, повторов отброшено: 0, нечитаемых ключей: 0");
    fixture.LoadTable(Table(25));
    fixture.Window().SaveKeysToDevice();
    fixture.LoadTable(Table(35));
    ports.clear();
    fixture.Window().SaveKeysToDevice();
    QVERIFY2(fixture.Dialogs().Boxes.last().Text.startsWith(QStringLiteral("Торвик не найден")),
             qPrintable(fixture.Dialogs().Boxes.last().Text));
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory().Entries();
    // Unlike a refused write, which adds a failed entry, this one adds none: the 25 records stay
    // the newest entry, and 35 against 25 still gives +10.
    QCOMPARE(entries.size(), 1);
    QVERIFY(!entries[0].Failed);
    QCOMPARE(entries[0].Count, 25);
    QCOMPARE(fixture.Report()->text(), figures.arg(35) + ", +10 \u22120 к последней записи");
}

// Two devices that give one identity have a history each: the figures are against the device the window
// wrote to last, whoever wrote to another since, and follow a write another program makes to it.
void TstHistoryWindow::comparedWithTheSameDevice()
{
    TWindowFixture fixture;
    TPtyDevice first, second;
    // Assigning to this variable chooses which device the next write finds.
    QString port = first.PortName();
    TorvikDvc->SetPortSource([&] { return QStringList{port}; });
    const QString figures = QStringLiteral("Записей: %1, повторов отброшено: 0, нечитаемых ключей: 0");
    const QString changes = QStringLiteral(", +%1 \u2212%2 к последней записи");
    fixture.LoadTable(Table(3));
    fixture.Window().SaveKeysToDevice();
    port = second.PortName();
    fixture.LoadTable(Table(5));
    fixture.Window().SaveKeysToDevice();
    // 3 and 5 records fit in one block each, so two blocks in all show that both writes went out.
    QCOMPARE(first.BlockCount() + second.BlockCount(), 2);

    port = first.PortName();
    fixture.LoadTable(Table(3));
    // The port is the first device's again, but nothing has been written to it since: the
    // comparison is still with the 5 records on the second, so 3 records give +0 and 2 removed.
    QCOMPARE(fixture.Report()->text(), figures.arg(3) + changes.arg(0).arg(2)); // the second device's
    fixture.Window().SaveKeysToDevice();
    fixture.LoadTable(Table(4));
    // 4 records against the 3 just written to the first device give +1; against the second
    // device's 5 they would give one removed.
    QCOMPARE(fixture.Report()->text(), figures.arg(4) + changes.arg(1).arg(0)); // the first device's
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    TCheckWindow *check = fixture.Window().findChild<TCheckWindow *>();
    QVERIFY2(
        check->ChangesLabel()->text().contains(", #Torvik 1.0, порт " + first.PortName() + ", ключей: 3"),
        qPrintable(check->ChangesLabel()->text()));

    // Another program writes: to the other device, then to this one.
    const QVector<TKeyRecord> one{TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("1"))};
    // Keep() on a separate history object records a set without the window taking part, as another
    // program would. An empty string means it was kept.
    QCOMPARE(
        TWriteHistory().Keep(one, {"#Torvik 1.0", TDevicePort{second.PortName(), {}, -1, -1}, QString()}),
        QString());
    fixture.LoadTable(Table(4)); // a command looks at the history
    QCOMPARE(fixture.Report()->text(), figures.arg(4) + changes.arg(1).arg(0));
    QCOMPARE(TWriteHistory().Keep(one, {"#Torvik 1.0", TDevicePort{first.PortName(), {}, -1, -1}, QString()}),
             QString());
    // No command runs after this Keep(), so the window has to notice the change by itself while
    // the event loop turns; hence the retrying compare. The device now holds one key, which the
    // table has too: 4 records give +3 and none removed.
    QTRY_COMPARE(fixture.Report()->text(), figures.arg(4) + changes.arg(3).arg(0));
    QVERIFY2(check->ChangesLabel()->text().contains(", ключей: 1\nИсходный файл неизвестен\n"),
             qPrintable(check->ChangesLabel()->text()));
}

// A write whose set the history does not hold (not kept, or its file removed) leaves nothing to compare
// with: no set before it passes for the device's.
void TstHistoryWindow::missingSetShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    fixture.LoadTable(Table(3));
    fixture.Window().SaveKeysToDevice();
    fixture.LoadTable(Table(4));
    fixture.Window().SaveKeysToDevice();
    const TWriteHistory history;
    const TWriteHistory::TEntry newest = history.Entries().value(0);
    // Only the file with the set goes; the index still lists the write. Falling back to the older
    // set of 3 would show +2 here, so the report must give the bare figures.
    QVERIFY(QFile::remove(history.FilePath(newest)));
    fixture.LoadTable(Table(5));
    QCOMPARE(fixture.Report()->text(),
             QStringLiteral("Записей: 5, повторов отброшено: 0, нечитаемых ключей: 0"));
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    TCheckWindow *check = fixture.Window().findChild<TCheckWindow *>();
    QCOMPARE(check->ChangesLabel()->text(),
             "Набор последней записи не сохранён в истории: набор ключей в устройстве неизвестен (" +
                 newest.Time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + ", #Torvik 1.0, порт " +
                 device.PortName() + ", записей: 4).");
    QCOMPARE(check->ChangesModel().rowCount(), 0);
}

// A write another program began and never ended (stopped, or still running) may have gone to any device.
void TstHistoryWindow::stoppedWriteShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    fixture.LoadTable(Table(3));
    fixture.Window().SaveKeysToDevice();
    // Opens an entry and never finishes it. Destroying the temporary history object does not close
    // the entry, which reads back as both failed and interrupted.
    TWriteHistory().BeginDeviceWrite(QString(), KeyDataUtil->GetKeys().size()); // and never kept
    const TWriteHistory::TEntry begun = TWriteHistory().Entries().value(0);
    QVERIFY(begun.Failed && begun.Interrupted);
    const QString time = begun.Time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
    fixture.LoadTable(Table(4));
    QCOMPARE(fixture.Report()->text(),
             "Записей: 4, повторов отброшено: 0, нечитаемых ключей: 0, последняя запись (" + time +
                 ") не завершена: набор ключей в устройстве неизвестен");
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    // The write ended before any device was recorded, so the text names neither an identity nor a
    // port.
    QCOMPARE(fixture.Window().findChild<TCheckWindow *>()->ChangesLabel()->text(),
             "Последняя запись не завершена: набор ключей в устройстве неизвестен (" + time +
                 ", устройство неизвестно, прервана или ещё идёт).");
}

// Unplugged right after it acknowledged the last block: "#S" never went out, and the write failed.
void TstHistoryWindow::finishLostShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    // 25 records make 3 blocks, so the line drops after the last acknowledgement and before the
    // closing "#S".
    device.HangUpAfterBlock(3);
    fixture.LoadTable(Table(25));
    fixture.Window().SaveKeysToDevice();
    QCOMPARE(fixture.Dialogs().Boxes.last().Kind, QStringLiteral("critical"));
    // The two spaces are intended: the device's reply stands between them, and here there was
    // none.
    QCOMPARE(fixture.Dialogs().Boxes.last().Text, QStringLiteral("Ошибка  при записи в Торвик"));
    QVERIFY(!device.Lines().contains("#S"));
    const TWriteHistory::TEntry failed = TWriteHistory().Entries().value(0);
    QVERIFY(failed.Failed && !failed.Interrupted);
    // All blocks acknowledged does not mean written: without "#S" the entry is failed even at 3 of
    // 3. It is not interrupted, because the program itself saw the write end.
    QCOMPARE(failed.Acknowledged, 3);
    QCOMPARE(failed.Blocks, 3);
    QVERIFY2(fixture.Report()->text().endsWith(") не завершена: набор ключей в устройстве неизвестен"),
             qPrintable(fixture.Report()->text()));
}

// An index damaged after the last write no longer tells whether a later write failed: the figures and the
// changes count against nothing, until the next write.
void TstHistoryWindow::rebuiltIndexShown()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    fixture.LoadTable(Table(3));
    fixture.Window().SaveKeysToDevice();
    const QString index = TWriteHistory().Folder() + "/index.json";
    QByteArray bytes = ReadAll(index);
    // Cutting the last two bytes leaves the JSON unfinished, so it no longer parses.
    bytes.chop(2);
    QFile file(index);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    // Closing flushes the shortened index to disk before the history reads it on the next line.
    file.close();
    // Reading the damaged index puts a mark in front of the entries; its time is the one the
    // report and the check window show.
    const TWriteHistory::TEntry mark = TWriteHistory().Entries().value(0);
    QVERIFY(mark.Rebuilt);
    const QString time = mark.Time.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
    fixture.LoadTable(Table(4));
    QCOMPARE(fixture.Report()->text(),
             "Записей: 4, повторов отброшено: 0, нечитаемых ключей: 0, индекс истории восстановлен (" + time +
                 "): набор ключей в устройстве неизвестен");
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    TCheckWindow *check = fixture.Window().findChild<TCheckWindow *>();
    QCOMPARE(check->ChangesLabel()->text(), "Индекс истории восстановлен (" + time +
                                                ") без последних записей: набор ключей в устройстве "
                                                "неизвестен до следующей записи.");
    QCOMPARE(check->ChangesModel().rowCount(), 0);
    fixture.Window().SaveKeysToDevice();
    QCOMPARE(fixture.Report()->text(),
             QStringLiteral(
                 "Записей: 4, повторов отброшено: 0, нечитаемых ключей: 0, +0 \u22120 к последней записи"));
}

// A FIFO as the history's lock would have blocked the write before anything was sent: the write goes
// through at once, unkept, with the reason in the status bar, and a close asked for meanwhile is done.
void TstHistoryWindow::heldUpWriteEnds()
{
    TWindowFixture fixture;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    const QString folder = TWriteHistory().Folder();
    // Nothing has been written yet, so the folder may not exist, and mkfifo does not create parent
    // folders.
    QVERIFY(QDir().mkpath(folder));
    // Opening a FIFO in blocking mode waits until the other end is opened, which nobody does here.
    QCOMPARE(mkfifo(QFile::encodeName(folder + "/index.lock").constData(), 0600), 0);
    fixture.LoadTable(Table(25));
    fixture.Window().show();
    // A zero timer fires only once an event loop turns, so the close arrives while
    // SaveKeysToDevice() is running, not before it.
    QTimer::singleShot(0, &fixture.Window(), &QWidget::close);
    QElapsedTimer took;
    took.start();
    fixture.Window().SaveKeysToDevice();
    // A generous limit: it tells a write that went through from one stuck on the lock, and does
    // not measure speed.
    QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(fixture.Dialogs().Boxes.last().Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    QCOMPARE(ShownToolTip(fixture.StatusLabel()->toolTip()),
             "Набор ключей записан, но не сохранён в истории записей: блокировка " + folder +
                 "/index.lock не является обычным файлом");
    // The close asked for during the write was put off, not lost: the window is gone once the
    // write has returned.
    QVERIFY(!fixture.Window().isVisible());
}

QTEST_MAIN(TstHistoryWindow)
#include "tst_history_window.moc"
