// Workbooks read as tables: the real samples, number formats, bad workbooks, and the console on them.
#include "TKeysRunner.h"
#include "TTestSupport.h"
#include "TZipMaker.h"
#include "core/check/TKeyCheck.h"
#include "core/check/TKeyFindings.h"
#include "core/check/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "core/table/workbook/TNumberFormat.h"
#include "core/table/workbook/TWorkbookReader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QtTest>
#include <array>

namespace {

// TORVIK_WORKBOOKS has to expand to a plain string literal, because QStringLiteral puts a prefix
// on it at compile time; a path computed at run time would not compile here.
const QString Samples = QStringLiteral(TORVIK_WORKBOOKS);
// The no-break space expected between digit groups. It looks like an ordinary space in a failure
// message but does not compare equal to one.
const QString Nbsp = QString(QChar(0x00A0));

// Name goes through QLatin1String, so it must be plain ASCII or Latin-1; a Cyrillic file name in
// UTF-8 would come out garbled.
QString Sample(const char *Name) { return Samples + QLatin1Char('/') + QLatin1String(Name); }

// A table loaded from bytes as the window loads a file; the message, empty when it was read.
QString Load(TKeyDataModel &Model, const QByteArray &Bytes, const TImportParams &Params = TImportParams())
{
    // The data has to be set before the buffer is opened, since QBuffer ignores setData while it
    // is open. The name "book" passed below stands where a file path would, and badWorkbooks
    // relies on finding it at the end of each message.
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    return Model.LoadFromDevice(buffer, QStringLiteral("book"), Params);
}

QString Cell(const TKeyDataModel &Model, int Row, int Column)
{
    // An invalid QVariant also turns into an empty string, so comparing with QString() cannot tell
    // an empty cell from one for which the model returns no value at all.
    return Model.data(Model.index(Row, Column)).toString();
}

// The row is numbered 1, so any reference inside Cells must name row 1 too; badWorkbooks passes A2
// to get the refusal.
QByteArray SheetOfCells(const QByteArray &Cells) { return "<row r=\"1\">" + Cells + "</row>"; }

// A compound file (the container of .xls and of encrypted .xlsx) holding a stream of this name at At.
QByteArray CompoundFile(const QString &Stream, int At = 512)
{
    // The eight signature bytes count towards At, hence At - 8 bytes of padding: with At = 512
    // there are 504 zeros and the name starts at byte 512 exactly. At must be at least 8.
    QByteArray bytes = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(At - 8, '\0');
    // The low byte of each character followed by a zero byte is UTF-16 little-endian, the way
    // compound files store stream names. This holds for ASCII names such as the ones used here.
    for (const QChar ch : Stream)
        bytes += char(ch.unicode()) + QByteArray(1, '\0');
    // Zeros follow the name, so it ends cleanly and the file does not stop right at it.
    return bytes + QByteArray(4096, '\0');
}

// Works on a buffer of its own, so that telling the format leaves no read position behind for
// another call.
TWorkbookReader::TFormat FormatOf(const QByteArray &Bytes)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    return TWorkbookReader::FormatOf(buffer);
}

// Reads with a small memory bound, as a machine with little memory would.
TWorkbookError::TKind ReadBounded(const QByteArray &Bytes, qint64 MaxBytes, qint64 *Elapsed = nullptr,
                                  int MaxLineUnits = 64 << 20)
{
    // The limits not set here, the row bound among them, keep the defaults of TLimits. With the
    // default MaxLineUnits of 64 << 20 a test that passes just MaxBytes is stopped by the byte
    // bound first.
    TTableReader::TLimits limits;
    limits.MaxBytes = MaxBytes;
    limits.MaxLineUnits = MaxLineUnits;
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    TWorkbookReader reader(false, QString(), limits);
    // Started after the buffer is ready, so the time covers telling the format and reading, but
    // not making the archive.
    QElapsedTimer timer;
    timer.start();
    // FormatOf is an argument and so runs first, on the same open buffer. The result of Read is
    // not looked at, because the error kind returned below says the same and also why.
    reader.Read(buffer, TWorkbookReader::FormatOf(buffer));
    if (Elapsed)
        *Elapsed = timer.elapsed();
    return reader.Error().Kind;
}

// Sets a zip's stated inflated size of every member to Size, in the local and the central headers.
QByteArray WithStatedSize(QByteArray Zip, quint32 Size)
{
    // The inflated size is a four-byte field 22 bytes into a local header ("PK" 3 4) and 24 bytes
    // into a central one ("PK" 1 2). Both are changed, so a reader that trusts either copy sees
    // the same wrong number.
    for (const auto &[signature, offset] : {std::pair<QByteArray, int>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}})
        for (int at = 0; (at = int(Zip.indexOf(signature, at))) >= 0; at += 4)
            qToLittleEndian(Size, Zip.data() + at + offset);
    // Zip was taken by value and detached by data(), so the caller's archive keeps its true sizes.
    return Zip;
}

// A sheet's XML member changed by Change (its whole text), for the workbooks a test spoils.
QByteArray XlsxWith(const QList<QByteArray> &Sheets, const QString &Member,
                    const std::function<void(QByteArray &)> &Change)
{
    // Change gets the member's bytes before they are packed, so the archive itself stays well
    // formed and just its content is spoilt. A Member name that matches nothing leaves the
    // workbook as it was, and the test would then run on a good one.
    TZipMaker::TMembers members = TZipMaker::XlsxMembers(Sheets);
    for (auto &member : members)
        if (member.first == Member)
            Change(member.second);
    return TZipMaker::Zip(members);
}

// Random access over bytes, but neither a file nor a buffer: a device the reader cannot open a second time.
class TOnceDevice : public QIODevice
{
public:
    // The array is stored before the body opens the device, so the device is ready to read as soon
    // as it is constructed.
    explicit TOnceDevice(const QByteArray &Bytes) : Bytes(Bytes)
    {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so requests
        // reach readData as they are made.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Needed because QIODevice reports 0 for a random-access device that does not say otherwise,
    // and a zip reader has to know where the end is to find the central directory.
    qint64 size() const override { return Bytes.size(); }

protected:
    qint64 readData(char *Out, qint64 Max) override
    {
        // Near the end the request is cut to what is left: at position 90 of 100 bytes, a request
        // for 64 gives 10, and one at position 100 gives 0. QIODevice moves pos() itself after the
        // call, so it is not advanced here.
        const qint64 count = std::min(Max, Bytes.size() - pos());
        memcpy(Out, Bytes.constData() + pos(), size_t(count));
        return count;
    }
    // Pure virtual in QIODevice and so it has to exist; -1 reports failure, as the device is
    // opened for reading.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Held by value, as the constructor may be given a temporary, which stringsWithoutSecondDevice
    // does.
    QByteArray Bytes;
};

} // namespace

// Tests reading of spreadsheet workbooks from the bytes up to the command-line program. Most tests
// build a small .xlsx or .ods in memory with TZipMaker, load it into a fresh TKeyDataModel and
// compare cells, sheet rows or the message; the others use sample files, drive TWorkbookReader
// directly under tight limits, or run the console program and check its exit code and output. No
// state is shared between tests, so they can run alone or in any order. QCOMPARE and QVERIFY
// return from the function on failure, which is why they stand in the slots and not in helpers
// that return values.
class TstWorkbook : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds tests by slot name: a slot ending in _data fills a table, and the slot of the
    // same name without the ending runs once for each row of it. Renaming one of a pair without
    // the other breaks the link between them.
    void samples_data();
    void samples();
    void samplesGiveTheListOfTheirCsv_data();
    void samplesGiveTheListOfTheirCsv();
    void numberFormats_data();
    void numberFormats();
    void textSection_data();
    void textSection();
    void builtInFormats_data();
    void builtInFormats();
    void xlsxCells();
    void formatsInTheSheet();
    void dateSystems_data();
    void dateSystems();
    void everyCharacterKept();
    void odsCells();
    void mergedCells();
    void toldByContent();
    void stringsWithoutSecondDevice();
    void sheetChoice_data();
    void sheetChoice();
    void badWorkbooks_data();
    void badWorkbooks();
    void largestSheet();
    void boundedInflation();
    void bombs_data();
    void bombs();
    void sheetNameBeforeNumber_data();
    void sheetNameBeforeNumber();
    void consoleBuild();
    void consoleSheetAndDiff();
    void consoleRefusals_data();
    void consoleRefusals();
    void consoleOnBombsAndNames();
};

void TstWorkbook::samples_data()
{
    // One set of expected rows serves all four files, so a sample saved anew must keep the same
    // content in the same sheet rows.
    QTest::addColumn<QString>("file");
    QTest::newRow("LibreOffice .xlsx") << Sample("operator-libreoffice.xlsx");
    QTest::newRow("Gnumeric .xlsx") << Sample("operator-gnumeric.xlsx");
    QTest::newRow("LibreOffice .ods") << Sample("operator-libreoffice.ods");
    QTest::newRow("flat .fods") << Sample("operator.fods");
}

// Every row's phone and key as the spreadsheet shows them, at its sheet row; separators, quotes and line
// breaks inside cells split nothing.
void TstWorkbook::samples()
{
    QFETCH(QString, file);
    TKeyDataModel model;
    // An empty message means the file was read. QString compares by content, so a null and an
    // empty string are equal here.
    QCOMPARE(model.LoadFromFile(file, TImportParams()), QString());
    QCOMPARE(model.Sheet().Name, QStringLiteral("Ключи"));
    // Sheet numbers count from 1, while the model's rows and columns count from 0.
    QCOMPARE(model.Sheet().Number, 1);
    QCOMPARE(model.Sheet().Count, 2);
    QCOMPARE(model.columnCount(), 5);
    // Row 1 of the sheet has become the header, so the data starts at sheet row 2.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Телефон"));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Примечание"));
    // Sheet row, phone, key. Row 6 is blank in the samples and gives no model row, so the numbers
    // jump from 5 to 7 while the model's rows stay consecutive.
    const QList<std::tuple<int, QString, QString>> rows{{2, "+79161234567", "L0000123A4F2C"},
                                                        {3, "89161234567", "0012AB34"},
                                                        {4, "+79031112233", "00123456"},
                                                        {5, "+7 926 555-44-33", "1234567890123"},
                                                        {7, QString(), "R8C41F2"},
                                                        {8, QString(), "W12345678"}};
    // Checked before the loop, so that a missing row is reported as a count and not as an odd cell
    // value.
    QCOMPARE(model.rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // Model row 4 answers with sheet row 7: the source line is kept for each row and cannot be
        // worked out from its index.
        QCOMPARE(model.SourceLine(row), std::get<0>(rows[row]));
        QCOMPARE(Cell(model, row, 1), std::get<1>(rows[row]));
        QCOMPARE(Cell(model, row, 2), std::get<2>(rows[row]));
    }
    // This cell holds a semicolon, the next a line break and the third double quotes. Each would
    // split or alter a cell if the sheet were turned into CSV text on the way.
    QCOMPARE(Cell(model, 1, 0), QStringLiteral("Кузнецов; Олег"));
    QCOMPARE(Cell(model, 1, 4), QStringLiteral("ключ заменён;\nстарый: W777"));
    QCOMPARE(Cell(model, 3, 0), QStringLiteral("Петров \"Илья\""));
    QCOMPARE(Cell(model, 0, 3), QStringLiteral("12"));
    // The findings of the check window name sheet rows; a phone number cell without its "+" is one.
    TKeyDataUtil list;
    // The check runs on the model as loaded, so its findings carry model rows, which have to be
    // mapped through SourceLine to get what the user sees in the spreadsheet.
    const TKeyCheck check = TKeyCheck::Run(model, TImportParams(), list);
    QCOMPARE(check.Findings.size(), 4);
    QCOMPARE(check.Findings[0].Kind, TKeyFinding::PhoneWithoutPlus);
    // Model row 1 is sheet row 3. The last of the four findings, below, lies past the blank row,
    // so it would be off by one if the rows were merely counted.
    QCOMPARE(model.SourceLine(check.Findings[0].Row), 3);
    QCOMPARE(model.SourceLine(check.Findings[3].Row), 8);
    TKeyFindings shown;
    shown.SetFindings(&model, TImportParams(), check.Findings);
    // The findings table does that mapping itself: it shows 3, the sheet row, for a finding whose
    // model row is 1.
    QCOMPARE(shown.data(shown.index(0, TKeyFindings::LineColumn)).toInt(), 3);
}

// The numbers go straight into TImportParams: column counts from 0, and type is 1 for Wiegand, 0
// for 1-Wire and 2 for the third kind, as the row names say. The phone column is also read as
// keys.
void TstWorkbook::samplesGiveTheListOfTheirCsv_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::newRow("Телефон, Wiegand") << 1 << 1;
    QTest::newRow("Ключ, Wiegand") << 2 << 1;
    QTest::newRow("Ключ, 1-Wire") << 2 << 0;
    QTest::newRow("Ключ, Брелок") << 2 << 2;
}

// The key lists of the three programs' files are one list, the list of a CSV file holding the values as
// shown (its cells without separators), with the same lines.
void TstWorkbook::samplesGiveTheListOfTheirCsv()
{
    QFETCH(int, column);
    QFETCH(int, type);
    QTemporaryDir dir;
    // The empty line in the middle stands for the blank sheet row 6; without it the two lines
    // after it would be numbered 6 and 7 instead of 7 and 8, and the comparison of lines would
    // fail.
    const QString csv = WriteFixture(dir, QStringLiteral("operator.csv"),
                                     "ФИО;Телефон;Ключ;Квартира;Примечание\n"
                                     "Иванов Пётр Сергеевич;+79161234567;L0000123A4F2C;12\n"
                                     "Кузнецов Олег;89161234567;0012AB34;14;ключ заменён\n"
                                     "Морозова Ирина;+79031112233;00123456;15\n"
                                     "Петров \"Илья\";+7 926 555-44-33;1234567890123;18;номер в кавычках\n"
                                     "\n"
                                     "Лебедев Илья;;R8C41F2;16;после пустой строки\n"
                                     "Охрана;;W12345678;;пульт\n");
    TImportParams params;
    params.KeyColumn = column;
    params.KeyType = type;
    // The CSV is read by the same class with the same parameters, so a difference can come just
    // from how the cells were taken out of the workbook.
    TKeyListReader expected;
    QCOMPARE(expected.Read(csv, params), QString());
    for (const char *name :
         {"operator-libreoffice.xlsx", "operator-gnumeric.xlsx", "operator-libreoffice.ods"}) {
        // A new reader for each file, so that no entries of the file before can be counted.
        TKeyListReader read;
        QCOMPARE(read.Read(Sample(name), params), QString());
        // The sizes come first: on a mismatch the test returns here and the loop does not index
        // past the shorter list.
        QCOMPARE(read.Entries().size(), expected.Entries().size());
        for (int i = 0; i < expected.Entries().size(); ++i) {
            QCOMPARE(read.Entries()[i].Line, expected.Entries()[i].Line);
            // The two records are compared with == inside QVERIFY2, which prints the sample's name
            // on failure; QCOMPARE would not say which of the three files differed.
            QVERIFY2(read.Entries()[i].Record == expected.Entries()[i].Record, name);
        }
    }
}

// Each row gives the number as text, the way a workbook stores it, then the format code and the
// text expected. The expected texts use a decimal comma and no-break spaces between groups
// whatever the code says, so a change of locale handling shows up all over this table.
void TstWorkbook::numberFormats_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("General, phone") << "79161234567"
                                    << "General"
                                    << "79161234567";
    QTest::newRow("General, 13 digits") << "1234567890123"
                                        << "General"
                                        << "1234567890123";
    // The stored exponent is undone: 1.234567890123 times ten to the 12th has 13 digits and all
    // are shown, since a key must not end up in scientific notation.
    QTest::newRow("General, stored with an exponent") << "1.234567890123E+12"
                                                      << "General"
                                                      << "1234567890123";
    QTest::newRow("General, a fraction") << "0.1"
                                         << "General"
                                         << "0,1";
    // The value has 17 significant digits. Rounded to 15 it is 0.300000000000000, and General
    // drops the trailing zeros.
    QTest::newRow("General, float noise") << "0.30000000000000004"
                                          << "General"
                                          << "0,3";
    QTest::newRow("General, negative") << "-42"
                                       << "General"
                                       << "-42";
    // A spreadsheet keeps a double: digits past the 15th are shown as zeros.
    QTest::newRow("0, beyond a double's digits") << "12345678901234567890"
                                                 << "0"
                                                 << "12345678901234600000";
    // Eight placeholders and six digits, so two zeros are put in front. Keys depend on this, as
    // their leading zeros exist in the format alone.
    QTest::newRow("zero-padded") << "123456"
                                 << "00000000"
                                 << "00123456";
    // Ten digits for eight placeholders: the extra ones are kept, for the format sets a least
    // width and not a greatest.
    QTest::newRow("zero-padded, longer number") << "1234567890"
                                                << "00000000"
                                                << "1234567890";
    // The plus sign comes from the format, not from the value. This row and the next two cover its
    // three spellings: quoted, escaped with a backslash, and bare.
    QTest::newRow("quoted +") << "79161234567"
                              << "\"+\"0"
                              << "+79161234567";
    QTest::newRow("escaped +") << "79161234567"
                               << "\\+0"
                               << "+79161234567";
    QTest::newRow("bare +") << "79161234567"
                            << "+0"
                            << "+79161234567";
    QTest::newRow("text around") << "123"
                                 << "\"кв. \"0\" (стр.)\""
                                 << "кв. 123 (стр.)";
    // Digits are dealt to the placeholders from the right, with the literals in between: ten
    // digits fill 3 + 3 + 2 + 2 places.
    QTest::newRow("literals between digits") << "9161234567"
                                             << "(000) 000-00-00"
                                             << "(916) 123-45-67";
    QTest::newRow("text format") << "79161234567"
                                 << "@"
                                 << "79161234567";
    // The bracketed colour and locale add nothing to the text and must not be taken for a
    // condition or a literal.
    QTest::newRow("colour and locale") << "7"
                                       << "[Red][$-419]0"
                                       << "7";
    // A whole number is shown in full even under a scientific format, so the digits of a phone or
    // key survive; a fraction, in the next row, does follow the format.
    QTest::newRow("scientific format, whole") << "79161234567"
                                              << "0.00E+00"
                                              << "79161234567";
    QTest::newRow("scientific format, fraction") << "0.000123"
                                                 << "0.00E+00"
                                                 << "1,23E-04";
    QTest::newRow("decimals") << "5"
                              << "0.00"
                              << "5,00";
    // The second # has no digit to show and leaves nothing behind, unlike the 0 placeholders in
    // the row above.
    QTest::newRow("optional decimals") << "5.5"
                                       << "0.##"
                                       << "5,5";
    QTest::newRow("percent") << "0.25"
                             << "0%"
                             << "25%";
    QTest::newRow("grouping") << "1234567"
                              << "#,##0"
                              << "1" + Nbsp + "234" + Nbsp + "567";
    // The negative section is given the number without its sign, because the section brings its
    // own mark, here the parentheses.
    QTest::newRow("negative section") << "-5"
                                      << "0;(0)"
                                      << "(5)";
    // With a single section the minus is kept and goes in front of the literals too, which gives
    // "-+5".
    QTest::newRow("negative, one section") << "-5"
                                           << "\"+\"0"
                                           << "-+5";
    // The third section applies to zero and may hold no placeholder at all; then its literal is
    // the whole result.
    QTest::newRow("zero section") << "0"
                                  << "0;-0;\"нет\""
                                  << "нет";
    // Whole days are counted from the workbook's epoch: 44927 is 01.01.2023 and 46377 lies 1450
    // days later, on 21.12.2026.
    QTest::newRow("date") << "46377"
                          << "dd.mm.yyyy"
                          << "21.12.2026";
    // The order of year, month and day in the code is not followed: dates come out as dd.mm.yyyy.
    // The fraction is the share of a day, so .75 is 18:00.
    QTest::newRow("date and time") << "46377.75"
                                   << "yyyy-mm-dd hh:mm"
                                   << "21.12.2026 18:00";
    QTest::newRow("time") << "0.5"
                          << "h:mm:ss"
                          << "12:00:00";
    // Brackets make the hours run past a day: 1.5 days are 36 hours, where a plain h would start
    // again at 24.
    QTest::newRow("elapsed time") << "1.5"
                                  << "[h]:mm"
                                  << "36:00";
    QTest::newRow("fraction format, whole") << "12"
                                            << "# ?/?"
                                            << "12";
    // Text that is no number passes unchanged instead of becoming zero or nothing.
    QTest::newRow("not a number") << "abc"
                                  << "0"
                                  << "abc";
    // As the spreadsheet shows them.
    const QString phone = QStringLiteral("[<=9999999]###-####;(###) ###-####");
    // Name, value, code and result. Among the less obvious: 0.0000173611 of a day is 1.49999904
    // seconds, shown to one decimal as 1,5; 2.675 gives 2,68 because the decimal digits are
    // rounded, though the nearest double lies slightly below; serial 60 is the 29th of February
    // 1900 that spreadsheets count and the calendar lacks, so 59 and 61 are neighbouring real
    // days. With conditions, a value that no section accepts is shown plainly, as 15 under [<10]
    // and [>20].
    const QList<std::array<QString, 4>> excel{
        {"conditions, phone", "4951234567", phone, "(495) 123-4567"},
        {"conditions, short phone", "1234567", phone, "123-4567"},
        {"conditions, second without one", "5", "[>999999]0;\"short \"0", "short 5"},
        {"conditions, first holds", "1234567", "[>999999]0;\"short \"0", "1234567"},
        {"conditions, the third takes the rest", "15", "[<10]\"low\";[>20]\"high\";0", "15"},
        {"conditions, the second holds", "25", "[<10]\"low\";[>20]\"high\";0", "high"},
        {"conditions, none holds", "15", "[<10]\"low\";[>20]\"high\"", "15"},
        {"conditions, equal", "1", "[=1]\"one\";0", "one"},
        {"conditions, a negative one drops the minus", "-5", "[<0]\"neg \"0;\"pos \"0", "neg 5"},
        {"conditions, the rest of non-negatives", "-5", "[>=0]0;(0)", "(5)"},
        {"conditions, a minus elsewhere", "-5", "[<=100]0;0", "-5"},
        {"colour Magenta", "12345", "[Magenta]0", "12345"},
        {"colour by number", "12345", "[Color10]0", "12345"},
        {"colour, upper case", "2.5", "[BLUE]0.0", "2,5"},
        {"colours of two sections", "-5", "[Red]0;[Green]\\-0", "-5"},
        {"time of day, a whole day", "1", "hh:mm", "00:00"},
        {"time of day, two days", "2", "hh:mm", "00:00"},
        {"time of day, a date's time", "45000.75", "h:mm", "18:00"},
        {"minutes and seconds of the hour", "0.5", "mm:ss", "00:00"},
        {"time of day rounding to the next day", "0.99999999", "hh:mm:ss", "00:00:00"},
        {"time, twelve hours", "0.75", "h:mm AM/PM", "6:00 PM"},
        {"time, parts of a second", "0.0000173611", "mm:ss.0", "00:01,5"},
        {"elapsed minutes", "0.5", "[mm]:ss", "720:00"},
        {"elapsed seconds", "0.5", "[s]", "43200"},
        {"elapsed hours", "2.75", "[h]:mm:ss", "66:00:00"},
        {"15 digits, stored with an exponent", "1.2345678901234567E+19", "0", "12345678901234600000"},
        {"15 digits, General", "1234567890123456789", "General", "1234567890123460000"},
        {"15 digits, a fraction", "0.1234567890123456789", "General", "0,123456789012346"},
        {"rounding the decimal, not the double", "2.675", "0.00", "2,68"},
        {"rounding 1.005", "1.005", "0.00", "1,01"},
        {"rounding half away from zero", "2.5", "0", "3"},
        {"rounding half away, negative", "-2.5", "0", "-3"},
        {"rounding a percent", "0.125", "0%", "13%"},
        {"rounding up a digit", "9.995", "0.00", "10,00"},
        {"rounding to nothing", "0.004", "0.00", "0,00"},
        {"text section, a number", "-5", "0;;;\"text:\"@", ""},
        {"text section only, a number", "5", "\"x\"@", "5"},
        {"code longer than a spreadsheet's", "7", QString(300, QLatin1Char('0')), "7"},
        {"minus zero, General", "-0", "General", "0"},
        {"minus zero, digits", "-0", "0", "0"},
        {"minus zero, padded", "-000", "000", "000"},
        {"date before the day that never was", "59", "dd.mm.yyyy", "28.02.1900"},
        {"date after the day that never was", "61", "dd.mm.yyyy", "01.03.1900"},
        {"date and time", "45000.75", "dd.mm.yyyy hh:mm", "15.03.2023 18:00"}};
    for (const auto &row : excel)
        QTest::newRow(qPrintable(row[0])) << row[1] << row[2] << row[3];
}

// Show gets the stored text rather than a double, so digits are not already lost to a conversion
// before the format sees them.
void TstWorkbook::numberFormats()
{
    QFETCH(QString, value);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(TNumberFormat(code).Show(value), shown);
}

void TstWorkbook::textSection_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    // Three empty sections put the text part in fourth place; @ is where the cell's text goes.
    QTest::newRow("fourth section") << "0;;;\"text:\"@"
                                    << "text:abc";
    // A single section containing @ among literals acts as the text section itself.
    QTest::newRow("only a text section") << "\"x\"@\"y\""
                                         << "xabcy";
    // Without @ the cell's own text disappears and the literal stands in its place.
    QTest::newRow("fourth without @") << "0;0;0;\"fixed\""
                                      << "fixed";
}

// A text cell is shown through the format's text section, where it has one.
void TstWorkbook::textSection()
{
    QFETCH(QString, code);
    QFETCH(QString, shown);
    const TNumberFormat format(code);
    QVERIFY(format.HasTextSection());
    // AppendText adds to the end of the string it is given, so this one has to start empty for the
    // comparison to hold.
    QString out;
    format.AppendText(u"abc", out);
    QCOMPARE(out, shown);
    // A lone @ does not count as a text section either; it would hand the text back unchanged.
    // Three sections are numbers by position, and "0" has no place for text.
    for (const QString &none : {QStringLiteral("0"), QStringLiteral("@"), QStringLiteral("0;-0;0")})
        QVERIFY2(!TNumberFormat(none).HasTextSection(), qPrintable(none));
}

// Built-in ids have no code in the file, so BuiltInCode must supply one. The row names give the id
// and its usual code.
void TstWorkbook::builtInFormats_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0 General") << 0 << "1234567890123"
                               << "1234567890123";
    QTest::newRow("1 0") << 1 << "79161234567"
                         << "79161234567";
    QTest::newRow("2 0.00") << 2 << "5"
                            << "5,00";
    QTest::newRow("3 #,##0") << 3 << "1234"
                             << "1" + Nbsp + "234";
    QTest::newRow("9 0%") << 9 << "0.5"
                          << "50%";
    // The same rule as for a code written out: a whole number under a scientific format keeps all
    // its digits.
    QTest::newRow("11 0.00E+00") << 11 << "79161234567"
                                 << "79161234567";
    QTest::newRow("14 date") << 14 << "46377"
                             << "21.12.2026";
    // The hour has no leading zero: a quarter of a day is 6:00:00.
    QTest::newRow("21 time") << 21 << "0.25"
                             << "6:00:00";
    QTest::newRow("49 @") << 49 << "123456"
                          << "123456";
    // Id 58 has a meaning that depends on the locale, so no date or padding is made up for it and
    // the number stays as it is.
    QTest::newRow("locale's own id") << 58 << "123"
                                     << "123";
}

void TstWorkbook::builtInFormats()
{
    QFETCH(int, id);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(TNumberFormat(TNumberFormat::BuiltInCode(id)).Show(value), shown);
}

// Shared strings with rich runs (their phonetic guide left out), inline strings, cached formula values,
// booleans, errors, escapes, styled numbers and cells without references.
void TstWorkbook::xlsxCells()
{
    // String 0 joins its runs, "L00" and "12AB", into one text; the x in rPh is a reading aid and
    // must not be added. String 1 has the escape _x000D_, which stands for a carriage return.
    const QByteArray strings =
        "<si><r><t>L00</t></r><r><rPr><b/></rPr><t>12AB</t></r><rPh><t>x</t></rPh></si>"
        "<si><t>a_x000D_b</t></si>";
    // The second cell has no reference and takes the column after A1, that is B. Formula cells
    // count by their stored value, not by the formula. Row 2 is left out altogether, so the next
    // row read is sheet row 3.
    const QByteArray sheet =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>in</t></is></c>"
        "<c r=\"C1\" t=\"str\"><f>A1&amp;\"\"</f><v>L0012AB</v></c>"
        "<c r=\"D1\"><f>1+1</f><v>2</v></c><c r=\"E1\" t=\"b\"><v>1</v></c>"
        "<c r=\"F1\" t=\"e\"><v>#N/A</v></c><c r=\"G1\" s=\"1\"><v>123456</v></c>"
        "<c r=\"H1\" t=\"s\"><v>1</v></c><c r=\"I1\" s=\"2\"><v>79161234567</v></c></row>"
        "<row r=\"3\"><c r=\"B3\" t=\"b\"><v>0</v></c></row>";
    // The last list gives the number format of each cell style by position: s="1" is the custom
    // format 164, s="2" the built-in format 1. Position 0 is what unstyled cells get.
    const QByteArray book =
        TZipMaker::Xlsx({sheet}, strings, "<numFmt numFmtId=\"164\" formatCode=\"00000000\"/>", {0, 164, 1});
    TKeyDataModel model;
    TImportParams noHeader;
    // Without this, row 1 would become the header and the cells could not be read as data; the
    // second load below does just that.
    noHeader.FileHasHeader = false;
    QCOMPARE(Load(model, book, noHeader), QString());
    const QStringList shown{"L0012AB", "in",       "L0012AB", "2",          "ИСТИНА",
                            "#N/A",    "00123456", "a\rb",    "79161234567"};
    for (int column = 0; column < shown.size(); ++column)
        QCOMPARE(Cell(model, 0, column), shown[column]);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.SourceLine(1), 3);
    // B3 is the one cell of its row, so column A must be filled in as empty and not let the value
    // slide to the left.
    QCOMPARE(Cell(model, 1, 0), QString());
    QCOMPARE(Cell(model, 1, 1), QStringLiteral("ЛОЖЬ"));
    QCOMPARE(Load(model, book), QString()); // the first row as the header
    QCOMPARE(model.rowCount(), 1);
    // Header cells pass through the number formats as well: G1 holds 123456 and names its column
    // 00123456.
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("00123456"));
    // The header takes row 1 out of the data, and the row that is left still knows that it is
    // sheet row 3.
    QCOMPARE(model.SourceLine(0), 3);
}

// Excel's phone formats give the keys as Excel shows them; a text cell goes through the text section.
void TstWorkbook::formatsInTheSheet()
{
    // The codes sit in XML attributes, so < and the double quote have to be written as entities;
    // the format parser sees them decoded.
    const QByteArray formats =
        "<numFmt numFmtId=\"164\" formatCode=\"[&lt;=9999999]###-####;(###) ###-####\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0;;;&quot;id:&quot;@\"/>";
    QByteArray rows;
    // The third number has seven digits and meets the condition of the first section, giving
    // 123-4567. The others are above 9999999 and fall to the second section with its three digits
    // in parentheses.
    const QList<QByteArray> phones{"4951234567", "4957654321", "1234567", "9161112233"};
    // The cells carry no references, so their order alone puts the number in column A and the text
    // in column B. Each text cell points at the one shared string.
    for (int i = 0; i < phones.size(); ++i)
        rows += "<row r=\"" + QByteArray::number(i + 1) + "\"><c s=\"1\"><v>" + phones[i] +
                "</v></c><c s=\"2\" t=\"s\"><v>0</v></c></row>";
    TKeyDataModel model;
    TImportParams params;
    params.FileHasHeader = false;
    QCOMPARE(Load(model, TZipMaker::Xlsx({rows}, "<si><t>L1</t></si>", formats, {0, 164, 165}), params),
             QString());
    const QStringList shown{"(495) 123-4567", "(495) 765-4321", "123-4567", "(916) 111-2233"};
    for (int row = 0; row < shown.size(); ++row) {
        QCOMPARE(Cell(model, row, 0), shown[row]);
        // Style 2 has a fourth section, so the shared "L1" comes out with its prefix; the number
        // cells beside it are not touched by that format.
        QCOMPARE(Cell(model, row, 1), QStringLiteral("id:L1"));
    }
}

void TstWorkbook::dateSystems_data()
{
    QTest::addColumn<QByteArray>("workbookPr");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QByteArray() << "01.01.2023";
    QTest::newRow("1900") << QByteArray("<workbookPr date1904=\"false\"/>") << "01.01.2023";
    // XML Schema allows both "true" and "1" for a boolean, and files use either. The two epochs
    // lie 1462 days apart: 01.01.2023 plus 1461 days is 01.01.2027, and one more gives the 2nd.
    QTest::newRow("1904 as true") << QByteArray("<workbookPr date1904=\"true\"/>") << "02.01.2027";
    QTest::newRow("1904 as 1") << QByteArray("<workbookPr date1904=\"1\"/>") << "02.01.2027";
}

// A workbook's date system moves every date it shows by four years and a day.
void TstWorkbook::dateSystems()
{
    QFETCH(QByteArray, workbookPr);
    QFETCH(QString, shown);
    TZipMaker::TMembers members =
        TZipMaker::XlsxMembers({SheetOfCells("<c s=\"1\"><v>44927</v></c>")}, QByteArray(),
                               "<numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>", {0, 164});
    // The element goes ahead of the sheet list, where the format has it, so the date system is
    // known before any sheet is read.
    for (auto &member : members)
        if (member.first == "xl/workbook.xml")
            member.second.replace("<sheets>", workbookPr + "<sheets>");
    TKeyDataModel model;
    TImportParams params;
    params.FileHasHeader = false;
    QCOMPARE(Load(model, TZipMaker::Zip(members), params), QString());
    QCOMPARE(Cell(model, 0, 0), shown);
}

// The reader's own cell separator is no character a cell can hold: a unit separator stays; only a
// noncharacter written as an escape becomes U+FFFD.
void TstWorkbook::everyCharacterKept()
{
    TKeyDataModel model;
    TImportParams params;
    params.FileHasHeader = false;
    // Three cells, the first holding a control character and the second a noncharacter, both
    // written as escapes. If the reader's separator could get in through an escape, the row would
    // fall into more than three columns.
    QCOMPARE(Load(model,
                  TZipMaker::Xlsx({SheetOfCells("<c t=\"inlineStr\"><is><t>a_x001F_b</t></is></c>"
                                                "<c t=\"str\"><v>c_xFFFF_d</v></c><c><v>1</v></c>")}),
                  params),
             QString());
    QCOMPARE(model.columnCount(), 3);
    // The literal is in two parts because a b right after \x1F would be read as one more
    // hexadecimal digit of the escape.
    QCOMPARE(Cell(model, 0, 0), QStringLiteral("a\x1F"
                                               "b"));
    QCOMPARE(Cell(model, 0, 1), QStringLiteral("c\uFFFDd"));
    QCOMPARE(Cell(model, 0, 2), QStringLiteral("1"));
}

// A merged cell shows its first cell: text kept in the cells it covers is blanked, in the header too, and a
// row with nothing else is left out.
void TstWorkbook::mergedCells()
{
    // Builds a cell with its text inline, so the test needs no shared strings and the covered
    // cells can hold text of their own.
    auto text = [](const char *Ref, const char *Text) {
        return QByteArray("<c r=\"") + Ref + "\" t=\"inlineStr\"><is><t>" + Text + "</t></is></c>";
    };
    // Row 4 has nothing but B4, which lies under the merge A3:B4. Row 5 has just C5, so its first
    // two columns must come out empty.
    const QByteArray sheet = "<row r=\"1\">" + text("A1", "Имя") + text("B1", "скрыто") + text("C1", "Ключ") +
                             "</row><row r=\"2\">" + text("A2", "a") + text("B2", "b") + text("C2", "L1") +
                             "</row><row r=\"3\">" + text("A3", "c") + text("C3", "L2") +
                             "</row><row r=\"4\">" + text("B4", "под") + "</row><row r=\"5\">" +
                             text("C5", "L3") + "</row>";
    TZipMaker::TMembers members = TZipMaker::XlsxMembers({sheet});
    // The sheet is the last member of the list. The mergeCells element follows sheetData, as the
    // format orders it, so a reader going through once learns which cells are covered after it has
    // already passed them.
    members.last().second.replace("</sheetData>",
                                  "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:B1\"/>"
                                  "<mergeCell ref=\"A3:B4\"/></mergeCells>");
    TKeyDataModel model;
    QCOMPARE(Load(model, TZipMaker::Zip(members)), QString());
    // B1 lies under A1:B1, so its column has no title, but the column itself stays and Ключ is
    // still the third.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString());
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Ключ"));
    // Sheet rows 2, 3 and 5. Row 4 became blank once B4 was cleared, and blank rows are not kept.
    QCOMPARE(model.rowCount(), 3);
    // B2 is outside both merges and must keep its text; clearing the whole column would fail here.
    QCOMPARE(Cell(model, 0, 1), QStringLiteral("b"));
    QCOMPARE(Cell(model, 1, 0), QStringLiteral("c"));
    QCOMPARE(model.SourceLine(2), 5);
    QCOMPARE(Cell(model, 2, 2), QStringLiteral("L3"));
    QCOMPARE(model.columnCount(), 3);
}

// Paragraphs, spaces, repeated cells and rows, covered cells and comments, numbers shown in scientific
// notation.
void TstWorkbook::odsCells()
{
    // The first cell covers white space: text:s with a count of 2 gives two spaces, without a
    // count one, and a second paragraph a line break. Its comment is no cell text. The last row
    // element claims 1048570 rows of 1024 blank cells, the usual filling up to the sheet's end,
    // and must cost neither rows nor columns.
    const QByteArray tables =
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"1024\"/>"
        "<table:table-header-rows><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>a<text:s "
        "text:c=\"2\"/>b<text:s/><text:span>c</text:span></text:p><text:p>d<text:tab/>e</text:p>"
        "<office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\" "
        "office:value-type=\"string\"><text:p>r</text:p>"
        "</table:table-cell><table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"79161234567\"><text:p>7,91612E+10</text:p>"
        "</table:table-cell><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\">"
        "<text:p>TRUE</text:p></table:table-cell></table:table-row></table:table-header-rows>"
        "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"string\">"
        "<text:p>x</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>";
    TKeyDataModel model;
    TImportParams params;
    // Rows inside table-header-rows are ordinary data here; what counts as the header depends on
    // this setting alone.
    params.FileHasHeader = false;
    QCOMPARE(Load(model, TZipMaker::Ods(tables), params), QString());
    // One row plus the one repeated three times; the blank filling adds none.
    QCOMPARE(model.rowCount(), 4);
    // The covered cell is empty though it holds text, yet it keeps its column, so the number stays
    // in the fifth. That number comes from office:value, since the paragraph shows a shortened
    // 7,91612E+10.
    const QStringList shown{"a  b c\nd\te", "r", "r", QString(), "79161234567", "ИСТИНА"};
    for (int column = 0; column < shown.size(); ++column)
        QCOMPARE(Cell(model, 0, column), shown[column]);
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(Cell(model, 3, 0), QStringLiteral("x"));
    // Each copy of a repeated row has a line of its own: the third copy is sheet row 4, although
    // the XML has one element for all three.
    QCOMPARE(model.SourceLine(3), 4);
}

// A workbook under a .csv name is a workbook; text under an .xlsx name is text.
void TstWorkbook::toldByContent()
{
    QTemporaryDir dir;
    TKeyDataModel model;
    const QByteArray xlsx = ReadAll(Sample("operator-libreoffice.xlsx"));
    QCOMPARE(model.LoadFromFile(WriteFixture(dir, QStringLiteral("keys.csv"), xlsx), TImportParams()),
             QString());
    // Six rows show that the workbook was recognised by its bytes; read as text, the archive would
    // not give this table.
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(
        model.LoadFromFile(WriteFixture(dir, QStringLiteral("keys.xlsx"), "N;Key\n1;L1\n"), TImportParams()),
        QString());
    QCOMPARE(model.rowCount(), 1);
    // The same model held a workbook a moment ago, so the zero also shows that the sheet details
    // are cleared when a text table is loaded.
    QCOMPARE(model.Sheet().Count, 0);
    QCOMPARE(FormatOf(ReadAll(Sample("operator.fods"))), TWorkbookReader::TFormat::FlatXml);
    // XML by itself is not enough for a flat workbook: a document with another root element is
    // left to the text reader.
    QCOMPARE(FormatOf("<?xml version=\"1.0\"?><keys/>"), TWorkbookReader::TFormat::Text);
}

// Where the file cannot be opened twice, the shared strings are read before the sheet: the same cells.
void TstWorkbook::stringsWithoutSecondDevice()
{
    // This type is neither a file nor a buffer, so no second view of the archive can be opened to
    // stream strings and sheet side by side.
    TOnceDevice device(ReadAll(Sample("operator-libreoffice.xlsx")));
    TKeyDataModel model;
    QCOMPARE(model.LoadFromDevice(device, QStringLiteral("book"), TImportParams()), QString());
    QCOMPARE(model.rowCount(), 6);
    // Names and keys of this sample compared here guard against string numbers being resolved
    // wrongly when the order of reading changes.
    QCOMPARE(Cell(model, 1, 0), QStringLiteral("Кузнецов; Олег"));
    QCOMPARE(Cell(model, 5, 2), QStringLiteral("W12345678"));
}

// The third column has two uses: an expected key, or the start of the refusal. sheetChoice tells
// them apart by how the text begins.
void TstWorkbook::sheetChoice_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("key"); // the first row's key, or the message's start
    for (const char *name : {"operator-libreoffice.xlsx", "operator-libreoffice.ods", "operator.fods"}) {
        QTest::addRow("%s, first", name) << Sample(name) << QString() << "L0000123A4F2C";
        // The choice is text even when it is a number, as it would come from the command line.
        // Sheet 2 and the sheet named Архив are the same one, so both rows expect one key.
        QTest::addRow("%s, number 2", name) << Sample(name) << "2"
                                            << "W99999";
        QTest::addRow("%s, by name", name) << Sample(name) << "Архив"
                                           << "W99999";
        // The message lists the sheets there are. The row for number 3 checks the beginning alone.
        QTest::addRow("%s, no such name", name) << Sample(name) << "Склад"
                                                << "В книге нет листа «Склад» (листы: Ключи, Архив)";
        QTest::addRow("%s, no such number", name) << Sample(name) << "3"
                                                  << "В книге нет листа «3»";
    }
}

void TstWorkbook::sheetChoice()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, key);
    TImportParams params;
    params.Sheet = sheet;
    TKeyDataModel model;
    const QString error = model.LoadFromFile(file, params);
    // No expected key begins with these words, so they mark the rows that must fail. The message
    // goes on to name the file, so just its start is compared.
    if (key.startsWith(QStringLiteral("В книге"))) {
        QVERIFY2(error.startsWith(key), qPrintable(error));
        return;
    }
    QCOMPARE(error, QString());
    // The two sheets are laid out differently: the second has the key in column 1, the first has
    // the phone there and the key in column 2.
    const int keyColumn = model.headerData(1, Qt::Horizontal).toString() == QStringLiteral("Ключ") ? 1 : 2;
    QCOMPARE(Cell(model, 0, keyColumn), key);
}

void TstWorkbook::badWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = ReadAll(Sample("operator-libreoffice.xlsx"));
    QByteArray damaged = good;
    // The 400 bytes are overwritten and not inserted, so offsets in the archive remain right and
    // the damage lies within the content.
    damaged.replace(damaged.size() / 3, 400, QByteArray(400, 'x'));
    QTest::newRow("damaged zip") << damaged << "Файл книги повреждён или обрезан";
    // A zip keeps its directory at the end, so cutting off the second half takes that away, while
    // the signature at the start still says that it is a zip.
    QTest::newRow("truncated") << good.left(good.size() / 2) << "Файл книги повреждён или обрезан";
    QTest::newRow("only the signature") << QByteArray("PK\x03\x04") << "Файл книги повреждён или обрезан";
    QTest::newRow("encrypted .xlsx") << CompoundFile(QStringLiteral("EncryptedPackage"))
                                     << "Файл книги защищён паролем";
    // The name takes 32 bytes and starts 10 bytes before the 1 MiB mark, so five characters lie
    // before it and eleven after. A search that looked at each chunk alone would miss it and
    // report an old .xls.
    QTest::newRow("encrypted .xlsx, the name across a read chunk")
        << CompoundFile(QStringLiteral("EncryptedPackage"), (1 << 20) - 10) << "Файл книги защищён паролем";
    // The password is told from the encryption-data entry in the manifest. The content is not XML,
    // so reading it first would give the message for a damaged file instead.
    QTest::newRow("encrypted .ods")
        << TZipMaker::Zip(
               {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                {"META-INF/manifest.xml",
                 "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                 "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                 "</manifest:file-entry></manifest:manifest>"},
                {"content.xml", "\x8f\x11 encrypted"}})
        << "Файл книги защищён паролем";
    QTest::newRow("old .xls")
        << CompoundFile(QStringLiteral("Workbook"))
        << "Книга в старом двоичном формате (.xls) не читается: сохраните её в электронной "
           "таблице как .xlsx, .ods или .csv";
    // Both this archive and the next are sound zips; the second even has an OpenDocument type, but
    // for text. They must not be called damaged.
    QTest::newRow("a zip of something else")
        << TZipMaker::Zip({{"word/document.xml", "<w/>"}}) << "Файл не является книгой электронной таблицы";
    QTest::newRow("a text document") << TZipMaker::Zip(
                                            {{"mimetype", "application/vnd.oasis.opendocument.text"}})
                                     << "Файл не является книгой электронной таблицы";
    QTest::newRow("no sheets, .xlsx") << TZipMaker::Xlsx({}) << "В книге нет ни одного листа";
    QTest::newRow("no sheets, .ods") << TZipMaker::Ods(QByteArray()) << "В книге нет ни одного листа";
    // The filled second sheet does not replace the empty first one: with no choice made, the first
    // sheet is meant, and the user is told.
    QTest::newRow("empty first sheet, .xlsx")
        << TZipMaker::Xlsx({"<row r=\"1\"/>", SheetOfCells("<c><v>1</v></c>")}) << "Лист «Лист1» книги пуст";
    QTest::newRow("empty first sheet, .ods")
        << TZipMaker::Ods(
               "<table:table table:name=\"A\"><table:table-row><table:table-cell/></table:table-row>"
               "</table:table>")
        << "Лист «A» книги пуст";
    TZipMaker::TMembers doctype = TZipMaker::XlsxMembers({SheetOfCells("<c><v>1</v></c>")});
    // The entity is declared but not used anywhere, so the refusal has to come from the
    // declaration itself. The replacement goes right after the XML declaration, the place where a
    // DOCTYPE may stand.
    doctype.last().second.replace(
        "<?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY big \"xxxxxxxxxx\">]>");
    QTest::newRow("DOCTYPE") << TZipMaker::Zip(doctype) << "Книга содержит объявление DOCTYPE";
    TZipMaker::TMembers external = TZipMaker::XlsxMembers({SheetOfCells("<c t=\"str\"><v>&e;</v></c>")});
    external.last().second.replace(
        "<?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>");
    QTest::newRow("external entity") << TZipMaker::Zip(external) << "Книга содержит объявление DOCTYPE";
    // The shared strings are a separate XML document, read apart from the sheet, so the same rule
    // needs a row of its own. The sheet here is in order and points at string 0.
    TZipMaker::TMembers strings =
        TZipMaker::XlsxMembers({SheetOfCells("<c t=\"s\"><v>0</v></c>")}, "<si><t>a</t></si>");
    for (auto &member : strings)
        if (member.first == "xl/sharedStrings.xml")
            member.second.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?><!DOCTYPE sst>");
    QTest::newRow("DOCTYPE in the shared strings")
        << TZipMaker::Zip(strings) << "Книга содержит объявление DOCTYPE";
    // With no DOCTYPE there is nothing that could define the entity, so this is plain malformed
    // XML and gets the message for damage.
    QTest::newRow("undeclared entity") << TZipMaker::Xlsx({SheetOfCells("<c t=\"str\"><v>&e;</v></c>")})
                                       << "Файл книги повреждён или обрезан";
    QTest::newRow("cells out of order")
        << TZipMaker::Xlsx({SheetOfCells("<c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c>")})
        << "Ячейки листа идут не по порядку (A1)";
    // The cell stands in row 1 and claims row 2. Its reference is believed neither way; the sheet
    // is refused, because a wrong row would be reported to the user.
    QTest::newRow("cell of another row") << TZipMaker::Xlsx({SheetOfCells("<c r=\"A2\"><v>1</v></c>")})
                                         << "Ячейки листа идут не по порядку (A2)";
    QTest::newRow("rows out of order")
        << TZipMaker::Xlsx({"<row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"})
        << "Ячейки листа идут не по порядку (строка 2)";
    // Row numbers must grow strictly, so an equal number counts as out of order too; otherwise two
    // rows of the table would share one sheet line.
    QTest::newRow("a row number twice")
        << TZipMaker::Xlsx({"<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"
                            "<row r=\"2\"><c><v>3</v></c></row>"})
        << "Ячейки листа идут не по порядку (строка 2)";
    // Columns end at XFD, number 16384. XFE is 24 * 676 + 6 * 26 + 5 = 16385, one too far.
    QTest::newRow("column out of range") << TZipMaker::Xlsx({SheetOfCells("<c r=\"XFE1\"><v>1</v></c>")})
                                         << "Ссылка на ячейку за пределами листа (XFE1)";
    // Rows end at 1048576, which is 2 to the 20th; this is the next one.
    QTest::newRow("row out of range") << TZipMaker::Xlsx({"<row r=\"1048577\"><c><v>1</v></c></row>"})
                                      << "Ссылка на ячейку за пределами листа (строка 1048577)";
    QTest::newRow("no cell reference") << TZipMaker::Xlsx({SheetOfCells("<c r=\"1A\"><v>1</v></c>")})
                                       << "Ссылка на ячейку за пределами листа (1A)";
    // No reference stands in the file: the address in the message is worked out from the repeat
    // count, 16385 cells from column A on.
    QTest::newRow("ods cell out of range")
        << TZipMaker::Ods(
               "<table:table table:name=\"A\"><table:table-row><table:table-cell "
               "table:number-columns-repeated=\"16385\" office:value-type=\"string\"><text:p>x</text:p>"
               "</table:table-cell></table:table-row></table:table>")
        << "Ссылка на ячейку за пределами листа (XFE1)";
    // The message names A1 though the cell has no reference, so the position counted by the reader
    // is what gets reported.
    QTest::newRow("bad shared string")
        << TZipMaker::Xlsx({SheetOfCells("<c t=\"s\"><v>7</v></c>")})
        << "Файл книги повреждён или обрезан (xl/sharedStrings.xml: нет строки 7 для ячейки A1)";
    QTest::newRow("broken XML") << TZipMaker::Xlsx({SheetOfCells("<c><v>1</c>")})
                                << "Файл книги повреждён или обрезан (xl/worksheets/sheet1.xml)";
    const QList<QByteArray> oneCell{SheetOfCells("<c><v>1</v></c>")};
    // Sheets are found through a relationship id. Changing the id in the workbook alone leaves the
    // sheet's member in place but with nothing leading to it.
    QTest::newRow("sheet without its relationship")
        << XlsxWith(oneCell, "xl/workbook.xml", [](QByteArray &Xml) { Xml.replace("rId1", "rId9"); })
        << "Файл книги повреждён или обрезан (xl/_rels/workbook.xml.rels: нет связи «rId9» листа «Лист1»)";
    TZipMaker::TMembers noRelations = TZipMaker::XlsxMembers(oneCell);
    // Member 2 of the list is xl/_rels/workbook.xml.rels, as the expected message shows; a change
    // in the order of XlsxMembers would remove something else here.
    noRelations.removeAt(2);
    QTest::newRow("no workbook relationships")
        << TZipMaker::Zip(noRelations) << "Файл книги повреждён или обрезан (xl/_rels/workbook.xml.rels)";
    // The strings' relationship now leads to the sheet, which is good XML but has no strings.
    // String 0 is then missing, and the message names the member that was actually read.
    QTest::newRow("shared strings that are the sheet")
        << XlsxWith({SheetOfCells("<c t=\"s\"><v>0</v></c>")}, "xl/_rels/workbook.xml.rels",
                    [](QByteArray &Xml) {
                        Xml.replace("Target=\"sharedStrings.xml\"", "Target=\"worksheets/sheet1.xml\"");
                    })
        << "Файл книги повреждён или обрезан (xl/worksheets/sheet1.xml: нет строки 0 для ячейки A1)";
    QByteArray manyCells;
    // Counting from 0 up to and including 16384 makes 16385 cells, one more than a row can have.
    for (int i = 0; i <= 16384; ++i)
        manyCells += "<c><v>1</v></c>";
    QTest::newRow("cells without references past the last column")
        << TZipMaker::Xlsx({SheetOfCells(manyCells)}) << "Ссылка на ячейку за пределами листа (XFE1)";
    // The first sheet does have a cell, but an empty one, and still counts as empty. The message
    // then points to the first sheet with content and gives the option that picks it.
    QTest::newRow("empty first sheet, filled second, .xlsx")
        << TZipMaker::Xlsx({"<row r=\"1\"><c/></row>", SheetOfCells("<c><v>1</v></c>")})
        << "Лист «Лист1» книги пуст; лист 2 «Лист2» не пуст: --sheet 2: book";
    // Sheet B has a row with an empty cell, so the search must look at content, pass over it and
    // suggest sheet 3.
    QTest::newRow("empty first sheet, filled third, .ods")
        << TZipMaker::Ods("<table:table table:name=\"A\"/><table:table table:name=\"B\"><table:table-row>"
                          "<table:table-cell/></table:table-row></table:table><table:table table:name=\"C\">"
                          "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\">"
                          "<text:p>1</text:p></table:table-cell></table:table-row></table:table>")
        << "Лист «A» книги пуст; лист 3 «C» не пуст: --sheet 3: book";
}

// Each refused with its message naming the file; the table open before stays.
void TstWorkbook::badWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TKeyDataModel model;
    // A good table goes in first, so the checks at the end can show that a refused workbook left
    // it in place.
    QCOMPARE(Load(model, "N;Key\n1;L1\n2;L2\n"), QString());
    const QString error = Load(model, bytes);
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // Messages end with the name of the source. Checking the start and the end separately leaves
    // room for details between them.
    QVERIFY2(error.endsWith(QStringLiteral(": book")), qPrintable(error));
    // Two rows and the last key are those of the table loaded first: the model is not emptied or
    // half filled by the failed load.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(Cell(model, 1, 1), QStringLiteral("L2"));
}

// The largest sheet there is: its far corner is a cell like any other, read without room for the rows
// and columns between.
void TstWorkbook::largestSheet()
{
    TKeyDataModel model;
    TImportParams params;
    params.FileHasHeader = false;
    // The two cells sit in opposite corners of a sheet of 1048576 by 16384, over 17 thousand
    // million places. Keeping room for each would exhaust memory, so the time and memory this test
    // takes are part of what it checks.
    QCOMPARE(Load(model,
                  TZipMaker::Xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                   "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>"}),
                  params),
             QString());
    // The blank rows between are not kept, but the second row still knows its sheet line, and its
    // value still has the last column's index, 16383.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 16384);
    QCOMPARE(model.SourceLine(1), 1048576);
    QCOMPARE(Cell(model, 1, 16383), QStringLiteral("2"));
    QCOMPARE(Cell(model, 1, 0), QString());
}

// A member that inflates beyond the bound stops the reading, whether its stated size says so or not, and
// so does a sheet whose repeated cells would fill the largest sheet.
void TstWorkbook::boundedInflation()
{
    const qint64 bound = 1 << 20;
    // About 36 bytes a row make over 1.4 million bytes of XML, more than the 1 MiB bound, while
    // the repetition lets it pack far smaller.
    QByteArray rows;
    for (int row = 1; row <= 40000; ++row)
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c><v>1</v></c></row>";
    const QByteArray big = TZipMaker::Xlsx({rows});
    // Makes sure that the packed file itself is under the bound, so a refusal can come just from
    // the inflated size.
    QVERIFY(big.size() < bound);
    // The same file is read without error when the bound is large, which shows that the later
    // refusals are due to the bound and not to the file.
    QCOMPARE(ReadBounded(big, 64 << 20), TWorkbookError::None);
    QCOMPARE(ReadBounded(big, bound), TWorkbookError::TooLarge); // stated
    // Every member now states 200 bytes, so a check of the stated size alone would let it through;
    // the count has to be kept while inflating. Both kinds are accepted, as the mismatch may be
    // noticed before the bound is reached or after.
    const TWorkbookError::TKind lying = ReadBounded(WithStatedSize(big, 200), bound);
    QVERIFY(lying == TWorkbookError::Damaged || lying == TWorkbookError::TooLarge);
    // The counts ask for 1048576 * 16384 cells, 2 to the 34th, out of a few hundred bytes of XML.
    // The time limit below shows that the refusal does not come after long expansion.
    const QByteArray full = TZipMaker::Ods(
        "<table:table table:name=\"A\"><table:table-row table:number-rows-repeated=\"1048576\">"
        "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"string\">"
        "<text:p>x</text:p></table:table-cell></table:table-row></table:table>");
    qint64 elapsed = 0;
    QCOMPARE(ReadBounded(full, bound, &elapsed), TWorkbookError::TooLarge);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    // Spaces written as counts: a cell can claim any length in a few bytes.
    const QByteArray spaces = TZipMaker::Ods(
        "<table:table table:name=\"A\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>x" +
        QByteArray(20, ' ').replace(" ", "<text:s text:c=\"65536\"/>") +
        "</text:p></table:table-cell></table:table-row></table:table>");
    // Twenty counts of 65536 make 1310720 spaces: over a line bound of 100000 and under one of 2
    // << 20, so the same file is refused here and read in the next line.
    QCOMPARE(ReadBounded(spaces, bound, nullptr, 100000), TWorkbookError::LineTooLong);
    QCOMPARE(ReadBounded(spaces, 64 << 20, nullptr, 2 << 20), TWorkbookError::None);
}

void TstWorkbook::bombs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    // Both runs are 4 MiB, four times the line bound that bombs sets, so keeping one whole
    // anywhere goes over it.
    const QByteArray blanks(4 << 20, ' ');
    const QByteArray letters(4 << 20, 'x');
    const QByteArray cell = SheetOfCells("<c><v>1</v></c>");
    // White space between elements carries no meaning, so its length must not count against the
    // line bound; the workbook reads as if it were not there.
    QTest::newRow("blanks between elements are dropped")
        << TZipMaker::Xlsx({blanks + cell + blanks}) << int(TWorkbookError::None);
    QTest::newRow("blanks between .ods elements are dropped")
        << TZipMaker::Ods("<table:table table:name=\"A\">" + blanks +
                          "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>x</text:p>"
                          "</table:table-cell></table:table-row></table:table>")
        << int(TWorkbookError::None);
    // The same blanks inside a cell's text do count, as they are content there.
    QTest::newRow("blanks in a cell")
        << TZipMaker::Xlsx(
               {SheetOfCells("<c t=\"inlineStr\"><is><t xml:space=\"preserve\">" + blanks + "</t></is></c>")})
        << int(TWorkbookError::LineTooLong);
    QTest::newRow("letters in a cell") << TZipMaker::Xlsx({SheetOfCells("<c><v>" + letters + "</v></c>")})
                                       << int(TWorkbookError::LineTooLong);
    // The long text is in the shared strings and the cell just refers to it, so the bound has to
    // hold in that reader too.
    QTest::newRow("letters in a shared string")
        << TZipMaker::Xlsx({SheetOfCells("<c t=\"s\"><v>0</v></c>")}, "<si><t>" + letters + "</t></si>")
        << int(TWorkbookError::LineTooLong);
    QTest::newRow("letters in an .ods paragraph")
        << TZipMaker::Ods("<table:table table:name=\"A\"><table:table-row><table:table-cell><text:p>" +
                          letters + "</text:p></table:table-cell></table:table-row></table:table>")
        << int(TWorkbookError::LineTooLong);
    // This text belongs to no cell and would be thrown away, but the XML parser might still gather
    // it whole. The rows for a comment and an attribute are about the same thing.
    QTest::newRow("letters between elements")
        << TZipMaker::Xlsx({letters + cell}) << int(TWorkbookError::LineTooLong);
    QTest::newRow("a comment") << TZipMaker::Xlsx({"<!--" + letters + "-->" + cell})
                               << int(TWorkbookError::LineTooLong);
    QTest::newRow("an attribute") << TZipMaker::Xlsx(
                                         {"<row r=\"1\" x=\"" + letters + "\">" + "<c><v>1</v></c></row>"})
                                  << int(TWorkbookError::LineTooLong);
    // The > after the first 1000 letters does not end anything inside CDATA. The length must go on
    // being counted past it, and not begin again as if a tag had closed.
    QTest::newRow("CDATA with '>' inside")
        << TZipMaker::Xlsx(
               {SheetOfCells("<c><v><![CDATA[" + QByteArray(letters).replace(1000, 1, ">") + "]]></v></c>")})
        << int(TWorkbookError::LineTooLong);
    // Repeats: 50,000 rows of 16384 cells (1.6 GB), refused from their counts.
    QTest::newRow("repeated rows and cells")
        << TZipMaker::Ods("<table:table table:name=\"A\"><table:table-row table:number-rows-repeated="
                          "\"50000\"><table:table-cell table:number-columns-repeated=\"16384\" "
                          "office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
                          "</table:table-row></table:table>")
        << int(TWorkbookError::TooLarge);
    // With one cell to a row the size stays small, so here it is the row bound of 100000 that must
    // stop the repeat, not the byte bound.
    QTest::newRow("repeated rows past the row bound")
        << TZipMaker::Ods("<table:table table:name=\"A\"><table:table-row table:number-rows-repeated="
                          "\"200000\"><table:table-cell office:value-type=\"string\"><text:p>x</text:p>"
                          "</table:table-cell></table:table-row></table:table>")
        << int(TWorkbookError::TooManyRows);
    QByteArray rowsPastTheBound;
    // One more than the bound, 100001 rows, to check the exact edge; the rows have no numbers and
    // are counted as they come.
    for (int i = 0; i <= 100000; ++i)
        rowsPastTheBound += "<row><c><v>1</v></c></row>";
    QTest::newRow("one row past the row bound")
        << TZipMaker::Xlsx({rowsPastTheBound}) << int(TWorkbookError::TooManyRows);
}

// No run of XML text is built past the line bound, nor a repeat expanded past the table's: each ends in
// its message; white space that means nothing is not kept at all.
void TstWorkbook::bombs()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    // Smaller than the defaults, so the 4 MiB runs are enough to pass them. The byte bound stays
    // well above, which leaves the line and row bounds to be met first, except where a repeat is
    // meant to fill the table.
    TTableReader::TLimits limits;
    limits.MaxBytes = 64 << 20;
    limits.MaxLineUnits = 1 << 20;
    limits.MaxRows = 100000;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TWorkbookReader reader(false, QString(), limits);
    // Read must return true exactly when no error is set; callers may rely on either.
    QCOMPARE(reader.Read(buffer, TWorkbookReader::FormatOf(buffer)), kind == TWorkbookError::None);
    QCOMPARE(int(reader.Error().Kind), kind);
    // The number in the message is the limit given above, 1 << 20, and not a fixed text.
    if (kind == TWorkbookError::LineTooLong)
        QCOMPARE(reader.Message(QStringLiteral("book")),
                 QStringLiteral("Слишком длинная строка в таблице (больше 1048576 знаков): book"));
    if (kind != TWorkbookError::None)
        return;
    // The table is taken after a successful read; the failing rows have returned by now.
    const TTableText table = reader.TakeTable();
    QCOMPARE(table.RowCount(), 1);
    QString line;
    // Both workbooks that are accepted hold one cell with one character, so any blanks that had
    // been kept would make this longer than 1.
    QCOMPARE(table.LineAt(0, line).size(), 1);
}

void TstWorkbook::sheetNameBeforeNumber_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("passed");
    // Each sheet's one cell repeats the sheet's name, so the test can tell from the content which
    // sheet was really read.
    auto ods = [](const QList<QByteArray> &Names) {
        QByteArray tables;
        for (const QByteArray &name : Names)
            tables += "<table:table table:name=\"" + name +
                      "\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + name +
                      "</text:p></table:table-cell></table:table-row></table:table>";
        return TZipMaker::Ods(tables);
    };
    QList<QByteArray> sheets;
    for (const char *name : {"Ключи", "1", "3"})
        sheets.append(SheetOfCells(QByteArray("<c t=\"inlineStr\"><is><t>") + name + "</t></is></c>"));
    // The names become Ключи, 1 and 3, matching the cells made above. Just the workbook's list is
    // changed; the sheets' members and relationships stay as they are.
    const QByteArray xlsx = XlsxWith(sheets, "xl/workbook.xml", [](QByteArray &Xml) {
        Xml.replace("name=\"Лист1\"", "name=\"Ключи\"").replace("Лист2", "1").replace("Лист3", "3");
    });
    // Sheet 2 is named 1, so the choice "1" gives sheet 2, and the passed number 1 is the sheet
    // that counting would have given.
    QTest::newRow(".xlsx, a later sheet named 1") << xlsx << "1" << 2 << 1;
    // Name and number lead to the same sheet, so nothing was passed over and the number is 0.
    QTest::newRow(".xlsx, sheet 3 named 3") << xlsx << "3" << 3 << 0;
    QTest::newRow(".xlsx, sheet 2 by number") << xlsx << "2" << 2 << 0;
    QTest::newRow(".ods, a later sheet named 1") << ods({"Ключи", "1"}) << "1" << 2 << 1;
    // The other way round: the sheet named 2 comes first, and the one passed over is a later one.
    // The reader must still find out that a sheet 2 exists after it has its match.
    QTest::newRow(".ods, an earlier sheet named 2") << ods({"2", "Ключи"}) << "2" << 1 << 2;
    QTest::newRow(".ods, no sheet of that name") << ods({"Ключи", "Архив"}) << "2" << 2 << 0;
}

// A choice that is both a sheet's name and a number takes the name, and says which sheet it passed over.
void TstWorkbook::sheetNameBeforeNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, choice);
    QFETCH(int, number);
    QFETCH(int, passed);
    TKeyDataModel model;
    TImportParams params;
    params.FileHasHeader = false;
    params.Sheet = choice;
    QCOMPARE(Load(model, bytes, params), QString());
    QCOMPARE(model.Sheet().Number, number);
    // Compares the content with the name, so a right number with the wrong sheet's cells would
    // fail.
    QCOMPARE(Cell(model, 0, 0), model.Sheet().Name);
    QCOMPARE(model.Sheet().PassedNumber, passed);
    // The note for the user appears exactly when some sheet was passed over, so an ordinary choice
    // adds no noise to the output.
    QCOMPARE(model.Sheet().ChoiceNote().isEmpty(), passed == 0);
}

void TstWorkbook::consoleBuild()
{
    TKeysRunner keys(QStringLiteral(TORVIK_KEYS));
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("keys.txt"));
    // The column counts from 0 as in TImportParams, so 2 is the key column.
    const TKeysRun run = keys.Run({"build", Sample("operator-gnumeric.xlsx"), "--column", "2", "--txt", txt});
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.startsWith(QStringLiteral("Прочитан лист «Ключи» (1 из 2)\nПрочитано строк: 6\n")),
             qPrintable(run.Out));
    // Each line has a type and 16 digits, sorted by type and then by value, not in the order of
    // the sheet. For example W12345678 is decimal and becomes hexadecimal bc614e. The lines end in
    // CR LF, which is why the file is compared as bytes.
    QCOMPARE(ReadAll(txt), QByteArray("1 00000000123a4f2c\r\n3 0000000000123456\r\n3 000000000012ab34\r\n"
                                      "3 0000000000bc614e\r\n3 0001234567890123\r\n5 00000000008c41f2\r\n"));
    // With the phones taken as keys, the finding on standard output names sheet row 3, the same
    // row that samples checks in the window's table.
    const TKeysRun phones = keys.Run({"build", Sample("operator-libreoffice.ods"), "--column", "1"});
    QVERIFY2(
        phones.Out.contains(QStringLiteral("  строка 3: 89161234567 - похоже на номер телефона без «+»")),
        qPrintable(phones.Out));
    // With a single sheet there was nothing to choose, so no line about the sheet is printed. The
    // count is 0 because the one row is taken as the header.
    const TKeysRun oneSheet = keys.Run(
        {"build", WriteFixture(dir, "one.xlsx", TZipMaker::Xlsx({SheetOfCells("<c><v>1</v></c>")}))});
    QVERIFY2(oneSheet.Out.startsWith(QStringLiteral("Прочитано строк: 0\n")), qPrintable(oneSheet.Out));
}

void TstWorkbook::consoleSheetAndDiff()
{
    TKeysRunner keys(QStringLiteral(TORVIK_KEYS));
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("archive.txt"));
    // The name and the number of the same sheet must give the same first line and the same list.
    for (const QString &sheet : {QStringLiteral("Архив"), QStringLiteral("2")}) {
        const TKeysRun run =
            keys.Run({"build", Sample("operator.fods"), "--sheet", sheet, "--column", "1", "--txt", txt});
        QCOMPARE(run.Exit, 0);
        QVERIFY2(run.Out.startsWith(QStringLiteral("Прочитан лист «Архив» (2 из 2)\n")), qPrintable(run.Out));
        // W99999 is decimal 99999, which is 1869f in hexadecimal.
        QCOMPARE(ReadAll(txt), QByteArray("3 000000000001869f\r\n"));
    }
    // The exit code is 0 when both lists are equal and 1 when they differ, as the last run in this
    // test shows.
    const TKeysRun same = keys.Run(
        {"diff", Sample("operator-libreoffice.xlsx"), Sample("operator-libreoffice.ods"), "--column", "2"});
    QCOMPARE(same.Exit, 0);
    QCOMPARE(same.Out, QStringLiteral("Только в A (удалены): 0, только в B (добавлены): 0, в обоих: 6\n"));
    // For diff the line about the sheet goes to standard error, so standard output has nothing but
    // the result and can be read by another program.
    QVERIFY2(same.Err.contains(QStringLiteral(": прочитан лист «Ключи» (1 из 2)")), qPrintable(same.Err));
    // Uses the list that the loop above wrote, so it must come after it. The sheet choice is meant
    // for the workbook; the text file beside it has no sheets and is still accepted.
    const TKeysRun archive =
        keys.Run({"diff", txt, Sample("operator-gnumeric.xlsx"), "--sheet", "Архив", "--column", "1"});
    QCOMPARE(archive.Exit, 0);
    // Now the sheet is not chosen, so the first one is read and the two lists differ. The JSON
    // output carries the sheet's name in a field of its own.
    const TKeysRun changed =
        keys.Run({"diff", txt, Sample("operator-gnumeric.xlsx"), "--column", "1", "--json"});
    QCOMPARE(changed.Exit, 1);
    QVERIFY2(changed.Out.contains(QStringLiteral("\"sheet\": \"Ключи\"")), qPrintable(changed.Out));
}

void TstWorkbook::consoleRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such sheet") << QStringList{"build", Sample("operator-libreoffice.xlsx"), "--sheet",
                                                  "Склад"}
                                   << 1 << "В книге нет листа «Склад» (листы: Ключи, Архив): ";
    // A blank option is a mistake in the command and exits with 2, before any workbook matters; a
    // sheet that the file lacks exits with 1.
    QTest::newRow("empty sheet option")
        << QStringList{"build", Sample("operator-libreoffice.xlsx"), "--sheet", " "} << 2
        << "Не задан лист для --sheet";
    QTest::newRow("write, no such sheet")
        << QStringList{"write", Sample("operator.fods"), "--sheet", "9"} << 1 << "В книге нет листа «9»";
    // The command inspect takes key lists, so a workbook is refused with a hint to the command
    // that makes a list out of it.
    QTest::newRow("inspect")
        << QStringList{"inspect", Sample("operator-libreoffice.ods")} << 1
        << " - книга электронной таблицы, а не список ключей; список из неё строит команда build";
}

void TstWorkbook::consoleRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, message);
    TKeysRunner keys(QStringLiteral(TORVIK_KEYS));
    const TKeysRun run = keys.Run(args);
    QCOMPARE(run.Exit, exit);
    // The message may stand anywhere in the error output, since the program can print the file's
    // name before or after it.
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
}

// The console on a cell past the real line bound (a 64 KB file), and on a name that is also a number.
void TstWorkbook::consoleOnBombsAndNames()
{
    TKeysRunner keys(QStringLiteral(TORVIK_KEYS));
    QTemporaryDir dir;
    // One letter more than the real bound of 64 << 20, which is 67108864 and appears in the
    // expected message. A run of one letter packs about a thousandfold, so the file itself stays
    // small.
    const QString bomb = WriteFixture(
        dir, "bomb.xlsx",
        TZipMaker::Xlsx({SheetOfCells("<c><v>" + QByteArray((64 << 20) + 1, 'x') + "</v></c>")}));
    const TKeysRun refused = keys.Run({"build", bomb});
    QCOMPARE(refused.Exit, 1);
    QVERIFY2(
        refused.Err.contains(QStringLiteral("Слишком длинная строка в таблице (больше 67108864 знаков): ")),
        qPrintable(refused.Err));
    // The first sheet is empty and the second is named 1. If the number won, the build would be
    // refused for an empty sheet instead of reading the key.
    const QString named = WriteFixture(
        dir, "named.ods",
        TZipMaker::Ods(
            "<table:table table:name=\"Ключи\"/><table:table table:name=\"1\"><table:table-row>"
            "<table:table-cell office:value-type=\"string\"><text:p>L12</text:p></table:table-cell>"
            "</table:table-row></table:table>"));
    // The sheet has a single row, which would be used up as the header without --no-header.
    const TKeysRun run = keys.Run({"build", named, "--sheet", "1", "--no-header", "--column", "1"});
    QCOMPARE(run.Exit, 0);
    // The second line tells the user that the name was followed and which sheet the number would
    // have given.
    QVERIFY2(
        run.Out.startsWith(QStringLiteral(
            "Прочитан лист «1» (2 из 2)\nЛист выбран по имени «1» (лист 2 из 2), а не по номеру: лист 1 — "
            "«Ключи»\n")),
        qPrintable(run.Out));
}

// Starts a QCoreApplication and not a windowed one, so the tests run without a display; the models
// need none. The moc file included after it is required because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TstWorkbook)
#include "tst_workbook.moc"
