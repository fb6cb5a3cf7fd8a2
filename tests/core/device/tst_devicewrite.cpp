// Writing the key list into the device, block by block, against the emulated device.
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/device/TKeyBlockWriter.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"

#include <QtTest>

using TReply = TPtyDevice::TReply;

namespace {

// Replaces whatever Keys held with Count keys of type 1 whose codes count up from 1 in
// hexadecimal: the tenth key gets "a", the twenty-fifth "19". A key's code therefore tells its
// place in the list, so a lost, doubled or misplaced record shows in the expected lines. A Count
// of 0 leaves the list empty.
void Fill(TKeyDataUtil &Keys, int Count)
{
    Keys.Clear();
    for (int i = 0; i < Count; ++i)
        Keys.AddKey(1, QString::number(i + 1, 16));
}

} // namespace

// Each test sets up the emulated device's replies, writes the list once through Write(), then
// checks three things: the text returned, the lines the device heard and the progress reports. Qt
// Test runs init() and cleanup() around every data row, so the heard lines start empty each time
// and can be compared as whole lists.
class TstDeviceWrite : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Keys = std::make_unique<TKeyDataUtil>();
        Link = std::make_unique<TTorvikDvc>();
        // The writer works through this same Link, which is why the tests can ask Link whether the
        // port was closed after a write.
        Writer = std::make_unique<TKeyBlockWriter>(*Link);
        Device = std::make_unique<TPtyDevice>();
        // The lambda reads the port name when a search asks for it, not here, so it needs Device
        // to be alive at every search.
        Link->SetPortSource([this] { return QStringList{Device->PortName()}; });
    }
    void cleanup()
    {
        // Goes before Link, which it was built on; Device goes last, so the pseudo-terminal
        // outlives the link that may have opened it. A failed check returns from the test early,
        // but this still runs.
        Writer.reset();
        Link.reset();
        Keys.reset();
        Device.reset();
    }

    void linesOnTheWire_data();
    void linesOnTheWire();
    void abcExample();
    void progressOf25();
    void errorOnSecondBlockStops();
    void deviceNotFound();
    void emptyList_data();
    void emptyList();
    void unpluggedInTheMiddle();
    void finishLost_data();
    void finishLost();

private:
    // Returns the error text of the write, an empty string meaning success.
    QString Write() { return Writer->WriteToDevice(Keys->GetKeys()); }

    std::unique_ptr<TKeyDataUtil> Keys;
    std::unique_ptr<TTorvikDvc> Link;
    std::unique_ptr<TKeyBlockWriter> Writer;
    std::unique_ptr<TPtyDevice> Device;
};

// The lines as the device hears them, written out: "#V", blocks of ten records (W while more follow, Y for
// the last), each record the type, the code's eight bytes little-endian, five zeros, the checksum (0x55 plus
// the bytes before it) and the reserved zero; then "#S".
void TstDeviceWrite::linesOnTheWire_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArrayList>("lines");
    // The checksum of the single record is 0x55 + 0x01 (type) + 0x01 (code) = 0x57. The record is
    // 16 bytes, sent as 32 hexadecimal digits.
    QTest::newRow("1") << 1
                       << QByteArrayList{"#V",
                                         "#K Y 1 "
                                         "01010000000000000000000000005700",
                                         "#S"};
    // Exactly one full block: it is already the last, so it carries Y and no empty block follows
    // it.
    QTest::newRow("10") << 10
                        << QByteArrayList{"#V",
                                          "#K Y 1 "
                                          "01010000000000000000000000005700"
                                          "01020000000000000000000000005800"
                                          "01030000000000000000000000005900"
                                          "01040000000000000000000000005a00"
                                          "01050000000000000000000000005b00"
                                          "01060000000000000000000000005c00"
                                          "01070000000000000000000000005d00"
                                          "01080000000000000000000000005e00"
                                          "01090000000000000000000000005f00"
                                          "010a0000000000000000000000006000",
                                          "#S"};
    // One key over a full block. The number after the letter is the place of the block's first
    // key, counted from 1, so the second block says 11 rather than 2.
    QTest::newRow("11") << 11
                        << QByteArrayList{"#V",
                                          "#K W 1 "
                                          "01010000000000000000000000005700"
                                          "01020000000000000000000000005800"
                                          "01030000000000000000000000005900"
                                          "01040000000000000000000000005a00"
                                          "01050000000000000000000000005b00"
                                          "01060000000000000000000000005c00"
                                          "01070000000000000000000000005d00"
                                          "01080000000000000000000000005e00"
                                          "01090000000000000000000000005f00"
                                          "010a0000000000000000000000006000",
                                          "#K Y 11 "
                                          "010b0000000000000000000000006100",
                                          "#S"};
    // Two full blocks and a remainder of five, starting at 1, 11 and 21; only the third carries Y.
    // The codes pass 0x0f here, the last key being 0x19 with the checksum 0x55 + 0x01 + 0x19 =
    // 0x6f.
    QTest::newRow("25") << 25
                        << QByteArrayList{"#V",
                                          "#K W 1 "
                                          "01010000000000000000000000005700"
                                          "01020000000000000000000000005800"
                                          "01030000000000000000000000005900"
                                          "01040000000000000000000000005a00"
                                          "01050000000000000000000000005b00"
                                          "01060000000000000000000000005c00"
                                          "01070000000000000000000000005d00"
                                          "01080000000000000000000000005e00"
                                          "01090000000000000000000000005f00"
                                          "010a0000000000000000000000006000",
                                          "#K W 11 "
                                          "010b0000000000000000000000006100"
                                          "010c0000000000000000000000006200"
                                          "010d0000000000000000000000006300"
                                          "010e0000000000000000000000006400"
                                          "010f0000000000000000000000006500"
                                          "01100000000000000000000000006600"
                                          "01110000000000000000000000006700"
                                          "01120000000000000000000000006800"
                                          "01130000000000000000000000006900"
                                          "01140000000000000000000000006a00",
                                          "#K Y 21 "
                                          "01150000000000000000000000006b00"
                                          "01160000000000000000000000006c00"
                                          "01170000000000000000000000006d00"
                                          "01180000000000000000000000006e00"
                                          "01190000000000000000000000006f00",
                                          "#S"};
}

void TstDeviceWrite::linesOnTheWire()
{
    QFETCH(int, count);
    QFETCH(QByteArrayList, lines);
    Fill(*Keys, count);
    QCOMPARE(Write(), QString());
    QCOMPARE(Device->Lines(), lines);
    // The port must not stay open after a successful write either.
    QVERIFY(!Link->IsOpen());
}

// A code of three digits, padded to 0abc and sent low byte first as bc 0a. The sum 0x55 + 0x01 +
// 0xbc + 0x0a is 0x11c, of which only the low byte 1c is kept, so this also covers a checksum that
// overflows.
void TstDeviceWrite::abcExample()
{
    Keys->AddKey(1, QStringLiteral("abc"));
    QCOMPARE(Write(), QString());
    QCOMPARE(Device->Lines(), (QList<QByteArray>{"#V", "#K Y 1 01bc0a00000000000000000000001c00", "#S"}));
}

void TstDeviceWrite::progressOf25()
{
    Fill(*Keys, 25);
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    QCOMPARE(Write(), QString());
    // One report for each block, giving the total and the number of keys in the blocks before it:
    // 0, 10, 20. No report says 25 of 25; the closing report follows the last block's.
    QCOMPARE(Reports(spy), (QList<QVariantList>{{QStringLiteral("Запись"), 25, 0},
                                                {QStringLiteral("Запись"), 25, 10},
                                                {QStringLiteral("Запись"), 25, 20},
                                                EndReport}));
}

void TstDeviceWrite::errorOnSecondBlockStops()
{
    Fill(*Keys, 25);
    // The replies are taken in order, one for each block: the first is accepted, the second
    // refused.
    Device->SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR")});
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    QCOMPARE(Write(), QStringLiteral("Ошибка #ERR при записи в Торвик"));
    QCOMPARE(Device->Lines().size(), 3); // "#V" and two blocks; no third block, no "#S"
    QVERIFY(Device->Lines()[2].startsWith("#K W 11 "));
    QVERIFY(!Link->IsOpen());
    // A failed write must close the progress as well, or whoever shows it would be left waiting.
    QCOMPARE(Reports(spy).constLast(), EndReport);
}

void TstDeviceWrite::deviceNotFound()
{
    Device->SetIdentity(TReply::Silent());
    Fill(*Keys, 3);
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    QCOMPARE(Write(), QStringLiteral("Торвик не найден"));
    QCOMPARE(Device->Lines(), QList<QByteArray>{"#V"});
    // The first report appears although no device answered, so the closing one is needed here too.
    QCOMPARE(Reports(spy), (QList<QVariantList>{{QStringLiteral("Запись"), 3, 0}, EndReport}));
}

void TstDeviceWrite::emptyList_data()
{
    QTest::addColumn<bool>("deviceThere");
    QTest::newRow("device found") << true;
    QTest::newRow("no device") << false;
}

// With no keys there is no block and no progress but the closing report. A device that is found
// still gets "#S" straight after "#V"; when none is found the write returns no error, unlike a
// write of three keys.
void TstDeviceWrite::emptyList()
{
    QFETCH(bool, deviceThere);
    if (!deviceThere)
        Device->SetIdentity(TReply::Silent());
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    QCOMPARE(Write(), QString());
    QCOMPARE(Device->Lines(), deviceThere ? (QList<QByteArray>{"#V", "#S"}) : QList<QByteArray>{"#V"});
    QCOMPARE(Reports(spy), QList<QVariantList>{EndReport});
}

void TstDeviceWrite::unpluggedInTheMiddle()
{
    // Four blocks, so two would still be unsent when the device hangs up at the second.
    Fill(*Keys, 35);
    Device->HangUpAtBlock(2);
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    // The same sentence as for "#ERR", with nothing in the reply's place, hence the two spaces in
    // a row.
    QCOMPARE(Write(), QStringLiteral("Ошибка  при записи в Торвик"));
    QCOMPARE(Device->BlockCount(), 2);
    // Checked before the second write, because the spy goes on recording and would then show that
    // write's last report.
    QCOMPARE(Reports(spy).constLast(), EndReport);
    // The program goes on working: the next write searches again and reports the missing device.
    QCOMPARE(Write(), QStringLiteral("Торвик не найден"));
}

void TstDeviceWrite::finishLost_data()
{
    QTest::addColumn<bool>("another");
    QTest::newRow("one device") << false;
    QTest::newRow("another device on the next port") << true;
}

// Unplugged right after it acknowledged the last block: "#S" cannot go out, so the write is a failed one,
// all its blocks acknowledged, and no other device is searched for to take "#S".
void TstDeviceWrite::finishLost()
{
    QFETCH(bool, another);
    TPtyDevice second;
    // The source refers to the local second device, so no search may run once this function has
    // returned.
    if (another)
        Link->SetPortSource([&] { return QStringList{Device->PortName(), second.PortName()}; });
    Fill(*Keys, 25);
    Device->HangUpAfterBlock(3);
    QSignalSpy spy(Writer.get(), &TKeyBlockWriter::SignSetProgressState);
    QCOMPARE(Write(), QStringLiteral("Ошибка  при записи в Торвик"));
    QCOMPARE(Device->BlockCount(), 3);
    QVERIFY(!Device->Lines().contains("#S"));
    // Not even "#V": neither the first search nor anything after the loss reached the second port.
    // In the row with one device this holds trivially, as that port is not offered.
    QCOMPARE(second.Lines(), QList<QByteArray>());
    // All three blocks count as acknowledged though the write failed, so equal counts do not mean
    // success; the returned text decides.
    QCOMPARE(Writer->BlocksWritten().Acknowledged, 3);
    QCOMPARE(Writer->BlocksWritten().Total, 3);
    QVERIFY(!Link->IsOpen());
    QCOMPARE(Reports(spy).constLast(), EndReport);
}

// Runs the tests under a QCoreApplication, with no display needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TstDeviceWrite)
#include "tst_devicewrite.moc"
