/*
 * Reads the sheets of an OpenDocument spreadsheet in a single forward pass over its XML and fills
 * the table with the chosen one. Read walks down to the sheets, TakeTable decides for each whether
 * to read or skip it, and ReadTable, ReadRow and ReadCellText turn rows and cells into text. The
 * pass goes on after a match, because a later sheet may match by name and the sheet count needs
 * them all. Each helper must leave the reader at the end of the element it was given, or the depth
 * counts above it go wrong. Names, the found sheet and the failure are never reset, so one object
 * serves one Read.
 */
#include "core/table/workbook/TOdsBook.h"

#include "core/table/workbook/TNumberFormat.h"
#include "core/table/workbook/TSheetTable.h"
#include "core/table/workbook/TXmlPart.h"

#include <algorithm>

namespace {

// Compared by URI, so the prefixes a file binds to these namespaces do not matter.
const QLatin1String OfficeNs("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QLatin1String TableNs("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1String TextNs("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
// Far beyond any sheet, small enough that no count of rows or columns overflows.
const qint64 CountCap = qint64(1) << 40;

// A repeat count attribute: at least 1, capped.
qint64 Repeat(const QXmlStreamAttributes &Attributes, QLatin1String Name)
{
    // A missing attribute, or one that is no number, converts to 0, and the next line raises it to
    // 1.
    const qint64 count = Attributes.value(TableNs, Name).toString().toLongLong();
    return std::min(std::max<qint64>(count, 1), CountCap);
}

// Looks for the exponent's sign as well as its letter: "1,5E+12" matches, "12 EUR" does not.
bool IsScientific(const QString &Text)
{
    return Text.contains(QLatin1String("E+"), Qt::CaseInsensitive) ||
           Text.contains(QLatin1String("E-"), Qt::CaseInsensitive);
}

} // namespace

// Keeps the first failure only, so a later, more general one cannot hide the cause. The constant
// false lets callers fail and return in one statement.
bool TOdsBook::Fail(TWorkbookError::TKind Kind, const QString &Detail)
{
    if (Failure.Kind == TWorkbookError::None) {
        Failure.Kind = Kind;
        Failure.Detail = Detail;
    }
    return false;
}

// Carries the reader's failure over into this object's. It also returns false for a failure
// recorded earlier, so a loop that ended for either reason needs just this call.
bool TOdsBook::Check(TXmlPart &Part)
{
    switch (Part.Failure()) {
    case TXmlPart::TFailure::TooLarge:
        return Fail(TWorkbookError::TooLarge);
    case TXmlPart::TFailure::LineTooLong:
        return Fail(TWorkbookError::LineTooLong);
    case TXmlPart::TFailure::Doctype:
        return Fail(TWorkbookError::Doctype, PartName);
    case TXmlPart::TFailure::Damaged:
        return Fail(TWorkbookError::Damaged, PartName);
    case TXmlPart::TFailure::None:
        break;
    }
    return Failure.Kind == TWorkbookError::None;
}

bool TOdsBook::Read(TXmlPart &Part, const QString &Choice, TSheetTable &Table)
{
    // The depth counts open elements, the root being 1. The -1 keeps the test for depth + 1 from
    // matching before the spreadsheet element is seen, since a start element has a depth of at
    // least 1.
    int depth = 0, spreadsheetDepth = -1;
    bool sawRoot = false;
    while (Part.Next()) {
        if (!Part.IsStart()) {
            --depth;
            continue;
        }
        ++depth;
        if (!sawRoot && Part.Xml().namespaceUri() != OfficeNs)
            return Fail(TWorkbookError::NotWorkbook);
        sawRoot = true;
        if (Part.IsStart(QLatin1String("spreadsheet")) && Part.Xml().namespaceUri() == OfficeNs) {
            // With the root at 1, the body at 2 and the spreadsheet at 3, only tables at depth 4
            // are taken as sheets.
            spreadsheetDepth = depth;
        } else if (Part.IsStart(QLatin1String("table")) && depth == spreadsheetDepth + 1) {
            // The failure is already recorded here, so Check returns false.
            if (!TakeTable(Part, Choice, Table))
                return Check(Part);
            // TakeTable has consumed the table's end, which this loop therefore never sees.
            --depth;
        }
    }
    if (!Check(Part))
        return false;
    Found.Count = int(Names.size());
    if (Names.isEmpty())
        return Fail(TWorkbookError::NoSheets);
    if (Found.Number == 0) {
        Failure.Sheets = Names;
        return Fail(TWorkbookError::NoSuchSheet, Choice);
    }
    return true;
}

// A match by name beats a match by number, wherever it stands. With the choice "2" and the sheets
// A, B and one named 2, B is read first, then dropped for the third, and B is kept as the passed
// sheet. If the sheet named 2 comes first, the second sheet is skipped and noted as passed.
bool TOdsBook::TakeTable(TXmlPart &Part, const QString &Choice, TSheetTable &Table)
{
    const QString name = Part.Xml().attributes().value(TableNs, QLatin1String("name")).toString();
    Names.append(name);
    const int number = int(Names.size());
    const bool byName = TWorkbookSheet::ByName(Choice, name);
    const bool byNumber = TWorkbookSheet::ByNumber(Choice, number);
    if (FoundByName || (Found.Number != 0 && !byName)) {
        if (byNumber) {
            Found.PassedNumber = number;
            Found.PassedName = name;
        }
        SkipTable(Part, number, name);
        return true;
    }
    if (Found.Number != 0) { // the sheet of that number gives way to the sheet of that name
        // Must come before Restart, which is there to drop the rows this test looks at.
        if (!Table.Empty())
            NoteFilled(Found.Number, Found.Name);
        Found.PassedNumber = Found.Number;
        Found.PassedName = Found.Name;
        Table.Restart();
    } else if (!byName && !byNumber) {
        SkipTable(Part, number, name);
        return true;
    }
    Found.Name = name;
    Found.Number = number;
    FoundByName = byName;
    return ReadTable(Part, Table);
}

void TOdsBook::NoteFilled(int Number, const QString &Name)
{
    if (OtherFilled.Number == 0) {
        OtherFilled.Number = Number;
        OtherFilled.Name = Name;
    }
}

// A sheet not read is only looked into for a cell with a value or text, until one such sheet is found.
void TOdsBook::SkipTable(TXmlPart &Part, int Number, const QString &Name)
{
    if (OtherFilled.Number != 0)
        return Part.Skip();
    bool filled = false;
    int depth = 1;
    // Goes on to the table's end even once a filled cell is found, because the caller expects the
    // reader there.
    while (depth > 0 && Part.NextToken()) {
        QXmlStreamReader &xml = Part.Xml();
        if (xml.isStartElement()) {
            ++depth;
            filled = filled || (xml.name() == QLatin1String("table-cell") &&
                                xml.attributes().hasAttribute(OfficeNs, QLatin1String("value-type")));
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            filled = true;
        }
    }
    if (filled)
        NoteFilled(Number, Name);
}

// Rows may stand in header-row and row groups; columns, shapes and the like hold no cells.
bool TOdsBook::ReadTable(TXmlPart &Part, TSheetTable &Table)
{
    qint64 row = 1;
    while (Part.Next() && !Part.IsEnd(QLatin1String("table"))) {
        if (Part.IsStart(QLatin1String("table-row"))) {
            if (!ReadRow(Part, Table, &row))
                return false;
        } else if (Part.IsStart(QLatin1String("table-header-rows")) ||
                   Part.IsStart(QLatin1String("table-rows")) ||
                   Part.IsStart(QLatin1String("table-row-group"))) {
            // Steps into the group, so its rows arrive in this same loop; the group's end matches
            // no branch and is passed over.
            continue;
        } else if (Part.IsStart()) {
            Part.Skip();
        }
    }
    return Check(Part);
}

// A repeated row or cell with text stands for that many; empty ones, as a spreadsheet writes them up to the
// sheet's end, cost nothing.
bool TOdsBook::ReadRow(TXmlPart &Part, TSheetTable &Table, qint64 *Row)
{
    // Read before the loop, while the reader still stands on the row's start. Rows count from 1,
    // columns from 0.
    const qint64 rows = Repeat(Part.Xml().attributes(), QLatin1String("number-rows-repeated"));
    qint64 column = 0;
    while (Part.Next() && !Part.IsEnd(QLatin1String("table-row"))) {
        const bool covered = Part.IsStart(QLatin1String("covered-table-cell"));
        if (!covered && !Part.IsStart(QLatin1String("table-cell"))) {
            if (Part.IsStart())
                Part.Skip();
            continue;
        }
        const qint64 columns = Repeat(Part.Xml().attributes(), QLatin1String("number-columns-repeated"));
        QString text;
        if (covered)
            Part.Skip(); // what a merged cell hides is not shown
        else
            text = ReadCellText(Part);
        if (Failure.Kind != TWorkbookError::None)
            return false;
        if (!text.isEmpty()) {
            // Tested before the loop below, as a repeat count can reach CountCap and the column is
            // cast to int. A text repeated 3 times from column 2 fills columns 2, 3 and 4. Empty
            // cells skip the test and just move the column on.
            if (column + columns > TSheetTable::MaxSheetColumns || *Row > TSheetTable::MaxSheetRows)
                return Fail(TWorkbookError::CellRange,
                            TSheetTable::CellName(std::min<qint64>(column + columns, CountCap), *Row));
            for (qint64 i = 0; i < columns; ++i)
                if (Table.AddCell(int(column + i), text) != TSheetTable::TResult::Fine)
                    return Fail(TWorkbookError::LineTooLong);
        }
        column = std::min(column + columns, CountCap);
    }
    if (!Check(Part) || !StoreRow(Table, *Row, rows))
        return false;
    *Row = std::min(*Row + rows, CountCap);
    return true;
}

// An empty row returns before the range test, so a long empty repeat at the sheet's end is no
// error. For others the last row counts: row 5 repeated 3 times ends at 7.
bool TOdsBook::StoreRow(TSheetTable &Table, qint64 Row, qint64 Repeat)
{
    if (Table.RowEmpty())
        return true;
    if (Row + Repeat - 1 > TSheetTable::MaxSheetRows)
        return Fail(TWorkbookError::CellRange, QStringLiteral("строка ") + QString::number(Row + Repeat - 1));
    switch (Table.EndRow(int(Row), int(Repeat))) {
    case TSheetTable::TResult::TooLarge:
        return Fail(TWorkbookError::TooLarge);
    case TSheetTable::TResult::TooManyRows:
        return Fail(TWorkbookError::TooManyRows);
    case TSheetTable::TResult::LineTooLong:
        return Fail(TWorkbookError::LineTooLong);
    case TSheetTable::TResult::Fine:
        break;
    }
    return true;
}

QString TOdsBook::ReadCellText(TXmlPart &Part)
{
    QString type, value, boolean;
    {
        // No copy of the reader's attributes is kept while it reads on (it would copy them anew each time).
        const QXmlStreamAttributes attributes = Part.Xml().attributes();
        type = attributes.value(OfficeNs, QLatin1String("value-type")).toString();
        value = attributes.value(OfficeNs, QLatin1String("value")).toString();
        boolean = attributes.value(OfficeNs, QLatin1String("boolean-value")).toString();
    }
    QStringList paragraphs;
    while (Part.Next() && !Part.IsEnd(QLatin1String("table-cell"))) {
        if ((Part.IsStart(QLatin1String("p")) || Part.IsStart(QLatin1String("h"))) &&
            Part.Xml().namespaceUri() == TextNs)
            paragraphs.append(ReadParagraph(Part));
        else if (Part.IsStart())
            Part.Skip(); // comments, drawings
    }
    if (Failure.Kind != TWorkbookError::None)
        return QString();
    const QString text = paragraphs.join(QLatin1Char('\n'));
    // A number shown as "1,23E+10" with the stored value 12345678901 becomes "12345678901". Other
    // types, such as dates and percentages, keep their shown text.
    if (type == QLatin1String("float") && !value.isEmpty() && (text.isEmpty() || IsScientific(text)))
        return TNumberFormat::General(value);
    if (type == QLatin1String("boolean"))
        return boolean == QLatin1String("true") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    return text;
}

QString TOdsBook::ReadParagraph(TXmlPart &Part)
{
    QString text;
    int depth = 1;
    while (depth > 0 && Part.NextToken()) {
        // Text grows only while the paragraph is open, so at least its end token follows each
        // addition and this test sees the last one too.
        if (text.size() > MaxCellUnits) {
            Fail(TWorkbookError::LineTooLong);
            return QString();
        }
        QXmlStreamReader &xml = Part.Xml();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("s")) {
                const int count = xml.attributes().value(TextNs, QLatin1String("c")).toString().toInt();
                // No count gives one space and a count of 5 gives five; the cap bounds what a
                // single element can add before the length is tested again.
                text += QString(std::min(std::max(count, 1), 1 << 16), QLatin1Char(' '));
                Part.Skip();
            } else if (xml.name() == QLatin1String("tab")) {
                text += QLatin1Char('\t');
                Part.Skip();
            } else if (xml.name() == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
                Part.Skip();
            } else if (xml.name() == QLatin1String("annotation") || xml.name() == QLatin1String("note") ||
                       xml.name() == QLatin1String("frame")) {
                // Skip consumes the end element as well, so the depth stays as it was.
                Part.Skip();
            } else {
                ++depth; // spans, links: their text is the paragraph's
            }
        }
    }
    return text;
}
