// The report field of the main window and the check window behind it: the figures follow the table and
// the parameters without touching the list a save uses, the window's three lists, the comparison with the
// last kept write or a chosen key file, and the jump to a row.
#include "TPtyDevice.h"
#include "TWindowFixture.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "ui/TCheckWindow.h"
#include "ui/TMainWindow.h"
#include "ui/TSetupDialog.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabBar>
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

QVector<TKeyRecord> OneWireKeys(const QStringList &Hex)
{
    QVector<TKeyRecord> keys;
    for (const QString &key : Hex)
        keys.append(TKeyDataUtil::MakeKey(ktOneWire, key));
    return keys;
}

// The list behind a view that may sort it.
const QAbstractItemModel *ListOf(const QTableView *View)
{
    const auto *order = qobject_cast<const QSortFilterProxyModel *>(View->model());
    return order ? order->sourceModel() : View->model();
}

// A column of a view, top to bottom.
QStringList Column(const QTableView *View, int Column)
{
    QStringList cells;
    for (int row = 0; row < View->model()->rowCount(); ++row)
        cells.append(View->model()->index(row, Column).data().toString());
    return cells;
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
    void reportComparesWithLastWrite_data();
    void reportComparesWithLastWrite();
    void changesLabelEscapesOutsideText();
    void refusedOpenKeepsTheReport_data();
    void refusedOpenKeepsTheReport();
    void windowShowsItsLists();
    void windowWhileChecking();
    void changesFollowTheTable();
    void compareWithChosenFile_data();
    void compareWithChosenFile();
    void placement_data();
    void placement();
    void firstShowPlaced();
    void jumpToRow_data();
    void jumpToRow();
    void changeJumpsToRow();
    void writeRunsWhileTheWindowAsks();
    void keyboardPath();
    void sortByColumn_data();
    void sortByColumn();

private:
    TMainWindow &Window() { return Fixture->Window(); }
    TRecordingDialogs &Dialogs() { return Fixture->Dialogs(); }
    const QTemporaryDir &Dir() const { return Fixture->Dir(); }
    void LoadTable(const QByteArray &Csv, const QString &Name = QStringLiteral("table.csv"))
    {
        Fixture->LoadTable(Csv, Name);
    }
    QToolButton *Report() { return Fixture->Report(); }
    TCheckWindow *Check() { return Window().findChild<TCheckWindow *>(); }
    void SetKeyColumn(const QString &Column);
    // Keeps a write of Keys in the history, as a device write from Source does.
    void KeepWrite(const QVector<TKeyRecord> &Keys, const QString &Source = QStringLiteral("old.csv"));
    QString LastWriteFile() const;
    void ShowChangesTab();

    std::unique_ptr<TWindowFixture> Fixture;
};

void TstCheckWindow::init() { Fixture = std::make_unique<TWindowFixture>(); }

void TstCheckWindow::cleanup() { Fixture.reset(); }

void TstCheckWindow::KeepWrite(const QVector<TKeyRecord> &Keys, const QString &Source)
{
    QCOMPARE(TWriteHistory().Keep(Keys, QStringLiteral("#Torvik 1.0"), Dir().filePath(Source)), QString());
}

QString TstCheckWindow::LastWriteFile() const
{
    const TWriteHistory history;
    return history.FilePath(history.Entries().value(0));
}

void TstCheckWindow::ShowChangesTab()
{
    QTest::mouseClick(Report(), Qt::LeftButton);
    QVERIFY(Check()->isVisible());
    Check()->Tabs()->setCurrentIndex(2);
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
    Fixture->WaitForCheck();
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
    QVERIFY(Dialogs().Boxes.isEmpty());
}

void TstCheckWindow::reportComparesWithLastWrite_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("keys");  // 1-Wire keys of the kept write
    QTest::addColumn<QByteArray>("damage"); // written over the kept file
    QTest::addColumn<QString>("suffix");

    const QString figures = QStringLiteral("Записей: 4, повторов отброшено: 1, нечитаемых ключей: 2");
    const QStringList someKeys{"1", "2"};
    QTest::newRow("no kept write") << false << QStringList() << QByteArray() << figures;
    // The table: 1-Wire 1 and 0, a number 0, Wiegand 79161234567.
    QTest::newRow("kept write") << true << someKeys << QByteArray()
                                << figures + QStringLiteral(", +3 \u22121 к последней записи");
    QTest::newRow("empty kept write") << true << QStringList() << QByteArray()
                                      << figures + QStringLiteral(", +4 \u22120 к последней записи");
    QTest::newRow("damaged kept write") << true << someKeys << QByteArray("not a key file") << figures;
}

void TstCheckWindow::reportComparesWithLastWrite()
{
    QFETCH(bool, kept);
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, damage);
    QFETCH(QString, suffix);
    if (kept)
        KeepWrite(OneWireKeys(keys));
    if (!damage.isEmpty()) {
        QFile file(LastWriteFile());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(damage) == damage.size());
    }
    LoadTable(Table);
    QCOMPARE(Report()->text(), suffix);
    QVERIFY(Dialogs().Boxes.isEmpty()); // a kept write that cannot be read is no failure of the open
    ShowChangesTab();
    const QString label = Check()->ChangesLabel()->text();
    if (!kept)
        QCOMPARE(label,
                 QStringLiteral("Записей в устройство в истории ещё нет: таблицу можно сравнить с файлом "
                                "ключей."));
    else if (!damage.isEmpty())
        QVERIFY2(label.startsWith("Последняя запись в устройство не прочитана: Файл " + LastWriteFile()),
                 qPrintable(label));
    else
        QVERIFY2(
            label.contains(QStringLiteral(", #Torvik 1.0, ключей: %1\nЗаписана из файла ").arg(keys.size()) +
                           QDir::toNativeSeparators(Dir().filePath("old.csv")) + '\n'),
            qPrintable(label));
    QCOMPARE(Check()->ChangesModel().rowCount() != 0, kept && damage.isEmpty());
}

// The device's identity and the file name of a kept write came from outside: their control characters
// show escaped, not as box glyphs or as a line break.
void TstCheckWindow::changesLabelEscapesOutsideText()
{
    QCOMPARE(TWriteHistory().Keep(OneWireKeys({"1"}), QStringLiteral("v1.2 \x1b[31mred"),
                                  Dir().filePath(QStringLiteral("a\nb.csv"))),
             QString());
    LoadTable("K\n1\n");
    ShowChangesTab();
    const QString label = Check()->ChangesLabel()->text();
    QVERIFY2(label.contains(QStringLiteral(", v1.2 \\x1b[31mred, ключей: 1\nЗаписана из файла ") +
                            QDir::toNativeSeparators(Dir().filePath(QStringLiteral("a\\x0ab.csv")))),
             qPrintable(label));
    QVERIFY(!label.contains(QChar(0x1b)));
}

void TstCheckWindow::refusedOpenKeepsTheReport_data()
{
    QTest::addColumn<bool>("newWrite"); // kept before the refused open
    QTest::addColumn<QString>("suffix");

    QTest::newRow("nothing changed") << false << QString();
    QTest::newRow("a newer kept write: counted against it")
        << true << QStringLiteral(", +3 \u22121 к последней записи");
}

// A refused open keeps the table, so its check stands, never made again; a newer kept write is only
// counted against.
void TstCheckWindow::refusedOpenKeepsTheReport()
{
    QFETCH(bool, newWrite);
    QFETCH(QString, suffix);
    LoadTable(Table);
    const QString figures = Report()->text();
    QSignalSpy checks(&Check()->FindingsModel(), &QAbstractItemModel::modelReset);
    if (newWrite)
        KeepWrite(OneWireKeys({"1", "2"}));
    const QString missing = Dir().filePath(QStringLiteral("missing.csv"));
    Window().LoadFile(missing);
    QCOMPARE(Dialogs().Boxes.size(), 1);
    QCOMPARE(Dialogs().Boxes[0].Text, "Ошибка открытия файла " + QDir::toNativeSeparators(missing));
    QCOMPARE(KeyDataModel->rowCount(), 5);
    QCOMPARE(Report()->text(), figures + suffix);
    QCOMPARE(checks.count(), 0);
    QVERIFY(!Window().TableReport().Running());
    QVERIFY(!Report()->isHidden());
}

void TstCheckWindow::windowShowsItsLists()
{
    LoadTable(Table);
    TCheckWindow *check = Check();
    QVERIFY(check && check->isHidden());
    QAbstractItemModelTester findingsTester(&check->FindingsModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester previewTester(&check->PreviewModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester changesTester(&check->ChangesModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::mouseClick(Report(), Qt::LeftButton);
    QVERIFY(check->isVisible());
    QVERIFY(check->isWindow());
    QCOMPARE(check->windowModality(), Qt::NonModal);
    QCOMPARE(check->windowTitle(), QStringLiteral("Проверка таблицы"));
    QCOMPARE(check->Tabs()->count(), 3);
    QCOMPARE(check->Tabs()->tabText(0), QStringLiteral("Замечания"));
    QCOMPARE(check->Tabs()->tabText(1), QStringLiteral("Ключи"));
    QCOMPARE(check->Tabs()->tabText(2), QStringLiteral("Изменения"));
    QCOMPARE(ListOf(check->FindingsView()), &check->FindingsModel());
    QCOMPARE(ListOf(check->PreviewView()), &check->PreviewModel());
    QCOMPARE(ListOf(check->ChangesView()), &check->ChangesModel());
    QVERIFY(check->Tabs()->widget(2)->isAncestorOf(check->ChangesView()));
    QCOMPARE(check->ChangesModel().rowCount(), 0); // nothing kept to compare with
    // Lines 3 and 5 are unreadable, line 4 repeats line 2, line 6 looks like a phone number.
    QCOMPARE(check->FindingsModel().rowCount(), 4);
    QCOMPARE(check->FindingsModel().index(3, 0).data().toInt(), 6);
    QCOMPARE(check->PreviewModel().rowCount(), 0); // the records fill once their tab is shown
    check->Tabs()->setCurrentIndex(1);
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

// The check runs on a thread of its own: until its result is shown the status field says so, and the open
// check window shows nothing of the table before.
void TstCheckWindow::windowWhileChecking()
{
    KeepWrite(OneWireKeys({"1", "5"}));
    LoadTable(Table);
    ShowChangesTab();
    TCheckWindow *check = Check();
    QVERIFY(check->FindingsModel().rowCount() > 0);
    Window().LoadFile(WriteFixture(Dir(), QStringLiteral("other.csv"), "K;N\n1;L5\n2;L5\n"));
    QCOMPARE(Report()->text(), QStringLiteral("Проверка таблицы\u2026"));
    QVERIFY(!Report()->isHidden());
    QCOMPARE(check->FindingsModel().rowCount(), 0);
    QCOMPARE(check->PreviewModel().rowCount(), 0);
    QCOMPARE(check->ChangesModel().rowCount(), 0);
    QVERIFY(!check->ChangesLabel()->text().contains(QStringLiteral("Следующая запись")));
    Fixture->WaitForCheck();
    QCOMPARE(Report()->text(), QStringLiteral("Записей: 1, повторов отброшено: 1, нечитаемых ключей: 0, "
                                              "+0 \u22121 к последней записи"));
    QCOMPARE(check->FindingsModel().rowCount(), 1);
    check->Tabs()->setCurrentIndex(1);
    QCOMPARE(check->PreviewModel().rowCount(), 1);
    QCOMPARE(ShownRows(check->ChangesModel()),
             QStringList{"удалится | 1-Wire (1) | 0000000000000001 | запись 1"});
}

// The changes against the last kept write follow a new open and the parameters, as the report does.
void TstCheckWindow::changesFollowTheTable()
{
    KeepWrite(OneWireKeys({"1", "2"}));
    QAbstractItemModelTester tester(&Check()->ChangesModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    LoadTable(Table);
    ShowChangesTab();
    TKeyChangesModel &changes = Check()->ChangesModel();
    QCOMPARE(ShownRows(changes), (QStringList{"добавится | 1-Wire (1) | 0000000000000000 | строка 3",
                                              "удалится | 1-Wire (1) | 0000000000000002 | запись 2",
                                              "добавится | Wiegand (3) | 0000079161234567 | строка 6",
                                              "добавится | Номер (4) |  | строка 5"}));
    QVERIFY2(Check()->ChangesLabel()->text().endsWith(
                 "\nСледующая запись добавит ключей: 3, удалит: 1, оставит: 1."),
             qPrintable(Check()->ChangesLabel()->text()));

    LoadTable("K;N\n1;L2\n2;L5\n", QStringLiteral("other.csv"));
    QVERIFY(Report()->text().endsWith(QStringLiteral(", +1 \u22121 к последней записи")));
    QCOMPARE(ShownRows(changes), (QStringList{"удалится | 1-Wire (1) | 0000000000000001 | запись 1",
                                              "добавится | 1-Wire (1) | 0000000000000005 | строка 3"}));
    SetKeyColumn(QStringLiteral("0")); // keys 1 and 2 in the default type, Wiegand
    QVERIFY(Report()->text().endsWith(QStringLiteral(", +2 \u22122 к последней записи")));
    QCOMPARE(changes.AddedCount(), 2);
    QCOMPARE(changes.RemovedCount(), 2);
    LoadTable("K;N\n", QStringLiteral("empty.csv"));
    QCOMPARE(changes.rowCount(), 0);
    QVERIFY(!Check()->ChangesLabel()->text().contains(QStringLiteral("Следующая запись")));
}

void TstCheckWindow::compareWithChosenFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the key file of 1-Wire 1 and 5
    QTest::addColumn<QString>("about");    // the label's start after the file name; empty: not chosen
    QTest::addColumn<QString>("whereOf5"); // where the file holds key 5
    QTest::addColumn<QString>("whereOf1");
    QTest::addColumn<QString>("error"); // of the box; %1 the file

    QTest::newRow("key file") << "chosen.tvk" << QByteArray() << " (файл ключей, ключей: 2)"
                              << "запись 2"
                              << "запись 1" << QString();
    QTest::newRow("text key list, unordered")
        << "chosen.txt" << QByteArray("1 0000000000000005\r\n1 0000000000000001\r\n")
        << " (текстовый список ключей, ключей: 2)"
        << "строка 1"
        << "строка 2" << QString();
    QTest::newRow("not a key list") << "bad.txt" << QByteArray("1;<b>L1</b>\n") << QString() << QString()
                                    << QString()
                                    << "Файл %1 не прочитан: строка 1: неверный формат «1;<b>L1</b>»";
    QTest::newRow("cancelled") << QString() << QByteArray() << QString() << QString() << QString()
                               << QString();
}

// The operator compares with a key file instead of the last write, then goes back to the last write.
void TstCheckWindow::compareWithChosenFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, about);
    QFETCH(QString, whereOf5);
    QFETCH(QString, whereOf1);
    QFETCH(QString, error);
    KeepWrite(OneWireKeys({"1"}));
    LoadTable("K;N\n1;L1\n2;L2\n");
    ShowChangesTab();
    TCheckWindow *check = Check();
    const QString lastWrite = check->ChangesLabel()->text();
    QVERIFY(!check->LastWriteButton()->isEnabled());
    const QStringList fromLastWrite{"добавится | 1-Wire (1) | 0000000000000002 | строка 3"};
    QCOMPARE(ShownRows(check->ChangesModel()), fromLastWrite);

    QString file;
    if (!name.isEmpty()) {
        file = Dir().filePath(name);
        if (bytes.isEmpty()) {
            TKeyDataUtil store;
            store.AssignKeys(OneWireKeys({"1", "5"}));
            QCOMPARE(TKeyListWriter::SaveKeyFile(store, file, false), QString());
        } else {
            WriteFixture(Dir(), name, bytes);
        }
        Dialogs().FileChoices.enqueue({true, Dir().path(), file});
    }
    QTest::mouseClick(check->CompareFileButton(), Qt::LeftButton);
    QCOMPARE(Dialogs().FileAsks.size(), 1);
    QCOMPARE(Dialogs().FileAsks[0].Kind, QStringLiteral("open"));
    QCOMPARE(Dialogs().FileAsks[0].Caption, QStringLiteral("Выбор файла ключей для сравнения"));
    QCOMPARE(Dialogs().FileAsks[0].Filter,
             QStringLiteral("Файл ключей или список ключей (*.tvk *.txt);;Все файлы (*.*)"));
    if (!error.isEmpty()) {
        QCOMPARE(Dialogs().Boxes.size(), 1);
        QCOMPARE(Dialogs().Boxes[0].Kind, QStringLiteral("critical"));
        QCOMPARE(Dialogs().Boxes[0].Title, QStringLiteral("Ошибка"));
        QCOMPARE(Dialogs().Boxes[0].Text, error.arg(file));
    } else {
        QVERIFY(Dialogs().Boxes.isEmpty());
    }
    if (about.isEmpty()) { // nothing chosen: still the last write
        QCOMPARE(check->ChangesLabel()->text(), lastWrite);
        QCOMPARE(ShownRows(check->ChangesModel()), fromLastWrite);
        QVERIFY(!check->LastWriteButton()->isEnabled());
        return;
    }
    const QString label =
        "Сравнение с файлом " + file + about + "\nСледующая запись добавит ключей: 1, удалит: 1, оставит: 1.";
    QCOMPARE(check->ChangesLabel()->text(), label);
    const QStringList fromFile{"добавится | 1-Wire (1) | 0000000000000002 | строка 3",
                               "удалится | 1-Wire (1) | 0000000000000005 | " + whereOf5};
    QCOMPARE(ShownRows(check->ChangesModel()), fromFile);
    QVERIFY(Report()->text().endsWith(QStringLiteral(", +1 \u22120 к последней записи"))); // still the write

    // The chosen file stays what the next table is compared with, until the operator goes back.
    LoadTable("K;N\n1;L5\n", QStringLiteral("other.csv"));
    QVERIFY(check->ChangesLabel()->text().startsWith("Сравнение с файлом " + file + about));
    QCOMPARE(ShownRows(check->ChangesModel()),
             QStringList{"удалится | 1-Wire (1) | 0000000000000001 | " + whereOf1});
    QVERIFY(check->LastWriteButton()->isEnabled());
    QTest::mouseClick(check->LastWriteButton(), Qt::LeftButton);
    QVERIFY(check->ChangesLabel()->text().startsWith(QStringLiteral("Сравнение с последней записью")));
    QCOMPARE(ShownRows(check->ChangesModel()),
             (QStringList{"удалится | 1-Wire (1) | 0000000000000001 | запись 1",
                          "добавится | 1-Wire (1) | 0000000000000005 | строка 2"}));
    QVERIFY(!check->LastWriteButton()->isEnabled());
}

void TstCheckWindow::placement_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("place");

    const QRect screen(0, 0, 1280, 1024);
    const QSize frame(928, 445);
    QTest::newRow("right of a small window")
        << QRect(0, 0, 300, 400) << screen << QRect(QPoint(300, 0), frame);
    QTest::newRow("left of a window at the right")
        << QRect(980, 100, 300, 400) << screen << QRect(QPoint(52, 100), frame);
    QTest::newRow("below a wide window") << QRect(0, 0, 1280, 500) << screen << QRect(QPoint(0, 500), frame);
    QTest::newRow("above a wide window at the bottom")
        << QRect(0, 524, 1280, 500) << screen << QRect(QPoint(0, 79), frame);
    QTest::newRow("narrowed beside a centred window on 1920 x 1080")
        << QRect(560, 240, 800, 600) << QRect(0, 0, 1920, 1080) << QRect(1360, 240, 560, 445);
    QTest::newRow("lowered below a wide window")
        << QRect(0, 0, 1280, 700) << screen << QRect(0, 700, 928, 324);
    QTest::newRow("no room beside: over the lower part")
        << QRect(239, 200, 802, 625) << screen << QRect(QPoint(352, 579), frame);
    QTest::newRow("no room beside, more room left")
        << QRect(400, 200, 802, 625) << screen << QRect(QPoint(0, 579), frame);
    QTest::newRow("maximised") << screen << screen << QRect(QPoint(352, 579), frame);
    QTest::newRow("above a window reaching past the screen")
        << QRect(-100, 800, 802, 625) << screen << QRect(QPoint(0, 355), frame);
    QTest::newRow("larger than the screen")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QRect(0, 155, 800, 445);
    QTest::newRow("on a second screen")
        << QRect(1400, 100, 400, 300) << QRect(1280, 0, 1920, 1080) << QRect(QPoint(1800, 100), frame);
}

// The check window's frame for a frame of 928x445 beside the main window's frame.
void TstCheckWindow::placement()
{
    QFETCH(QRect, main);
    QFETCH(QRect, area);
    QFETCH(QRect, place);
    const QRect placed = TCheckWindow::Placement(main, QSize(928, 445), area);
    QCOMPARE(placed, place);
    QVERIFY(area.contains(placed));
}

// Opened the first time on this small screen, it covers the main window's lower part, not its menus;
// later it opens where the operator left it.
void TstCheckWindow::firstShowPlaced()
{
    LoadTable(Table);
    QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    QTest::mouseClick(Report(), Qt::LeftButton);
    TCheckWindow *check = Check();
    QVERIFY(QTest::qWaitForWindowExposed(check));
    const QRect area = Window().screen()->availableGeometry();
    QVERIFY(area.contains(check->frameGeometry()));
    const QRect menus(Window().menuBar()->mapToGlobal(QPoint()), Window().menuBar()->size());
    QVERIFY(!check->frameGeometry().intersects(menus));
    const QRect moved(area.topLeft() + QPoint(30, 40), QSize(600, 300));
    check->setGeometry(moved);
    check->close();
    QTest::mouseClick(Report(), Qt::LeftButton);
    QCOMPARE(check->geometry(), moved);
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
    QTest::newRow("record in the middle") << 1 << 150 << false << 150;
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
    // The check window covers the table's lower part: the row is moved clear of it, and where the
    // table cannot scroll so far, the main window comes to the front.
    const QRect row = table->visualRect(table->currentIndex());
    const QRect rowOnScreen(table->viewport()->mapToGlobal(row.topLeft()), row.size());
    if (rowOnScreen.intersects(check->frameGeometry()))
        QVERIFY(QTest::qWaitForWindowActive(&Window()));
    else
        QVERIFY(check->isActiveWindow());
}

// An added key jumps to its row of the table; a removed one stands in no table row.
void TstCheckWindow::changeJumpsToRow()
{
    KeepWrite(OneWireKeys({"1", "ffff"}));
    LoadTable(LongTable());
    ShowChangesTab();
    TCheckWindow *check = Check();
    QVERIFY(QTest::qWaitForWindowExposed(check));
    QTableView *list = check->ChangesView();
    auto *table = qobject_cast<QTableView *>(Window().centralWidget());
    QCOMPARE(list->model()->rowCount(), 300); // L2 to L12c added, Lffff removed
    const QModelIndex removed = list->model()->index(299, 0);
    QCOMPARE(removed.data().toString(), QStringLiteral("удалится"));
    list->setCurrentIndex(removed);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(table->currentIndex().row(), -1);
    const QModelIndex added = list->model()->index(200, 0);
    QCOMPARE(added.data(TKeyChangesModel::LineRole).toInt(), 203); // key Lca, in the line after row 200's
    list->scrollTo(added);
    list->setCurrentIndex(added);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(table->currentIndex().row(), 201);
    QVERIFY(table->selectionModel()->isRowSelected(201, QModelIndex()));
}

// While a device write runs, the operator opens the check window, asks for a file to compare
// with, for a scroll bar's menu and for a sort: no dialog or menu may open (it would stop the write for as
// long as it stayed open, the device half written), no check or sort starts, and nothing else starts a
// command; afterwards all works again.
void TstCheckWindow::writeRunsWhileTheWindowAsks()
{
    TORVIK_NEEDS_PTY();
    TPtyDevice device;
    // The write runs beside the window: a device that takes a little while for each block gives the
    // operator time to ask again and again.
    device.SetDefaultBlockReply({{"#OK", "\r\n"}, 5});
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    QByteArray csv = "N;Key\n";
    for (int i = 1; i <= 3000; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    LoadTable(csv);
    const QString chosen = WriteFixture(Dir(), QStringLiteral("chosen.txt"), "1 0000000000000001\r\n");
    Dialogs().FileChoices.enqueue({true, Dir().path(), chosen});
    QStringList during; // what could be reached each time the write let events run
    // A menu that opens runs an event loop of its own; a timer is not run again inside its own call.
    QTimer menuCloser;
    connect(&menuCloser, &QTimer::timeout, this, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            during.append(QStringLiteral("menu"));
            menu->close();
        }
    });
    menuCloser.start(0);
    QTimer asker;
    connect(&asker, &QTimer::timeout, this, [&] {
        for (QTableView *view :
             {qobject_cast<QTableView *>(Window().centralWidget()), Check()->FindingsView()}) {
            QScrollBar *bar = view->verticalScrollBar();
            QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(2, 2),
                                        bar->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(bar, &menuAsked);
        }
        QTest::mouseClick(Report(), Qt::LeftButton); // opens the check window
        Check()->Tabs()->setCurrentIndex(2);
        QTest::mouseClick(Check()->CompareFileButton(), Qt::LeftButton);
        QStringList reachable;
        for (QAction *action : Window().findChildren<QAction *>())
            if (action->isEnabled() && !action->menu() && !action->isSeparator())
                reachable.append(action->text());
        if (Check()->CompareFileButton()->isEnabled())
            reachable.append(Check()->CompareFileButton()->text());
        if (Check()->LastWriteButton()->isEnabled())
            reachable.append(Check()->LastWriteButton()->text());
        QHeaderView *header = Check()->PreviewView()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        if (header->sortIndicatorSection() != -1)
            reachable.append(QStringLiteral("sorted"));
        reachable.append(QString::number(Check()->PreviewModel().rowCount()));
        during.append(reachable.join(QLatin1Char('|')));
    });
    asker.start(0);
    Window().SaveKeysToDevice();
    asker.stop();
    menuCloser.stop();
    QVERIFY2(during.size() > 100, qPrintable(QString::number(during.size())));
    during.removeDuplicates();
    QCOMPARE(during, QStringList{"Выход|0"}); // the records wait for the write's end
    QCOMPARE(Dialogs().FileAsks.size(), 0);
    QCOMPARE(Dialogs().Boxes.size(), 1);
    QCOMPARE(Dialogs().Boxes[0].Text, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
    QCOMPARE(device.BlockCount(), 300);
    Check()->Tabs()->setCurrentIndex(1);
    QCOMPARE(Check()->PreviewModel().rowCount(), 3000);

    QVERIFY(Check()->CompareFileButton()->isEnabled());
    QTest::mouseClick(Check()->CompareFileButton(), Qt::LeftButton);
    QCOMPARE(Dialogs().FileAsks.size(), 1);
    QVERIFY(Check()->ChangesLabel()->text().startsWith("Сравнение с файлом " + chosen));
}

// From the table to the report field with Tab, into the check window with Space or Enter, through its
// tab bar, list and buttons, and back with Escape.
void TstCheckWindow::keyboardPath()
{
    LoadTable(Table);
    TMainWindow &w = Window();
    auto *table = qobject_cast<QTableView *>(w.centralWidget());
    w.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Report());
    TCheckWindow *check = Check();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(Report(), key);
        QVERIFY(check->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), check);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(check->isHidden());
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QCOMPARE(QApplication::focusWidget(), Report());
    }

    QTest::keyClick(Report(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::activeWindow(), check);
    auto *tabBar = check->Tabs()->findChild<QTabBar *>();
    QVERIFY(check->isAncestorOf(QApplication::focusWidget()));
    // Each Tab's focus on the findings tab, then on the changes tab (no chosen file: no way back).
    auto tabs = [](int Count) {
        QList<QWidget *> focus;
        for (int i = 0; i < Count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focus.append(QApplication::focusWidget());
        }
        return focus;
    };
    check->FindingsView()->setFocus();
    QCOMPARE(tabs(3), (QList<QWidget *>{tabBar, check->FindingsView(), tabBar}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), check->FindingsView());
    QTest::keyClick(check->FindingsView(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(check->Tabs()->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(check->Tabs()->currentIndex(), 2);
    tabBar->setFocus();
    QCOMPARE(tabs(3), (QList<QWidget *>{check->CompareFileButton(), check->ChangesView(), tabBar}));
    QTest::keyClick(check->CompareFileButton(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(check->Tabs()->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(check->Tabs()->currentIndex(), 0);

    // Enter on a finding shows its row in the table.
    check->FindingsView()->setFocus();
    check->FindingsView()->setCurrentIndex(check->FindingsView()->model()->index(3, 0));
    QTest::keyClick(check->FindingsView(), Qt::Key_Return);
    QCOMPARE(table->currentIndex().row(), 4); // line 6
}

void TstCheckWindow::sortByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks"); // on the header: ascending, then descending
    QTest::addColumn<QStringList>("lines");

    // Lines 3, 5, 7 and 11 unreadable, 4 and 8 repeat line 2, 7 and 11 repeat line 3 (both 0), 6 looks
    // like a phone number. Equal lines keep the list's order.
    QTest::newRow("line, descending: by value")
        << int(TKeyFindings::LineColumn) << 2 << QStringList{"11", "11", "8", "7", "7", "6", "5", "4", "3"};
    QTest::newRow("kind") << int(TKeyFindings::KindColumn) << 1
                          << QStringList{"3", "5", "7", "11", "4", "8", "7", "11", "6"};
}

// A click on a column's header orders the findings by it; the list itself keeps its order, and a line
// still leads to its own row.
void TstCheckWindow::sortByColumn()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, lines);
    LoadTable(Table + "6;Lqq\n7;L1\n8;L2\n9;L3\n10;Lxx\n");
    QTest::mouseClick(Report(), Qt::LeftButton);
    TCheckWindow *check = Check();
    QVERIFY(QTest::qWaitForWindowExposed(check));
    QTableView *view = check->FindingsView();
    const QStringList before = Column(view, TKeyFindings::LineColumn);
    QHeaderView *header = view->horizontalHeader();
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(Column(view, TKeyFindings::LineColumn), lines);
    QCOMPARE(check->FindingsModel().rowCount(), lines.size());
    QCOMPARE(check->FindingsModel().index(0, TKeyFindings::LineColumn).data().toString(), before[0]);
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    auto *table = qobject_cast<QTableView *>(Window().centralWidget());
    QCOMPARE(table->currentIndex().row(), lines[0].toInt() - 2); // the header is line 1
}

QTEST_MAIN(TstCheckWindow)
#include "tst_checkwindow.moc"
