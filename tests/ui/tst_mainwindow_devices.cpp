// The window's write into every device found: the list with ticks, the question with the count, the
// writes side by side with a row each, the table of results, the status, and a close during the writes.
#include "TPtyDevice.h"
#include "TWindowFixture.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TWriteHistory.h"
#include "objects/TAppGlobals.h"
#include "ui/TDeviceProgressWindow.h"
#include "ui/TMainWindow.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using TReply = TPtyDevice::TReply;

namespace {

QAction *WriteAllAction(TMainWindow &Window)
{
    for (QAction *action : Window.findChildren<QAction *>())
        if (action->text() == QStringLiteral("Записать во все устройства..."))
            return action;
    return nullptr;
}

QByteArray Table(int Keys)
{
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= Keys; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i) + '\n';
    return csv;
}

TReply SlowOk(int GapMs) { return {{"#", "OK", "\r\n"}, GapMs / 2}; }

} // namespace

class TstMainWindowDevices : public QObject
{
    Q_OBJECT
private slots:
    void init() { Fixture = std::make_unique<TWindowFixture>(); }
    void cleanup() { Fixture.reset(); }

    void resultTable_data();
    void resultTable();
    void damagedTableAskedOnce_data();
    void damagedTableAskedOnce();
    void closeDuringWritesWaitsForAll();

private:
    TMainWindow &Window() { return Fixture->Window(); }
    TRecordingDialogs &Dialogs() { return Fixture->Dialogs(); }
    static QVector<TWriteHistory::TEntry> Kept()
    {
        return TWriteHistory(TWriteHistory::DefaultFolder()).Entries();
    }

    std::unique_ptr<TWindowFixture> Fixture;
};

void TstMainWindowDevices::resultTable_data()
{
    QTest::addColumn<bool>("secondUnticked");
    QTest::addColumn<int>("answer");
    QTest::newRow("all ticked") << false << int(QMessageBox::Yes);
    QTest::newRow("second unticked") << true << int(QMessageBox::Yes);
    QTest::newRow("not confirmed") << false << int(QMessageBox::No);
}

// Three devices (the second refusing a block, with a control character in its reply) and a silent port: the
// silent one is not offered; the ticked devices are written, each ending on its own, and the table and the
// rows of progress tell each one's end, the reply as the same plain text.
void TstMainWindowDevices::resultTable()
{
    TORVIK_NEEDS_PTY();
    QFETCH(bool, secondUnticked);
    QFETCH(int, answer);
    TPtyDevice first, second, silent, third;
    second.SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR\x1b[2J")});
    silent.SetIdentity(TReply::Silent());
    const QStringList ports{first.PortName(), second.PortName(), silent.PortName(), third.PortName()};
    TorvikDvc->SetPortSource([ports] { return ports; });
    Fixture->LoadTable(Table(25));
    if (secondUnticked)
        Dialogs().ChoiceAnswer = [](const QStringList &) { return TUserDialogs::TChoice{true, {0, 2}}; };
    Dialogs().Answer = QMessageBox::StandardButton(answer);
    const int ticked = secondUnticked ? 2 : 3;
    QStringList rowStates;
    Dialogs().OnBox = [&] {
        auto *progress = Window().findChild<TDeviceProgressWindow *>(QStringLiteral("DeviceProgressWindow"));
        if (Dialogs().Boxes.constLast().Kind == QStringLiteral("table") && progress)
            for (int i = 0; i < ticked; ++i)
                rowStates.append(progress->StateText(i));
    };
    WriteAllAction(Window())->trigger();
    QCOMPARE(Dialogs().ChoiceEntries,
             (QList<QStringList>{{first.PortName() + ": #Torvik 1.0", second.PortName() + ": #Torvik 1.0",
                                  third.PortName() + ": #Torvik 1.0"}}));
    QCOMPARE(Dialogs().Boxes.size(), answer == QMessageBox::Yes ? 3 : 2);
    QCOMPARE(
        Dialogs().Boxes[1].Text,
        QStringLiteral("Набор ключей будет стерт и заменен новым в %1 устройствах. Продолжить?").arg(ticked));
    QCOMPARE(Dialogs().LastDefault, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        for (const TPtyDevice *device : {&first, &second, &third})
            QCOMPARE(device->Lines(), QList<QByteArray>{"#V"}); // the search's question only
        QVERIFY(Kept().isEmpty());
        return;
    }
    QCOMPARE(Dialogs().Tables.size(), 1);
    const TRecordingDialogs::TTable &table = Dialogs().Tables[0];
    QCOMPARE(table.Headers, (QStringList{"Порт", "Устройство", "Итог"}));
    QList<QStringList> rows{{first.PortName(), "#Torvik 1.0", "записан"}};
    if (!secondUnticked)
        rows.append({second.PortName(), "#Torvik 1.0",
                     "Ошибка #ERR\\x1b[2J при записи в Торвик (подтверждено блоков: 1 из 3)"});
    rows.append({third.PortName(), "#Torvik 1.0", "записан"});
    QCOMPARE(table.Rows, rows);
    QStringList outcomes;
    for (const QStringList &row : std::as_const(rows))
        outcomes.append(row.constLast());
    QCOMPARE(rowStates, outcomes);
    const QString summary = secondUnticked ? QStringLiteral("Записано в 2 из 2 устройств")
                                           : QStringLiteral("Записано в 2 из 3 устройств");
    QCOMPARE(table.Text, summary);
    QCOMPARE(table.Title, secondUnticked ? QStringLiteral("Операция завершена") : QStringLiteral("Ошибка"));
    QCOMPARE(Fixture->StatusLabel()->text(), summary);
    QCOMPARE(first.Lines().last(), QByteArray("#S"));
    QCOMPARE(third.Lines().last(), QByteArray("#S"));
    // The search's "#V"; ticked, then the write's own "#V" and two blocks, the second refused.
    QCOMPARE(second.Lines().size(), secondUnticked ? 1 : 4);
    QCOMPARE(Kept().size(), ticked);
    QVERIFY(WriteAllAction(Window())->isEnabled());
}

void TstMainWindowDevices::damagedTableAskedOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

// A damaged table: after the question with the count, the damage is asked about once for all the devices,
// «Нет» by default; only a yes sends, to every ticked device.
void TstMainWindowDevices::damagedTableAskedOnce()
{
    TORVIK_NEEDS_PTY();
    QFETCH(int, answer);
    TPtyDevice first, second;
    TorvikDvc->SetPortSource([&] { return QStringList{first.PortName(), second.PortName()}; });
    Fixture->LoadTable("N;Key\n1;L1\n2;Lxyz\n3;Lqq\n");
    Dialogs().OnBox = [&] {
        Dialogs().Answer =
            Dialogs().Boxes.size() <= 2 ? QMessageBox::Yes : QMessageBox::StandardButton(answer);
    };
    WriteAllAction(Window())->trigger();
    QStringList asked;
    for (const TRecordingDialogs::TBox &box : Dialogs().Boxes)
        if (box.Kind == QStringLiteral("question"))
            asked.append(box.Text.section('\n', 0, 0));
    QCOMPARE(asked, (QStringList{"Набор ключей будет стерт и заменен новым в 2 устройствах. Продолжить?",
                                 "В таблице 2 нечитаемых ключа: они будут записаны как 0."}));
    QCOMPARE(Dialogs().LastDefault, QMessageBox::No);
    for (const TPtyDevice *device : {&first, &second})
        QCOMPARE(device->Lines().constLast(),
                 answer == QMessageBox::Yes ? QByteArray("#S") : QByteArray("#V"));
    QCOMPARE(Dialogs().Tables.size(), answer == QMessageBox::Yes ? 1 : 0);
}

// A close asked for while two slow devices are being written is refused for now; both writes run to "#S",
// the rows show each device's end, the table of results comes over the open window, and then it closes.
void TstMainWindowDevices::closeDuringWritesWaitsForAll()
{
    TORVIK_NEEDS_PTY();
    // An earlier "Выход" may have left the application leaving; a turn of the main loop starts it afresh.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    TPtyDevice first, second;
    first.SetDefaultBlockReply(SlowOk(200));
    second.SetDefaultBlockReply(SlowOk(300));
    TorvikDvc->SetPortSource([&] { return QStringList{first.PortName(), second.PortName()}; });
    Fixture->LoadTable(Table(40));
    bool closeAsked = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (first.BlockCount() >= 2 && second.BlockCount() >= 1 && !std::exchange(closeAsked, true)) {
            QVERIFY(!Window().close()); // refused for now
            QVERIFY(!WriteAllAction(Window())->isEnabled());
        }
    });
    ticker.start(5);
    QStringList atTable;
    Dialogs().OnBox = [&] {
        if (Dialogs().Boxes.constLast().Kind != QStringLiteral("table"))
            return;
        ticker.stop();
        atTable.append(Window().isVisible() ? "open" : "closed");
        auto *rows = Window().findChild<TDeviceProgressWindow *>(QStringLiteral("DeviceProgressWindow"));
        atTable.append(rows ? rows->StateText(0) + " / " + rows->StateText(1) : QStringLiteral("no rows"));
    };
    WriteAllAction(Window())->trigger();
    QVERIFY(closeAsked);
    QCOMPARE(atTable, (QStringList{"open", "записан / записан"}));
    for (const TPtyDevice *device : {&first, &second}) {
        QCOMPARE(device->BlockCount(), 4);
        QCOMPARE(device->Lines().constLast(), QByteArray("#S"));
    }
    QCOMPARE(Dialogs().Tables.size(), 1);
    QVERIFY(!Window().isVisible());
    QCOMPARE(Kept().size(), 2);
}

QTEST_MAIN(TstMainWindowDevices)
#include "tst_mainwindow_devices.moc"
