// CSV import into the key table model and the building of the key list from it.
#include "TFailingDevice.h"
#include "TTestSupport.h"
#include "core/base/TSystemMemory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "core/table/TTableReader.h"
#include "core/table/TUtf8Check.h"
#include "objects/TAppGlobals.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The rows of a table as the import always cut them, from the whole decoded text at once.
QStringList WholeTextRows(const QString &Text)
{
    // Works on the line, not on its fields: trim, drop one separator at the end, skip what is then
    // empty. The trim must come first, or the CR of "1;2;\r\n" would hide the separator. A blank
    // uncovered by the dropped separator stays, so "a ;" gives "a ". Lines end at LF here, so
    // callers turn the text of a CR-only file into LF lines first.
    QStringList rows;
    for (const QString &line : Text.split(QLatin1Char('\n'))) {
        QString row = line.trimmed();
        if (row.endsWith(QLatin1Char(';')))
            row.chop(1);
        if (!row.isEmpty())
            rows.append(row);
    }
    return rows;
}

// Reads a table with the given bounds, all others far away.
TTableReader::TResult ReadTable(const QByteArray &Bytes, TTableText *Table, int BlockBytes = 1 << 30,
                                int MaxRows = 1 << 30, int MaxLineUnits = 1 << 30, bool Header = false)
{
    TTableReader::TLimits limits;
    limits.MaxBytes = 1ll << 40;
    limits.BlockBytes = BlockBytes;
    limits.MaxRows = MaxRows;
    limits.MaxLineUnits = MaxLineUnits;
    TTableReader reader(QLatin1Char(';'), Header, limits);
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    // The table is taken whatever the result is, as the tests also check what a refused reading
    // leaves.
    const TTableReader::TResult result = reader.Read(buffer);
    *Table = reader.TakeTable();
    return result;
}

QStringList TableRows(const TTableText &Table)
{
    QStringList rows;
    // One buffer serves the calls for all rows, so each result is copied with toString before the
    // next call can overwrite it.
    QString line;
    for (int r = 0; r < Table.RowCount(); ++r)
        rows.append(Table.LineAt(r, line).toString());
    return rows;
}

// The file line of each row, as the whole text's lines give it.
QList<int> WholeTextLines(const QString &Text)
{
    QList<int> lines;
    const QStringList all = Text.split(QLatin1Char('\n'));
    // A single line gives one row or none, so WholeTextRows on its own tells whether the line
    // counts. Skipped lines still advance the number: "k\n\n1" gives 1 and 3.
    for (int i = 0; i < all.size(); ++i)
        if (!WholeTextRows(all[i]).isEmpty())
            lines.append(i + 1);
    return lines;
}

QStringList ModelRows(const TKeyDataModel &Model)
{
    QStringList rows;
    QString line;
    for (int r = 0; r < Model.rowCount(); ++r)
        rows.append(Model.LineAt(r, line).toString());
    return rows;
}

QStringList Row(const TKeyDataModel &Model, int R)
{
    QStringList cells;
    // Goes over the columns of the whole table, so a row with fewer fields shows empty strings at
    // its end.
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

TImportParams Params(QChar Separator = QLatin1Char(';'), bool Header = true)
{
    // The key column and key type keep the defaults of TImportParams; tests that need other values
    // set them afterwards.
    TImportParams p;
    p.Separator = Separator;
    p.FileHasHeader = Header;
    return p;
}

// The key list as the one-by-one path makes it: the field's prefix, a "W" number turned into hexadecimal
// text, the toolkit's own number reading, AddKey for every row; and its text list written line by line.
QByteArray ReferenceTextList(const QStringList &Fields, int KeyType)
{
    TKeyDataUtil store;
    for (const QString &field : Fields) {
        // An empty field has a null prefix, which matches no letter. It falls to the default type
        // with an empty text.
        const QChar prefix = field.isEmpty() ? QChar() : field[0];
        const QString rest = field.mid(1);
        // Key type 0 means records of type 1, 2 means type 5, and any other number, such as 1 or
        // 7, means type 3.
        const int defaultType = KeyType == 0 ? 1 : KeyType == 2 ? 5 : 3;
        // A field without a prefix keeps its whole text and the default type. A "W" number is
        // decimal: W255 is read as 255, becomes "0000ff" and is read back in base 16 as 255. A "W"
        // text that is no number becomes "000000" and ends as 0.
        int type = defaultType;
        QString text = field;
        if (prefix == QLatin1Char('+') || prefix == QLatin1Char('P'))
            type = 4, text = rest;
        else if (prefix == QLatin1Char('R'))
            type = 5, text = rest;
        else if (prefix == QLatin1Char('L'))
            type = 1, text = rest;
        else if (prefix == QLatin1Char('W'))
            type = 3, text = QString::number(QtReading(rest, 10), 16).rightJustified(6, QLatin1Char('0'));
        TKeyRecord key;
        key.Type = quint8(type);
        if (type == 4) {
            // Digits of any script are stored as the ASCII digit of their value. Those after the
            // twelfth are passed over, which keeps the index inside the record.
            int count = 0;
            for (const QChar ch : text)
                if (ch.isDigit() && count < 12)
                    key.Digits[count++] = quint8('0' + ch.digitValue());
        } else {
            // An unreadable text reads as 0, so the field still gives a record and is not left out
            // of the list.
            key.SetCode(QtReading(text, 16));
        }
        key.UpdateCheckSum();
        // Insertion keeps the list sorted and drops a record equal to one already held, so the
        // order of the fields decides which of several equal records stays.
        store.InsertKey(key);
    }
    QByteArray list;
    for (const TKeyRecord &r : store.GetKeys()) {
        // A line is the type, a blank and then the digits for type 4 or 16 hex digits for the
        // others, as in "4 123" and "5 0000000000000abc".
        list += QByteArray::number(r.Type) + ' ';
        if (r.Type == 4)
            list += QByteArray(reinterpret_cast<const char *>(r.Digits), r.DigitCount());
        else
            list += QByteArray::number(r.Code(), 16).rightJustified(16, '0');
        list += "\r\n";
    }
    return list;
}

QString RandomField(QRandomGenerator &Random)
{
    // None of the pieces holds a semicolon or a line end. The field is put between the separators
    // of a table line, and either would shift the columns or the rows that the reference counts
    // on.
    static const QString pieces[] = {"+",
                                     "P",
                                     "R",
                                     "W",
                                     "L",
                                     "0x",
                                     "0X",
                                     " ",
                                     "\t",
                                     "-",
                                     ".",
                                     ",",
                                     "e",
                                     "E",
                                     "ff",
                                     "FF",
                                     "9",
                                     "0",
                                     "00000000",
                                     "123456789",
                                     "abcdef",
                                     "g",
                                     "z",
                                     QString::fromUtf8("\u0661\u0662"),
                                     QString::fromUtf8("\uFF19"),
                                     QString::fromUtf8("\uA900"),
                                     QString::fromUtf8("\u00A0"),
                                     QString::fromUtf8("ё"),
                                     "18446744073709551615",
                                     "18446744073709551616"};
    QString field;
    // Up to five pieces are joined, so a field may be empty, and a prefix letter may also stand in
    // the middle, where it must not act as one.
    const int count = int(Random.bounded(6));
    for (int i = 0; i < count; ++i)
        field += pieces[Random.bounded(int(sizeof(pieces) / sizeof(pieces[0])))];
    return field;
}

QString KeyText(const TKeyRecord &R) { return QString::fromLatin1(TKeyListWriter::TextLine(R)).trimmed(); }

} // namespace

// Before each test, and before each row of a data-driven one, init makes new globals, and cleanup
// destroys them, so no table or key list passes from one case to the next. The folder lives as
// long as the test object: files of earlier cases are still there unless a test removes or
// overwrites them.
class TstKeyDataModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { UseTemporarySettings(); }
    void init() { Globals = std::make_unique<TGlobalsFixture>(); }
    void cleanup() { Globals.reset(); }

    void import_data();
    void import();
    void headerLabels();
    void failedOpenKeepsTable();
    void notRegularFile_data();
    void notRegularFile();
    void sparseFileOver2GB();
    void readError_data();
    void readError();
    void boundWhileReading();
    void sourceLines_data();
    void sourceLines();
    void chunkedMatchesWhole_data();
    void chunkedMatchesWhole();
    void hugeSingleLine();
    void smallBlocksMatchWhole_data();
    void smallBlocksMatchWhole();
    void blockBorders_data();
    void blockBorders();
    void readerLimits_data();
    void readerLimits();
    void overlongLineText();
    void encodings_data();
    void encodings();
    void modelIsConsistent();
    void buildKeyList_data();
    void buildKeyList();
    void buildKeepsImportSeparator();
    void buildReport();
    void buildMatchesOneByOne();
    void keyFieldMatchesLineCut();
    void utf8CheckMatchesDecoder();
    void byteReadingMatchesText_data();
    void byteReadingMatchesText();

private:
    std::unique_ptr<TGlobalsFixture> Globals;
    QTemporaryDir Dir;
};

void TstKeyDataModel::import_data()
{
    // With no header, the expected labels are the column numbers counted from 1.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("empty file") << QByteArray() << true << 0 << QStringList() << QList<QStringList>();
    // Each line is empty after trimming and the loss of its one separator. So no line is left to
    // be the header, although a header is asked for, and the table has no columns.
    QTest::newRow("blank lines and lone separators")
        << QByteArray("\n  \t \r\n;\n ; \n") << true << 0 << QStringList() << QList<QStringList>();
    QTest::newRow("header only") << QByteArray("a;b;c\r\n") << true << 3 << QStringList{"a", "b", "c"}
                                 << QList<QStringList>();
    // The first line loses its last separator and has three fields. "1;2;;" loses one of two,
    // which leaves an empty third field. ";1" has two fields and is filled up to three columns.
    QTest::newRow("one trailing separator removed")
        << QByteArray("1;2;3;\n1;2;;\n;1\n") << false << 3 << QStringList{"1", "2", "3"}
        << QList<QStringList>{{"1", "2", "3"}, {"1", "2", ""}, {"", "1", ""}};
    // Trimming is done on the line, so the blanks beside the separator stay in the fields: "a "
    // and " b".
    QTest::newRow("outer blanks trimmed, inner kept")
        << QByteArray("  a ; b  \r\n") << false << 2 << QStringList{"1", "2"}
        << QList<QStringList>{{"a ", " b"}};
    QTest::newRow("quotes are plain text")
        << QByteArray("\"x;y\";z\n") << false << 3 << QStringList{"1", "2", "3"}
        << QList<QStringList>{{"\"x", "y\"", "z"}};
    QTest::newRow("blank lines before the header skipped")
        << QByteArray("\n\nN;Key\n1;L1\n\n2;L2\n") << true << 2 << QStringList{"N", "Key"}
        << QList<QStringList>{{"1", "L1"}, {"2", "L2"}};
    // The header flag decides, not the content: key data in the first line becomes labels and is
    // lost as a row.
    QTest::newRow("key data in the first line is a header")
        << QByteArray("1;L1\n2;L2\n") << true << 2 << QStringList{"1", "L1"}
        << QList<QStringList>{{"2", "L2"}};
    // The column count is the widest of the header and the rows, and a column the header does not
    // name shows its number.
    QTest::newRow("short header, wide rows")
        << QByteArray("a;b\n1;2;3;4\n") << true << 4 << QStringList{"a", "b", "3", "4"}
        << QList<QStringList>{{"1", "2", "3", "4"}};
    QTest::newRow("wide header, short rows")
        << QByteArray("a;b;c;d\n1;2\n") << true << 4 << QStringList{"a", "b", "c", "d"}
        << QList<QStringList>{{"1", "2", "", ""}};
    QTest::newRow("header fields unchanged") << QByteArray(" \"N\" ; a;;b\n") << true << 4
                                             << QStringList{"\"N\" ", " a", "", "b"} << QList<QStringList>();
    QTest::newRow("no final line end")
        << QByteArray("x;y") << false << 2 << QStringList{"1", "2"} << QList<QStringList>{{"x", "y"}};
    // The length 6 is given because the NUL would otherwise end the C string after one byte.
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b;c\n", 6) << false << 2 << QStringList{"1", "2"}
                                    << QList<QStringList>{{QString::fromLatin1("a\0b", 3), "c"}};
    // A file without any line feed is split at its carriage returns.
    QTest::newRow("CR-only line ends")
        << QByteArray("h;k\ra;W1\r\r b;W2 \r") << true << 2 << QStringList{"h", "k"}
        << QList<QStringList>{{"a", "W1"}, {"b", "W2"}};
    // One line feed anywhere makes LF the line end for the whole file. A CR inside a line is then
    // text, and one before the LF goes with the trimming.
    QTest::newRow("CR inside a line of an LF file kept")
        << QByteArray("a\rb;c\r\nd\n") << false << 2 << QStringList{"1", "2"}
        << QList<QStringList>{{"a\rb", "c"}, {"d", ""}};
    QTest::newRow("CR LF and LF mixed") << QByteArray("a\r\nb\nc\r\n") << false << 1 << QStringList{"1"}
                                        << QList<QStringList>{{"a"}, {"b"}, {"c"}};
}

void TstKeyDataModel::import()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, header);
    QFETCH(int, colCount);
    QFETCH(QStringList, labels);
    QFETCH(QList<QStringList>, rows);
    const QString name = WriteFixture(Dir, QStringLiteral("import.csv"), file);
    // A successful load must reset the model exactly once, also when the new table is empty; the
    // spy has to exist before the load to see it.
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    // An empty string means success; a failed load returns the text to show.
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(';'), header)), QString());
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
    // A section past the last column still gets its number, 99 giving "100", and not an empty
    // label.
    QCOMPARE(KeyDataModel->headerData(99, Qt::Horizontal).toString(), QStringLiteral("100"));
    // Vertical headers, roles other than the displayed text and negative sections must give an
    // invalid value.
    QVERIFY(!KeyDataModel->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!KeyDataModel->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!KeyDataModel->headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!KeyDataModel->data(KeyDataModel->index(0, 0), Qt::EditRole).isValid());
    // A table has no child rows: asked below a cell, the model must answer 0, or a view would take
    // the cell for a parent.
    QCOMPARE(KeyDataModel->rowCount(KeyDataModel->index(0, 0)), 0);
    QCOMPARE(KeyDataModel->columnCount(KeyDataModel->index(0, 0)), 0);
}

void TstKeyDataModel::failedOpenKeepsTable()
{
    const QString good = WriteFixture(Dir, QStringLiteral("good.csv"), "k\n1\n2\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    // Made after the good load, so it counts only what the failed one does.
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    const QString missing = Dir.filePath(QStringLiteral("нет такого.csv"));
    QCOMPARE(KeyDataModel->LoadFromFile(missing, Params()),
             QStringLiteral("Ошибка открытия файла ") + QDir::toNativeSeparators(missing));
    // Without a reset, attached views keep their state; the rows checked next are still those of
    // the good file.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QCOMPARE(KeyDataModel->data(KeyDataModel->index(1, 0)).toString(), QStringLiteral("2"));
}

// Nothing but a regular file is read: a FIFO would block the open, /dev/zero never ends.
void TstKeyDataModel::notRegularFile_data()
{
    QTest::addColumn<QString>("name");
#ifndef Q_OS_WIN // Windows has no FIFOs in its file system, nor these devices
    const QString fifo = Dir.filePath(QStringLiteral("fifo.csv"));
    // mkfifo fails on a name that exists, so a FIFO already in the folder is used again.
    // Permissions 0600 let this user open it, so a refusal must come from the kind of file.
    if (!QFile::exists(fifo) && mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qFatal("cannot make a FIFO");
    QTest::newRow("FIFO") << fifo;
    QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    QTest::newRow("empty device") << QStringLiteral("/dev/null");
#endif
    QTest::newRow("folder") << Dir.path();
}

void TstKeyDataModel::notRegularFile()
{
    QFETCH(QString, name);
    const QString good = WriteFixture(Dir, QStringLiteral("good2.csv"), "k\n1\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()),
             QStringLiteral("Ошибка открытия файла ") + QDir::toNativeSeparators(name));
    // The refusal must come before the model is touched, so no reset is seen and the one row
    // stays.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(KeyDataModel->rowCount(), 1);
}

// A file far beyond the memory (sparse, so it costs no disk) is refused at once with a clear text,
// before anything is read, and not read as 0 rows.
void TstKeyDataModel::sparseFileOver2GB()
{
#ifdef Q_OS_LINUX
    QVERIFY(TSystemMemory::Available() > 0); // otherwise the bound would silently be the fixed one
#endif
    const QString good = WriteFixture(Dir, QStringLiteral("good3.csv"), "k\n1\n2\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    const QString name = WriteFixture(Dir, QStringLiteral("sparse.csv"), "k\n1\n");
    {
        // The block closes the file before it is loaded.
        QFile file(name);
        // 512 << 30 bytes are 512 GiB. Growing the file by resize writes no data, and the system
        // fills the gap with zeros when it is read.
        QVERIFY(file.resize(512ll << 30));
    }
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    const QString result = KeyDataModel->LoadFromFile(name, Params());
    const QRegularExpression text(QStringLiteral("^Слишком большая таблица \\(больше (\\d+) МБ\\): (.*)$"));
    // The first group is the bound in megabytes, the second the file's name.
    const QRegularExpressionMatch match = text.match(result);
    QVERIFY2(match.hasMatch(), qPrintable(result));
    QCOMPARE(match.captured(2), name);
    // The bound is what the memory holds now, a third of it, so near this machine's own figure.
    const qint64 boundMb = match.captured(1).toLongLong();
    // 512 << 10 is the file's own size in megabytes, 524288. The bound in the message must lie
    // below it, or the file would not have been refused.
    QVERIFY(boundMb > 0 && boundMb < (512ll << 10));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QFile(name).remove();
}

void TstKeyDataModel::readError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("failAt");
    QByteArray big = "Ключ;Имя\n";
    // More than 3 MiB, so that every position used below lies within the data or at its end.
    while (big.size() < 3 * 1024 * 1024)
        big += "L" + QByteArray::number(big.size(), 16) + ";Иванов\n";
    QTest::newRow("at once") << big << qint64(0);
    QTest::newRow("inside the first chunk") << big << qint64(1000);
    QTest::newRow("after two chunks") << big << qint64(2 * 1024 * 1024 + 17);
    // A position equal to the size gives out all the bytes and then fails where the end was
    // expected. A position of size + 1, as other tests use it, is not reached, so the device does
    // not fail.
    QTest::newRow("at the very end") << big << qint64(big.size());
    // Read again as Windows-1251 from its start: a device that cannot seek back fails the reading.
    QTest::newRow("not UTF-8, no way back") << QByteArray("k\n\xCA\xEB\n") << qint64(1000);
}

// A read error at any point keeps the old table whole and names the file.
void TstKeyDataModel::readError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, failAt);
    const QString good = WriteFixture(Dir, QStringLiteral("good4.csv"), "k\n1\n2\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    QSignalSpy resets(KeyDataModel, &QAbstractItemModel::modelReset);
    // The bytes come from the device; the name serves for the message, so no file of that name has
    // to exist.
    TFailingDevice device(bytes, failAt);
    const QString name = QStringLiteral("/media/диск/keys.csv");
    QCOMPARE(KeyDataModel->LoadFromDevice(device, name, Params()),
             QStringLiteral("Ошибка чтения файла ") + QDir::toNativeSeparators(name));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(ModelRows(*KeyDataModel), (QStringList{"1", "2"}));

    QBuffer whole; // the same start without the fault reads
    // The first 100 bytes hold the header and at least one row. In the last data row they are the
    // whole input, and since a QBuffer can go back to its start, the second reading as
    // Windows-1251 succeeds here.
    whole.setData(bytes.left(100));
    whole.open(QIODevice::ReadOnly);
    QCOMPARE(KeyDataModel->LoadFromDevice(whole, name, Params()), QString());
    QVERIFY(KeyDataModel->rowCount() > 0);
}

// A device whose size is unknown beforehand (a pipe) is cut off at the bound, not read until memory ends.
void TstKeyDataModel::boundWhileReading()
{
    // 5 MiB against a bound of 3 MiB, so the reading must stop by itself while the device still
    // has data.
    const QByteArray bytes(5 * 1024 * 1024, 'x');
    TFailingDevice endless(bytes, bytes.size() + 1);
    TTableReader::TLimits limits;
    limits.MaxBytes = 3 * 1024 * 1024;
    TTableReader reader(QLatin1Char(';'), false, limits);
    QCOMPARE(reader.Read(endless), TTableReader::TResult::TooLarge);
    // Nothing of what was read before the bound comes back as a partial table.
    QCOMPARE(reader.TakeTable().RowCount(), 0);
}

void TstKeyDataModel::sourceLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("blank lines and header") << QByteArray("\nN\n\n1\n2\n \n;\n3") << QList<int>{4, 5, 8};
    QTest::newRow("no gaps") << QByteArray("N\n1\n2\n") << QList<int>{2, 3};
    QTest::newRow("CR-only") << QByteArray("N\ra\r\rb\r") << QList<int>{2, 4};
}

void TstKeyDataModel::sourceLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, lines);
    const QString name = WriteFixture(Dir, QStringLiteral("lines.csv"), file);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    QList<int> read;
    for (int r = 0; r < KeyDataModel->rowCount(); ++r)
        read.append(KeyDataModel->SourceLine(r));
    QCOMPARE(read, lines);
    // Outside the rows the answer is 0, which cannot be mistaken for a line, as lines count from
    // 1.
    QCOMPARE(KeyDataModel->SourceLine(-1), 0);
    QCOMPARE(KeyDataModel->SourceLine(lines.size()), 0);
}

// Several megabytes, so that lines, UTF-8 sequences and UTF-16 code units fall across the reading's
// chunks: the rows are those of the whole text decoded at once.
void TstKeyDataModel::chunkedMatchesWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QString text;
    // The size counts UTF-16 units, and the Cyrillic letters take two bytes each in UTF-8, so the
    // files are larger than 2.5 million bytes. Each row has a separator and blanks at its end and
    // an empty line after it.
    for (int i = 0; text.size() < 2500000; ++i)
        text += QStringLiteral("Иванов %1 ё;L%2;  \t\n\n").arg(i).arg(i * 7919, 0, 16);
    QTest::newRow("UTF-8") << text.toUtf8() << text;
    QTest::newRow("UTF-16 LE") << WithByteOrderMark("UTF-16LE", text) << text;
    QTest::newRow("UTF-32 BE") << WithByteOrderMark("UTF-32BE", text) << text;
    // Valid UTF-8 for megabytes, then one byte that is not: the whole file is Windows-1251.
    const QByteArray cp1251 = QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
    // The expected text decodes all the bytes as Windows-1251, also the part that was valid UTF-8,
    // whose Cyrillic letters become two characters each. A reader that kept the rows decoded
    // before the odd byte would fail here.
    const QByteArray late = text.left(2000000).toUtf8() + cp1251.right(1000);
    QTest::newRow("late Windows-1251") << late << QTextCodec::codecForName("Windows-1251")->toUnicode(late);
    // Units of one, two and three bytes in the table's text, at each border, pairs and lone surrogates.
    const QChar kinds[] = {QChar(0x7F),   QChar(0x80),   QChar(0x7FF),  QChar(0x800),  QChar(0x2116),
                           QChar(0xD83D), QChar(0xDE00), QChar(0xDC00), QChar(0xFFFF), QChar(0xD800)};
    // In the list above, D83D and DE00 form a pair, while DC00 after them and D800 before the line
    // end stay alone.
    QString units;
    // The start in the list moves with i % 5: row 0 takes all ten units, row 4 the last six. So
    // the kinds fall on changing positions in the file.
    for (int i = 0; units.size() < 1500000; ++i)
        units += QStringLiteral("%1;L%2;").arg(i).arg(i, 0, 16) + QString(kinds + i % 5, 10 - i % 5) +
                 QLatin1Char('\n');
    // The units are copied as they lie in memory, which on a little-endian machine is the order
    // the mark FF FE announces. The expected text is decoded from these bytes and not taken from
    // units, so it holds whatever the codec makes of lone surrogates.
    QByteArray raw(reinterpret_cast<const char *>(units.utf16()), units.size() * 2);
    raw.prepend("\xFF\xFE");
    QTest::newRow("every kind of unit") << raw << QTextCodec::codecForName("UTF-16LE")->toUnicode(raw);
    // D0 starts a two-byte sequence that never ends. The file is then no valid UTF-8 as a whole
    // and must be read as Windows-1251, although everything before the last byte was valid.
    const QByteArray cutOff = text.toUtf8() + "\xD0";
    QTest::newRow("ends inside a UTF-8 sequence")
        << cutOff << QTextCodec::codecForName("Windows-1251")->toUnicode(cutOff);
}

void TstKeyDataModel::chunkedMatchesWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString name = WriteFixture(Dir, QStringLiteral("chunks.csv"), bytes);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(';'), false)), QString());
    const QStringList expected = WholeTextRows(text);
    const QStringList rows = ModelRows(*KeyDataModel);
    // The counts must agree first; the loop then indexes both lists with the same number.
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r] != expected[r])
            QFAIL(qPrintable(QStringLiteral("row %1: %2 instead of %3").arg(r).arg(rows[r], expected[r])));
}

// A 50 MB line without a line end or separator: one row, one column, one key, and the model still works.
void TstKeyDataModel::hugeSingleLine()
{
    QByteArray line(50 * 1024 * 1024, 'A');
    // The prefix makes this a key of type 1, so the type found at the end shows that the field was
    // cut from the long line and its first character used.
    line[0] = 'L';
    const QString name = WriteFixture(Dir, QStringLiteral("huge.csv"), line);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(';'), false)), QString());
    QCOMPARE(KeyDataModel->rowCount(), 1);
    QCOMPARE(KeyDataModel->columnCount(), 1);
    QCOMPARE(KeyDataModel->data(KeyDataModel->index(0, 0)).toString().size(), line.size());
    // These parameters ask for a header, but the table is already loaded, so its one line stays a
    // row and gives the key.
    TImportParams params = Params();
    params.KeyColumn = 0;
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    QCOMPARE(KeyDataUtil->GetKeys().size(), 1);
    QCOMPARE(KeyDataUtil->GetKeys()[0].Type, quint8(ktOneWire));
    QCOMPARE(KeyDataUtil->GetKeys()[0].Code(), quint64(0)); // far too long to be a number
}

// The same tables held in blocks of 4 KiB: rows of every kind of unit end near, at and across each
// block's end, and each comes back whole with its file line.
void TstKeyDataModel::smallBlocksMatchWhole_data() { chunkedMatchesWhole_data(); }

void TstKeyDataModel::smallBlocksMatchWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TTableText table;
    QCOMPARE(ReadTable(bytes, &table, 4096), TTableReader::TResult::Read);
    // Guards the purpose of the test: if the block size were ignored, the rows would lie in one
    // block and no border would be met.
    QVERIFY(table.Blocks.size() > 100);
    const QStringList expected = WholeTextRows(text);
    const QStringList rows = TableRows(table);
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r] != expected[r])
            QFAIL(qPrintable(QStringLiteral("row %1: %2 instead of %3").arg(r).arg(rows[r], expected[r])));
    // Positions in the file are checked as well, since the line numbers must also survive the
    // change from one block to the next.
    const QList<int> lines = WholeTextLines(text);
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(table.SourceLine(r), lines[r]);
    // The blocks must follow one another without a gap or overlap: each starts at the row where
    // the rows before it end, and their sum is the row count of the table.
    int firstRow = 0;
    for (const TTableText::TBlock &block : table.Blocks) {
        QCOMPARE(block.FirstRow, firstRow);
        // Holds because no row of this data is longer than 4096 bytes; a longer one would get a
        // block of its own beyond that size.
        QVERIFY(block.Text.size() <= 4096);
        // The last entry of Starts marks the end of the text, so the last row is bounded in the
        // same way as the others.
        QCOMPARE(block.Starts.constLast(), block.Text.size());
        firstRow += block.RowCount();
    }
    QCOMPARE(firstRow, table.RowCount());
}

void TstKeyDataModel::blockBorders_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<QList<int>>("blockRows");
    // Line ends are not stored: 4 + 4 bytes fill the block of 8 exactly, and the third row opens
    // the next.
    QTest::newRow("rows end exactly at the block's end")
        << QByteArray("abcd\nefgh\nijkl\n") << 8 << QList<int>{2, 1};
    // After 6 bytes the row of 3 would reach 9, so it moves as a whole to the next block, where
    // "jk" follows it.
    QTest::newRow("a row that would cross it starts the next")
        << QByteArray("abcdef\nghi\njk\n") << 8 << QList<int>{1, 2};
    // Sizes count UTF-8 bytes, not characters: 6 + 2 bytes fill the first block.
    QTest::newRow("two-byte units at the end") << QByteArray("жжж\nж\nж\n") << 8 << QList<int>{2, 1};
    // Two three-byte characters after 3 bytes would make 9, so the row starts a new block and is
    // not cut inside a character.
    QTest::newRow("three-byte units across it") << QByteArray("abc\n€€\nc\n") << 8 << QList<int>{1, 2};
    // Ten bytes do not fit into a block of 4. The row is kept whole in a block by itself, and the
    // next row does not join it.
    QTest::newRow("a row longer than a block has its own")
        << QByteArray("ab\nabcdefghij\ncd\nef\n") << 4 << QList<int>{1, 1, 2};
    // The middle row is stored as "efgh ", 5 bytes with the blank that stood before the dropped
    // separator, and so gets its own block.
    QTest::newRow("blank lines and trimming between blocks")
        << QByteArray("abcd\n\n  efgh ;\n\nij\n") << 4 << QList<int>{1, 1, 1};
    QTest::newRow("CR-only file") << QByteArray("abcd\refgh\rij\r") << 6 << QList<int>{1, 2};
    // With no rows there is no block at all, not one empty block.
    QTest::newRow("no rows") << QByteArray("\n \n") << 4 << QList<int>{};
}

// Blocks of a few bytes: where the rows go, and that every row, file line and block end stays right.
void TstKeyDataModel::blockBorders()
{
    QFETCH(QByteArray, file);
    QFETCH(int, blockBytes);
    QFETCH(QList<int>, blockRows);
    TTableText table;
    QCOMPARE(ReadTable(file, &table, blockBytes), TTableReader::TResult::Read);
    QList<int> held;
    for (const TTableText::TBlock &block : table.Blocks)
        held.append(block.RowCount());
    QCOMPARE(held, blockRows);
    // The reference splits at LF. A file without one is turned into LF lines first; in a file that
    // has one, a CR stays as it is.
    QString text = QString::fromUtf8(file);
    if (!text.contains(QLatin1Char('\n')))
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QCOMPARE(TableRows(table), WholeTextRows(text));
    const QList<int> lines = WholeTextLines(text);
    for (int r = 0; r < table.RowCount(); ++r)
        QCOMPARE(table.SourceLine(r), lines[r]);
}

void TstKeyDataModel::readerLimits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("maxLineUnits");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("rows");
    // The results are passed as int, a type that a data column takes without a metatype
    // declaration of the enum.
    const auto read = int(TTableReader::TResult::Read);
    const auto tooManyRows = int(TTableReader::TResult::TooManyRows);
    const auto lineTooLong = int(TTableReader::TResult::LineTooLong);
    // The header line and blank lines are no rows.
    QTest::newRow("as many rows as allowed")
        << QByteArray("h\n\na\nb\n\nc\n") << 3 << 100 << read << QStringList{"a", "b", "c"};
    QTest::newRow("one row too many")
        << QByteArray("h\na\nb\nc\nd\n") << 3 << 100 << tooManyRows << QStringList{};
    QTest::newRow("CR-only, one row too many")
        << QByteArray("h\ra\rb\rc\rd") << 3 << 100 << tooManyRows << QStringList{};
    // A line is bounded while it is still unended after a piece of the file is read.
    QTest::newRow("unended line too long")
        << QByteArray("h\nabcdefghijk") << 100 << 10 << lineTooLong << QStringList{};
    QTest::newRow("unended line as long as allowed")
        << QByteArray("h\nabcdefghij") << 100 << 10 << read << QStringList{"abcdefghij"};
    // The bound counts UTF-16 units: a character outside the basic plane is two.
    const QString wide = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("unended line of wide characters too long")
        << (QByteArray("h\n") + wide.repeated(6).toUtf8()) << 100 << 11 << lineTooLong << QStringList{};
    QTest::newRow("unended line of wide characters as long as allowed")
        << (QByteArray("h\n") + wide.repeated(5).toUtf8()) << 100 << 10 << read
        << QStringList{wide.repeated(5)};
    // No line feed, but carriage returns: split at CR at once instead of waiting for the file's end.
    QTest::newRow("CR-only beyond the line bound")
        << QByteArray("h;k\ra;W1\rb;W2\r") << 100 << 4 << read << QStringList{"a;W1", "b;W2"};
    // Splitting at CR does not lift the bound: "b;W2345" has 7 units and is refused.
    QTest::newRow("CR-only, then a line too long")
        << QByteArray("h;k\ra;W1\rb;W2345") << 100 << 4 << lineTooLong << QStringList{};
    QTest::newRow("neither LF nor CR")
        << QByteArray("h;k a;W1 b;W2") << 100 << 4 << lineTooLong << QStringList{};
    // Split at CR while reading, and a line feed comes in a later piece: the line before it was too long.
    QByteArray crThenLf = "h;k\r";
    // Grows the text to 1.5 MiB, so that the line feed added below comes late in the reading, long
    // after the first lines have been split at CR.
    while (crThenLf.size() < 1536 * 1024)
        crThenLf += "a;W1\r";
    QTest::newRow("CR-only, then LF in a later piece") << crThenLf + "b;W2\n"
                                                       << 1000000 << 4 << lineTooLong << QStringList{};
    QStringList crRows;
    // The header "h;k\r" takes 4 bytes and each row "a;W1\r" takes 5, which gives the number of
    // rows without the final "b;W2".
    for (int i = 0; i < (crThenLf.size() - 4) / 5; ++i)
        crRows.append(QStringLiteral("a;W1"));
    QTest::newRow("CR-only over several pieces")
        << crThenLf + "b;W2" << 1000000 << 4 << read << crRows + QStringList{"b;W2"};
}

// Bounds on rows and lines are kept while reading, with the result telling which; a refused table is
// given back empty.
void TstKeyDataModel::readerLimits()
{
    QFETCH(QByteArray, file);
    QFETCH(int, maxRows);
    QFETCH(int, maxLineUnits);
    QFETCH(int, result);
    QFETCH(QStringList, rows);
    TTableText table;
    QCOMPARE(int(ReadTable(file, &table, 1 << 30, maxRows, maxLineUnits, true)), result);
    // For the refused cases the expected list is empty, so this also checks that no rows read
    // before the bound are handed out.
    QCOMPARE(TableRows(table), rows);
}

// A line still unended after 64 M characters is refused with its own text, keeping the open table.
void TstKeyDataModel::overlongLineText()
{
    const QString good = WriteFixture(Dir, QStringLiteral("good5.csv"), "k\n1\n");
    QCOMPARE(KeyDataModel->LoadFromFile(good, Params()), QString());
    // 65 << 20 letters are 68157440, over the bound of 67108864 (64 << 20). The short header line
    // before them shows that the bound applies to a line and not to the file's start.
    const QString name = WriteFixture(Dir, QStringLiteral("long.csv"), "k\nL" + QByteArray(65 << 20, 'A'));
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()),
             QStringLiteral("Слишком длинная строка в таблице (больше 67108864 знаков): ") + name);
    QCOMPARE(KeyDataModel->rowCount(), 1);
    // The file would otherwise take up 65 MiB in the folder until the whole run ends.
    QFile(name).remove();
}

void TstKeyDataModel::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QString text = QStringLiteral("Ключ;Владелец\nL1;Иванов\n");
    QTest::newRow("UTF-8 without mark") << text.toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE with mark") << WithByteOrderMark("UTF-16LE", text);
    QTest::newRow("UTF-16 BE with mark") << WithByteOrderMark("UTF-16BE", text);
    // The UTF-32 LE mark FF FE 00 00 starts with the UTF-16 LE mark FF FE. A reader that tried the
    // shorter mark first would take this file for UTF-16.
    QTest::newRow("UTF-32 LE with mark") << WithByteOrderMark("UTF-32LE", text);
    // Without a mark, the Cyrillic bytes of Windows-1251 are no valid UTF-8, and that is what
    // leads to this encoding.
    QTest::newRow("Windows-1251 fallback") << QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

void TstKeyDataModel::encodings()
{
    QFETCH(QByteArray, file);
    const QString name = WriteFixture(Dir, QStringLiteral("enc.csv"), file);
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    // The Cyrillic labels are what shows a wrong encoding; the ASCII key would come out right in
    // several of them.
    QCOMPARE(HeaderLabels(*KeyDataModel), (QStringList{QStringLiteral("Ключ"), QStringLiteral("Владелец")}));
    QCOMPARE(Row(*KeyDataModel, 0), (QStringList{QStringLiteral("L1"), QStringLiteral("Иванов")}));
}

void TstKeyDataModel::modelIsConsistent()
{
    // The tester checks the model whenever it signals a change, so it must be attached before the
    // first load.
    QAbstractItemModelTester tester(KeyDataModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString name = WriteFixture(Dir, QStringLiteral("m.csv"), "a;b\n1;2;3\n4\n");
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params()), QString());
    // The second load replaces a table that is already shown. Cut at commas and without a header,
    // the same file has one column and three rows, so both counts change during the reset.
    QCOMPARE(KeyDataModel->LoadFromFile(name, Params(QLatin1Char(','), false)), QString());
}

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
    // The number after "W" is decimal: 123 is 0x7b. With no prefix, the same digits are
    // hexadecimal and give 0x123, as the rows further down show.
    QTest::newRow("W 123") << "1;W123" << 1 << 1 << "3 000000000000007b";
    QTest::newRow("W 255") << "1;W255" << 1 << 0 << "3 00000000000000ff";
    QTest::newRow("W 12345678") << "1;W12345678" << 1 << 1 << "3 0000000000bc614e";
    // 2^24 needs seven hex digits, more than the six a "W" number is filled up to; the value must
    // not be cut there.
    QTest::newRow("W 2^24") << "1;W16777216" << 1 << 1 << "3 0000000001000000";
    QTest::newRow("W blanks around") << "1;W 42 " << 1 << 1 << "3 000000000000002a";
    // A number that is missing, malformed or too large still gives a record, of the prefix's type
    // and with the value 0.
    QTest::newRow("W alone") << "1;W" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("W letters") << "1;Wabc" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("W too large") << "1;W18446744073709551616" << 1 << 1 << "3 0000000000000000";
    QTest::newRow("no prefix, Wiegand default") << "1;123" << 1 << 1 << "3 0000000000000123";
    QTest::newRow("no prefix, 1-Wire default") << "1;123" << 1 << 0 << "1 0000000000000123";
    QTest::newRow("no prefix, fob default") << "1;123" << 1 << 2 << "5 0000000000000123";
    QTest::newRow("KeyType 7 is Wiegand") << "1;123" << 1 << 7 << "3 0000000000000123";
    // The first character of the field decides. Here it is a blank, so there is no prefix, and "
    // L12" is no hexadecimal number: value 0 of the default type.
    QTest::newRow("blank before prefix") << "1; L12" << 1 << 0 << "1 0000000000000000";
    // Prefix letters count in upper case only. "w12" is taken whole with the default type and
    // cannot be read as hexadecimal.
    QTest::newRow("lower-case w") << "1;w12" << 1 << 2 << "5 0000000000000000";
    QTest::newRow("lower-case hex passes") << "1;abc" << 1 << 2 << "5 0000000000000abc";
    // A column the row does not have gives an empty field and so a key of value 0; the row is not
    // skipped.
    QTest::newRow("column past the end") << "1;L12" << 5 << 0 << "1 0000000000000000";
    QTest::newRow("first column") << "L5;L12" << 0 << 1 << "1 0000000000000005";
    // Negative columns count from the end of the row, so -1 is the last field, L7. With two
    // fields, -3 points before the first and gives an empty field.
    QTest::newRow("negative column from the end") << "L5;L6;L7" << -1 << 1 << "1 0000000000000007";
    QTest::newRow("negative column before the start") << "L5;L6" << -3 << 0 << "1 0000000000000000";
    QTest::newRow("wide 1-Wire kept whole") << "1;L1234567890abcdef" << 1 << 1 << "1 1234567890abcdef";
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("1;+\u0661\u0662\u0663") << 1 << 1 << "4 123";
    QTest::newRow("full-width digits") << QString::fromUtf8("1;P\uFF11\uFF12\uFF13") << 1 << 1 << "4 123";
    QTest::newRow("W with plus and blanks") << "1;W +255 " << 1 << 1 << "3 00000000000000ff";
    QTest::newRow("hex with 0x") << "1;L0x1F" << 1 << 1 << "1 000000000000001f";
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
    // Attached after the load, so that progress reports of the import are not counted.
    QSignalSpy reports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    // A build sends a single report with its caption, the number of rows and 0.
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 1, 0}));
    QCOMPARE(KeyDataUtil->GetKeys().size(), 1);
    QCOMPARE(KeyText(KeyDataUtil->GetKeys()[0]), key);
}

void TstKeyDataModel::buildKeepsImportSeparator()
{
    const QString name = WriteFixture(Dir, QStringLiteral("s.csv"), "N;Key\n1;+123\n2;P123\n3;L1,L2\n");
    TImportParams params = Params();
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    // Changed after the import: the build must cut the rows with the separator the table was
    // loaded with, not with this one.
    params.Separator = QLatin1Char(',');
    params.KeyColumn = 1;
    QSignalSpy reports(KeyDataModel, &TKeyDataModel::SignSetProgressState);
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 3, 0}));
    QStringList keys;
    for (const TKeyRecord &r : KeyDataUtil->GetKeys())
        keys.append(KeyText(r));
    // Cut at ';' as imported: "L1,L2" is one field, not hexadecimal, so 0; "+123" and "P123" are equal.
    QCOMPARE(keys, (QStringList{"1 0000000000000000", "4 123"}));

    const QString empty = WriteFixture(Dir, QStringLiteral("e.csv"), "");
    QCOMPARE(KeyDataModel->LoadFromFile(empty, params), QString());
    // The first report is looked at again below, so those of the first build have to go.
    reports.clear();
    KeyDataModel->BuildKeyList(params, *KeyDataUtil);
    // An empty table is reported too, with 0 rows, and its build replaces the earlier keys with an
    // empty list.
    QCOMPARE(reports[0], (QVariantList{QStringLiteral("Построение списка"), 0, 0}));
    QVERIFY(KeyDataUtil->GetKeys().isEmpty());
}

void TstKeyDataModel::buildReport()
{
    const QString name = WriteFixture(Dir, QStringLiteral("r.csv"), "Key\nL1\nLzz\nL01\n+\nW7\nL1\n");
    TImportParams params = Params();
    params.KeyColumn = 0;
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    TKeyBuildReport report;
    KeyDataModel->BuildKeyList(params, *KeyDataUtil, &report);
    // Rows are counted without the header. Six rows less two duplicates leave four records: L1,
    // Lzz as value 0, "+" without digits, and W7. Unreadable fields therefore stay among the
    // records as well as being reported.
    QCOMPARE(report.Rows, 6);
    QCOMPARE(report.Records, 4);
    QCOMPARE(report.Duplicates.size(), 2);
    // Rows count from 0: L01 in row 2 and L1 in row 5 have the same value as L1 in row 0.
    QCOMPARE(report.Duplicates[0].Index, 2);
    QCOMPARE(report.Duplicates[0].FirstIndex, 0);
    QCOMPARE(report.Duplicates[1].Index, 5);
    QCOMPARE(report.Unreadable.size(), 2);
    QCOMPARE(report.Unreadable[0].Row, 1);
    // The text is the whole field with its prefix, as it stands in the table.
    QCOMPARE(report.Unreadable[0].Text, QStringLiteral("Lzz"));
    QCOMPARE(report.Unreadable[1].Text, QStringLiteral("+"));
}

// Random key fields of every kind: the list built and written the fast way is byte for byte the list
// of the one-by-one path.
void TstKeyDataModel::buildMatchesOneByOne()
{
    QRandomGenerator random(77);
    for (int round = 0; round < 20; ++round) {
        QStringList fields;
        QString table;
        for (int i = 0; i < 2000; ++i) {
            // Repeat earlier fields now and then, so that equal keys meet.
            const QString field = !fields.isEmpty() && random.bounded(10) == 0
                                      ? fields[int(random.bounded(fields.size()))]
                                      : RandomField(random);
            // The field stands between two others, so blanks at its ends are not lost when the
            // line is trimmed. The last column also keeps a final separator from being taken for
            // the one that is dropped.
            table += QStringLiteral("n%1;%2;x\n").arg(i).arg(field);
            fields.append(field);
        }
        TImportParams params = Params(QLatin1Char(';'), false);
        // Takes turns through 0, 1 and 2, so fields without a prefix are built with each of the
        // three default types.
        params.KeyType = round % 3;
        const QString name = WriteFixture(Dir, QStringLiteral("random.csv"), table.toUtf8());
        QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
        // An empty random field must not cost a row; otherwise the rows would no longer match the
        // fields the reference uses.
        QCOMPARE(KeyDataModel->rowCount(), fields.size());
        KeyDataModel->BuildKeyList(params, *KeyDataUtil);
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        QVERIFY(TKeyListWriter::WriteKeys(*KeyDataUtil, written, true));
        QCOMPARE(written.data(), ReferenceTextList(fields, params.KeyType));
    }
}

// The key field is cut from the stored bytes without decoding the line: for lines of separators, blanks
// (also before a dropped separator, and other white space), Cyrillic letters and quotes, and every column
// counted from either end, it is the field the decoded, trimmed line gives.
void TstKeyDataModel::keyFieldMatchesLineCut()
{
    const QString alphabet = QString::fromUtf8(";; ;L1a\"\tЖ\u00A0\u2003x");
    QRandomGenerator random(31);
    QString table;
    for (int i = 0; i < 3000; ++i) {
        // The leading letter keeps a line from being empty after trimming, so each of the 3000
        // lines gives a row.
        QString line = QStringLiteral("n");
        for (int length = int(random.bounded(12)); length > 0; --length)
            line += alphabet[int(random.bounded(alphabet.size()))];
        table += line + QLatin1Char('\n');
    }
    const QString name = WriteFixture(Dir, QStringLiteral("fields.csv"), table.toUtf8());
    TImportParams params = Params(QLatin1Char(';'), false);
    QCOMPARE(KeyDataModel->LoadFromFile(name, params), QString());
    QString lineBuffer, fieldBuffer;
    // With at most eleven random characters, many lines have fewer fields than these columns ask
    // for, so columns missing at either end are compared too.
    for (int column = -4; column <= 4; ++column) {
        params.KeyColumn = column;
        for (int row = 0; row < KeyDataModel->rowCount(); ++row) {
            // The reference decodes the line, trims it again, because dropping the last separator
            // can uncover a blank, and then lets KeyFieldOf cut the field.
            const QString expected =
                KeyDataModel->KeyFieldOf(KeyDataModel->LineAt(row, lineBuffer).trimmed(), params).toString();
            QCOMPARE(KeyDataModel->KeyFieldAt(row, params, fieldBuffer).toString(), expected);
        }
    }
}

// The byte check of a UTF-8 table accepts exactly what the toolkit's decoder decodes without a failure, and
// ends complete exactly where the decoder needs no more data, whatever pieces the bytes come in: random bytes
// around every border of the forms (leads, overlong forms, surrogates, U+10FFFF) and valid text.
void TstKeyDataModel::utf8CheckMatchesDecoder()
{
    // The length 27 is given because the first byte is a NUL, at which a plain C string would end.
    const QByteArray borders("\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE"
                             "\xEF\xF0\xF1\xF3\xF4\xF5\xF8\xFE\xFF",
                             27);
    // Whole characters at the borders of each form: U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFE,
    // U+10000, U+10FFFF, a Cyrillic letter, a byte-order mark and ASCII; and the forms just beyond them:
    // overlong, a surrogate, past U+10FFFF.
    const QList<QByteArray> characters = {"\xC2\x80",
                                          "\xDF\xBF",
                                          "\xE0\xA0\x80",
                                          "\xED\x9F\xBF",
                                          "\xEE\x80\x80",
                                          "\xEF\xBF\xBE",
                                          "\xF0\x90\x80\x80",
                                          "\xF4\x8F\xBF\xBF",
                                          "\xD0\x96",
                                          "\xEF\xBB\xBF",
                                          "a",
                                          "\xC1\xBF",
                                          "\xE0\x9F\xBF",
                                          "\xED\xA0\x80",
                                          "\xF0\x8F\xBF\xBF",
                                          "\xF4\x90\x80\x80"};
    QRandomGenerator random(11);
    // The codec belongs to Qt and is not deleted here, unlike the decoders it makes, which belong
    // to the caller.
    QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // One to seven parts are joined. About three in four are whole sequences from the list,
        // the others single border bytes, so both valid and broken texts come up often.
        for (int length = int(random.bounded(1, 8)); length > 0; --length)
            bytes += random.bounded(4) > 0 ? characters[int(random.bounded(characters.size()))]
                                           : QByteArray(1, borders[int(random.bounded(borders.size()))]);
        TUtf8Check check;
        // Pieces of one to three bytes split the longer characters between calls, so the check has
        // to carry its state from one to the next. The minimum keeps the last piece inside the
        // data.
        for (int at = 0; at < bytes.size();) {
            const int piece = int(random.bounded(1, 4));
            check.Feed(bytes.constData() + at, std::min<qint64>(piece, bytes.size() - at));
            at += piece;
        }
        // A decoder keeps state between calls, so each round needs a new one, or the cut-off end
        // of one text would run into the next.
        std::unique_ptr<QTextDecoder> decoder(utf8->makeDecoder());
        decoder->toUnicode(bytes);
        // A sequence cut off at the end is no failure for the decoder, which still waits for more
        // bytes. Both conditions are needed to call the text complete.
        const bool decodes = !decoder->hasFailure() && !decoder->needsMoreData();
        // A Feed of no bytes adds nothing and returns the verdict so far; Complete then rules out
        // an end inside a character.
        const bool checked = check.Feed(nullptr, 0) && check.Complete();
        QVERIFY2(checked == decodes, bytes.toHex(' ').constData());
        accepted += decodes;
    }
    QVERIFY(accepted > 1000); // valid text was among them, not only failures
}

// A UTF-8 file is stored from its bytes where a device can seek back; a pipe's bytes go through the decoded
// text. Both must give the same table, byte for byte, and the same result, whatever the lines hold: white
// space of both kinds at their ends, characters of one to four bytes, byte-order marks inside, lines ended
// by CR LF or by CR alone, lines near and over the line bound.
void TstKeyDataModel::byteReadingMatchesText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("maxLineUnits");
    // Separators and line feeds stand in the list more than once, which makes them more frequent:
    // lines stay short and have several fields.
    const QStringList pieces = {QStringLiteral("a"),    QStringLiteral("L1f"),  QStringLiteral("Ж"),
                                QStringLiteral(";"),    QStringLiteral(";"),    QStringLiteral(" "),
                                QStringLiteral("\t"),   QStringLiteral("\r"),   QString(QChar(0xA0)),
                                QString(QChar(0x2003)), QString(QChar(0xFEFF)), QStringLiteral("😀"),
                                QStringLiteral("\n"),   QStringLiteral("\r\n"), QStringLiteral("\n")};
    QRandomGenerator random(5);
    // The lambda shares one generator, so the texts depend on the order of the calls below. Moving
    // or adding a call changes the data of the rows after it.
    const auto randomText = [&](int Pieces, const QStringList &From) {
        QString text;
        for (int i = 0; i < Pieces; ++i)
            text += From[int(random.bounded(From.size()))];
        return text.toUtf8();
    };
    // The fifteen pieces hold 27 bytes in UTF-8, so 600000 drawn ones make about 1.08 million
    // bytes.
    const QByteArray mixed = randomText(600000, pieces);
    QTest::newRow("mixed lines") << mixed << false << (1 << 30);
    QTest::newRow("mixed lines with a header") << mixed << true << (1 << 30);
    QTest::newRow("mixed lines near the line bound") << mixed << false << 40;
    // The first twelve pieces are those without a line feed; the single CR among them becomes the
    // line end of such a file.
    const QStringList noLineFeed = pieces.mid(0, 12);
    QTest::newRow("lines ended by CR alone") << randomText(3000, noLineFeed) << false << (1 << 30);
    QTest::newRow("CR alone over the line bound") << randomText(600000, noLineFeed) << false << 100;
    // The line is 3 << 20 characters long against a bound of 2 << 20, and its end comes only after
    // the bound. The test does not fix the result, but both ways of reading must give the same
    // one.
    QTest::newRow("a long line, then a line feed") << QByteArray(3 << 20, 'x') + "\r\nx;L1\n"
                                                   << false << (2 << 20);
}

void TstKeyDataModel::byteReadingMatchesText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, header);
    QFETCH(int, maxLineUnits);
    TTableReader::TLimits limits;
    limits.MaxBytes = 1ll << 40;
    limits.MaxLineUnits = maxLineUnits;
    limits.BlockBytes = 1 << 16;
    // Both readers get the same settings; the kind of device is the one difference, and it chooses
    // the way of reading.
    TTableReader byBytes(QLatin1Char(';'), header, limits), byText(QLatin1Char(';'), header, limits);
    QBuffer seekable(&bytes);
    seekable.open(QIODevice::ReadOnly);
    // Failing at size + 1 means not failing at all: the device serves here as a pipe that cannot
    // seek back.
    TFailingDevice pipe(bytes, bytes.size() + 1);
    const TTableReader::TResult result = byBytes.Read(seekable);
    // The second reading takes place inside this comparison, so it must stand before the tables
    // are taken.
    QCOMPARE(result, byText.Read(pipe));
    const TTableText a = byBytes.TakeTable(), b = byText.TakeTable();
    // Also compared after a refusal, where both readers must leave the same table behind.
    QCOMPARE(a.Rows, b.Rows);
    QCOMPARE(a.ColCount, b.ColCount);
    QCOMPARE(a.Header, b.Header);
    QCOMPARE(a.Blocks.size(), b.Blocks.size());
    for (int i = 0; i < a.Blocks.size(); ++i) {
        QCOMPARE(a.Blocks[i].FirstRow, b.Blocks[i].FirstRow);
        // Equal starts along with equal text show that the rows are cut at the same bytes, not
        // merely that the joined text agrees.
        QCOMPARE(a.Blocks[i].Starts, b.Blocks[i].Starts);
        QVERIFY(a.Blocks[i].Text == b.Blocks[i].Text);
    }
    // A sample of the rows, one in 97, is compared for its file lines, which spares a lookup for
    // each row of the large inputs.
    for (int r = 0; r < a.Rows; r += 97)
        QCOMPARE(a.SourceLine(r), b.SourceLine(r));
}

QTEST_GUILESS_MAIN(TstKeyDataModel)
#include "tst_keydatamodel.moc"
