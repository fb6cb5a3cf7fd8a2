// Times opening a big table in the window with its report and check lists (and a sort of one), against
// the import alone, and the check as the console tool runs it; then the same with a kept write of about
// as many keys to compare with, from the program's start. How long the window does not answer: the
// longest gap of a 10 ms timer while a table is opened (during the import, which runs as it does, and
// after it, while the check runs on its own thread), while the check window is shown and while the key
// list is saved. Run on demand: build/bench/bench_tablecheck [rows...] (default 100000 and 1000000); it
// renders offscreen unless QT_QPA_PLATFORM says otherwise.
#include "TRecordingDialogs.h"
#include "core/check/TKeyCheck.h"
#include "core/check/TKeyPreview.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "objects/TCoreObjects.h"
#include "ui/TCheckWindow.h"
#include "ui/TMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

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

// Mixed key kinds as operators' tables hold them, about one row in fifty repeating an earlier key.
QString MakeTable(const QTemporaryDir &Dir, int Rows)
{
    QRandomGenerator random(Rows);
    QByteArray csv = "Владелец;Ключ;Помещение\n";
    csv.reserve(Rows * 28);
    QList<QByteArray> earlier;
    for (int i = 0; i < Rows; ++i) {
        QByteArray key;
        switch (random.bounded(6)) {
        case 0:
            key = "L" + QByteArray::number(random.generate64() & 0xFFFFFFFFFFFFull, 16);
            break;
        case 1:
            key = "W" + QByteArray::number(random.bounded(100000000));
            break;
        case 2:
            key = "R" + QByteArray::number(random.generate(), 16);
            break;
        case 3:
            key = "+7" + QByteArray::number(9000000000ll + random.bounded(999999999));
            break;
        default:
            key = QByteArray::number(random.generate(), 16);
        }
        if (!earlier.isEmpty() && random.bounded(50) == 0)
            key = earlier[int(random.bounded(earlier.size()))];
        if (earlier.size() < 1000)
            earlier.append(key);
        csv += "В " + QByteArray::number(i) + ';' + key + ";П " + QByteArray::number(i % 40) + '\n';
    }
    const QString name = Dir.filePath(QStringLiteral("table.csv"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        qFatal("cannot write %s", qPrintable(name));
    return name;
}

// The table's list with one key in a hundred left out and as many keys that the table does not hold:
// the kept write of an earlier table.
QVector<TKeyRecord> EarlierWrite(const QVector<TKeyRecord> &List)
{
    QVector<TKeyRecord> keys;
    keys.reserve(List.size());
    for (int i = 0; i < List.size(); ++i) {
        if (i % 100 != 0)
            keys.append(List[i]);
        else
            keys.append(TKeyDataUtil::MakeKey(ktKeyFob, QString::number(0xF00000000ull + quint64(i), 16)));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

QString ReportText(const TMainWindow &Window)
{
    return Window.findChild<QToolButton *>(QStringLiteral("ReportButton"))->text();
}

// The longest time between two ticks of a 10 ms timer while Work runs from the event loop and until
// Done: in all (Work's own time included), and from Work's return on.
struct TGaps {
    double Longest = 0;
    double AfterWork = 0;
};

TGaps MeasureGaps(const std::function<void()> &Work, const std::function<bool()> &Done)
{
    TGaps gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 workEnd = -1;
    int ticksAfterDone = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.Longest = std::max(gaps.Longest, (now - lastTick) / 1e9);
        if (workEnd >= 0)
            gaps.AfterWork = std::max(gaps.AfterWork, (now - std::max(lastTick, workEnd)) / 1e9);
        lastTick = now;
        if (workEnd >= 0 && Done())
            ++ticksAfterDone;
    });
    timer.start(10);
    QTimer::singleShot(0, [&] {
        Work();
        workEnd = clock.nsecsElapsed();
    });
    while (ticksAfterDone < 2) // the tick that follows the last of the work's events, and one more
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return gaps;
}

void PrintGaps(const char *What, const TGaps &Gaps)
{
    std::printf("  longest 10 ms timer gap, %-22s %7.3f s (%.3f s after its synchronous part)\n", What,
                Gaps.Longest, Gaps.AfterWork);
}

template <typename F> double Measure(const char *What, F Work)
{
    QElapsedTimer timer;
    timer.start();
    Work();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("  %-34s %8.3f s   peak memory %s\n", What, seconds, qPrintable(PeakMemory()));
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the user's own settings and history of writes.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    TCoreObjects objects;
    const TImportParams params;
    for (int rows : sizes) {
        QTemporaryDir dir;
        const QString table = MakeTable(dir, rows);
        std::printf("%d rows (%lld bytes)\n", rows, QFile(table).size());
        auto showCheckWindow = [](TMainWindow &Window) {
            TCheckWindow *check = Window.findChild<TCheckWindow *>();
            check->show();
            for (int tab = 0; tab < check->Tabs()->count(); ++tab) {
                check->Tabs()->setCurrentIndex(tab);
                check->grab(); // paints the list's first screen
            }
            check->Tabs()->setCurrentIndex(0);
            check->hide();
        };
        double open = 0;
        {
            // First, so that the peak is that of a window opening the table (the peaks only grow).
            TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                               QStringList{QStringLiteral("bench")});
            window.SetDialogs(std::make_unique<TRecordingDialogs>());
            QCoreApplication::processEvents();
            const TTableReport &report = window.TableReport();
            TGaps gaps;
            open = Measure("window: open with the report", [&] {
                gaps = MeasureGaps([&] { window.LoadFile(table); }, [&] { return !report.Running(); });
            });
            PrintGaps("open (the import)", gaps);
            std::printf("  peak memory %.2fx the file\n",
                        PeakMemory().section(QLatin1Char(' '), 0, 0).toDouble() * 1024 / QFile(table).size());
            std::printf("  report: %s\n", qPrintable(ReportText(window)));
            Measure("window: show the check window",
                    [&] { gaps = MeasureGaps([&] { showCheckWindow(window); }, [] { return true; }); });
            PrintGaps("check window", gaps);
            for (const bool textList : {true, false}) {
                const QString name =
                    dir.filePath(textList ? QStringLiteral("keys.txt") : QStringLiteral("Torvik.tvk"));
                Measure(textList ? "window: save the text key list" : "window: save the key file", [&] {
                    gaps = MeasureGaps([&] { window.SaveToFile(name, textList); }, [] { return true; });
                });
                PrintGaps(textList ? "save, text list" : "save, key file", gaps);
            }
            {
                TCheckWindow *check = window.findChild<TCheckWindow *>();
                check->show();
                Measure("window: open again, check window shown", [&] {
                    gaps = MeasureGaps([&] { window.LoadFile(table); }, [&] { return !report.Running(); });
                });
                PrintGaps("open, check window shown", gaps);
                check->hide();
            }
            Measure("window: sort the keys by key", [&] {
                TCheckWindow *check = window.findChild<TCheckWindow *>();
                check->show();
                check->Tabs()->setCurrentIndex(1);
                check->PreviewView()->sortByColumn(TKeyPreview::KeyColumn, Qt::DescendingOrder);
                check->grab();
                check->Tabs()->setCurrentIndex(0);
                check->hide();
            });
        }
        const double import = Measure("import alone", [&] { KeyDataModel->LoadFromFile(table, params); });
        std::printf("  the report adds %.0f %% to the import\n", 100 * (open - import) / import);
        Measure("check, as the console runs it",
                [&] { TKeyCheck::Run(*KeyDataModel, params, *KeyDataUtil); });
        Measure("check with the rows of the list", [&] {
            TKeyDataUtil list;
            QVector<int> listRows;
            TKeyCheck::Run(*KeyDataModel, params, list, &listRows);
        });

        const QVector<TKeyRecord> earlier = EarlierWrite(KeyDataUtil->GetKeys());
        TWriteHistory history;
        Measure("keep a write of as many keys",
                [&] { history.Keep(earlier, QStringLiteral("#bench"), table); });
        double start = 0;
        {
            // As the operator starts the program with the table: the kept write is read meanwhile.
            std::unique_ptr<TMainWindow> window;
            start = Measure("with it: start, open, report", [&] {
                window = std::make_unique<TMainWindow>(
                    TMainWindow::TObjects{*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                    QStringList{QStringLiteral("bench"), QStringLiteral("-fo=") + table});
                QCoreApplication::processEvents();
                while (window->TableReport().Running())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            });
            std::printf("  report: %s\n", qPrintable(ReportText(*window)));
            TGaps gaps;
            const double again = Measure("with it: open again", [&] {
                gaps = MeasureGaps([&] { window->LoadFile(table); },
                                   [&] { return !window->TableReport().Running(); });
            });
            PrintGaps("open (the import)", gaps);
            std::printf("  the report with the comparison adds %.0f %% to the import\n",
                        100 * (again - import) / import);
            Measure("with it: show the check window",
                    [&] { gaps = MeasureGaps([&] { showCheckWindow(*window); }, [] { return true; }); });
            PrintGaps("check window", gaps);
        }
        QDir(history.Folder()).removeRecursively(); // the next size starts without a kept write
        std::printf("  start and open with a kept write against the import alone: %.2f\n", start / import);
    }
    return 0;
}
