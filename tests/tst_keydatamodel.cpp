// CSV import into the key table model and the building of the key list from it.
#include "TTestSupport.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"

#include <QAbstractItemModelTester>
#include <QTextCodec>
#include <QtTest>

namespace {

// Checks how a separated text file becomes the table in KeyDataModel, and how one column of that
// table becomes the key list in KeyDataUtil. Tests write a fixture file and load it with
// LoadFromFile, which returns an empty string on success and an error text otherwise; the build
// tests then call BuildKeyList and read the resulting keys. The model and the key list are globals
// renewed for each test, while the temporary folder is shared by the whole run.
QStringList Row(const TKeyDataModel &Model, int R)
{
    QStringList cells;
    for (int c = 0; c < Model.columnCount(); ++c)
        cells.append(Model.data(Model.index(R, c)).toString());
    return cells;
}

QStringList HeaderLabels(const TKeyDataModel &Model)
{
    QStringList labels;
    for (int c = 0; c < Model.columnCount(); ++c)
        labels.append(Model.headerData(c, Qt::Horizontal).toString());
    return labels;
}

// KeyColumn and KeyType keep their defaults here; tests that depend on them set them before
// building.
TImportParams Params(QChar Separator = QLatin1Char(';'), bool Header = true)
{
    TImportParams p;
    p.Separator = Separator;
    p.FileHasHeader = Header;
    return p;
}

// Gives a record as its type number, a blank and its code, such as "4 123" or "1
// 0000000000000abc". Trimming drops the line end, so the text compares directly with the expected
// one.
QString KeyText(const TKeyRecord &R) { return QString::fromLatin1(TKeyDataUtil::TextLine(R)).trimmed(); }

} // namespace

class TstKeyDataModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    // cleanup() has already emptied the pointer. Without that, the assignment would build the new
    // fixture while the old one still existed.
    void init() { Globals = std::make_unique<TGlobalsFixture>(); }
    void cleanup() { Globals.reset(); }

    void import_data();
    void import();
    void headerLabels();
    void failedOpenKeepsTable();
    void folderIsNoTable();
    void hugeSingleLine();
    void encodings_data();
    void encodings();
    void modelIsConsistent();
    void buildKeyList_data();
    void buildKeyList();
    void buildKeepsImportSeparator();
    void buildReport();

private:
    std::unique_ptr<TGlobalsFixture> Globals;
    // Shared by all tests, so each test function uses file names of its own; the data rows of one
    // function reuse the same name.
    QTemporaryDir Dir;
};

// The column count is that of the widest line, header included. Without a header the labels are
// column numbers from 1.
void TstKeyDataModel::import_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("empty file") << QByteArray() << true << 0 << QStringList() << QList<QStringList>();
    // A line holding just a separator counts as blank: trimming and removing the one trailing
    // separator leave nothing, so it gives neither a header nor a row.
    QTest::newRow("blank lines and lone separators")
        << QByteArray("\n  \t \r\n;\n ; \n") << true << 0 << QStringList() << QList<QStringList>();
    QTest::newRow("header only") << QByteArray("a;b;c\r\n") << true << 3 << QStringList{"a", "b", "c"}
                                 << QList<QStringList>();
    // Only one separator goes: "1;2;;" becomes "1;2;" and keeps an empty third field. ";1" has two
    // fields and is filled up to three.
    QTest::newRow("one trailing separator removed")
        << QByteArray("1;2;3;\n1;2;;\n;1\n") << false << 3 << QStringList{"1", "2", "3"}
        << QList<QStringList>{{"1", "2", "3"}, {"1", "2", ""}, {"", "1", ""}};
    // The line is trimmed before it is cut, not each field after, so the blanks next to the
    // separator stay.
    QTest::newRow("outer blanks trimmed, inner kept")
        << QByteArray("  a ; b  \r\n") << false << 2 << QStringList{"1", "2"}
        << QList<QStringList>{{"a ", " b"}};
    QTest::newRow("quotes are plain text")
        << QByteArray("\"x;y\";z\n") << false << 3 << QStringList{"1", "2", "3"}
        << QList<QStringList>{{"\"x", "y\"", "z"}};
    QTest::newRow("blank lines before the header skipped")
        << QByteArray("\n\nN;Key\n1;L1\n\n2;L2\n") << true << 2 << QStringList{"N", "Key"}
        << QList<QStringList>{{"1", "L1"}, {"2", "L2"}};
    // The header flag alone decides: the first line that is not blank becomes the labels even if
    // it holds a key, and that key is not imported.
    QTest::newRow("key data in the first line is a header")
        << QByteArray("1;L1\n2;L2\n") << true << 2 << QStringList{"1", "L1"}
        << QList<QStringList>{{"2", "L2"}};
    // Columns beyond the header are labelled by their number, here 3 and 4.
    QTest::newRow("short header, wide rows")
        << QByteArray("a;b\n1;2;3;4\n") << true << 4 << QStringList{"a", "b", "3", "4"}
        << QList<QStringList>{{"1", "2", "3", "4"}};
    QTest::newRow("wide header, short rows")
        << QByteArray("a;b;c;d\n1;2\n") << true << 4 << QStringList{"a", "b", "c", "d"}
        << QList<QStringList>{{"1", "2", "", ""}};
    // An empty label inside the header stays empty; it is not replaced by the column number.
    QTest::newRow("header fields unchanged") << QByteArray(" \"N\" ; a;;b\n") << true << 4
                                             << QStringList{"\"N\" ", " a", "", "b"} << QList<QStringList>();
    QTest::newRow("no final line end")
        << QByteArray("x;y") << false << 2 << QStringList{"1", "2"} << QList<QStringList>{{"x", "y"}};
    // The length is given because a QByteArray made from a plain literal would end at the NUL.
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b;c\n", 6) << false << 2 << QStringList{"1", "2"}
                                    << QList<QStringList>{{QString::fromLatin1("a\0b", 3), "c"}};
}

void TstKeyDataModel::import()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, header);
    QFETCH(int, colCount);
    QFETCH(QStringList, labels);
    QFETCH(QList<QStringList>, rows);
    const QString name = WriteFixture(Dir, QStringLiteral("import.csv"), file);
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(';'), header)), QString());
    // Exactly one reset for each load, also when the file gives an empty table.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(KeyDataModel->columnCount(), colCount);
    QCOMPARE(HeaderLabels(*KeyDataModel), labels);
    QCOMPARE(KeyDataModel->rowCount(), rows.size());
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(Row(*KeyDataModel, r), rows[r]);
}

void TstKeyDataModel::headerLabels()
{
    const QString name = WriteFixture(Dir, QStringLiteral("h.csv"), "a;b\n1;2;3\n");
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    QCOMPARE(KeyDataModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("b"));
    QCOMPARE(KeyDataModel->headerData(2, Qt::Horizontal).toString(), QStringLiteral("3"));
    // A section past the last column still gets its number as label, 99 + 1 = 100, while a
    // negative one gets none.
    QCOMPARE(KeyDataModel->headerData(99, Qt::Horizontal).toString(), QStringLiteral("100"));
    QVERIFY(!KeyDataModel->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!KeyDataModel->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!KeyDataModel->headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!KeyDataModel->data(KeyDataModel->index(0, 0), Qt::EditRole).isValid());
    // The table is flat: a cell used as parent has no rows or columns below it.
    QCOMPARE(KeyDataModel->rowCount(KeyDataModel->index(0, 0)), 0);
    QCOMPARE(KeyDataModel->columnCount(KeyDataModel->index(0, 0)), 0);
}

void TstKeyDataModel::failedOpenKeepsTable()
{
    const QString good = WriteFixture(Dir, QStringLiteral("good.csv"), "k\n1\n2\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    const QString missing = Dir.filePath(QStringLiteral("нет такого.csv"));
    QCOMPARE(KeyDataModel->LoadFromFile(missing, Params()),
             QStringLiteral("Ошибка открытия файла ") + missing);
    // A file that cannot be opened must fail before the model is reset, so the earlier table stays
    // and no reset is signalled.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QCOMPARE(KeyDataModel->data(KeyDataModel->index(1, 0)).toString(), QStringLiteral("2"));
}

void TstKeyDataModel::folderIsNoTable()
{
    const QString good = WriteFixture(Dir, QStringLiteral("good2.csv"), "k\n1\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    const QString result = KeyDataModel->LoadFromFile(Dir.path(), Params());
    // Either opening the folder or reading from it may be the step that fails, so both messages
    // are accepted. The earlier table must survive in both cases.
    QVERIFY2(result == QStringLiteral("Ошибка открытия файла ") + Dir.path() ||
                 result == QStringLiteral("Ошибка чтения файла ") + Dir.path(),
             qPrintable(result));
    QCOMPARE(KeyDataModel->rowCount(), 1);
}

// A 50 MB line without a line end or separator: one row, one column, one key, and the model still works.
void TstKeyDataModel::hugeSingleLine()
{
    QByteArray line(50 * 1024 * 1024, 'A');
    // The prefix selects 1-Wire. The rest are valid hexadecimal digits, so it is their number
    // alone that makes the code unreadable.
    line[0] = 'L';
    const QString name = WriteFixture(Dir, QStringLiteral("huge.csv"), line);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(';'), false)), QString());
    QCOMPARE(KeyDataModel->rowCount(), 1);
    QCOMPARE(KeyDataModel->columnCount(), 1);
    QCOMPARE(KeyDataModel->data(KeyDataModel->index(0, 0)).toString().size(), line.size());
    // These parameters say there is a header, but the table was loaded without one and its single
    // line still gives a key.
    TImportParams params = Params();
    params.KeyColumn = 0;
    KeyDataModel->BuildKeyList(params);
    QCOMPARE(KeyDataUtil->GetKeys().size(), 1);
    QCOMPARE(KeyDataUtil->GetKeys()[0].Type, quint8(ktOneWire));
    QCOMPARE(KeyDataUtil->GetKeys()[0].Code(), quint64(0)); // far too long to be a number
}

void TstKeyDataModel::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QString text = QStringLiteral("Ключ;Владелец\nL1;Иванов\n");
    QTest::newRow("UTF-8 without mark") << text.toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE with mark")
        << QTextCodec::codecForName("UTF-16LE")->fromUnicode(text); // writes its own mark
    QTest::newRow("UTF-16 BE with mark")
        << QTextCodec::codecForName("UTF-16BE")->fromUnicode(text); // writes its own mark
    // The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark FF FE, so the longer one has
    // to be recognised first.
    QTest::newRow("UTF-32 LE with mark")
        << QTextCodec::codecForName("UTF-32LE")->fromUnicode(text); // writes its own mark
    // Without a mark the text counts as UTF-8 only if it is valid. Here it starts with CA EB: CA
    // opens a two-byte sequence that EB cannot continue, so Windows-1251 is used.
    QTest::newRow("Windows-1251 fallback") << QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

void TstKeyDataModel::encodings()
{
    QFETCH(QByteArray, file);
    const QString name = WriteFixture(Dir, QStringLiteral("enc.csv"), file);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    // A mark left in the text would show up in the first label.
    QCOMPARE(HeaderLabels(*KeyDataModel), (QStringList{QStringLiteral("Ключ"), QStringLiteral("Владелец")}));
    QCOMPARE(Row(*KeyDataModel, 0), (QStringList{QStringLiteral("L1"), QStringLiteral("Иванов")}));
}

void TstKeyDataModel::modelIsConsistent()
{
    // The tester follows the model's signals through both loads. The shape changes from 2 rows of
    // 3 columns to 3 rows of 1, as the second load cuts at commas and takes no header.
    QAbstractItemModelTester tester(KeyDataModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString name = WriteFixture(Dir, QStringLiteral("m.csv"), "a;b\n1;2;3\n4\n");
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(','), false)), QString());
}

// A prefix sets the record type: + or P gives 4, R gives 5, L gives 1 and W gives 3. Without a
// prefix keyType decides: 0 is 1-Wire, 1 is Wiegand, 2 is fob.
void TstKeyDataModel::buildKeyList_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("keyColumn");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<QString>("key"); // the record as a text key list line

    QTest::newRow("+ digits") << "1;+123" << 1 << 1 << "4 123";
    QTest::newRow("P digits") << "1;P123" << 1 << 1 << "4 123";
    QTest::newRow("R fob") << "1;Rabc" << 1 << 1 << "5 0000000000000abc";
    QTest::newRow("L 1-Wire") << "1;Labc" << 1 << 1 << "1 0000000000000abc";
    // Digits after W are decimal, so 123 is stored as hexadecimal 7b. Without the prefix the same
    // digits are read as hexadecimal, even for the Wiegand default, and give 123.
    QTest::newRow("W 123") << "1;W123" << 1 << 1 << "3 000000000000007b";
    // keyType 0 would mean 1-Wire, but the prefix wins.
    QTest::newRow("W 255") << "1;W255" << 1 << 0 << "3 00000000000000ff";
    QTest::newRow("W 12345678") << "1;W12345678" << 1 << 1 << "3 0000000000bc614e";
    QTest::newRow("W 2^24") << "1;W16777216" << 1 << 1 << "3 0000000001000000";
    QTest::newRow("W blanks around") << "1;W 42 " << 1 << 1 << "3 000000000000002a";
    // Text that is no number still gives a record, with code 0. The same holds for letters and for
    // 18446744073709551616, which is 2^64 and one more than 64 bits can hold.
    QTest::newRow("W alone") << "1;W" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("W letters") << "1;Wabc" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("W too large") << "1;W18446744073709551616" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("no prefix, Wiegand default") << "1;123" << 1 << 1 << "3 0000000000000123";
    QTest::newRow("no prefix, 1-Wire default") << "1;123" << 1 << 0 << "1 0000000000000123";
    QTest::newRow("no prefix, fob default") << "1;123" << 1 << 2 << "5 0000000000000123";
    QTest::newRow("KeyType 7 is Wiegand") << "1;123" << 1 << 7 << "3 0000000000000123";
    // The field keeps its leading blank, so L is not its first character and is not taken as a
    // prefix. The whole text is then read as hexadecimal, which fails and gives 0 with the default
    // type.
    QTest::newRow("blank before prefix") << "1; L12" << 1 << 0 << "1 0000000000000000";
    QTest::newRow("lower-case w") << "1;w12" << 1 << 2 << "5 0000000000000000";
    QTest::newRow("lower-case hex passes") << "1;abc" << 1 << 2 << "5 0000000000000abc";
    // A column outside the table reads as empty text: the row still gives a record, with the
    // default type and code 0.
    QTest::newRow("column past the end") << "1;L12" << 5 << 0 << "1 0000000000000000";
    QTest::newRow("first column") << "L5;L12" << 0 << 1 << "1 0000000000000005";
    // Negative columns count back from the last one: with three columns -1 means index 2. With two
    // columns -3 falls before the start and reads as empty.
    QTest::newRow("negative column from the end") << "L5;L6;L7" << -1 << 1 << "1 0000000000000007";
    QTest::newRow("negative column before the start") << "L5;L6" << -3 << 0 << "1 0000000000000000";
    QTest::newRow("wide 1-Wire kept whole") << "1;L1234567890abcdef" << 1 << 1 << "1 1234567890abcdef";
}

void TstKeyDataModel::buildKeyList()
{
    QFETCH(QString, line);
    QFETCH(int, keyColumn);
    QFETCH(int, keyType);
    QFETCH(QString, key);
    const QString name = WriteFixture(Dir, QStringLiteral("b.csv"), line.toUtf8());
    TImportParams params = Params(QLatin1Char(';'), false);
    params.KeyColumn = keyColumn;
    params.KeyType = keyType;
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    KeyDataUtil->AddKey(1, QStringLiteral("99")); // an earlier list must not survive
    QSignalSpy reports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    KeyDataModel->BuildKeyList(params);
    QCOMPARE(reports.count(), 1);
    // The second argument is the number of table rows, and the report comes once per build.
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 1, 0}));
    QCOMPARE(KeyDataUtil->GetKeys().size(), 1);
    QCOMPARE(KeyText(KeyDataUtil->GetKeys()[0]), key);
}

void TstKeyDataModel::buildKeepsImportSeparator()
{
    const QString name = WriteFixture(Dir, QStringLiteral("s.csv"), "N;Key\n1;+123\n2;P123\n3;L1,L2\n");
    TImportParams params = Params();
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    // Changed only after the import: the build works on the table's separator, not on this one.
    // Cut at the comma, the lines would have no second column.
    params.Separator = QLatin1Char(',');
    params.KeyColumn = 1;
    QSignalSpy reports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    KeyDataModel->BuildKeyList(params);
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 3, 0}));
    QStringList keys;
    for (const TKeyRecord &r : KeyDataUtil->GetKeys())
        keys.append(KeyText(r));
    // Cut at ';' as imported: "L1,L2" is one field, not hexadecimal, so 0; "+123" and "P123" are equal.
    QCOMPARE(keys, (QStringList{"1 0000000000000000", "4 123"}));

    const QString empty = WriteFixture(Dir, QStringLiteral("e.csv"), "");
    QCOMPARE(KeyDataModel->LoadFromFile(empty, params), QString());
    // Drops the first build's report, so that reports[0] is the one for the empty table. That
    // build must still report, with 0 rows, and must clear the two earlier keys.
    reports.clear();
    KeyDataModel->BuildKeyList(params);
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 0, 0}));
    QVERIFY(KeyDataUtil->GetKeys().isEmpty());
}

void TstKeyDataModel::buildReport()
{
    // Rows count from 0 after the header. L01 in row 2 and L1 in row 5 both have the code 1 of row
    // 0, so 6 rows leave 4 records. Lzz and the lone + are listed as unreadable but still count
    // among those records.
    const QString name = WriteFixture(Dir, QStringLiteral("r.csv"), "Key\nL1\nLzz\nL01\n+\nW7\nL1\n");
    TImportParams params = Params();
    params.KeyColumn = 0;
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    TKeyBuildReport report;
    KeyDataModel->BuildKeyList(params, &report);
    QCOMPARE(report.Rows, 6);
    QCOMPARE(report.Records, 4);
    QCOMPARE(report.Duplicates.size(), 2);
    QCOMPARE(report.Duplicates[0].Index, 2);
    QCOMPARE(report.Duplicates[0].FirstIndex, 0);
    QCOMPARE(report.Duplicates[1].Index, 5);
    QCOMPARE(report.Unreadable.size(), 2);
    QCOMPARE(report.Unreadable[0].Row, 1);
    QCOMPARE(report.Unreadable[0].Text, QStringLiteral("Lzz"));
    QCOMPARE(report.Unreadable[1].Text, QStringLiteral("+"));
}

// The model needs no widgets, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TstKeyDataModel)
#include "tst_keydatamodel.moc"
