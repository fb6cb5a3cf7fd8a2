// One key set into several emulated devices side by side: each port gets exactly the lines of a write of
// its own, and a device that fails midway ends only its own write, kept with its own outcome.
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/delivery/TMultiDelivery.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"

#include <QtTest>
#include <memory>

using TReply = TPtyDevice::TReply;

class TstMultiDelivery : public QObject
{
    Q_OBJECT
private slots:
    void init() { History = std::make_unique<QTemporaryDir>(); }
    void cleanup() { History.reset(); }

    void eachAsAlone();
    void oneFailsOthersFinish_data();
    void oneFailsOthersFinish();
    void texts();

private:
    TMultiDelivery::TRequest Request(const QStringList &Ports, int Count) const
    {
        return {NumberedKeys(Count), Ports, QStringLiteral("/tables/site.csv"), History->path()};
    }
    QVector<TWriteHistory::TEntry> Kept() const { return TWriteHistory(History->path()).Entries(); }
    // The entry kept of the write to Port.
    TWriteHistory::TEntry KeptOf(const QString &Port) const
    {
        for (const TWriteHistory::TEntry &entry : Kept())
            if (entry.Port.Name == Port)
                return entry;
        return TWriteHistory::TEntry();
    }

    std::unique_ptr<QTemporaryDir> History;
};

// Three devices and a silent port: the devices written, each with the lines a single write sends, the
// silent port told as no device, and nothing of it kept.
void TstMultiDelivery::eachAsAlone()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice alone;
    QVERIFY(TDeviceDelivery()
                .Run({NumberedKeys(25), [&] { return QStringList{alone.PortName()}; }, QString(),
                      History->path()})
                .Done());
    History = std::make_unique<QTemporaryDir>();
    TPtyDevice first, second, silent, third;
    silent.SetIdentity(TReply::Silent());
    for (TPtyDevice *device : {&first, &second, &third})
        device->SetDefaultBlockReply({{"#", "OK", "\r\n"}, 50});
    const QStringList ports{first.PortName(), silent.PortName(), second.PortName(), third.PortName()};
    TMultiDelivery delivery;
    QList<int> ended;
    connect(&delivery, &TMultiDelivery::SignDeviceFinished, this, [&](int Device) { ended.append(Device); });
    const QList<TMultiDelivery::TResult> results = delivery.Run(Request(ports, 25));
    QCOMPARE(results.size(), 4);
    QCOMPARE(results[1].Error, QStringLiteral("Торвик не найден"));
    QCOMPARE(ended.size(), 4); // each told once
    QCOMPARE(QSet<int>(ended.begin(), ended.end()), (QSet<int>{0, 1, 2, 3}));
    QCOMPARE(delivery.Written(), 3);
    for (int i : {0, 2, 3}) {
        QCOMPARE(results[i].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
        QCOMPARE(results[i].Port.Name, ports[i]);
    }
    for (const TPtyDevice *device : {&first, &second, &third})
        QCOMPARE(device->Lines(), alone.Lines());
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
    QCOMPARE(Kept().size(), 3);
    for (int i : {0, 2, 3})
        QVERIFY(!KeptOf(ports[i]).Failed && !KeptOf(ports[i]).Interrupted);
    QCOMPARE(TMultiDelivery::Summary(delivery.Written(), 4), QStringLiteral("Записано в 3 из 4 устройств"));
}

void TstMultiDelivery::oneFailsOthersFinish_data()
{
    QTest::addColumn<bool>("hangUp"); // else "#ERR" to the second block
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("acknowledged");
    QTest::newRow("hang-up") << true << QString() << 1;
    QTest::newRow("#ERR") << false << QStringLiteral("Ошибка #ERR при записи в Торвик") << 1;
}

// The failing device's write ends at its fault; the others' go on to "#S", and the history keeps each
// with its own outcome.
void TstMultiDelivery::oneFailsOthersFinish()
{
    TORVIK_NEEDS_PTY();
    QFETCH(bool, hangUp);
    QFETCH(QString, error);
    QFETCH(int, acknowledged);
    TPtyDevice first, failing, third;
    for (TPtyDevice *device : {&first, &failing, &third})
        device->SetDefaultBlockReply({{"#", "OK", "\r\n"}, 50});
    if (hangUp)
        failing.HangUpAtBlock(2);
    else
        failing.SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR")});
    const QStringList ports{first.PortName(), failing.PortName(), third.PortName()};
    TMultiDelivery delivery;
    const QList<TMultiDelivery::TResult> results = delivery.Run(Request(ports, 25));
    QVERIFY(!results[1].Done());
    if (!error.isEmpty())
        QCOMPARE(results[1].Error, error);
    QCOMPARE(results[1].Acknowledged, acknowledged);
    QCOMPARE(results[1].Blocks, 3);
    QCOMPARE(TMultiDelivery::Outcome(results[1]),
             results[1].Error + QStringLiteral(" (подтверждено блоков: 1 из 3)"));
    QVERIFY(!failing.Lines().contains("#S"));
    for (int i : {0, 2}) {
        QVERIFY(results[i].Done());
        QCOMPARE(TMultiDelivery::Outcome(results[i]), QStringLiteral("записан"));
    }
    QCOMPARE(first.Lines().last(), QByteArray("#S"));
    QCOMPARE(third.Lines().last(), QByteArray("#S"));
    QCOMPARE(delivery.Written(), 2);
    QCOMPARE(Kept().size(), 3);
    QVERIFY(!KeptOf(ports[0]).Failed && !KeptOf(ports[2]).Failed);
    const TWriteHistory::TEntry failed = KeptOf(ports[1]);
    QVERIFY(failed.Failed && !failed.Interrupted);
    QCOMPARE(failed.Acknowledged, acknowledged);
}

// The counts in the question and the summary agree with their number.
void TstMultiDelivery::texts()
{
    QCOMPARE(TMultiDelivery::Question(4),
             QStringLiteral("Набор ключей будет стерт и заменен новым в 4 устройствах. Продолжить?"));
    QCOMPARE(TMultiDelivery::Question(21),
             QStringLiteral("Набор ключей будет стерт и заменен новым в 21 устройстве. Продолжить?"));
    QCOMPARE(TMultiDelivery::Summary(0, 11), QStringLiteral("Записано в 0 из 11 устройств"));
    QCOMPARE(TMultiDelivery::Summary(1, 1), QStringLiteral("Записано в 1 из 1 устройства"));
}

QTEST_GUILESS_MAIN(TstMultiDelivery)
#include "tst_multidelivery.moc"
