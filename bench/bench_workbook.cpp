// A big workbook's way to a key file, side by side with Debian's xlsx2csv converting the same file to CSV
// alone. Run on demand: build/bench/bench_workbook [rows] [runs]   (default 1000000 rows, 3 runs; needs
// the xlsx2csv package)
//
// It writes an .xlsx of that many rows and five columns as LibreOffice Calc lays one out (shared strings
// for the texts, a "\+0" phone column, row attributes on every row), then prints the medians of the wall
// times of `torvik-keys build BOOK --column 2 --tvk DIR` and `xlsx2csv BOOK OUT.csv`, their ratio (the goal:
// at most 0.5), and the peak memory of torvik-keys as a multiple of the sheet XML's size (the goal: at
// most 4).
#include "TChildRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <vector>

namespace {

// The root elements of the sheet, the shared strings, the workbook and the styles all carry this
// attribute, so a change here reaches four members of the archive.
const QByteArray MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
// Repeated on every row, these bytes count in the sheet XML's size, against which the peak memory
// is measured: shortening them makes the printed multiple larger for the same memory.
const QByteArray RowAttributes = "customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" "
                                 "outlineLevel=\"0\" collapsed=\"false\"";

// For the small fixed members, written in one piece. The member is closed before the error is
// asked for, so that the result covers the closing as well; it also has to be closed before the
// next one can be opened in the same archive.
bool AddMember(QuaZip &Zip, const QString &Name, const QByteArray &Bytes)
{
    QuaZipFile file(&Zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(Name)))
        return false;
    file.write(Bytes);
    file.close();
    return file.getZipError() == 0;
}

// Column 'C' and row 12 give "C12". One letter is all it can take, so the columns end at Z.
QByteArray ColumnRef(char Column, int Row) { return Column + QByteArray::number(Row); }

// With t="s" the value is not the text but its zero-based place among the shared strings, so Index
// has to agree with the order in which WriteSharedStrings puts them.
QByteArray StringCell(char Column, int Row, int Index)
{
    return "<c r=\"" + ColumnRef(Column, Row) + "\" s=\"0\" t=\"s\"><v>" + QByteArray::number(Index) +
           "</v></c>";
}

// Style is the zero-based place of an xf in the cellXfs of styles.xml: 0 is General, 1 is the
// "\+0" format, which shows 79000000000 as +79000000000. Value has 64 bits because such a phone
// number does not fit into an int.
QByteArray NumberCell(char Column, int Row, int Style, qint64 Value)
{
    return "<c r=\"" + ColumnRef(Column, Row) + "\" s=\"" + QByteArray::number(Style) + "\" t=\"n\"><v>" +
           QByteArray::number(Value) + "</v></c>";
}

// The shared strings: the header's five, three notes, then each row's name and key.
const int FixedStrings = 8;

// A member written a chunk at a time, so that the benchmark itself stays small: the peak memory the system
// tells for a child counts the parent's too.
class TStreamedMember
{
public:
    TStreamedMember(QuaZip &Zip, const QString &Name) : File(&Zip)
    {
        if (!File.open(QIODevice::WriteOnly, QuaZipNewInfo(Name)))
            qFatal("cannot write %s", qPrintable(Name));
    }
    // Writes what is left in the chunk and ends the member. The object must therefore be gone
    // before another member is opened or the archive is closed; both writers below keep it as a
    // local variable for that.
    ~TStreamedMember()
    {
        File.write(Chunk);
        File.close();
    }
    void Put(const QByteArray &Bytes)
    {
        Chunk += Bytes;
        Size += Bytes.size();
        // Over 1 MiB the chunk goes to the archive and starts empty again, so memory stays near
        // that size whatever the number of rows.
        if (Chunk.size() > (1 << 20)) {
            File.write(Chunk);
            Chunk.clear();
        }
    }
    // Bytes before compression, those still waiting in the chunk included, so it is right even
    // before the destructor has run.
    qint64 Written() const { return Size; }

private:
    QuaZipFile File;
    QByteArray Chunk;
    qint64 Size = 0;
};

// The order of the Put calls is what the sheet's indices rest on: row 0 has its name at 8 and its
// key at 9, row 3 at 14 and 15. A text added to the fixed ones has to be counted in FixedStrings
// too.
void WriteSharedStrings(QuaZip &Zip, int Rows, QRandomGenerator &Random)
{
    TStreamedMember member(Zip, QStringLiteral("xl/sharedStrings.xml"));
    member.Put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst " + MainNs + ">");
    // Places 0 to 4 are the headers of columns A to E, in that order; 5 to 7 are the notes from
    // which column E draws.
    for (const char *text : {"ФИО", "Телефон", "Ключ", "Квартира", "Примечание", "пульт", "замена", "гость"})
        member.Put(QByteArray("<si><t xml:space=\"preserve\">") + text + "</t></si>");
    for (int row = 0; row < Rows; ++row) {
        member.Put("<si><t xml:space=\"preserve\">Владелец " + QByteArray::number(row) + "</t></si>");
        // The mask keeps 48 bits, at most 12 hex digits, and the padding brings shorter numbers to
        // 12: 0x1f becomes "L00000000001f".
        const QByteArray key =
            "L" + QByteArray::number(Random.generate64() & 0xFFFFFFFFFFFFull, 16).rightJustified(12, '0');
        member.Put("<si><t xml:space=\"preserve\">" + key + "</t></si>");
    }
    member.Put("</sst>");
}

// The sheet; its size is what it inflates to.
qint64 WriteSheet(QuaZip &Zip, int Rows, QRandomGenerator &Random)
{
    TStreamedMember member(Zip, QStringLiteral("xl/worksheets/sheet1.xml"));
    member.Put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + MainNs +
               "><dimension ref=\"A1:E" + QByteArray::number(Rows + 1) + "\"/><sheetData>");
    QByteArray header = "<row r=\"1\" " + RowAttributes + ">";
    // The column's number serves as the string's index as well, since the header texts come first.
    for (int column = 0; column < 5; ++column)
        header += StringCell(char('A' + column), 1, column);
    member.Put(header + "</row>");
    for (int i = 0; i < Rows; ++i) {
        // Sheet rows count from 1 and the header takes the first, so i = 0 is written as row 2 and
        // the last row is Rows + 1, as the dimension says.
        const int row = i + 2;
        // For i = 3 this is row 5, with strings 14 and 15 in A5 and C5. Column E is filled on each
        // seventh row only, from i = 0 on; elsewhere the cell is left out altogether, not written
        // empty.
        member.Put("<row r=\"" + QByteArray::number(row) + "\" " + RowAttributes + ">" +
                   StringCell('A', row, FixedStrings + 2 * i) +
                   NumberCell('B', row, 1, 79000000000ll + Random.bounded(999999999)) +
                   StringCell('C', row, FixedStrings + 2 * i + 1) +
                   NumberCell('D', row, 0, 1 + Random.bounded(500)) +
                   (i % 7 == 0 ? StringCell('E', row, 5 + Random.bounded(3)) : QByteArray()) + "</row>");
    }
    member.Put("</sheetData></worksheet>");
    return member.Written();
}

qint64 MakeWorkbook(const QString &Name, int Rows)
{
    // Seeded with the row count, so repeated runs of the benchmark with the same size get the same
    // keys, phones and rooms.
    QRandomGenerator random{quint32(Rows)};
    QuaZip zip(Name);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create %s", qPrintable(Name));
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The chain stops at the first member that fails. The relationship Ids tie the members
    // together: the sheet's r:id "rId2" in workbook.xml must be the Id that workbook.xml.rels
    // gives to sheet1.xml.
    const bool written =
        AddMember(
            zip, QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/"
            "package/2006/content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+"
            "xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
            "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-"
            "officedocument.spreadsheetml.sharedStrings+xml\"/><Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "</Types>") &&
        AddMember(zip, QStringLiteral("_rels/.rels"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas."
                  "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                      rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
        AddMember(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas."
                  "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                      rel + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                      "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId3\" Type=\"" +
                      rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>") &&
        AddMember(
            zip, QStringLiteral("xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook " + MainNs +
                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<workbookPr backupFile=\"false\" showObjects=\"all\" date1904=\"false\"/><sheets><sheet "
                "name=\"Ключи\" sheetId=\"1\" state=\"visible\" r:id=\"rId2\"/></sheets></workbook>") &&
        AddMember(
            zip, QStringLiteral("xl/styles.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet " + MainNs +
                "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"General\"/><numFmt "
                "numFmtId=\"165\" formatCode=\"\\+0\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"164\" "
                "xfId=\"0\"/><xf numFmtId=\"165\" xfId=\"0\"/></cellXfs></styleSheet>");
    if (!written)
        qFatal("cannot write %s", qPrintable(Name));
    // Both writers draw from the one generator, so swapping these calls would change the data;
    // each ends its member on return, which lets the next one open.
    WriteSharedStrings(zip, Rows, random);
    const qint64 sheetBytes = WriteSheet(zip, Rows, random);
    // Closing writes the zip's central directory, without which the other programs could not open
    // the book.
    zip.close();
    return sheetBytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    // Holds the book and the results of both programs, and removes them when main returns.
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("keys.xlsx"));
    const qint64 sheetBytes = MakeWorkbook(book, rows);
    const double sheetMb = double(sheetBytes) / (1024 * 1024);
    std::printf("%d rows x 5 columns: %.1f MB .xlsx, sheet XML %.1f MB\n", rows,
                double(QFile(book).size()) / (1024 * 1024), sheetMb);
    // The column is counted from 0: 2 is column C, the key, after the name and the phone.
    const QStringList ours{QStringLiteral(TORVIK_KEYS_PROGRAM),
                           "build",
                           book,
                           "--header",
                           "--column",
                           "2",
                           "--type",
                           "wiegand",
                           "--tvk",
                           dir.path() + QLatin1Char('/')};
    const QStringList theirs{"xlsx2csv", book, dir.filePath(QStringLiteral("keys.csv"))};
    std::vector<double> wall, theirWall, ratio, peak, theirPeak;
    // The two programs take turns, so a change in the machine's load falls on both, and each ratio
    // compares neighbouring runs.
    for (int i = 0; i < runs; ++i) {
        const TChildRun converted = TChildRun::Of(theirs);
        const TChildRun built = TChildRun::Of(ours);
        wall.push_back(built.Wall);
        theirWall.push_back(converted.Wall);
        ratio.push_back(built.Wall / converted.Wall);
        peak.push_back(built.PeakMb);
        theirPeak.push_back(converted.PeakMb);
    }
    std::printf("  torvik-keys build to Torvik.tvk: %.2f s wall, peak %.0f MB = %.2f x the sheet XML\n",
                Median(wall), Median(peak), Median(peak) / sheetMb);
    std::printf("  xlsx2csv to CSV:                 %.2f s wall, peak %.0f MB\n", Median(theirWall),
                Median(theirPeak));
    // The median of the ratios, not the ratio of the medians above: walls of 2, 3 and 4 s against
    // 10, 5 and 8 s give ratios 0.2, 0.6 and 0.5, so 0.5 is printed, while the medians 3 and 8
    // would give 0.375.
    std::printf("  wall time ratio (goal <= 0.5):   %.3f\n", Median(ratio));
    return 0;
}
