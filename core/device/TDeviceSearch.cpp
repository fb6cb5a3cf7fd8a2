#include "core/device/TDeviceSearch.h"

#include <QThread>
#include <algorithm>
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

// A port named twice is asked once: two threads opening one port would find it held by the other.
QStringList TDeviceSearch::DistinctPorts(const QStringList &Ports)
{
    QStringList distinct;
    for (const QString &port : Ports) {
        const bool seen = std::any_of(distinct.cbegin(), distinct.cend(), [&](const QString &other) {
            return TDevicePort::SameName(port, other);
        });
        if (!seen)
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
