// The device link against an emulated device on pseudo-terminals: exchanges and port discovery.
#include "TPtyDevice.h"
#include "core/device/TSearchReasons.h"
#include "core/device/TTorvikDvc.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTextCodec>
#include <QtTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using TReply = TPtyDevice::TReply;
// Lets TReply, and with it QList<TReply>, be stored in a QVariant, which the test data columns
// need. The macro specialises a Qt template, so it has to stand outside the unnamed namespace and
// before the first use as a column type.
Q_DECLARE_METATYPE(TReply)

namespace {

// Encodes the text as the device sends it. A plain literal from this source would reach the link
// as UTF-8 and be read as other letters.
QByteArray Cp1251(const QString &Text) { return QTextCodec::codecForName("Windows-1251")->fromUnicode(Text); }

// How QSerialPort names a port given by its path.
QString PortNameOf(const TPtyDevice &Device) { return QSerialPort(Device.PortName()).portName(); }

// The two blanks in the middle are intended: this is BlockError with an empty reply, whose place
// between the blanks stays free.
const QString NoReply = QStringLiteral("Ошибка  при записи в Торвик");

QString BlockError(const QString &Reply)
{
    return QStringLiteral("Ошибка ") + Reply + QStringLiteral(" при записи в Торвик");
}

} // namespace

// Each test hands the link its ports through SetPortSource, so the computer's real ports are not
// searched. Most then check both ends: what the link returned and which lines the emulated device
// received. The port sources capture devices by reference, so a device has to live as long as the
// link may search for it.
class TstTorvikDvc : public QObject
{
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void identity_data();
    void identity();
    void boundedReplies_data();
    void boundedReplies();
    void hangUpEndsTheExchange();
    void closedPortSendsNothing();
    void noPortsAtAll();
    void deviceOnThirdPort();
    void firstOfTwoDevicesWins();
    void unopenablePortsAreSkipped();
    void searchTellsEachPort();
    void deniedPortGetsTheHint();
};

void TstTorvikDvc::exchanges_data()
{
    QTest::addColumn<QList<TReply>>("replies");
    // An empty string stands for a block that was written; other texts are the error message for
    // the user.
    QTest::addColumn<QStringList>("results"); // of WriteKeyBlock, one per block sent

    QTest::newRow("#OK") << QList<TReply>{TReply::Line("#OK")} << QStringList{""};
    QTest::newRow("#OKAY is a reply that starts with #OK")
        << QList<TReply>{TReply::Line("#OKAY")} << QStringList{""};
    QTest::newRow("blanks before #OK") << QList<TReply>{TReply::Line(" \t #OK")} << QStringList{""};
    // CR and LF come as separate pieces as well, and the five pieces still have to be read as one
    // reply.
    QTest::newRow("split reply") << QList<TReply>{{{"#", "O", "K", "\r", "\n"}, 60}} << QStringList{""};
    QTest::newRow("#ERR") << QList<TReply>{TReply::Line("#ERR")} << QStringList{BlockError("#ERR")};
    QTest::newRow("two lines become one")
        << QList<TReply>{TReply::Line("#ERR\r\nbad\tkey  ")} << QStringList{BlockError("#ERR bad key")};
    QTest::newRow("silent") << QList<TReply>{TReply::Silent()} << QStringList{NoReply};
    // The O in this reply is Cyrillic, so it is an error and not an acknowledgement, and its
    // letters have to arrive decoded in the message.
    QTest::newRow("Cyrillic reply") << QList<TReply>{TReply::Line(Cp1251(QStringLiteral("#ОШИБКА ключа")))}
                                    << QStringList{BlockError(QStringLiteral("#ОШИБКА ключа"))};
    QTest::newRow("markup stays text")
        << QList<TReply>{TReply::Line("<b>#ERR</b>")} << QStringList{BlockError("<b>#ERR</b>")};
    // The first exchange ends at CR LF and succeeds. The late "XY" then stands before the second
    // reply, which reads "XY#OK", no longer starts with "#OK" and so fails the second block.
    QTest::newRow("bytes after the line go to the next reply")
        << QList<TReply>{{{"#OK\r\n", "XY"}, 100}, TReply::Line("#OK")}
        << QStringList{"", BlockError("XY#OK")};
}

void TstTorvikDvc::exchanges()
{
    QFETCH(QList<TReply>, replies);
    QFETCH(QStringList, results);
    TPtyDevice device;
    device.SetBlockReplies(replies);
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{device.PortName()}; });
    for (int i = 0; i < results.size(); ++i) {
        if (i > 0)
            QTest::qWait(300); // let the device's late bytes arrive between the exchanges
        // Blocks start at 1, 11 and so on, and the last argument is true for the final block
        // alone. With two results the calls are (1, false) and (11, true).
        QCOMPARE(link.WriteKeyBlock(uint(1 + 10 * i), QStringLiteral("00ff"), i + 1 == results.size()),
                 results[i]);
    }
    // No Connect was called: the first write looks for the device itself, so "#V" comes before the
    // blocks.
    QCOMPARE(device.Lines().constFirst(), QByteArray("#V"));
    // One block per call, also after an error reply: a refused block is not sent again.
    QCOMPARE(device.BlockCount(), results.size());
}

void TstTorvikDvc::identity_data()
{
    QTest::addColumn<TReply>("reply");
    QTest::addColumn<bool>("identified");
    QTest::newRow("#Torvik with version") << TReply::Line("#Torvik v2.1 sn 1234") << true;
    QTest::newRow("#Torvik alone") << TReply::Line("#Torvik") << true;
    QTest::newRow("lower case") << TReply::Line("#torvik 1.0") << false;
    QTest::newRow("something else") << TReply::Line("AT OK") << false;
    QTest::newRow("silent") << TReply::Silent() << false;
}

void TstTorvikDvc::identity()
{
    QFETCH(TReply, reply);
    QFETCH(bool, identified);
    TPtyDevice device;
    device.SetIdentity(reply);
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{device.PortName()}; });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.Connect(), identified);
    // A port whose answer is not the device's must not stay open after the search.
    QCOMPARE(link.IsOpen(), identified);
    // A silent device has no pieces. The lower limit shows that the link did wait for an answer,
    // the upper one that it gave up after a short while.
    if (reply.Pieces.isEmpty()) // the idle window of about 600 ms
        QVERIFY2(timer.elapsed() >= 550 && timer.elapsed() < 3000,
                 qPrintable(QString::number(timer.elapsed())));
    // The question is sent once whatever the answer was; silence does not bring a second "#V".
    QCOMPARE(device.Lines(), QList<QByteArray>{"#V"});
}

void TstTorvikDvc::boundedReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown"); // how the message's reply part begins
    QTest::newRow("fast babble: cut at its length") << "fast"
                                                    << "bla bla bla bla";
    QTest::newRow("slow babble: cut at its time") << "slow"
                                                  << "zz zz zz";
    // The message has to show the full MaxShownReply characters of the long answer; the size check
    // in the test body limits it from above.
    QTest::newRow("1 MB answer") << "megabyte" << QString(TTorvikDvc::MaxShownReply, QLatin1Char('x'));
}

// A reply without an end, or far too long, ends within the exchange's bounds with a short message; once
// the device is quiet again the next write goes through, because what it had sent while the port was
// closed is no answer to the next search.
void TstTorvikDvc::boundedReplies()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    TPtyDevice device;
    if (kind == "fast")
        device.BabbleAfterBlock(1);
    else if (kind == "slow")
        device.BabbleAfterBlock(1, "zz ", 300); // never 600 ms of silence, never long
    else
        device.SetBlockReplies({TReply::Line(QByteArray(1024 * 1024, 'x'))});
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{device.PortName()}; });
    QElapsedTimer timer;
    timer.start();
    const QString result = link.WriteKeyBlock(1, QStringLiteral("00"), true);
    // The promised bound of about 5 seconds, written out: compared with the constant itself, any bound
    // would pass.
    QVERIFY2(timer.elapsed() < 7000, qPrintable(QString::number(timer.elapsed())));
    // The lower limit proves that the time bound ended the slow babble, and not a pause or the
    // length of the reply.
    if (kind == "slow")
        QVERIFY2(timer.elapsed() >= 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(result.startsWith(QStringLiteral("Ошибка ") + shown), qPrintable(result));
    QVERIFY(result.endsWith(QStringLiteral(" при записи в Торвик")));
    // The fixed words take 27 characters, 7 before the reply and 20 after it, so 13 are left
    // beyond MaxShownReply for the reply part.
    QVERIFY(result.size() <= TTorvikDvc::MaxShownReply + 40);
    link.Close();
    QTest::qWait(100);
    device.DropPendingOutput();
    device.SetBlockReplies({});
    // The link was closed above, so this write searches again, and the device has to be identified
    // before the block is sent.
    QCOMPARE(link.WriteKeyBlock(1, QStringLiteral("00"), true), QString());
    link.Close();
}

// The device goes away during the second block. The link reports this like a missing reply and has
// to drop the port by itself, which IsOpen shows before Close is called.
void TstTorvikDvc::hangUpEndsTheExchange()
{
    TPtyDevice device;
    device.HangUpAtBlock(2);
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{device.PortName()}; });
    QCOMPARE(link.WriteKeyBlock(1, QStringLiteral("00"), false), QString());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.WriteKeyBlock(11, QStringLiteral("00"), true), NoReply);
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!link.IsOpen());
    // Close is called on a link that is no longer open, so it has to accept that.
    link.Close();
}

// The device exists but the port source does not list it, so a line received by it would mean that
// the link used a port it was not given.
void TstTorvikDvc::closedPortSendsNothing()
{
    TPtyDevice device;
    TTorvikDvc link;
    link.SetPortSource([] { return QStringList(); });
    QCOMPARE(link.Transact(QStringLiteral("#V\r\n")), QString());
    QElapsedTimer timer;
    timer.start();
    link.FinishKeyWrite(); // no device: silent and at once
    QVERIFY(timer.elapsed() < 500);
    QVERIFY(device.Lines().isEmpty());
}

void TstTorvikDvc::noPortsAtAll()
{
    TTorvikDvc link;
    link.SetPortSource([] { return QStringList(); });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.WriteKeyBlock(1, QStringLiteral("00"), true), QStringLiteral("Торвик не найден"));
    // 500 ms is less than the idle window for one reply, so waiting for an answer that cannot come
    // would fail here.
    QVERIFY(timer.elapsed() < 500);
}

void TstTorvikDvc::deviceOnThirdPort()
{
    TPtyDevice silent, foreign, device;
    silent.SetIdentity(TReply::Silent());
    foreign.SetIdentity(TReply::Line("ERROR"));
    TTorvikDvc link;
    int searches = 0;
    link.SetPortSource([&] {
        // Counts how often the link asks for the port list. It stays at 1, because the second
        // block and FinishKeyWrite use the port that the first block found.
        ++searches;
        return QStringList{silent.PortName(), foreign.PortName(), device.PortName()};
    });
    QCOMPARE(link.WriteKeyBlock(1, QStringLiteral("aa"), false), QString());
    QCOMPARE(link.WriteKeyBlock(11, QStringLiteral("bb"), true), QString());
    link.FinishKeyWrite();
    QCOMPARE(searches, 1);
    // QSerialPort leaves "/dev/" out of a port's name: "/dev/pts/3" becomes "pts/3". The path
    // itself would therefore not compare equal.
    QCOMPARE(link.PortName(), PortNameOf(device));
    QCOMPARE(silent.Lines(), QList<QByteArray>{"#V"});
    QCOMPARE(foreign.Lines(), QList<QByteArray>{"#V"});
    // The whole conversation in order: the question, a block with more to follow (W), the last
    // block (Y), and "#S" from FinishKeyWrite.
    QCOMPARE(device.Lines(), (QList<QByteArray>{"#V", "#K W 1 aa", "#K Y 11 bb", "#S"}));
    // The ports asked first were closed again: another program can open them.
    for (const TPtyDevice *other : {&silent, &foreign}) {
        // QSerialPort opens a port exclusively, so this open fails if the link still holds it.
        QSerialPort port(other->PortName());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    }
}

void TstTorvikDvc::firstOfTwoDevicesWins()
{
    TPtyDevice first, second;
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{first.PortName(), second.PortName()}; });
    QVERIFY(link.Connect());
    QCOMPARE(link.PortName(), PortNameOf(first));
    // The search stops at the first device that identifies itself; the second one is not even
    // asked.
    QVERIFY(second.Lines().isEmpty());
}

void TstTorvikDvc::unopenablePortsAreSkipped()
{
    TPtyDevice busy, device;
    QSerialPort holder(busy.PortName()); // another program holds this port
    QVERIFY(holder.open(QIODevice::ReadWrite));
    TTorvikDvc link;
    link.SetPortSource([&] {
        // A path that does not exist and a port that is held both come before the device, so
        // neither failure may end the search.
        return QStringList{QStringLiteral("/dev/no-such-port"), busy.PortName(), device.PortName()};
    });
    QVERIFY(link.Connect());
    QCOMPARE(link.PortName(), PortNameOf(device));
    QVERIFY(busy.Lines().isEmpty());
}

// A search that finds nothing tells, as probe does, what each port said; the message itself stays.
void TstTorvikDvc::searchTellsEachPort()
{
    TPtyDevice silent, foreign, busy;
    silent.SetIdentity(TReply::Silent());
    // The reply carries an escape sequence. The explanation below shows its control byte as the
    // text \x1b, so that it cannot act on a terminal that prints the message.
    foreign.SetIdentity(TReply::Line("ERROR\x1b[2J"));
    QSerialPort holder(busy.PortName());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    TTorvikDvc link;
    link.SetPortSource([&] {
        return QStringList{silent.PortName(), foreign.PortName(), busy.PortName(), "/dev/no-such-port"};
    });
    const QString error = link.WriteKeyBlock(1, QStringLiteral("00"), true);
    QCOMPARE(error, QStringLiteral("Торвик не найден"));
    // The ports are listed in the order of the port source. An open port is shown with its answer
    // or the lack of one, a port that did not open with its reason.
    QCOMPARE(TSearchReasons::Explained(error, link.LastSearch()),
             "Торвик не найден\n\n" + silent.PortName() + ": открыт, ответ: нет ответа\n" +
                 foreign.PortName() + ": открыт, ответ: ERROR\\x1b[2J\n" + busy.PortName() +
                 ": не открыт (занят другой программой)\n/dev/no-such-port: не открыт (порт не найден)");
    QCOMPARE(TSearchReasons::Explained(NoReply, link.LastSearch()), NoReply); // another failure: as it is
    // A search without ports has nothing to list, and the explanation says so in a sentence of its
    // own.
    link.SetPortSource([] { return QStringList(); });
    QCOMPARE(TSearchReasons::Explained(link.WriteKeyBlock(1, QStringLiteral("00"), true), link.LastSearch()),
             QStringLiteral("Торвик не найден\n\nПоследовательных портов нет"));
    TPtyDevice device; // a search that finds the device lists the ports up to it
    link.SetPortSource([&] { return QStringList{silent.PortName(), device.PortName(), foreign.PortName()}; });
    QVERIFY(link.Connect());
    // The list holds silent and device; foreign comes after the device found and is not asked.
    QCOMPARE(link.LastSearch().size(), 2);
    QVERIFY(link.LastSearch().last().IsDevice);
    QCOMPARE(link.IdentityReply(), QStringLiteral("#Torvik 1.0"));
    // Unplugged: the next search finds nothing, and leaves no earlier device behind.
    link.Close();
    link.SetPortSource([&] { return QStringList{silent.PortName()}; });
    QVERIFY(!link.Connect());
    QCOMPARE(link.IdentityReply(), QString());
    QCOMPARE(link.FoundPort().Name, QString());
}

// A port this user may not open (only a user other than root is kept from it).
void TstTorvikDvc::deniedPortGetsTheHint()
{
#ifdef Q_OS_WIN
    QSKIP("a port's rights are the system's own");
#else
    // Root may open a port whatever its mode, so the denial that this test needs would not happen.
    if (geteuid() == 0)
        QSKIP("root opens every port");
    TPtyDevice denied;
    // Mode 0 takes the rights from the owner too, so the open fails although this user made the
    // pseudo-terminal.
    QVERIFY(chmod(QFile::encodeName(denied.PortName()).constData(), 0) == 0);
    TTorvikDvc link;
    link.SetPortSource([&] { return QStringList{denied.PortName()}; });
    const QString error = link.WriteKeyBlock(1, QStringLiteral("00"), true);
    // The hint follows the port list after a blank line, since a port was refused for lack of
    // rights.
    QCOMPARE(TSearchReasons::Explained(error, link.LastSearch()), "Торвик не найден\n\n" + denied.PortName() +
                                                                      ": не открыт (нет доступа)\n\n" +
                                                                      TSearchReasons::DeniedHint());
    QVERIFY(TSearchReasons::DeniedHint().contains("dialout"));
#endif
}

QTEST_GUILESS_MAIN(TstTorvikDvc)
#include "tst_torvikdvc.moc"
