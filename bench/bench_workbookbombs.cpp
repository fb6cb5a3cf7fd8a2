// Workbooks made to exhaust the reader, each a small file: a gigabyte of blanks between elements, a
// gigabyte of blanks and one of letters in a single cell, rows and cells repeated to a sheet's full size,
// and a long number format on a million cells. Run on demand: build/bench/bench_workbookbombs [megabytes]
// (default 1024, the size of each run).
//
// For each it prints the file's size, the wall and CPU time and peak memory of `torvik-keys build BOOK`,
// its exit code and its message: each ends in a message (or, for the blanks between elements, in the
// sheet's table), in a time and memory that do not grow with the run.
#include "TChildRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

namespace {

const QByteArray MainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A member deflated as it is written, a chunk at a time, at the fastest level (a run of one byte packs
// the same at any level).
class TMember
{
public:
    TMember(QuaZip &Zip, const QString &Name) : File(&Zip)
    {
        if (!File.open(QIODevice::WriteOnly, QuaZipNewInfo(Name), nullptr, 0, Z_DEFLATED, 1))
            qFatal("cannot write %s", qPrintable(Name));
    }
    ~TMember() { File.close(); }
    void Put(const QByteArray &Bytes) { File.write(Bytes); }
    void PutRun(char Byte, qint64 Count)
    {
        const QByteArray chunk(1 << 20, Byte);
        for (qint64 left = Count; left > 0; left -= chunk.size())
            File.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    }

private:
    QuaZipFile File;
};

void PutXlsxFrame(QuaZip &Zip, const QByteArray &Styles)
{
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    TMember(Zip, QStringLiteral("[Content_Types].xml"))
        .Put("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-"
             "types\"><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
             "officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
    TMember(Zip, QStringLiteral("xl/_rels/workbook.xml.rels"))
        .Put("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
             "styles\" Target=\"styles.xml\"/></Relationships>");
    TMember(Zip, QStringLiteral("xl/workbook.xml"))
        .Put("<?xml version=\"1.0\"?><workbook " + MainNs + " xmlns:r=\"" + rel.chopped(1) +
             "\"><sheets><sheet name=\"Ключи\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    TMember(Zip, QStringLiteral("xl/styles.xml"))
        .Put("<?xml version=\"1.0\"?><styleSheet " + MainNs + ">" + Styles + "</styleSheet>");
}

QString Make(const QTemporaryDir &Dir, const char *Name, const std::function<void(QuaZip &)> &Fill)
{
    const QString path = Dir.filePath(QLatin1String(Name));
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create %s", qPrintable(path));
    Fill(zip);
    zip.close();
    return path;
}

// A sheet whose one cell is Before, a run, After.
QString RunBook(const QTemporaryDir &Dir, const char *Name, const QByteArray &Before, char Byte, qint64 Count,
                const QByteArray &After)
{
    return Make(Dir, Name, [&](QuaZip &Zip) {
        PutXlsxFrame(Zip, QByteArray());
        TMember sheet(Zip, QStringLiteral("xl/worksheets/sheet1.xml"));
        sheet.Put("<?xml version=\"1.0\"?><worksheet " + MainNs + "><sheetData>" + Before);
        sheet.PutRun(Byte, Count);
        sheet.Put(After + "</sheetData></worksheet>");
    });
}

QString RepeatBook(const QTemporaryDir &Dir)
{
    return Make(Dir, "repeats.ods", [](QuaZip &Zip) {
        TMember(Zip, QStringLiteral("mimetype")).Put("application/vnd.oasis.opendocument.spreadsheet");
        TMember(Zip, QStringLiteral("content.xml"))
            .Put("<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:"
                 "opendocument:xmlns:office:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:"
                 "1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:"
                 "spreadsheet><table:table table:name=\"A\"><table:table-row table:number-rows-repeated="
                 "\"1048576\"><table:table-cell table:number-columns-repeated=\"16384\" office:value-type="
                 "\"string\"><text:p>x</text:p></table:table-cell></table:table-row></table:table>"
                 "</office:spreadsheet></office:body></office:document-content>");
    });
}

QString LongFormatBook(const QTemporaryDir &Dir, int Cells)
{
    return Make(Dir, "format.xlsx", [Cells](QuaZip &Zip) {
        PutXlsxFrame(Zip, "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + QByteArray(10000, '0') +
                              "\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>");
        TMember sheet(Zip, QStringLiteral("xl/worksheets/sheet1.xml"));
        sheet.Put("<?xml version=\"1.0\"?><worksheet " + MainNs + "><sheetData>");
        const QByteArray row = QByteArray("<c s=\"1\"><v>7</v></c>").repeated(10);
        for (int r = 1; r <= Cells / 10; ++r)
            sheet.Put("<row r=\"" + QByteArray::number(r) + "\">" + row + "</row>");
        sheet.Put("</sheetData></worksheet>");
    });
}

void Run(const char *What, const QString &Book)
{
    QByteArray errors;
    const TChildRun run = TChildRun::Of({QStringLiteral(TORVIK_KEYS_PROGRAM), "build", Book}, &errors);
    const QByteArray message = errors.isEmpty() ? QByteArray("(read)") : errors.split('\n').first();
    std::printf("%-34s %8.0f KB  %6.2f s wall  %6.2f s CPU  peak %6.0f MB  exit %d  %s\n", What,
                double(QFile(Book).size()) / 1024, run.Wall, run.Cpu, run.PeakMb, run.Exit,
                message.left(110).constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 runBytes = qint64(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1024) << 20;
    QTemporaryDir dir;
    const QByteArray row = "<row r=\"1\"><c t=\"inlineStr\"><is><t>L1</t></is></c></row>";
    std::printf("Runs of %lld MB\n", runBytes >> 20);
    Run("blanks between elements", RunBook(dir, "between.xlsx", QByteArray(), ' ', runBytes, row));
    Run("blanks in one cell",
        RunBook(dir, "blanks.xlsx", "<row r=\"1\"><c t=\"inlineStr\"><is><t xml:space=\"preserve\">", ' ',
                runBytes, "</t></is></c></row>"));
    Run("letters in one cell",
        RunBook(dir, "letters.xlsx", "<row r=\"1\"><c t=\"str\"><v>", 'x', runBytes, "</v></c></row>"));
    Run("1M rows x 16384 cells repeated", RepeatBook(dir));
    Run("a 10,000-zero format on 1M cells", LongFormatBook(dir, 1000000));
    return 0;
}
