// The report field of the main window and the check window behind it: the figures follow the table and
// the parameters without touching the list a save uses, the window's two lists, and the jump to a row.
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "app/TCheckWindow.h"
#include "app/TMainWindow.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"
#include "settings/TSetupDialog.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

const QByteArray Table = "N;Key\n"
                         "1;L1\n"
                         "2;Lzz\n"
                         "3;L1\n"
                         "4;+\n"
                         "5;79161234567\n";

// A long table whose findings lie far down, where the main table has to scroll to show them.
QByteArray LongTable()
{
    QByteArray csv = "N;Key\n";
    for (int i = 0; i < 300; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i + 1, 16) + '\n';
    csv += "300;L1\n";
    return csv;
}

} // namespace

class TstCheckWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void init();
    void cleanup();

    void reportFollowsTheTable();
    void reportLeavesTheSaveAlone();
    void windowShowsBothLists();
    void jumpToRow_data();
    void jumpToRow();

private:
    TMainWindow &Window();
    void LoadTable(const QByteArray &Csv, const QString &Name = QStringLiteral("table.csv"));
    QToolButton *Report()
    {
        return Window().statusBar()->findChild<QToolButton *>(QStringLiteral("ReportButton"));
    }
    TCheckWindow *Check() { return Window().findChild<TCheckWindow *>(); }
    void SetKeyColumn(const QString &Column);

    std::unique_ptr<TGlobalsFixture> Globals;
    std::unique_ptr<TMainWindow> Win;
    TRecordingDialogs *Dialogs = nullptr;
    std::unique_ptr<QTemporaryDir> Dir;
};

void TstCheckWindow::init()
{
    ClearSettings();
    Globals = std::make_unique<TGlobalsFixture>();
    Dir = std::make_unique<QTemporaryDir>();
}

void TstCheckWindow::cleanup()
{
    Win.reset();
    Globals.reset();
    Dir.reset();
}

TMainWindow &TstCheckWindow::Window()
{
    if (!Win) {
        Win = std::make_unique<TMainWindow>(QStringList{QStringLiteral("TorvikPrepare")});
        auto dialogs = std::make_unique<TRecordingDialogs>();
        Dialogs = dialogs.get();
        Win->SetDialogs(std::move(dialogs));
        QCoreApplication::processEvents(); // the queued command-line call runs here
    }
    return *Win;
}

void TstCheckWindow::LoadTable(const QByteArray &Csv, const QString &Name)
{
    Window().LoadFile(WriteFixture(*Dir, Name, Csv));
}

// Sets the key column in "Параметры" as the operator does, and accepts.
void TstCheckWindow::SetKeyColumn(const QString &Column)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TSetupDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            if (edit->text() != QLatin1String(";")) // the other one is the separator
                edit->setText(Column);
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("&OK"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    Window().menuBar()->actions()[2]->trigger();
    QVERIFY(seen);
}

void TstCheckWindow::reportFollowsTheTable()
{
    QVERIFY(Report());
    QVERIFY(Report()->text().isEmpty()); // no table
    QVERIFY(Report()->isHidden());
    QVERIFY(!Report()->toolTip().isEmpty());
    LoadTable(Table);
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 4, повторов отброшено: 1, нечитаемых ключей: 2"));
    QVERIFY(!Report()->isHidden());
    SetKeyColumn(QStringLiteral("0")); // keys 1..5 in the default type
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 5, повторов отброшено: 0, нечитаемых ключей: 0"));
    LoadTable("K;N\n1;x\n1;y\n", QStringLiteral("other.csv"));
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 1, повторов отброшено: 1, нечитаемых ключей: 0"));
    LoadTable("K;N\n", QStringLiteral("empty.csv")); // a header and no rows
    QVERIFY(Report()->text().isEmpty());
    QVERIFY(Report()->isHidden());
}

// The figures come from a list of their own: no progress report, no box, and the list a save or a
// write uses stays as it was.
void TstCheckWindow::reportLeavesTheSaveAlone()
{
    Window();
    KeyDataUtil->AssignKeys({TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("77"))});
    const QVector<TKeyRecord> before = KeyDataUtil->GetKeys();
    QSignalSpy utilReports(KeyDataUtil, &TKeyDataUtil::SignSetProgressState);
    QSignalSpy modelReports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    LoadTable(Table);
    QVERIFY(!Report()->text().isEmpty());
    QCOMPARE(KeyDataUtil->GetKeys(), before);
    QCOMPARE(utilReports.count(), 0);
    QCOMPARE(modelReports.count(), 0);
    QVERIFY(Dialogs->Boxes.isEmpty());
}

void TstCheckWindow::windowShowsBothLists()
{
    LoadTable(Table);
    TCheckWindow *check = Check();
    QVERIFY(check && check->isHidden());
    QAbstractItemModelTester findingsTester(&check->FindingsModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester previewTester(&check->PreviewModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::mouseClick(Report(), Qt::LeftButton);
    QVERIFY(check->isVisible());
    QVERIFY(check->isWindow());
    QCOMPARE(check->windowModality(), Qt::NonModal);
    QCOMPARE(check->windowTitle(), QStringLiteral("Проверка таблицы"));
    QCOMPARE(check->Tabs()->count(), 2);
    QCOMPARE(check->Tabs()->tabText(0), QStringLiteral("Замечания"));
    QCOMPARE(check->Tabs()->tabText(1), QStringLiteral("Ключи"));
    QCOMPARE(check->FindingsView()->model(), &check->FindingsModel());
    QCOMPARE(check->PreviewView()->model(), &check->PreviewModel());
    // Lines 3 and 5 are unreadable, line 4 repeats line 2, line 6 looks like a phone number.
    QCOMPARE(check->FindingsModel().rowCount(), 4);
    QCOMPARE(check->FindingsModel().index(3, 0).data().toInt(), 6);
    QCOMPARE(check->PreviewModel().rowCount(), 4);
    QCOMPARE(check->PreviewModel().index(0, 1).data().toString(), QStringLiteral("0000000000000000"));

    // The lists follow the report: another table, other findings, also while the window is open.
    LoadTable("K;N\n1;L5\n2;L5\n", QStringLiteral("other.csv"));
    QVERIFY(check->isVisible());
    QCOMPARE(check->FindingsModel().rowCount(), 1);
    QCOMPARE(check->FindingsModel().index(0, 1).data().toString(), QStringLiteral("повторяет строку 2"));
    QCOMPARE(check->PreviewModel().rowCount(), 1);
    QCOMPARE(check->PreviewModel().index(0, 2).data().toInt(), 2);
}

void TstCheckWindow::jumpToRow_data()
{
    QTest::addColumn<int>("tab"); // 0 findings, 1 records
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("byKey"); // Enter, else a double click
    QTest::addColumn<int>("tableRow");

    QTest::newRow("finding, double click") << 0 << 0 << false << 300;
    QTest::newRow("finding, Enter") << 0 << 0 << true << 300;
    QTest::newRow("record, double click") << 1 << 299 << false << 299;
    QTest::newRow("record, Enter") << 1 << 0 << true << 0;
}

void TstCheckWindow::jumpToRow()
{
    QFETCH(int, tab);
    QFETCH(int, line);
    QFETCH(bool, byKey);
    QFETCH(int, tableRow);
    LoadTable(LongTable());
    QTest::mouseClick(Report(), Qt::LeftButton);
    TCheckWindow *check = Check();
    QVERIFY(QTest::qWaitForWindowExposed(check));
    check->Tabs()->setCurrentIndex(tab);
    QTableView *list = tab == 0 ? check->FindingsView() : check->PreviewView();
    const QModelIndex item = list->model()->index(line, 0);
    list->scrollTo(item);
    if (byKey) {
        list->setCurrentIndex(item);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // As a real double click arrives: press and release, then the double click and its release.
        const QPoint centre = list->visualRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
    auto *table = qobject_cast<QTableView *>(Window().centralWidget());
    QCOMPARE(table->currentIndex().row(), tableRow);
    QVERIFY(table->selectionModel()->isRowSelected(tableRow, QModelIndex()));
    QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->currentIndex())));
    QVERIFY(check->isVisible()); // the window stays open for the next line
}

QTEST_MAIN(TstCheckWindow)
#include "tst_checkwindow.moc"
