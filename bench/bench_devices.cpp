// How the search of every port at once (TDeviceSearch) grows with the number of ports: one silent port,
// eight silent ports, eight devices at 9,600 baud; beside it, the link's own search port after port over
// the same eight silent ports. Then the write of one key set to 1, 4 and 8 devices at 9,600 baud, against
// the write to one device. Run on demand: build/bench/bench_devices [keys] (default 2000; 0 leaves the
// writes out: at 9,600 baud 2,000 keys take about a minute and a quarter on each line).
#include "TChildRun.h"
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/delivery/TMultiDelivery.h"
#include "core/device/TDeviceSearch.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int Baud = 9600;
const int Runs = 3;

using TPorts = std::vector<std::unique_ptr<TPtyDevice>>;

TPorts MakePorts(int Count, bool Devices)
{
    TPorts ports;
    for (int i = 0; i < Count; ++i) {
        ports.push_back(std::make_unique<TPtyDevice>());
        if (Devices)
            ports.back()->SetBaudRate(Baud);
        else
            ports.back()->SetIdentity(TPtyDevice::TReply::Silent());
    }
    return ports;
}

QStringList NamesOf(const TPorts &Ports)
{
    QStringList names;
    for (const std::unique_ptr<TPtyDevice> &port : Ports)
        names.append(port->PortName());
    return names;
}

// Seconds of the median of Runs searches, each on fresh ports; checks that it found every device.
double SearchSeconds(int Count, bool Devices)
{
    std::vector<double> runs;
    for (int run = 0; run < Runs; ++run) {
        const TPorts ports = MakePorts(Count, Devices);
        const QStringList names = NamesOf(ports);
        QElapsedTimer timer;
        timer.start();
        const QList<TDeviceSearch::TPortProbe> probes = TDeviceSearch([names] { return names; }).Run();
        runs.push_back(timer.nsecsElapsed() / 1e9);
        if (TDeviceSearch::Devices(probes).size() != (Devices ? Count : 0))
            std::printf("  (the search did not find what was there)\n");
    }
    return Median(runs);
}

double LinkSearchSeconds(int Count)
{
    const TPorts ports = MakePorts(Count, false);
    const QStringList names = NamesOf(ports);
    TTorvikDvc link;
    link.SetPortSource([names] { return names; });
    QElapsedTimer timer;
    timer.start();
    link.Probe();
    return timer.nsecsElapsed() / 1e9;
}

void PrintSearchFigures()
{
    std::printf("search (median of %d runs; ratios to one silent port, about one idle window)\n", Runs);
    const double one = SearchSeconds(1, false);
    const double eight = SearchSeconds(8, false);
    const double devices = SearchSeconds(8, true);
    const double oneDevice = SearchSeconds(1, true);
    const double linkEight = LinkSearchSeconds(8);
    std::printf("  1 silent port                  %7.3f s  1.00x\n", one);
    std::printf("  8 silent ports, all at once    %7.3f s  %.2fx  (goal: at most 1.5x)\n", eight,
                eight / one);
    std::printf("  8 silent ports, one by one     %7.3f s  %.2fx  (the single write's search)\n", linkEight,
                linkEight / one);
    std::printf("  1 device at %d baud          %7.3f s\n", Baud, oneDevice);
    std::printf("  8 devices at %d baud, at once %7.3f s  %.2fx of one device\n", Baud, devices,
                devices / oneDevice);
}

// One key set into Devices paced devices side by side, as the window and the console write it (each device
// with its own search, blocks, "#S" and keeping); checks that every device took it.
double WriteSeconds(int Devices, int Keys)
{
    const TPorts ports = MakePorts(Devices, true);
    TKeyDataUtil keys;
    keys.AssignKeys(NumberedKeys(Keys));
    QTemporaryDir history;
    TMultiDelivery delivery;
    QElapsedTimer timer;
    timer.start();
    delivery.Run({keys.GetKeys(), NamesOf(ports), QString(), history.path()});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (delivery.Written() != Devices)
        std::printf("  (written: %d of %d devices)\n", delivery.Written(), Devices);
    return seconds;
}

void PrintWriteFigures(int Keys)
{
    std::printf("write of %d keys at %d baud (ratios to one device; goal: at most 1.25x for 8)\n", Keys,
                Baud);
    const double one = WriteSeconds(1, Keys);
    for (int devices : {1, 4, 8}) {
        const double seconds = devices == 1 ? one : WriteSeconds(devices, Keys);
        std::printf("  %d device%s %8.3f s  %.2fx\n", devices, devices == 1 ? " " : "s", seconds,
                    seconds / one);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    PrintSearchFigures();
    if (keys > 0)
        PrintWriteFigures(keys);
    return 0;
}
