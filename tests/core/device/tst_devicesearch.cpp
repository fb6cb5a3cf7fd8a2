// The search of every port at once against emulated devices on pseudo-terminals: which ports are
// devices, what every other port is, and that each port is asked once and left closed.
#include "TPtyDevice.h"
#include "core/device/TDeviceSearch.h"

#include <QSerialPort>
#include <QtTest>
#include <memory>
#include <vector>

using TReply = TPtyDevice::TReply;
using TPortProbe = TDeviceSearch::TPortProbe;

namespace {

QStringList PortsOf(const QList<TPortProbe> &Probes)
{
    QStringList ports;
    for (const TPortProbe &probe : Probes)
        ports.append(probe.Port);
    return ports;
}

} // namespace

class TstDeviceSearch : public QObject
{
    Q_OBJECT
private slots:
    void init() { TORVIK_NEEDS_PTY(); }
    void devicesFound_data();
    void devicesFound();
    void everyOtherPortWithItsReason();
    void portNamedTwiceIsAskedOnce_data();
    void portNamedTwiceIsAskedOnce();
    void deviceWords_data();
    void deviceWords();
};

void TstDeviceSearch::devicesFound_data()
{
    // One letter a port, in the source's order: D a device, P one on a line at 9,600 baud, S a silent port.
    QTest::addColumn<QString>("layout");
    QTest::newRow("three devices and a silent port") << "DSDD";
    QTest::newRow("devices at 9,600 baud beside a silent port") << "PSP";
    QTest::newRow("a device on the last of seven ports") << "SSSSSSD";
    QTest::newRow("silent ports only") << "SS";
    QTest::newRow("no ports at all") << "";
}

void TstDeviceSearch::devicesFound()
{
    QFETCH(QString, layout);
    std::vector<std::unique_ptr<TPtyDevice>> ports;
    QStringList names, devices;
    for (int i = 0; i < layout.size(); ++i) {
        ports.push_back(std::make_unique<TPtyDevice>());
        TPtyDevice &port = *ports.back();
        names.append(port.PortName());
        if (layout[i] != QLatin1Char('S'))
            devices.append(port.PortName());
        if (layout[i] == QLatin1Char('P'))
            port.SetBaudRate(9600);
        port.SetIdentity(layout[i] == QLatin1Char('S') ? TReply::Silent()
                                                       : TReply::Line("#Torvik " + QByteArray::number(i)));
    }
    const QList<TPortProbe> probes = TDeviceSearch([names] { return names; }).Run();
    QCOMPARE(PortsOf(probes), names);
    const QList<TPortProbe> found = TDeviceSearch::Devices(probes);
    QCOMPARE(PortsOf(found), devices);
    for (const TPortProbe &device : found) {
        QCOMPARE(device.Reply, "#Torvik " + QString::number(names.indexOf(device.Port)));
        QCOMPARE(device.Device.Name, device.Port);
        QCOMPARE(TTorvikDvc::PortReason(device), "открыт, ответ: " + device.Reply);
    }
    for (const std::unique_ptr<TPtyDevice> &port : ports) {
        QCOMPARE(port->Lines(), QList<QByteArray>{"#V"});
        QSerialPort again(port->PortName()); // the search closed it
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
    }
}

// Each port that is no device says why, in the words "probe" shows.
void TstDeviceSearch::everyOtherPortWithItsReason()
{
    TPtyDevice silent, busy, foreign, device;
    silent.SetIdentity(TReply::Silent());
    foreign.SetIdentity(TReply::Line("AT OK"));
    QSerialPort holder(busy.PortName());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const QStringList names{silent.PortName(), busy.PortName(), QStringLiteral("/dev/no-such-port"),
                            foreign.PortName(), device.PortName()};
    const QList<TPortProbe> probes = TDeviceSearch([names] { return names; }).Run();
    QStringList reasons;
    for (const TPortProbe &probe : probes)
        reasons.append(TTorvikDvc::PortReason(probe));
    QCOMPARE(reasons, QStringList({"открыт, ответ: нет ответа", "не открыт (занят другой программой)",
                                   "не открыт (порт не найден)", "открыт, ответ: AT OK",
                                   "открыт, ответ: #Torvik 1.0"}));
    QCOMPARE(PortsOf(TDeviceSearch::Devices(probes)), QStringList{device.PortName()});
    QVERIFY(!probes[0].Device.IsKnown()); // only a device is described
    QCOMPARE(busy.Lines(), QList<QByteArray>());
}

void TstDeviceSearch::portNamedTwiceIsAskedOnce_data()
{
    QTest::addColumn<QString>("spelling"); // how the second name gives the port; %1: its name in /dev/pts
    QTest::newRow("the same name") << QStringLiteral("/dev/pts/%1");
    QTest::newRow("a doubled slash") << QStringLiteral("/dev/pts//%1");
    QTest::newRow("a dot folder") << QStringLiteral("/dev/./pts/%1");
    QTest::newRow("a bare name") << QStringLiteral("pts/%1");
    QTest::newRow("a link") << QStringLiteral("link");
}

// Two threads opening one port would each find it held by the other, or both get in and share its lines.
void TstDeviceSearch::portNamedTwiceIsAskedOnce()
{
    QFETCH(QString, spelling);
    TPtyDevice device;
    const QString name = device.PortName();
    QTemporaryDir links;
    QVERIFY(QFile::link(name, links.filePath(QStringLiteral("link"))));
    const QString other = spelling == QLatin1String("link")
                              ? links.filePath(spelling)
                              : spelling.arg(name.section(QLatin1Char('/'), -1));
    const QList<TPortProbe> probes = TDeviceSearch([name, other] { return QStringList{name, other}; }).Run();
    QCOMPARE(PortsOf(probes), QStringList{name});
    QVERIFY(probes[0].IsDevice);
    QCOMPARE(device.Lines(), QList<QByteArray>{"#V"});
    QCOMPARE(TDeviceSearch::DistinctPorts({other, name, other}), QStringList{other}); // the first spelling
}

void TstDeviceSearch::deviceWords_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("usb");
    QTest::newRow("IDs and serial number") << 0x403 << 0x6001 << "A1"
                                           << "USB 0403:6001, серийный номер A1";
    QTest::newRow("IDs only") << 0x1a86 << 0x7523 << ""
                              << "USB 1a86:7523";
    QTest::newRow("serial number only") << -1 << -1 << "X9"
                                        << "серийный номер X9";
    QTest::newRow("nothing from the system") << -1 << -1 << ""
                                             << "";
}

// What the probe and the history say of a device beside its port.
void TstDeviceSearch::deviceWords()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, serial);
    QFETCH(QString, usb);
    TDevicePort port;
    port.Name = QStringLiteral("/dev/ttyUSB0");
    port.Vendor = vendor;
    port.Product = product;
    port.Serial = serial;
    QCOMPARE(port.UsbText(), usb);
    QCOMPARE(port.Text(), "порт /dev/ttyUSB0" + (usb.isEmpty() ? QString() : ", " + usb));
}

QTEST_GUILESS_MAIN(TstDeviceSearch)
#include "tst_devicesearch.moc"
