// The table check: each kind of finding on small tables and on real spreadsheet exports, no false
// alarms on ordinary keys, the key list it builds beside the real one, and its two list models.
#include "TTestSupport.h"
#include "TZipMaker.h"
#include "core/check/TCheckThread.h"
#include "core/check/TKeyFindings.h"
#include "core/check/TKeyPreview.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

const QString Phone = QStringLiteral("похоже на номер телефона без «+»; записан как шестнадцатеричный ключ");
const QString Shifted = QStringLiteral("разделитель внутри кавычек, столбцы сдвинуты");
const QString Scientific =
    QStringLiteral("число в экспоненциальной записи, ключ испорчен электронной таблицей");
const QString Unreadable = QStringLiteral("ключ не читается, записан как 0");
QString Short(int Length)
{
    return QStringLiteral("короче обычных %1 знаков, возможно потеряны ведущие нули").arg(Length);
}

} // namespace

class TstKeyFindings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void init();
    void cleanup();

    void findings_data();
    void findings();
    void spreadsheetExports_data();
    void spreadsheetExports();
    void exampleTableIsClean();
    void listAsSaveBuildsIt();
    void bigTable();
    void checkStopsWhenItsThreadIsAsked();
    void checkGoneStopsItsJob();
    void modelsFollowTheTable();
    void reportOfTheTable();
    void reportNamesTheSheetOfSeveral_data();
    void reportNamesTheSheetOfSeveral();
    void reportChecksOnce_data();
    void reportChecksOnce();
    void reportDropsAnOlderCheck();
    void reportCountsAgainstTheNewestWrite();

private:
    TImportParams Load(const QByteArray &Csv, int Column = 1, int Type = 1);
    TKeyCheck Check(const TImportParams &Params, TKeyFindings &Model);

    std::unique_ptr<TGlobalsFixture> Globals;
    std::unique_ptr<QTemporaryDir> Dir;
};

void TstKeyFindings::init()
{
    Globals = std::make_unique<TGlobalsFixture>();
    Dir = std::make_unique<QTemporaryDir>();
}

void TstKeyFindings::cleanup()
{
    Globals.reset();
    Dir.reset();
}

TImportParams TstKeyFindings::Load(const QByteArray &Csv, int Column, int Type)
{
    TImportParams params;
    params.KeyColumn = Column;
    params.KeyType = Type;
    const QString error =
        KeyDataModel->LoadFromFile(WriteFixture(*Dir, QStringLiteral("t.csv"), Csv), params);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    return params;
}

TKeyCheck TstKeyFindings::Check(const TImportParams &Params, TKeyFindings &Model)
{
    TKeyDataUtil list;
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, Params, list);
    Model.SetFindings(KeyDataModel, Params, check.Findings);
    return check;
}

void TstKeyFindings::findings_data()
{
    QTest::addColumn<QByteArray>("csv"); // a header line, then the rows
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("each kind")
        << QByteArray("N;K\n"
                      "a;L1A2B\n"
                      "b;Lxyz\n"
                      "c;l1a2b\n"
                      "d;L1a2b\n"
                      "e;1,23457E+11\n"
                      "f;00AB12CD\n"
                      "g;00CD34EF\n"
                      "h;11223344\n"
                      "i;123456\n"
                      "j;79161234567\n"
                      "\"k; l\";0012AB34\n")
        << 1 << 1
        << QStringList{"3 | " + Unreadable + " | Lxyz",        "4 | " + Unreadable + " | l1a2b",
                       "5 | повторяет строку 2 | L1a2b",
                       "6 | повторяет строку 4 | 1,23457E+11", // 0, as l1a2b
                       "6 | " + Unreadable + " | 1,23457E+11", "6 | " + Scientific + " | 1,23457E+11",
                       "10 | " + Short(8) + " | 123456",       "11 | " + Phone + " | 79161234567",
                       "12 | повторяет строку 4 |  l\"",       "12 | " + Unreadable + " |  l\"",
                       "12 | " + Shifted + " |  l\""};
    // Key fobs, 1-Wire and W keys keep their zeros behind the prefix; a W key is decimal anyway.
    QTest::newRow("ordinary keys") << QByteArray("N;K\n"
                                                 "a;0012AB34\n"
                                                 "b;12AB34CD\n"
                                                 "c;ABCDEF\n"
                                                 "d;W255\n"
                                                 "e;W12345678\n"
                                                 "f;W00345678\n"
                                                 "g;W79161234567\n"
                                                 "h;L0000123A4F2C\n"
                                                 "i;L123\n"
                                                 "j;L0000AB3A4F2C\n"
                                                 "k;R8C41F2\n"
                                                 "l;R12\n"
                                                 "m;R00A1B2C3\n"
                                                 "n;R79161234567\n"
                                                 "o;+79161234567\n"
                                                 "p;P8 (916) 765-43-21\n"
                                                 "q;+7 495 123-45-67\n"
                                                 "r;DEADBEEF\n"
                                                 "s;1E5\n"
                                                 "t;790012345678\n"
                                                 "u;7916123456\n"
                                                 "\"v\";00AB12CE\n"
                                                 "\"Петров \"\"Илья\"\"\";00AB12CF\n")
                                   << 1 << 1 << QStringList();
    // Only distinct keys make a usual length: the repeats of 12345678 do not make 1234 look short.
    QTest::newRow("repeats do not count")
        << QByteArray("N;K\na;12345678\nb;12345678\nc;12345678\nd;1234\ne;ABCDEF\n") << 1 << 0
        << QStringList{"3 | повторяет строку 2 | 12345678", "4 | повторяет строку 2 | 12345678"};
    QTest::newRow("usual length of the default type")
        << QByteArray("N;K\na;0011AB\nb;0022CD\nc;123\nd;0033EF\ne;12\nf;L456\n") << 1 << 0
        << QStringList{"4 | " + Short(6) + " | 123", "6 | " + Short(6) + " | 12"};
    // A repeat is told as a repeat only: its first row already says the key is short.
    QTest::newRow("a short key repeated")
        << QByteArray("N;K\na;0011AB\nb;0022CD\nc;123\nd;0033EF\ne;123\n") << 1 << 0
        << QStringList{"4 | " + Short(6) + " | 123", "6 | повторяет строку 4 | 123"};
    // Two lengths equally common: the longer one is usual, and the shorter keys may have lost zeros.
    QTest::newRow("a tie of lengths")
        << QByteArray("N;K\na;0011AB\nb;0022CD\nc;1234\nd;5678\n") << 1 << 1
        << QStringList{"4 | " + Short(6) + " | 1234", "5 | " + Short(6) + " | 5678"};
    QTest::newRow("no usual length") << QByteArray("N;K\na;0011AB\nb;0022CD33\nc;123\n") << 1 << 1
                                     << QStringList();
    QTest::newRow("phones in the default types")
        << QByteArray("N;K\na;79161234567\nb;89161234567\nc;9265554433\nd;00AB12CD34E\ne;00AB12CD34F\n") << 1
        << 2
        << QStringList{"2 | " + Phone + " | 79161234567", "3 | " + Phone + " | 89161234567",
                       "4 | " + Phone + " | 9265554433"};
    QTest::newRow("scientific notation")
        << QByteArray("N;K\na;7.9161E+10\nb;-1,5e-3\nc;+2E+11\nd;1E+\ne;E+10\n") << 1 << 1
        << QStringList{"2 | " + Unreadable + " | 7.9161E+10", "2 | " + Scientific + " | 7.9161E+10",
                       "3 | повторяет строку 2 | -1,5e-3", // all unreadable keys are 0
                       "3 | " + Unreadable + " | -1,5e-3",    "3 | " + Scientific + " | -1,5e-3",
                       "4 | " + Scientific + " | +2E+11",     "5 | повторяет строку 2 | 1E+",
                       "5 | " + Unreadable + " | 1E+",        "6 | повторяет строку 2 | E+10",
                       "6 | " + Unreadable + " | E+10"};
    // A separator inside quotes moves the key field only when it stands before it (or in it); counted
    // from the end, when it stands after it.
    const QByteArray quoted = "N;K;M;R\n\"a; b\";0012AB34;1;\"x; y\"\nc;0012AB35;2;z\n";
    QTest::newRow("quotes before the key")
        << quoted << 1 << 1 << QStringList{"2 | " + Unreadable + " |  b\"", "2 | " + Shifted + " |  b\""};
    QTest::newRow("quotes cut the key")
        << quoted << 0 << 1 << QStringList{"2 | " + Unreadable + " | \"a", "2 | " + Shifted + " | \"a"};
    QTest::newRow("quotes after the key, from the end")
        << quoted << -4 << 1 << QStringList{"2 | " + Shifted + " | 0012AB34"};
    QTest::newRow("quotes before the key, from the end")
        << QByteArray("N;K\n\"a; b\";0012AB34\nc;0012AB35\n") << -1 << 1 << QStringList();
    QTest::newRow("unclosed quote") << QByteArray("N;K\n\"a; b;0012AB34\n") << 2 << 1 << QStringList();
}

void TstKeyFindings::findings()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, column);
    QFETCH(int, type);
    QFETCH(QStringList, expected);
    TKeyFindings model;
    Check(Load(csv, column, type), model);
    if (ShownRows(model) != expected)
        qDebug() << ShownRows(model);
    QCOMPARE(ShownRows(model), expected);
}

void TstKeyFindings::spreadsheetExports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("suspects"); // the findings that are no repeats or unreadable keys

    const QString phone = " | " + Phone + " | ";
    QTest::newRow("LibreOffice, keys")
        << "libreoffice-export-cp1251.csv" << 2
        << QStringList{"4 | " + Shifted + " | 89161234567", "4" + phone + "89161234567"};
    QTest::newRow("LibreOffice, phones")
        << "libreoffice-export-cp1251.csv" << 1
        << QStringList{"2" + phone + "79161234567",     "3" + phone + "74951234567",
                       "4 | " + Shifted + " |  Олег\"", "5" + phone + "79031112233",
                       "7" + phone + "79260001122",     "8" + phone + "9265554433"};
    QTest::newRow("Gnumeric, keys") << "gnumeric-export-cp1251.csv" << 2
                                    << QStringList{"4 | " + Scientific + " | 8.9161E+10",
                                                   "4 | " + Shifted + " | 8.9161E+10"};
    QTest::newRow("as typed, keys") << "libreoffice-source-utf8.csv" << 2
                                    << QStringList{"4 | " + Shifted + " | 89161234567",
                                                   "4" + phone + "89161234567"};
    QTest::newRow("as typed, last column") << "libreoffice-source-utf8.csv" << -1 << QStringList();
}

void TstKeyFindings::spreadsheetExports()
{
    QFETCH(QString, file);
    QFETCH(int, column);
    QFETCH(QStringList, suspects);
    TImportParams params;
    params.KeyColumn = column;
    QCOMPARE(KeyDataModel->LoadFromFile(QStringLiteral(TORVIK_FIXTURES "/") + file, params), QString());
    TKeyDataUtil list;
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, params, list);
    TKeyFindings model;
    QVector<TKeyFinding> found;
    std::copy_if(check.Findings.begin(), check.Findings.end(), std::back_inserter(found),
                 [](const TKeyFinding &F) { return F.IsSuspect(); });
    model.SetFindings(KeyDataModel, params, found);
    QCOMPARE(ShownRows(model), suspects);
}

void TstKeyFindings::exampleTableIsClean()
{
    TImportParams params;
    QCOMPARE(KeyDataModel->LoadFromFile(QStringLiteral(TORVIK_EXAMPLES "/keys.csv"), params), QString());
    TKeyFindings model;
    const TKeyCheck check = Check(params, model);
    // Its deliberate repeats, and nothing else.
    QCOMPARE(ShownRows(model),
             (QStringList{"12 | повторяет строку 2 | L0000123A4F2C", "13 | повторяет строку 4 | W12345678",
                          "14 | повторяет строку 8 | P79161234567"}));
    QCOMPARE(check.Unreadable, 0);
}

// The check builds its own list exactly as a save does, and leaves the one a save uses alone.
void TstKeyFindings::listAsSaveBuildsIt()
{
    const TImportParams params = Load("N;K\n"
                                      "a;L1A2B\nb;W12345678\nc;+79161234567\nd;P89161234567\ne;R8C41F2\n"
                                      "f;l1a2b\ng;00BC614E\nh;L1a2b\ni;W12345678\nj;R08C41F2\nk;\n");
    KeyDataUtil->AssignKeys({TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("77"))});
    const QVector<TKeyRecord> before = KeyDataUtil->GetKeys();
    TKeyDataUtil list;
    QVector<int> listRows;
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, params, list, &listRows);
    QCOMPARE(KeyDataUtil->GetKeys(), before);

    TKeyBuildReport report;
    KeyDataModel->BuildKeyList(params, *KeyDataUtil, &report);
    QCOMPARE(list.GetKeys(), KeyDataUtil->GetKeys());
    QCOMPARE(check.Rows, report.Rows);
    QCOMPARE(check.Records, report.Records);
    QCOMPARE(check.Duplicates, report.Duplicates.size());
    QCOMPARE(check.Unreadable, report.Unreadable.size());
    // Each record comes from the first row that holds its key.
    QCOMPARE(listRows.size(), list.GetKeys().size());
    QVector<int> sorted = listRows;
    std::sort(sorted.begin(), sorted.end());
    // d repeats c by its last ten digits, g is W12345678 in hexadecimal, f and k are both 0.
    QCOMPARE(sorted, (QVector<int>{0, 1, 2, 4, 5}));
    QString line;
    for (int i = 0; i < listRows.size(); ++i) {
        const QStringView field = KeyDataModel->KeyFieldOf(KeyDataModel->LineAt(listRows[i], line), params);
        QCOMPARE(TKeyDataModel::KeyOfField(field, params.KeyType).Record, list.GetKeys()[i]);
    }
}

// A big table: the findings in row order, the same list as a save builds, and the row of each record.
void TstKeyFindings::bigTable()
{
    QByteArray csv = "N;K\n";
    for (int row = 0; row < 70000; ++row) {
        if (row == 20000)
            csv += "\"a; b\";L1\n"; // line 20002
        else if (row == 45000)
            csv += "x;79161234567\n"; // line 45002
        else if (row == 69999)
            csv += "y;L" + QByteArray::number(3, 16) + "\n"; // line 70001 repeats line 4
        else
            csv += "r;L" + QByteArray::number(row + 1, 16) + "\n";
    }
    const TImportParams params = Load(csv);
    TKeyFindings model;
    TKeyDataUtil list;
    QVector<int> listRows;
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, params, list, &listRows);
    model.SetFindings(KeyDataModel, params, check.Findings);
    QCOMPARE(ShownRows(model),
             (QStringList{"20002 | " + Unreadable + " |  b\"", "20002 | " + Shifted + " |  b\"",
                          "45002 | " + Phone + " | 79161234567", "70001 | повторяет строку 4 | L3"}));
    TKeyBuildReport report;
    KeyDataModel->BuildKeyList(params, *KeyDataUtil, &report);
    QCOMPARE(list.GetKeys(), KeyDataUtil->GetKeys());
    QCOMPARE(check.Records, 69999);
    QString line;
    for (int i = 0; i < listRows.size(); i += 997) {
        const QStringView field = KeyDataModel->KeyFieldOf(KeyDataModel->LineAt(listRows[i], line), params);
        QCOMPARE(TKeyDataModel::KeyOfField(field, params.KeyType).Record, list.GetKeys()[i]);
    }
}

// A check whose result would be dropped stops soon once its thread is asked to; one that is not asked runs
// to its end, on a thread as anywhere.
void TstKeyFindings::checkStopsWhenItsThreadIsAsked()
{
    QByteArray csv = "N;K\n";
    for (int row = 0; row < 50000; ++row)
        csv += "r;L1\n";
    const TImportParams params = Load(csv);
    for (const bool asked : {false, true}) {
        TKeyDataUtil list;
        TKeyCheck check;
        QSemaphore go; // the check begins once it was asked, or not, to stop
        std::unique_ptr<QThread> thread(QThread::create([&] {
            go.acquire();
            check = TKeyCheck::Run(*KeyDataModel, params, list);
        }));
        thread->start();
        if (asked)
            thread->requestInterruption(); // takes effect on a running thread only
        go.release();
        QVERIFY(thread->wait(60000));
        QCOMPARE(check.Stopped, asked);
        QCOMPARE(check.Duplicates, asked ? 0 : 49999); // the rows it did not read repeat nothing
    }
}

void TstKeyFindings::modelsFollowTheTable()
{
    const TImportParams params =
        Load("N;K\na;W12345678\nb;Lzz\nc;+79161234567\nd;W12345678\ne;79161234567\n", 1, 1);
    TKeyFindings findings;
    TKeyPreview preview;
    QAbstractItemModelTester findingsTester(&findings,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester previewTester(&preview, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TKeyDataUtil list;
    QVector<int> listRows;
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, params, list, &listRows);
    findings.SetFindings(KeyDataModel, params, check.Findings);
    preview.SetRecords(KeyDataModel, params, listRows);

    QCOMPARE(findings.columnCount(), 3);
    QCOMPARE(findings.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Замечание"));
    QCOMPARE(ShownRows(findings),
             (QStringList{"3 | " + Unreadable + " | Lzz", "5 | повторяет строку 2 | W12345678",
                          "6 | " + Phone + " | 79161234567"}));
    QCOMPARE(findings.RowOf(1), 3);
    // In the order of the key list: by type code, then by key.
    QCOMPARE(ShownRows(preview),
             (QStringList{"1-Wire (1) | 0000000000000000 | 3", "Wiegand (3) | 0000000000bc614e | 2",
                          "Wiegand (3) | 0000079161234567 | 6", "Номер (4) | 79161234567 | 4"}));
    QCOMPARE(preview.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Строка"));
    QCOMPARE(preview.RowOf(3), 2);

    // Another table makes the rows meaningless: both models are empty until they are filled again.
    Load("N;K\na;L1\n");
    QCOMPARE(findings.rowCount(), 0);
    QCOMPARE(preview.rowCount(), 0);
}

// The report the window reads: the figures and their line, the records, and the comparison with the
// newest kept write, for a table with rows only.
void TstKeyFindings::reportOfTheTable()
{
    const TImportParams params = Load("N;K\na;L1\nb;L2\nc;L2\nd;Lzz\n");
    const QString history = Dir->filePath(QStringLiteral("history"));
    TTableReport report(history);
    QCOMPARE(report.Text(0, 0, 0, 0), QString());
    report.LookAtHistory();
    report.Check(*KeyDataModel, params);
    QCOMPARE(report.LastCheck().Rows, 4);
    QCOMPARE(report.LastCheck().Records, 3);
    QVERIFY(!report.LastWriteFigures().Known);
    QCOMPARE(report.Text(4, 3, 1, 1),
             QStringLiteral("Записей: 3, повторов отброшено: 1, нечитаемых ключей: 1"));
    QCOMPARE(report.ListRows().size(), 3);
    QCOMPARE(report.TableKeys().size(), 3);
    QCOMPARE(report.TableKeys().first().Line, 5); // Lzz, written as 0, comes first

    QVector<TKeyRecord> kept;
    for (const char *key : {"1", "9"})
        kept.append(TKeyDataUtil::MakeKey(ktOneWire, QString::fromLatin1(key)));
    QCOMPARE(TWriteHistory(history).Keep(kept, QStringLiteral("#Torvik 1.0"), QStringLiteral("old.csv")),
             QString());
    QVERIFY(report.LookAtHistory());
    QVERIFY(!report.Update(*KeyDataModel, params)); // the same table: only counted again
    const TTableReport::TLastWriteFigures figures = report.LastWriteFigures();
    QVERIFY(figures.Known);
    QCOMPARE(figures.Added, 2);   // 0 and 2
    QCOMPARE(figures.Removed, 1); // 9
    QCOMPARE(report.Text(4, 3, 1, 1),
             QStringLiteral("Записей: 3, повторов отброшено: 1, нечитаемых ключей: 1, "
                            "+2 \u22121 к последней записи"));

    report.Check(*KeyDataModel, Load("N;K\n"));
    QVERIFY(!report.LastWriteFigures().Known); // a table without rows is compared with nothing
    QCOMPARE(report.Text(0, 0, 0, 0), QString());
}

void TstKeyFindings::reportNamesTheSheetOfSeveral_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("ending");
    QTest::newRow("one sheet") << 1 << "нечитаемых ключей: 0";
    QTest::newRow("two sheets") << 2 << "нечитаемых ключей: 0, лист «Лист1»";
}

// Only a workbook of several sheets has its sheet named: of one, there is no other it could be.
void TstKeyFindings::reportNamesTheSheetOfSeveral()
{
    QFETCH(int, sheets);
    QFETCH(QString, ending);
    const QByteArray sheet = "<row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row>"
                             "<row r=\"2\"><c><v>3</v></c><c t=\"inlineStr\"><is><t>L1</t></is></c></row>";
    const TImportParams params =
        Load(TZipMaker::Xlsx(sheets == 1 ? QList<QByteArray>{sheet} : QList<QByteArray>{sheet, sheet}));
    TTableReport report(Dir->filePath(QStringLiteral("history")));
    report.Check(*KeyDataModel, params);
    const QString text = report.Text(1, 1, 0, 0);
    QVERIFY2(text.endsWith(ending), qPrintable(text));
}

void TstKeyFindings::reportChecksOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("again"); // a new check, since the list may differ
    QTest::newRow("the same parameters") << 1 << 1 << false;
    QTest::newRow("another key column") << 0 << 1 << true;
    QTest::newRow("another default type") << 1 << 0 << true;
}

// One check per table and parameters: its list is that of a list building, and a check starts again
// only for another load of the table or another key column or default type.
void TstKeyFindings::reportChecksOnce()
{
    QFETCH(int, column);
    QFETCH(int, type);
    QFETCH(bool, again);
    TImportParams params = Load("N;K\n1;L1\n2;Lzz\n3;W12\n4;12\n5;L1\n");
    TTableReport report(Dir->filePath(QStringLiteral("history")));
    QSignalSpy checked(&report, &TTableReport::SignChecked);
    QVERIFY(report.Update(*KeyDataModel, params));
    QVERIFY(report.Running());
    QVERIFY(report.Follows(*KeyDataModel, params));
    QVERIFY(checked.wait(20000));
    QVERIFY(!report.Running());
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    QCOMPARE(report.KeyList(), KeyDataUtil->GetKeys());

    params.LastDir = QStringLiteral("/elsewhere"); // no part of the list
    params.Separator = QLatin1Char(',');           // nor is the separator of the next import
    params.FileHasHeader = false;
    params.KeyColumn = column;
    params.KeyType = type;
    QCOMPARE(report.Follows(*KeyDataModel, params), !again);
    QCOMPARE(report.Update(*KeyDataModel, params), again);
    QCOMPARE(report.Params().LastDir, QStringLiteral("/elsewhere"));
    report.Finish();
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    QCOMPARE(report.KeyList(), KeyDataUtil->GetKeys());

    KeyDataModel->LoadFromData("N;K\n1;L1\n2;Lzz\n3;W12\n4;12\n5;L1\n",
                               params); // the same text, loaded again
    QVERIFY(!report.Follows(*KeyDataModel, params));
    QVERIFY(report.Update(*KeyDataModel, params));
}

// A check nobody waits for any more (its report went away) is stopped, not waited for to its end.
void TstKeyFindings::checkGoneStopsItsJob()
{
    QByteArray big = "N;K\n";
    for (int i = 0; i < 200000; ++i)
        big += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    const TImportParams params = Load(big);
    std::unique_ptr<TCheckThread> job = TCheckThread::Checking(*KeyDataModel, params, false, 1);
    TCheckThread *const thread = job.get();
    bool stopped = false;
    // Read on the job's own thread at its end, while the deletion waits for it.
    connect(
        thread, &QThread::finished, thread,
        [thread, &stopped] { stopped = thread->TakeOutcome().Check.Stopped; }, Qt::DirectConnection);
    job->start();
    job.reset();
    QVERIFY(stopped);
}

// A check that still runs when another table is loaded goes on reading its own: its result is dropped,
// the newer one taken, and a report ended meanwhile waits for its checks.
void TstKeyFindings::reportDropsAnOlderCheck()
{
    QByteArray big = "N;K\n";
    for (int i = 0; i < 200000; ++i)
        big += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    const TImportParams params = Load(big);
    TTableReport report(Dir->filePath(QStringLiteral("history")));
    QSignalSpy checked(&report, &TTableReport::SignChecked);
    QVERIFY(report.Update(*KeyDataModel, params));
    Load("N;K\n1;L1\n2;L1\n"); // the old table goes while its check may still read it
    QVERIFY(report.Update(*KeyDataModel, params));
    QVERIFY(checked.wait(20000));
    QCOMPARE(report.LastCheck().Rows, 2);
    QCOMPARE(report.LastCheck().Duplicates, 1);
    QTest::qWait(300); // time for the older check to end, were it not dropped
    QCOMPARE(checked.count(), 1);
    QCOMPARE(report.LastCheck().Rows, 2);

    Load(big);
    auto ended = std::make_unique<TTableReport>(Dir->filePath(QStringLiteral("history")));
    QVERIFY(ended->Update(*KeyDataModel, params));
    Load("N;K\n");
    ended.reset(); // waits for the check that reads the table gone
}

// The count against the kept write follows the check on its thread, against the write that is newest
// when the check ends, also when it came while the check ran.
void TstKeyFindings::reportCountsAgainstTheNewestWrite()
{
    const QString folder = Dir->filePath(QStringLiteral("history"));
    auto keep = [&](std::initializer_list<const char *> Keys) {
        QVector<TKeyRecord> kept;
        for (const char *key : Keys)
            kept.append(TKeyDataUtil::MakeKey(ktOneWire, QString::fromLatin1(key)));
        QCOMPARE(TWriteHistory(folder).Keep(kept, QStringLiteral("#Torvik 1.0"), QString()), QString());
    };
    keep({"1", "9"});
    QByteArray csv = "N;K\n";
    for (int i = 1; i <= 50000; ++i)
        csv += QByteArray::number(i) + ";L" + QByteArray::number(i, 16) + '\n';
    const TImportParams params = Load(csv);
    TTableReport report(folder);
    QSignalSpy checked(&report, &TTableReport::SignChecked);
    QVERIFY(report.LookAtHistory());
    QVERIFY(report.Update(*KeyDataModel, params));
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.count(), 1);
    QVERIFY(report.LastWriteFigures().Known);
    QCOMPARE(report.LastWriteFigures().Added, 49998);
    QCOMPARE(report.LastWriteFigures().Removed, 0);

    Load(csv);
    QVERIFY(report.Update(*KeyDataModel, params));
    keep({"1", "2", "3", "fffff"});
    QVERIFY(report.LookAtHistory());
    QVERIFY(!report.Update(*KeyDataModel, params)); // still running: counted at its end
    QVERIFY(report.Finish());
    QCOMPARE(report.LastWriteFigures().Added, 49997);
    QCOMPARE(report.LastWriteFigures().Removed, 1);
}

QTEST_GUILESS_MAIN(TstKeyFindings)
#include "tst_keyfindings.moc"
