// Not a test: renders the main window and the check window with the example table into PNG files for
// the README, with a kept write of an earlier version of the table to compare with. Run by
// scripts/screenshots.sh: make_screenshots TABLE.csv OUTPUT_FOLDER
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "core/check/TKeyListReader.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"
#include "ui/TCheckWindow.h"
#include "ui/TMainWindow.h"
#include "ui/TTranslations.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

bool Save(QWidget &Widget, const QString &Folder, const QString &Name)
{
    QCoreApplication::processEvents();
    const QString file = QDir(Folder).filePath(Name);
    if (!Widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The table as it was written some time ago: two of its keys were not there yet, and one key that has
// been taken out since was.
bool KeepEarlierWrite(const QString &Table)
{
    TKeyListReader reader;
    if (!reader.Read(Table, TImportParams()).isEmpty())
        return false;
    QVector<TKeyRecord> keys = TKeyLists::Records(reader.Ordered()).mid(2);
    keys.append(TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("00001C44A913")));
    std::sort(keys.begin(), keys.end());
    return TWriteHistory()
        .Keep(keys, QStringLiteral("#Torvik 1.0"), QStringLiteral("/home/operator/keys.csv"))
        .isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_screenshots TABLE.csv OUTPUT_FOLDER\n");
        return 2;
    }
    UseTemporarySettings();   // the defaults, never the user's own settings
    const QTemporaryDir data; // nor the user's own history of writes
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    TTranslations::Install(app);
    TGlobalsFixture globals;
    if (!KeepEarlierWrite(args[1])) {
        std::fprintf(stderr, "cannot keep a write of %s\n", qPrintable(args[1]));
        return 1;
    }
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       QStringList{QStringLiteral("TorvikPrepare"), QStringLiteral("-fo=") + args[1]});
    window.SetDialogs(std::make_unique<TRecordingDialogs>());
    window.resize(860, 420);
    QCoreApplication::processEvents();     // opens the table, its columns fitted as the operator sees them
    while (window.TableReport().Running()) // and checks it on a thread of its own
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool saved = Save(window, args[2], QStringLiteral("main-window.png"));

    window.statusBar()->findChild<QToolButton *>(QStringLiteral("ReportButton"))->click();
    auto *check = window.findChild<TCheckWindow *>();
    check->resize(860, 300);
    check->FindingsView()->setCurrentIndex(check->FindingsModel().index(0, 0));
    saved = Save(*check, args[2], QStringLiteral("check-findings.png")) && saved;
    check->Tabs()->setCurrentIndex(1);
    saved = Save(*check, args[2], QStringLiteral("check-keys.png")) && saved;
    check->Tabs()->setCurrentIndex(2);
    saved = Save(*check, args[2], QStringLiteral("check-changes.png")) && saved;
    return saved ? 0 : 1;
}
