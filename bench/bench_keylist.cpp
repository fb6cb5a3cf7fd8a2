// Times the import, the list building and both key file writers on big generated tables.
// Run on demand: build/bench/bench_keylist [rows...]   (default 100000 and 1000000)
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Peak resident memory so far, where the system tells it.
QString PeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("n/a");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).simplified());
    return QStringLiteral("n/a");
}

QByteArray RandomKey(QRandomGenerator &Random)
{
    switch (Random.bounded(6)) {
    case 0:
        return "L" + QByteArray::number(Random.generate64() & 0xFFFFFFFFFFFFull, 16);
    case 1:
        return "W" + QByteArray::number(Random.bounded(100000000));
    case 2:
        return "R" + QByteArray::number(Random.generate(), 16);
    case 3:
        return "+7" + QByteArray::number(9000000000ll + Random.bounded(999999999));
    case 4:
        return "P8 (9" + QByteArray::number(Random.bounded(10, 99)) + ") " +
               QByteArray::number(Random.bounded(1000000));
    default:
        return QByteArray::number(Random.generate(), 16);
    }
}

QString MakeTable(const QTemporaryDir &Dir, int Rows)
{
    QRandomGenerator random(Rows);
    QByteArray csv = "Владелец;Ключ;Помещение\n";
    QList<QByteArray> earlier;
    for (int i = 0; i < Rows; ++i) {
        // About one row in fifty repeats an earlier key.
        const QByteArray key = !earlier.isEmpty() && random.bounded(50) == 0
                                   ? earlier[int(random.bounded(earlier.size()))]
                                   : RandomKey(random);
        if (earlier.size() < 1000)
            earlier.append(key);
        csv += "Владелец " + QByteArray::number(i) + ';' + key + ";Помещение " + QByteArray::number(i % 40) +
               '\n';
    }
    const QString name = Dir.filePath(QStringLiteral("table.csv"));
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(csv);
    return name;
}

template <typename F> void Measure(const char *What, F Work)
{
    QElapsedTimer timer;
    timer.start();
    Work();
    std::printf("  %-22s %8.3f s   peak memory %s\n", What, timer.nsecsElapsed() / 1e9,
                qPrintable(PeakMemory()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    KeyDataModel = new TKeyDataModel(nullptr);
    KeyDataUtil = new TKeyDataUtil;
    const TImportParams params;
    for (int rows : sizes) {
        QTemporaryDir dir;
        const QString table = MakeTable(dir, rows);
        std::printf("%d rows (%lld bytes)\n", rows, QFile(table).size());
        Measure("import", [&] { KeyDataModel->LoadFromFile(table, params); });
        Measure("list building", [&] { KeyDataModel->BuildKeyList(params); });
        std::printf("  %d records\n", KeyDataUtil->GetKeys().size());
        Measure("text key list",
                [&] { KeyDataUtil->SaveKeyFile(dir.filePath(QStringLiteral("keys.txt")), true); });
        Measure("FTP key file",
                [&] { KeyDataUtil->SaveKeyFile(dir.filePath(QStringLiteral("Torvik.tvk")), false); });
    }
    delete KeyDataUtil;
    delete KeyDataModel;
    return 0;
}
