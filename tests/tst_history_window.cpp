// The window keeps its device writes in the history.
#include "THistorySupport.h"
#include "TPtyDevice.h"
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "app/TMainWindow.h"
#include "device/TTorvikDvc.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyListReader.h"
#include "keydata/TWriteHistory.h"

#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace THistorySupport;
using TReply = TPtyDevice::TReply;

// Runs the main window against a simulated device and checks what its key writes leave in the
// write history. Each test points TorvikDvc at the device's port, swaps in recording dialogs,
// loads a table and saves the keys. The outcome is then read from the recorded boxes, the status
// bar, or a separately opened TWriteHistory.
class TstHistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { THistoryFolders::NameApplication(); }
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void windowWriteKeepsHistory();
    void windowFolderNotWritable();

private:
    THistoryFolders Folders;
};

void TstHistoryWindow::windowWriteKeepsHistory()
{
    // Declared first and so destroyed last: the window, then the device, go before the globals.
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    TMainWindow window({QStringLiteral("TorvikPrepare")});
    auto *dialogs = new TRecordingDialogs;
    // The window takes ownership; the raw pointer is kept only to read the recorded boxes.
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    const QString table = Folders.Fixture(Table(12), "t.csv");
    window.LoadFile(table);
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.size(), 1);
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    // Built without a folder, so it must land in the same default folder as the window's writes.
    const TWriteHistory history;
    QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Source, table);
    QCOMPARE(entries[0].Identity, QStringLiteral("#Torvik 1.0"));
    QCOMPARE(entries[0].Count, 12);
    TKeyListReader kept;
    QCOMPARE(kept.ReadList(history.FilePath(entries[0])), QString());
    QCOMPARE(TKeyLists::Records(kept.Entries()).size(), KeyDataUtil->GetKeys().size());

    // A refused write keeps no set, but is listed as failed.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    // The table is unchanged, so the 12 keys go out again as 2 blocks, none acknowledged. The
    // failed write becomes entries[0], and the earlier good one moves to entries[1].
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.last().Kind, QStringLiteral("critical"));
    entries = history.Entries();
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].Failed);
    QCOMPARE(entries[0].Acknowledged, 0);
    QCOMPARE(entries[0].Blocks, 2);
    QCOMPARE(entries[0].Port.Name, device.PortName());
    QCOMPARE(entries[1].Port.Name, device.PortName());
}

void TstHistoryWindow::windowFolderNotWritable()
{
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    const QString blocker = Folders.Fixture("not a folder", "data");
    // A plain file stands where the data folder should be, so no history folder can be made below
    // it.
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    TMainWindow window({QStringLiteral("TorvikPrepare")});
    auto *dialogs = new TRecordingDialogs;
    window.SetDialogs(std::unique_ptr<TUserDialogs>(dialogs));
    window.LoadFile(Folders.Fixture(Table(2), "t.csv"));
    window.SaveKeysToDevice();
    QCOMPARE(dialogs->Boxes.size(), 1);
    // Failing to keep the set does not make the device write a failure: the box stays
    // informational and the reason goes to the status bar.
    QCOMPARE(dialogs->Boxes[0].Kind, QStringLiteral("information"));
    QCOMPARE(dialogs->Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    QStringList texts;
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY2(texts.contains("Набор ключей записан, но не сохранён в истории записей: не создана папка " +
                            blocker + "/Corvane/TorvikPrepare/history"),
             qPrintable(texts.join('|')));
}

QTEST_MAIN(TstHistoryWindow)
#include "tst_history_window.moc"
