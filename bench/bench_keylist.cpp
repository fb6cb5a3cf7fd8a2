// The key table's way to a key file on big generated tables, side by side with `sort -u` and with the floor
// program (floor_keylist: read, cut the key column, parse, radix sort, write the same records).
// Run on demand: build/bench/bench_keylist [rows...]   (default 100000 1000000 4000000)
//
// For each size and for two shapes of rows (narrow: three short columns; wide: five columns with Cyrillic
// names, mixed key types, about 5 % repeats) it prints
//  - the phases of the window's path (import, list building, both writers), measured in a fresh process,
//    and that process's peak memory as a multiple of the table file's size;
//  - `torvik-keys build T --tvk DIR` and `--txt F` against `LC_ALL=C sort -u -t';' -k2,2 T >/dev/null`
//    and `build --tvk` against the floor: the medians of CPU time (user + system) and wall time, and their
//    ratios, and the peak memory of torvik-keys as a multiple of the file size.
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"

#include "TChildRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

enum class TShape { Narrow, Wide };

const char *const FirstNames[] = {"Иван",    "Ольга",   "Пётр",   "Мария",
                                  "Алексей", "Наталья", "Сергей", "Екатерина"};
const char *const LastNames[] = {"Иванов",  "Кузнецова", "Смирнов", "Попова",
                                 "Соколов", "Лебедева",  "Морозов"};

// Wide rows of about 67 bytes: a name, the key, a room, a phone, a note.
QByteArray WideRow(QRandomGenerator &Random, const QByteArray &Key)
{
    const QByteArray name = QByteArray(LastNames[Random.bounded(7)]) + ' ' + FirstNames[Random.bounded(8)];
    return name + ';' + Key + ';' + QByteArray::number(Random.bounded(1, 400)) + ";+7916" +
           QByteArray::number(1000000 + Random.bounded(8999999)) + ";под. " +
           QByteArray::number(Random.bounded(1, 9)) + '\n';
}

// Narrow rows of about 24.5 bytes: a short number, the key (mixed kinds, about 2 % repeating an earlier
// one), a room number. Wide rows: see WideRow, about 5 % repeats.
QString MakeTable(const QString &Name, int Rows, TShape Shape = TShape::Narrow)
{
    QRandomGenerator random{quint32(Rows) + (Shape == TShape::Wide ? 7u : 0u)};
    const bool wide = Shape == TShape::Wide;
    QFile file(Name);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(Name));
    QByteArray csv = wide ? "ФИО;Ключ;Квартира;Телефон;Примечание\n" : "N;Ключ;Пом\n";
    QList<QByteArray> earlier;
    for (int i = 0; i < Rows; ++i) {
        const QByteArray key = !earlier.isEmpty() && random.bounded(wide ? 20 : 50) == 0
                                   ? earlier[int(random.bounded(earlier.size()))]
                                   : RandomKey(random);
        if (earlier.size() < 10000)
            earlier.append(key);
        csv += wide ? WideRow(random, key)
                    : QByteArray::number(random.bounded(10000000)) + ';' + key + ';' +
                          QByteArray::number(random.bounded(10000)) + '\n';
        if (csv.size() > (1 << 20)) {
            file.write(csv);
            csv.clear();
        }
    }
    file.write(csv);
    return Name;
}

// Alternates the runs of both programs, so that a change of the machine's load hits both alike.
void SideBySide(const char *What, const QStringList &Ours, const char *RefName, const QStringList &Sort,
                int Runs, double FileMb)
{
    std::vector<double> cpu, wall, cpuRatio, wallRatio, peak;
    std::vector<double> sortCpu, sortWall;
    for (int i = 0; i < Runs; ++i) {
        const TChildRun sorted = TChildRun::Of(Sort);
        const TChildRun ours = TChildRun::Of(Ours);
        cpu.push_back(ours.Cpu);
        wall.push_back(ours.Wall);
        sortCpu.push_back(sorted.Cpu);
        sortWall.push_back(sorted.Wall);
        cpuRatio.push_back(ours.Cpu / sorted.Cpu);
        wallRatio.push_back(ours.Wall / sorted.Wall);
        peak.push_back(ours.PeakMb);
    }
    std::printf("  %-22s CPU %6.3f s (%s %6.3f s, ratio %4.2fx)   wall %6.3f s (%s %6.3f s, ratio %4.2fx)"
                "   peak %6.1f MB = %4.2fx file\n",
                What, Median(cpu), RefName, Median(sortCpu), Median(cpuRatio), Median(wall), RefName,
                Median(sortWall), Median(wallRatio), Median(peak), Median(peak) / FileMb);
}

// Two key files equal but for their time fields.
bool SameButTime(const QString &A, const QString &B)
{
    QFile a(A), b(B);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    QByteArray x = a.readAll(), y = b.readAll();
    if (x.size() < 20 || y.size() < 20)
        return false;
    x.replace(16, 4, "tttt");
    y.replace(16, 4, "tttt");
    return x == y;
}

QString PeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).simplified());
    return QString();
}

template <typename F> void Phase(const char *What, F Work)
{
    QElapsedTimer timer;
    timer.start();
    Work();
    std::printf("    %-20s %8.3f s\n", What, timer.nsecsElapsed() / 1e9);
}

// The window's path in this process: what opening the table and saving both files cost.
int WindowPath(const QString &Table, const QString &Folder)
{
    KeyDataModel = new TKeyDataModel(nullptr);
    KeyDataUtil = new TKeyDataUtil;
    const TImportParams params;
    QString error;
    Phase("import", [&] { error = KeyDataModel->LoadFromFile(Table, params); });
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    TKeyBuildReport report;
    Phase("list building", [&] { KeyDataModel->BuildKeyList(params, *KeyDataUtil, &report); });
    Phase("text key list", [&] {
        error = TKeyListWriter::SaveKeyFile(*KeyDataUtil, Folder + QStringLiteral("/keys.txt"), true);
    });
    Phase("FTP key file", [&] {
        error += TKeyListWriter::SaveKeyFile(*KeyDataUtil, Folder + QStringLiteral("/Torvik.tvk"), false);
    });
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    const double peakKb = PeakMemory().section(QLatin1Char(' '), 0, 0).toDouble();
    std::printf("    %d rows, %d records, %d duplicates; peak memory %.1f MB = %.2fx file\n", report.Rows,
                report.Records, int(report.Duplicates.size()), peakKb / 1024,
                peakKb * 1024 / QFile(Table).size());
    delete KeyDataUtil;
    delete KeyDataModel;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only writes a table, for profiling: --table ROWS FILE [wide]
    if ((argc == 4 || argc == 5) && QByteArray(argv[1]) == "--table") {
        MakeTable(QFile::decodeName(argv[3]), QByteArray(argv[2]).toInt(),
                  argc == 5 && QByteArray(argv[4]) == "wide" ? TShape::Wide : TShape::Narrow);
        return 0;
    }
    if (argc == 4 && QByteArray(argv[1]) == "--window") {
        QCoreApplication app(argc, argv);
        return WindowPath(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    }
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000, 4000000};
    QTemporaryDir dir;
    // torvik-keys reads its stored settings for options not given: a settings folder of the bench's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("LC_ALL", "C.UTF-8");
    const QString self = QCoreApplication::applicationFilePath();
    const QString keys = QStringLiteral(TORVIK_KEYS_PROGRAM);
    for (int rows : sizes)
        for (TShape shape : {TShape::Narrow, TShape::Wide}) {
            const QString table = MakeTable(dir.filePath(QStringLiteral("table.csv")), rows, shape);
            const double fileMb = QFile(table).size() / (1024.0 * 1024.0);
            std::printf("%d %s rows, %.1f MB (%.1f bytes a row)\n", rows,
                        shape == TShape::Wide ? "wide" : "narrow", fileMb,
                        QFile(table).size() / double(rows));
            std::printf("  window's path:\n");
            std::fflush(stdout);
            {
                // Its phases printed to this bench's own output.
                const QByteArray command = QFile::encodeName(self) + " --window " + QFile::encodeName(table) +
                                           ' ' + QFile::encodeName(dir.path());
                if (std::system(command.constData()) != 0)
                    std::printf("  !! the window's path failed\n");
            }
            const int runs = rows >= 4000000 ? 3 : 5;
            const QStringList sort{QStringLiteral("env"),
                                   QStringLiteral("LC_ALL=C"),
                                   QStringLiteral("sort"),
                                   QStringLiteral("-u"),
                                   QStringLiteral("-t;"),
                                   QStringLiteral("-k2,2"),
                                   table};
            const QStringList build{keys,
                                    QStringLiteral("build"),
                                    table,
                                    QStringLiteral("--sep"),
                                    QStringLiteral(";"),
                                    QStringLiteral("--header"),
                                    QStringLiteral("--column"),
                                    QStringLiteral("1")};
            const QStringList buildTvk = build + QStringList{QStringLiteral("--tvk"), dir.path()};
            SideBySide("build --tvk", buildTvk, "sort -u", sort, runs, fileMb);
            SideBySide("build --txt",
                       build + QStringList{QStringLiteral("--txt"), dir.filePath(QStringLiteral("k.txt"))},
                       "sort -u", sort, runs, fileMb);
            const QString floorOut = dir.filePath(QStringLiteral("floor.tvk"));
            SideBySide("build --tvk", buildTvk, "floor",
                       {QStringLiteral(TORVIK_FLOOR_PROGRAM), table, floorOut}, runs, fileMb);
            if (!SameButTime(dir.filePath(QStringLiteral("Torvik.tvk")), floorOut))
                std::printf("  !! the floor's key file differs from torvik-keys'\n");
            std::fflush(stdout);
        }
    return 0;
}
