#include "core/device/TDeviceSearch.h"

#include <QFileInfo>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

TDeviceSearch::TDeviceSearch(TTorvikDvc::TPortSource Source) : Source(std::move(Source)) {}

QList<TDeviceSearch::TPortProbe> TDeviceSearch::Run() const
{
    const QStringList ports = DistinctPorts(Source());
    std::vector<TPortProbe> probes(size_t(ports.size()));
    // Each worker hands its own element over under the lock, so that no reading of the results can
    // overtake a write, whatever the thread library's own ordering.
    std::mutex handOver;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < ports.size(); ++i) {
        TPortProbe *probe = &probes[size_t(i)];
        const QString port = ports[i];
        workers.emplace_back(QThread::create([probe, port, &handOver] {
            TPortProbe answer = AskPort(port);
            const std::lock_guard<std::mutex> lock(handOver);
            *probe = std::move(answer);
        }));
        workers.back()->start();
    }
    // The system's list of ports is read here, while the workers wait for their replies, and only here:
    // not by several threads at once.
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    for (const std::unique_ptr<QThread> &worker : workers)
        worker->wait();
    const std::lock_guard<std::mutex> lock(handOver);
    QList<TPortProbe> result;
    for (TPortProbe &probe : probes) {
        if (probe.IsDevice)
            probe.Device = TDevicePort::Of(probe.Port, system);
        result.append(probe);
    }
    return result;
}

namespace {

// The device file a port's name opens, as the serial port takes a name: a bare name is one in /dev.
// Windows' port names are no files: their own comparison holds there.
QString PortFile(const QString &Port)
{
#ifdef Q_OS_WIN
    return TDevicePort::PlainName(Port);
#else
    const bool path = Port.startsWith(QLatin1Char('/')) || Port.startsWith(QLatin1String("./")) ||
                      Port.startsWith(QLatin1String("../"));
    const QString file = QFileInfo(path ? Port : QStringLiteral("/dev/") + Port).canonicalFilePath();
    return file.isEmpty() ? TDevicePort::PlainName(Port) : file;
#endif
}

} // namespace

// A port named twice is asked once: two threads opening one port would find it held by the other, or,
// where the system lets both in, tear one another's lines apart.
QStringList TDeviceSearch::DistinctPorts(const QStringList &Ports)
{
    QStringList distinct;
    QStringList files;
    for (const QString &port : Ports) {
        const QString file = PortFile(port);
        if (files.contains(file))
            continue;
        files.append(file);
        distinct.append(port);
    }
    return distinct;
}

QList<TDeviceSearch::TPortProbe> TDeviceSearch::Devices(const QList<TPortProbe> &Ports)
{
    QList<TPortProbe> devices;
    for (const TPortProbe &port : Ports)
        if (port.IsDevice)
            devices.append(port);
    return devices;
}

// The link's own probe of one port, on the worker's thread: its serial port is created, used and closed
// there.
TDeviceSearch::TPortProbe TDeviceSearch::AskPort(const QString &Port)
{
    TTorvikDvc link;
    link.SetPortSource([Port] { return QStringList{Port}; });
    return link.Probe().value(0);
}
