// Writes 10,000 keys into an emulated device that answers at once and prints the time per block
// that the program itself adds. Run on demand: build/bench/bench_devicewrite [keys]
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/device/TKeyBlockWriter.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    TPtyDevice device;
    TKeyDataUtil keys;
    TTorvikDvc link;
    TKeyBlockWriter writer(link);
    link.SetPortSource([&] { return QStringList{device.PortName()}; });
    keys.AssignKeys(NumberedKeys(count));

    QElapsedTimer timer;
    timer.start();
    const QString result = writer.WriteToDevice(keys.GetKeys());
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int blocks = (count + 9) / 10;
    std::printf("%d keys, %d blocks, result \"%s\"\n", count, blocks, qPrintable(result));
    std::printf("total %.3f s, %.3f ms per exchange (the device answers at once)\n", seconds,
                seconds * 1000 / (blocks + 2));
    return result.isEmpty() ? 0 : 1;
}
