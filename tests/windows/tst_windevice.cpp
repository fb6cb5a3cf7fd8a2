// The device link of the Windows build on real Windows COM ports: under Wine, tst_winecom links COM5 to a
// silent emulated port and COM7 to the emulated device (TORVIK_SILENT_PORT, TORVIK_DEVICE_PORT), runs this
// program and then checks what the device received. Skipped when started without those ports.
#include "core/device/TTorvikDvc.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QtTest>

class TstWinDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectPassesTheSilentPort();
    void probeTellsEveryPort();
    void portInUseIsSkipped();
    void writeBlocksAndFinish();

private:
    QString Silent;
    QString Device;
};

void TstWinDevice::initTestCase()
{
    Silent = qEnvironmentVariable("TORVIK_SILENT_PORT");
    Device = qEnvironmentVariable("TORVIK_DEVICE_PORT");
    if (Silent.isEmpty() || Device.isEmpty())
        QSKIP("no emulated COM ports given (tst_winecom runs this under Wine)");
}

// The system's list holds both ports; the search asks the silent one first and still finds the device.
void TstWinDevice::connectPassesTheSilentPort()
{
    const QStringList system = TTorvikDvc::SystemPorts();
    // Listed by their plain names, and found by a name typed in small letters.
    QVERIFY2(system.contains(Silent), qPrintable(system.join(QLatin1Char(' '))));
    QVERIFY2(system.contains(Device), qPrintable(system.join(QLatin1Char(' '))));
    TTorvikDvc dvc;
    dvc.SetPortSource([this] { return QStringList{Silent.toLower(), Device.toLower()}; });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(dvc.Connect());
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(dvc.PortName(), Device);
    QCOMPARE(dvc.FoundPort().Name, Device);
    QCOMPARE(dvc.IdentityReply(), QStringLiteral("#Torvik 1.0"));
    dvc.Close();
}

void TstWinDevice::probeTellsEveryPort()
{
    TTorvikDvc dvc;
    dvc.SetPortSource([this] { return QStringList{Silent, Device}; });
    const QList<TTorvikDvc::TPortProbe> probes = dvc.Probe();
    QCOMPARE(probes.size(), 2);
    QCOMPARE(probes[0].OpenError, QString());
    QCOMPARE(probes[0].Reply, QString());
    QVERIFY(!probes[0].IsDevice);
    QCOMPARE(probes[1].Reply, QStringLiteral("#Torvik 1.0"));
    QVERIFY(probes[1].IsDevice);
}

// Another program holds the device's port: the search skips it and tells why.
void TstWinDevice::portInUseIsSkipped()
{
    QSerialPort holder(Device);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QSerialPort second(Device);
    if (second.open(QIODevice::ReadWrite))
        QSKIP("this system lets a second program open a serial port in use (Wine does)");
    TTorvikDvc dvc;
    dvc.SetPortSource([this] { return QStringList{Device}; });
    const QList<TTorvikDvc::TPortProbe> probes = dvc.Probe();
    QCOMPARE(probes.size(), 1);
    QCOMPARE(probes[0].OpenError, QStringLiteral("занят другой программой"));
    QVERIFY(!dvc.Connect());
}

// tst_winecom checks these lines on the device's side.
void TstWinDevice::writeBlocksAndFinish()
{
    TTorvikDvc dvc;
    dvc.SetPortSource([this] { return QStringList{Silent, Device}; });
    QCOMPARE(dvc.WriteKeyBlock(0, QStringLiteral("0100000000123A4F2C"), false), QString());
    QCOMPARE(dvc.WriteKeyBlock(1, QStringLiteral("0479161234567"), true), QString());
    dvc.FinishKeyWrite();
    dvc.Close();
}

QTEST_GUILESS_MAIN(TstWinDevice)
#include "tst_windevice.moc"
