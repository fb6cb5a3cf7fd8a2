// Random bytes as a workbook's sheet: the first byte chooses an .xlsx sheet part (packed into a workbook
// here), a flat OpenDocument file, or the bytes as a zip file themselves. Whatever comes, the reading ends
// with a table or a reason, within its bounds.
#include "TFuzzChecks.h"
#include "core/table/workbook/TSheetTable.h"
#include "core/table/workbook/TWorkbookReader.h"

#include <QBuffer>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

// Builds one input file in memory from the fuzz bytes, reads it with tight limits and checks the
// outcome. The first byte steers the run and the rest is content. For a packed workbook the
// constants below supply the other parts, so that the random sheet is reached through valid
// relations. A refused file must give an error kind and a message; an accepted one is walked row
// by row against the sheet's limits.
const QByteArray Types =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
    "PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
    "officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
const QByteArray Workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"A\" r:id=\"r1\"/></sheets></workbook>";
const QByteArray Relations =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"r2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"strings.xml\"/></Relationships>";
// Two shared strings for the sheet's cells to refer to: a plain one, and one split into two runs.
const QByteArray Strings = "<sst><si><t>a</t></si><si><r><t>b</t></r><r><t>c</t></r></si></sst>";

// Packs Sheet as xl/sheet.xml, the target of relation r1, which the workbook's only sheet names.
// The paths here must agree with the targets in Relations, or the reader would not get to the
// random bytes.
QByteArray Xlsx(const QByteArray &Sheet)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    // QuaZip would otherwise close the buffer together with the archive.
    zip.setAutoClose(false);
    zip.open(QuaZip::mdCreate);
    const QList<QPair<QString, QByteArray>> members{{"[Content_Types].xml", Types},
                                                    {"xl/workbook.xml", Workbook},
                                                    {"xl/_rels/workbook.xml.rels", Relations},
                                                    {"xl/strings.xml", Strings},
                                                    {"xl/sheet.xml", Sheet}};
    for (const auto &member : members) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.first), nullptr, 0, 0); // stored: fast
        file.write(member.second);
        file.close();
    }
    // Closing writes the zip's central directory, so the bytes are taken only after it.
    zip.close();
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data + 1), int(Size - 1));
    // Byte 0 or 3 packs a workbook, 1 or 4 is read as flat XML, and 2 or 5 leaves the bytes as
    // they are.
    const QByteArray file = Data[0] % 3 == 0 ? Xlsx(input) : input;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    TTableReader::TLimits limits;
    limits.MaxBytes = 4 << 20;
    limits.BlockBytes = 4096; // many blocks
    // Bit 0x10 comes from the same byte as the file kind, yet combines with each kind: 16 is flat
    // XML with the flag set, 17 raw bytes, 18 a packed workbook.
    TWorkbookReader reader(Data[0] & 0x10, QString(), limits);
    // Flat XML is forced, so that random bytes reach that parser without having to look like it
    // first; the other kinds go through the detection.
    const TWorkbookReader::TFormat format =
        Data[0] % 3 == 1 ? TWorkbookReader::TFormat::FlatXml : TWorkbookReader::FormatOf(buffer);
    if (format == TWorkbookReader::TFormat::Text)
        return 0;
    const bool read = reader.Read(buffer, format);
    FuzzRequire(read == (reader.Error().Kind == TWorkbookError::None), "a reason for every refusal");
    FuzzRequire(read || !reader.Message(QStringLiteral("f")).isEmpty(), "a message for every refusal");
    if (!read)
        return 0;
    const TTableText table = reader.TakeTable();
    FuzzRequire(table.Rows > 0 || !table.Header.isEmpty(), "a sheet read is not empty");
    FuzzRequire(table.ColCount <= TSheetTable::MaxSheetColumns, "columns within the sheet");
    QString line;
    int lastLine = 0;
    for (int row = 0; row < table.Rows; ++row) {
        const QStringView text = table.LineAt(row, line);
        FuzzRequire(!text.isEmpty(), "no empty rows");
        // Separators stand between cells, so a row of a table with 3 columns holds at most 2.
        FuzzRequire(int(text.count(QChar(TSheetTable::CellSeparator))) < table.ColCount,
                    "cells within the count");
        const int sourceLine = table.SourceLine(row);
        // Source lines count from 1 and may skip numbers, as 1, 4, 9 do, but may not repeat or
        // fall back.
        FuzzRequire(sourceLine > lastLine && sourceLine <= TSheetTable::MaxSheetRows,
                    "rows rise within the sheet");
        lastLine = sourceLine;
    }
    return 0;
}
