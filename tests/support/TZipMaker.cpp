/*
 * Builds zip packages in memory, so that tests can feed spreadsheet readers without fixture files
 * on disk. XlsxMembers and OdsContent wrap the caller's XML fragments in the surrounding
 * documents, and Zip packs the resulting members in list order; Xlsx and Ods join the two steps.
 * The fragments go in as they are, without escaping or checking, so a test can pass broken XML on
 * purpose but has to escape its own text.
 */
#include "TZipMaker.h"

#include <QBuffer>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace TZipMaker {

QByteArray Zip(const TMembers &Members)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    // Keeps QuaZip from closing the buffer along with the archive; the buffer belongs to this
    // function.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto &member : Members) {
        QuaZipFile file(&zip);
        // An archive takes one open member at a time, which is why each is closed before the next
        // begins. If one cannot be opened, the result is an empty array and not a partial package.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.first)))
            return QByteArray();
        file.write(member.second);
        file.close();
    }
    // Closing writes the zip's central directory, so the buffer holds a complete archive only
    // after this.
    zip.close();
    return buffer.data();
}

QByteArray Xlsx(const QList<QByteArray> &SheetData, const QByteArray &SharedStrings,
                const QByteArray &NumberFormats, const QList<int> &Styles)
{
    return Zip(XlsxMembers(SheetData, SharedStrings, NumberFormats, Styles));
}

TMembers XlsxMembers(const QList<QByteArray> &SheetData, const QByteArray &SharedStrings,
                     const QByteArray &NumberFormats, const QList<int> &Styles)
{
    // As the default namespace, this also covers the unprefixed elements in the caller's
    // fragments.
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QByteArray types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "content-types\"><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    QByteArray sheets, relations;
    TMembers members;
    for (int i = 0; i < SheetData.size(); ++i) {
        // One number ties a sheet's parts together: for i = 0 the workbook lists "Лист1" with r:id
        // "rId1", the relation rId1 points to worksheets/sheet1.xml, and the member of that name
        // holds SheetData[0]. Changing one of these alone would leave the sheet unreachable.
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"Лист" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relations +=
            "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            n + ".xml\"/>";
        members.append({"xl/worksheets/sheet" + n + ".xml", "<?xml version=\"1.0\"?><worksheet " + main +
                                                                "><sheetData>" + SheetData[i] +
                                                                "</sheetData></worksheet>"});
    }
    // The letters in rIdS and rIdT keep them apart from the sheets' numbered ids, however many
    // sheets there are.
    relations += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                 "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/styles\" Target=\"styles.xml\"/>";
    QByteArray xfs;
    // A cell picks its style by position in this list: with Styles {0, 164}, a cell with s="1"
    // gets format id 164. An empty list leaves cellXfs without entries.
    for (const int id : Styles)
        xfs += "<xf numFmtId=\"" + QByteArray::number(id) + "\"/>";
    // Each prepend goes before the earlier ones, so the final order is content types, workbook,
    // its relations, shared strings, styles, then the sheets from index 5 on.
    members.prepend({"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet " + main + "><numFmts>" +
                                          NumberFormats + "</numFmts><cellXfs>" + xfs +
                                          "</cellXfs></styleSheet>"});
    members.prepend(
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + main + ">" + SharedStrings + "</sst>"});
    members.prepend(
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
         "2006/relationships\">" +
             relations + "</Relationships>"});
    members.prepend(
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + main +
                                " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships\"><sheets>" +
                                sheets + "</sheets></workbook>"});
    members.prepend({"[Content_Types].xml", types});
    return members;
}

// The prefixes office, table and text are declared here, so the given XML can use them without
// declarations; any other prefix it must declare itself.
QByteArray OdsContent(const QByteArray &Tables)
{
    return "<?xml version=\"1.0\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
           Tables + "</office:spreadsheet></office:body></office:document-content>";
}

QByteArray Ods(const QByteArray &Tables)
{
    // Zip keeps the list's order, which puts mimetype first, where OpenDocument expects it.
    return Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                {"content.xml", OdsContent(Tables)}});
}

} // namespace TZipMaker
