// The changes between two key sets, as the check window lists them.
#include "THistorySupport.h"
#include "TTestSupport.h"
#include "core/check/TKeyChangesModel.h"
#include "core/check/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace THistorySupport;

// The folders are renewed before each test and cleared after it, so no test finds the files of
// another.
class TstHistoryChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { THistoryFolders::NameApplication(); }
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void changesModel();

private:
    THistoryFolders Folders;
};

void TstHistoryChanges::changesModel()
{
    TKeyChangesModel model;
    // The tester follows the model's signals and checks its structure at each change, reporting a
    // fault as a test failure. It is attached before the first SetLists so that it sees all the
    // changes below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto key = [](int Type, const char *Text, int Line) {
        return TListedKey{TKeyDataUtil::MakeKey(Type, QString::fromLatin1(Text)), Line};
    };
    const TKeyList kept{key(ktOneWire, "1", 1), key(ktOneWire, "2", 2), key(ktDigits, "123", 3)};
    // The keys 1 and 123 stand on other lines than in the first list and still count as kept: type
    // and value are compared, not the place.
    const TKeyList table{key(ktOneWire, "1", 7), key(ktWiegand, "ff", 2), key(ktDigits, "123", 5),
                         key(ktKeyFob, "a", 9)};
    QCOMPARE(model.rowCount(), 0);
    model.SetLists(kept, TKeyListReader::KeyFile, table, TKeyListReader::Table);
    // One row for the removed key 2 and two for the added ff and a; the two kept keys get no row.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.AddedCount(), 2);
    QCOMPARE(model.RemovedCount(), 1);
    QCOMPARE(model.KeptCount(), 2);
    // Removed keys come before added ones. The place is named after its source: a record for the
    // key file, a line for the table.
    QCOMPARE(ShownRows(model), (QStringList{"удалится | 1-Wire (1) | 0000000000000002 | запись 2",
                                            "добавится | Wiegand (3) | 00000000000000ff | строка 2",
                                            "добавится | Брелок (5) | 000000000000000a | строка 9"}));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Изменение"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Где"));
    // Row 1 is the first added key, after the removed one in row 0.
    QCOMPARE(model.data(model.index(1, 0), TKeyChangesModel::AddedRole).toBool(), true);
    QCOMPARE(model.data(model.index(2, 3), TKeyChangesModel::LineRole).toInt(), 9);
    // A list compared with itself gives no rows, but its four keys are still counted as kept.
    model.SetLists(table, TKeyListReader::Table, table, TKeyListReader::Table);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.KeptCount(), 4);
    // With nothing on the old side, each of the four keys is an addition.
    model.SetLists({}, TKeyListReader::KeyFile, table, TKeyListReader::Table);
    QCOMPARE(model.AddedCount(), 4);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TstHistoryChanges)
#include "tst_history_changes.moc"
