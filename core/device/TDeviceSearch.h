#pragma once

#include "core/device/TTorvikDvc.h"

#include <QList>

// Finds every device at once: each port is asked for its identity on a thread of its own, with a link
// and a serial port of its own that live in that thread, so that a search of many ports costs about one
// idle window, not one for each port. The single write keeps the link's own search, port after port,
// which stops at the first device.
class TDeviceSearch
{
public:
    using TPortProbe = TTorvikDvc::TPortProbe;

    explicit TDeviceSearch(TTorvikDvc::TPortSource Source = &TTorvikDvc::SystemPorts);

    // Every port of the source once (a name given twice is asked once), in the source's order, each closed
    // again when the call returns; a device carries its port as the system describes it (USB serial number
    // where it has one). Blocks until the slowest port is done: call it from a worker thread where the caller
    // must stay live.
    QList<TPortProbe> Run() const;
    // The devices among the ports, in the same order.
    static QList<TPortProbe> Devices(const QList<TPortProbe> &Ports);
    // Each port once, in the given order, its first spelling kept: two spellings of one port ("ttyUSB0"
    // and "/dev/ttyUSB0", "//", "/./", a link to it) are one port.
    static QStringList DistinctPorts(const QStringList &Ports);

private:
    static TPortProbe AskPort(const QString &Port);

    TTorvikDvc::TPortSource Source;
};
