// A whole device write on its worker thread, against emulated devices: the lines on the wire, the result
// texts, the history, the progress on the caller's thread, and two devices written at once.
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"

#include <QtTest>

using TReply = TPtyDevice::TReply;

namespace {

// A device that takes about GapMs for each reply to a block.
TReply SlowOk(int GapMs) { return {{"#", "OK", "\r\n"}, GapMs / 2}; }

} // namespace

class TstDelivery : public QObject
{
    Q_OBJECT
private slots:
    void init() { History = std::make_unique<QTemporaryDir>(); }
    void cleanup() { History.reset(); }

    void outcomes_data();
    void outcomes();
    void abcOnTheWire();
    void progressOnTheCallersThread();
    void twoDevicesAtOnce();
    void goingAwayEndsTheWrite();

private:
    TDeviceDelivery::TRequest Request(const TPtyDevice &Device, int Count) const
    {
        const QString port = Device.PortName();
        return {NumberedKeys(Count), [port] { return QStringList{port}; }, QStringLiteral("/tables/site.csv"),
                History->path()};
    }
    QVector<TWriteHistory::TEntry> Kept() const { return TWriteHistory(History->path()).Entries(); }

    std::unique_ptr<QTemporaryDir> History;
};

void TstDelivery::outcomes_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("secondBlock"); // the reply to the second of three blocks
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines"); // the start of each line on the wire
    QTest::addColumn<int>("acknowledged");
    QTest::addColumn<int>("keptEntries");

    QTest::newRow("written") << true << QByteArray("#OK") << "Набор ключей сохранен в УОО Торвик"
                             << QStringList{"#V", "#K W 1 ", "#K W 11 ", "#K Y 21 ", "#S"} << 3 << 1;
    QTest::newRow("second block refused") << true << QByteArray("#ERR") << "Ошибка #ERR при записи в Торвик"
                                          << QStringList{"#V", "#K W 1 ", "#K W 11 "} << 1 << 1;
    QTest::newRow("no device") << false << QByteArray("#OK") << "Торвик не найден" << QStringList{"#V"} << 0
                               << 0; // nothing changed: nothing listed
}

// The write's result, what went on the wire and what the history keeps of it.
void TstDelivery::outcomes()
{
    TORVIK_NEEDS_PTY();
    QFETCH(bool, found);
    QFETCH(QByteArray, secondBlock);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(int, acknowledged);
    QFETCH(int, keptEntries);
    TPtyDevice device;
    if (!found)
        device.SetIdentity(TReply::Silent());
    device.SetBlockReplies({TReply::Line("#OK"), TReply::Line(secondBlock)});
    TDeviceDelivery delivery;
    const TDeviceDelivery::TResult result = delivery.Run(Request(device, 25));
    // With no device the operator also reads what each port said.
    QCOMPARE(result.Text, found ? text : text + "\n\n" + device.PortName() + ": открыт, ответ: нет ответа");
    QCOMPARE(result.Done(), text == QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    QCOMPARE(result.Error, result.Done() ? QString() : text);
    QCOMPARE(result.Acknowledged, acknowledged);
    QCOMPARE(result.Blocks, 3);
    QCOMPARE(result.Identity, found ? QStringLiteral("#Torvik 1.0") : QString());
    QCOMPARE(result.Port.Name, found ? device.PortName() : QString());
    QVERIFY(result.HistoryWarning.isEmpty());
    const QList<QByteArray> wire = device.Lines();
    QCOMPARE(wire.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(wire[i].startsWith(lines[i].toLatin1()), wire[i].constData());
    const QVector<TWriteHistory::TEntry> kept = Kept();
    QCOMPARE(kept.size(), keptEntries);
    if (keptEntries != 0) {
        QCOMPARE(kept[0].Failed, !result.Done());
        QVERIFY(!kept[0].Interrupted);
        QCOMPARE(kept[0].Count, 25);
        QCOMPARE(kept[0].Acknowledged, result.Done() ? 0 : acknowledged);
        QCOMPARE(kept[0].Port.Name, device.PortName());
        QCOMPARE(kept[0].Source, QStringLiteral("/tables/site.csv"));
    }
}

void TstDelivery::abcOnTheWire()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice device;
    TDeviceDelivery::TRequest request = Request(device, 0);
    request.Keys = {TKeyDataUtil::MakeKey(1, QStringLiteral("abc"))};
    TDeviceDelivery delivery;
    QVERIFY(delivery.Run(request).Done());
    QCOMPARE(device.Lines(), (QList<QByteArray>{"#V", "#K Y 1 01bc0a00000000000000000000001c00", "#S"}));
}

// Every report reaches the caller on its own thread, in order, and the end comes after the last of them.
void TstDelivery::progressOnTheCallersThread()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice device;
    TDeviceDelivery delivery;
    QList<QVariantList> reports;
    QList<QThread *> threads;
    int reportsAtEnd = -1;
    // No receiver object: a direct call, on whatever thread emits.
    const auto take = [&](const QString &Txt, int Max, int Value) {
        reports.append({Txt, Max, Value});
        threads.append(QThread::currentThread());
    };
    connect(&delivery, &TDeviceDelivery::SignSetProgressState, take);
    connect(&delivery, &TDeviceDelivery::SignKeepingProgress, take);
    connect(&delivery, &TDeviceDelivery::SignFinished, [&] {
        reportsAtEnd = reports.size();
        threads.append(QThread::currentThread());
    });
    QVERIFY(delivery.Run(Request(device, 25)).Done());
    QCOMPARE(reports.mid(0, 4), (QList<QVariantList>{{QStringLiteral("Запись"), 25, 0},
                                                     {QStringLiteral("Запись"), 25, 10},
                                                     {QStringLiteral("Запись"), 25, 20},
                                                     EndReport}));
    QCOMPARE(reports.at(4).at(0), QVariant(QStringLiteral("Сохранение"))); // the kept set's save
    QCOMPARE(reports.constLast(), EndReport);
    QCOMPARE(reportsAtEnd, reports.size());
    QCOMPARE(threads.size(), reports.size() + 1);
    QCOMPARE(threads.count(QThread::currentThread()), threads.size());
    QVERIFY(!delivery.Running());
}

// Two devices, each on its port and each slow: both writes run at the same time, each device gets
// exactly the lines of a write of its own, and both are kept.
void TstDelivery::twoDevicesAtOnce()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice first, second;
    first.SetDefaultBlockReply(SlowOk(200));
    second.SetDefaultBlockReply(SlowOk(200));
    TDeviceDelivery one, two;
    QStringList events;
    connect(&one, &TDeviceDelivery::SignSetProgressState, this, [&](const QString &Txt, int, int Value) {
        if (!Txt.isEmpty() && Value == 0)
            events.append(QStringLiteral("one starts"));
    });
    connect(&two, &TDeviceDelivery::SignSetProgressState, this, [&](const QString &Txt, int, int Value) {
        if (!Txt.isEmpty() && Value == 0)
            events.append(QStringLiteral("two starts"));
    });
    connect(&one, &TDeviceDelivery::SignFinished, this, [&] { events.append(QStringLiteral("one ends")); });
    connect(&two, &TDeviceDelivery::SignFinished, this, [&] { events.append(QStringLiteral("two ends")); });
    one.Start(Request(first, 30));
    two.Start(Request(second, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!one.Running() && !two.Running(), 20000);
    // One after the other, the second would start only after the first had ended.
    QVERIFY2(events.indexOf(QStringLiteral("two starts")) < events.indexOf(QStringLiteral("one ends")),
             qPrintable(events.join(", ")));
    for (TDeviceDelivery *delivery : {&one, &two})
        QCOMPARE(delivery->Result().Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    for (const TPtyDevice *device : {&first, &second}) {
        const QList<QByteArray> lines = device->Lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), QByteArray("#V"));
        QVERIFY(lines[1].startsWith("#K W 1 ") && lines[3].startsWith("#K Y 21 "));
        QCOMPARE(lines.last(), QByteArray("#S"));
    }
    QCOMPARE(one.Result().Port.Name, first.PortName());
    QCOMPARE(two.Result().Port.Name, second.PortName());
    const QVector<TWriteHistory::TEntry> kept = Kept();
    QCOMPARE(kept.size(), 2);
    QVERIFY(!kept[0].Failed && !kept[1].Failed);
    QCOMPARE(QSet<QString>({kept[0].Port.Name, kept[1].Port.Name}),
             QSet<QString>({first.PortName(), second.PortName()}));
}

// A delivery that goes while its write runs (the program leaves) lets the write end: the device is never
// left between two blocks, and the write is kept.
void TstDelivery::goingAwayEndsTheWrite()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice device;
    device.SetDefaultBlockReply(SlowOk(100));
    {
        TDeviceDelivery delivery;
        delivery.Start(Request(device, 30));
        QVERIFY(delivery.Running());
    }
    QCOMPARE(device.Lines().size(), 5);
    QCOMPARE(device.Lines().last(), QByteArray("#S"));
    QCOMPARE(Kept().size(), 1);
    QVERIFY(!Kept()[0].Failed);
}

QTEST_GUILESS_MAIN(TstDelivery)
#include "tst_delivery.moc"
