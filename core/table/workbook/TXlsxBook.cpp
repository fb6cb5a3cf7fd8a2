/*
 * Reads one worksheet of an Office Open XML package into a TSheetTable. Open() goes from the
 * content types to the workbook part, its relationships and the list of sheets; ReadSheet() then
 * loads the styles, starts the shared strings and walks the sheet's rows and cells, turning each
 * into its shown text. Where the file can be opened twice, the strings are read on a second thread
 * and cells wait for them in Strings. ReadMember() does the zip and XML checks for every part, and
 * Failure keeps the first error on the sheet's side.
 */
#include "core/table/workbook/TXlsxBook.h"

#include "core/table/workbook/TSheetTable.h"
#include "core/table/workbook/TXmlPart.h"

#include <QDir>
#include <QThread>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

const QLatin1String ContentTypesPart("[Content_Types].xml");

// The content types of a workbook's main part: the usual, with macros, and the templates.
bool IsWorkbookType(QStringView Type)
{
    // The ending sets the main part apart from the others: "...spreadsheetml.sheet.main+xml"
    // passes, while "...spreadsheetml.worksheet+xml" does not.
    return Type.endsWith(QLatin1String(".main+xml")) &&
           (Type.contains(QLatin1String("spreadsheetml.sheet.")) ||
            Type.contains(QLatin1String("spreadsheetml.template.")) ||
            Type.contains(QLatin1String("ms-excel.sheet.macroEnabled.")) ||
            Type.contains(QLatin1String("ms-excel.template.macroEnabled.")));
}

QString FolderOf(const QString &Part)
{
    const int slash = int(Part.lastIndexOf(QLatin1Char('/')));
    // The slash is kept, so that a name can be appended as it is: "xl/workbook.xml" gives "xl/",
    // and a part at the root gives an empty folder.
    return slash < 0 ? QString() : Part.left(slash + 1);
}

// A relationship's target as a member name: absolute from the package's root, otherwise relative to the
// folder of the part that names it.
QString ResolveTarget(const QString &Source, const QString &Target)
{
    // Member names have no leading slash. From "xl/workbook.xml", both "/xl/styles.xml" and
    // "styles.xml" give "xl/styles.xml"; cleanPath() also resolves "..", which no member name
    // would match.
    if (Target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(Target.mid(1));
    return QDir::cleanPath(FolderOf(Source) + Target);
}

// The relationship id of an element (r:id), in the transitional or the strict namespace.
QString RelationId(const QXmlStreamAttributes &Attributes)
{
    // The prefix is the file's own choice, so the attribute is found by its local name and
    // namespace. The two namespaces differ but end alike.
    for (const QXmlStreamAttribute &attribute : Attributes)
        if (attribute.name() == QLatin1String("id") &&
            attribute.namespaceUri().endsWith(QLatin1String("relationships")))
            return attribute.value().toString();
    return QString();
}

bool IsTrue(QStringView Text) { return Text == QLatin1String("1") || Text == QLatin1String("true"); }

// "_x000D_" and the like: how the format writes a character XML cannot hold.
QString DecodeEscapes(const QString &Text)
{
    if (!Text.contains(QLatin1String("_x")))
        return Text;
    QString out;
    for (int i = 0; i < Text.size(); ++i) {
        bool ok = false;
        // An escape is seven characters, "_x", four hexadecimal digits and "_"; the loop's own
        // step completes the jump of six. What was decoded is not scanned again, so
        // "_x005F_x000D_" gives the plain text "_x000D_". Anything that does not parse stays as
        // written.
        const uint code = i + 7 <= Text.size() && Text[i] == QLatin1Char('_') &&
                                  Text[i + 1] == QLatin1Char('x') && Text[i + 6] == QLatin1Char('_')
                              ? QStringView(Text).mid(i + 2, 4).toString().toUInt(&ok, 16)
                              : 0;
        if (ok) {
            out += QChar(ushort(code));
            i += 6;
        } else {
            out += Text[i];
        }
    }
    return out;
}

int ParseRowNumber(QStringView Text)
{
    // Counting stops one above the largest row, so that a long run of digits cannot overflow and
    // still fails the range check in TakeRowNumber(). An empty text or another character gives -1,
    // which fails there too.
    int row = 0;
    for (const QChar ch : Text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        row = std::min(row * 10 + (ch.unicode() - '0'), TSheetTable::MaxSheetRows + 1);
    }
    return Text.isEmpty() ? -1 : row;
}

TWorkbookError::TKind KindOf(TSheetTable::TResult Result)
{
    switch (Result) {
    case TSheetTable::TResult::TooLarge:
        return TWorkbookError::TooLarge;
    case TSheetTable::TResult::TooManyRows:
        return TWorkbookError::TooManyRows;
    case TSheetTable::TResult::LineTooLong:
        return TWorkbookError::LineTooLong;
    case TSheetTable::TResult::Fine:
        break;
    }
    return TWorkbookError::None;
}

// Reads one member as XML through Reader; a member that does not inflate or check is damaged.
bool ReadMember(QuaZip &Zip, const QString &Name, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits,
                const std::function<void(TXmlPart &)> &Reader, bool Optional, TWorkbookError &Failure)
{
    // The error goes to the caller's Failure and not to the book's, because the strings' thread
    // runs this too, with an error of its own. One that Reader has already recorded there is kept.
    auto fail = [&Failure](TWorkbookError::TKind Kind, const QString &Detail = QString()) {
        if (Failure.Kind == TWorkbookError::None)
            Failure = {Kind, Detail, {}, 0, QString()};
        return false;
    };
    // Optional forgives only a missing member; one that is present but encrypted, too large or
    // damaged still fails.
    if (!Zip.setCurrentFile(Name, QuaZip::csInsensitive))
        return Optional || fail(TWorkbookError::Damaged, Name);
    QuaZipFileInfo64 info;
    if (!Zip.getCurrentFileInfo(&info))
        return fail(TWorkbookError::Damaged, Name);
    if (info.isEncrypted())
        return fail(TWorkbookError::Password);
    if (qint64(info.uncompressedSize) > Budget.loadRelaxed() || qint64(info.uncompressedSize) < 0)
        return fail(TWorkbookError::TooLarge); // refused before anything is inflated
    QuaZipFile file(&Zip);
    if (!file.open(QIODevice::ReadOnly))
        return fail(TWorkbookError::Damaged, Name);
    TXmlPart part(file, Budget, MaxRunUnits);
    Reader(part);
    // Reader returns nothing and its loop ends alike at the end of the XML and at an error, so the
    // part is asked which it was.
    switch (part.Failure()) {
    case TXmlPart::TFailure::TooLarge:
        return fail(TWorkbookError::TooLarge);
    case TXmlPart::TFailure::LineTooLong:
        return fail(TWorkbookError::LineTooLong);
    case TXmlPart::TFailure::Doctype:
        return fail(TWorkbookError::Doctype, Name);
    case TXmlPart::TFailure::Damaged:
        return fail(TWorkbookError::Damaged, Name);
    case TXmlPart::TFailure::None:
        break;
    }
    // A sheet is read up to its data's end; every other part whole, so that its check sum is tested.
    file.close();
    // The check sum covers the whole member, so it says nothing about one left early. close() has
    // to come first, since it makes the comparison.
    if (part.Ended() && file.getZipError() != UNZ_OK)
        return fail(TWorkbookError::Damaged, Name);
    return true;
}

} // namespace

TXlsxBook::TXlsxBook(QuaZip &Zip, QAtomicInteger<qint64> &Budget, qint64 MaxRunUnits, const TReopen &Reopen)
    : Zip(Zip), Budget(Budget), MaxRunUnits(MaxRunUnits), Reopen(Reopen)
{
}

bool TXlsxBook::Fail(TWorkbookError::TKind Kind, const QString &Detail)
{
    // The callbacks given to ReadPart() return no result; an error found inside one is recorded
    // here and noticed after the part is read.
    if (Failure.Kind == TWorkbookError::None) {
        Failure.Kind = Kind;
        Failure.Detail = Detail;
    }
    return false;
}

bool TXlsxBook::ReadPart(const QString &Name, const std::function<void(TXmlPart &)> &Reader, bool Optional)
{
    // ReadMember() succeeds when zip and XML are sound. The second test catches what the callback
    // itself refused, such as a cell out of order.
    return ReadMember(Zip, Name, Budget, MaxRunUnits, Reader, Optional, Failure) &&
           Failure.Kind == TWorkbookError::None;
}

bool TXlsxBook::Open()
{
    // Without this part the file is not called damaged: WorkbookPart stays empty and the answer is
    // NotWorkbook.
    if (!ReadPart(
            ContentTypesPart, [this](TXmlPart &Part) { ReadContentTypes(Part); }, true))
        return false;
    // Asked before WorkbookPart, because a binary workbook's type does not pass IsWorkbookType()
    // and would otherwise be reported as no workbook at all.
    if (BinaryWorkbook)
        return Fail(TWorkbookError::OldBinary);
    if (WorkbookPart.isEmpty())
        return Fail(TWorkbookError::NotWorkbook);
    // A part's relationships lie beside it in "_rels": "xl/workbook.xml" has
    // "xl/_rels/workbook.xml.rels". They are read before the workbook, since ReadWorkbook() looks
    // its sheets up in them.
    RelationsPart = FolderOf(WorkbookPart) + QStringLiteral("_rels/") +
                    WorkbookPart.mid(FolderOf(WorkbookPart).size()) + QStringLiteral(".rels");
    if (!ReadPart(
            RelationsPart, [this](TXmlPart &Part) { ReadRelations(Part); }, true) ||
        !ReadPart(WorkbookPart, [this](TXmlPart &Part) { ReadWorkbook(Part); }))
        return false;
    if (Names.isEmpty())
        return Fail(TWorkbookError::NoSheets);
    return true;
}

void TXlsxBook::ReadContentTypes(TXmlPart &Part)
{
    while (Part.Next()) {
        if (!Part.IsStart(QLatin1String("Override")))
            continue;
        const QXmlStreamAttributes attributes = Part.Xml().attributes();
        const QString type = attributes.value(QLatin1String("ContentType")).toString();
        // The first matching part is the workbook; later ones are ignored.
        if (IsWorkbookType(type) && WorkbookPart.isEmpty())
            WorkbookPart = ResolveTarget(QString(), attributes.value(QLatin1String("PartName")).toString());
        BinaryWorkbook = BinaryWorkbook || type.contains(QLatin1String("ms-excel.sheet.binary."));
    }
}

void TXlsxBook::ReadRelations(TXmlPart &Part)
{
    // Set even when no relationship follows, so that ReadSheet() can tell a missing part from a
    // missing entry in its message.
    RelationsRead = true;
    while (Part.Next()) {
        if (!Part.IsStart(QLatin1String("Relationship")))
            continue;
        const QXmlStreamAttributes attributes = Part.Xml().attributes();
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue; // never fetched
        Relations.insert(attributes.value(QLatin1String("Id")).toString(),
                         {attributes.value(QLatin1String("Type")).toString(),
                          ResolveTarget(WorkbookPart, attributes.value(QLatin1String("Target")).toString())});
    }
}

// The worksheets in workbook order (chart sheets hold no cells and are left out). A sheet without its
// relationship keeps its place, so that the numbers of the others stay; reading it tells the damage.
void TXlsxBook::ReadWorkbook(TXmlPart &Part)
{
    while (Part.Next()) {
        if (Part.IsStart(QLatin1String("workbookPr"))) {
            Date1904 = IsTrue(Part.Xml().attributes().value(QLatin1String("date1904")));
        } else if (Part.IsStart(QLatin1String("sheet"))) {
            const QXmlStreamAttributes attributes = Part.Xml().attributes();
            const QString id = RelationId(attributes);
            const auto relation = Relations.constFind(id);
            // Only a known relationship of another type leaves a sheet out; an unknown one falls
            // through to be listed with an empty target.
            if (relation != Relations.constEnd() && !relation->Type.endsWith(QLatin1String("/worksheet")))
                continue;
            // The three lists grow together: one index means the same sheet in Names, SheetIds and
            // SheetRelations. The caller's sheet numbers are these indexes plus one.
            Names.append(attributes.value(QLatin1String("name")).toString());
            SheetIds.append(relation == Relations.constEnd() ? QString() : relation->Target);
            SheetRelations.append(id);
        }
    }
}

QString TXlsxBook::RelatedPart(const QString &TypeEnd) const
{
    // Types are compared by their end, as the transitional and the strict format begin them
    // differently.
    for (const TRelation &relation : Relations)
        if (relation.Type.endsWith(TypeEnd))
            return relation.Target;
    return QString();
}

bool TXlsxBook::ReadSheet(int Index, TSheetTable &Table)
{
    // Empty for a sheet that lost its relationship, and for an index outside the list.
    if (SheetIds.value(Index).isEmpty())
        return Fail(TWorkbookError::Damaged,
                    RelationsRead ? QStringLiteral("%1: нет связи «%2» листа «%3»")
                                        .arg(RelationsPart, SheetRelations.value(Index), Names.value(Index))
                                  : RelationsPart);
    const QString styles = RelatedPart(QStringLiteral("/styles"));
    const QString strings = RelatedPart(QStringLiteral("/sharedStrings"));
    StringsPart = strings;
    // The styles are complete before the first cell is read, since CellText() looks up Formats by
    // the cell's style number.
    if (!styles.isEmpty() && !ReadPart(
                                 styles, [this](TXmlPart &Part) { ReadStyles(Part); }, true))
        return false;
    QThread *stringsReader = nullptr;
    if (!ReadStrings(strings, &stringsReader))
        return false;
    // On the two-thread path the strings are still arriving while this runs, and a cell whose
    // string is not there yet waits in SharedText().
    bool read = ReadPart(SheetIds.value(Index), [&](TXmlPart &Part) { ReadSheetData(Part, Table); });
    if (stringsReader) {
        // The sheet needs no more strings, so the thread may stop early. It still has to be waited
        // for: it uses this object, Strings and SecondDevice, which is why the device is released
        // last.
        if (!read)
            Strings.Abandon();
        stringsReader->wait();
        delete stringsReader;
        SecondDevice.reset();
    }
    // The strings are read whole, also where the sheet did not need them all: a damaged part is refused.
    if (read && Strings.Error().Kind != TWorkbookError::None) {
        Failure = Strings.Error();
        read = false;
    }
    // The table holds its own copy of the texts, so the strings' memory can go.
    Strings.Clear();
    return read;
}

// The shared strings: read apart where the file can be opened again, otherwise here before the sheet.
bool TXlsxBook::ReadStrings(const QString &Part, QThread **Reader)
{
    if (Part.isEmpty()) {
        // Marks the strings as ended, with none in them; a cell that asks for one then gets an
        // error and does not wait for ever.
        Strings.Finish();
        return true;
    }
    // Null when there is no function to reopen the file or when it could not be reopened.
    SecondDevice = Reopen ? Reopen() : nullptr;
    if (SecondDevice) {
        *Reader = QThread::create([this, Part] { ReadStringsApart(*SecondDevice, Part); });
        (*Reader)->start();
        return true;
    }
    // With no second thread the strings must all be there before the sheet starts, or its first
    // shared cell would wait for a writer that cannot run. A failure here lands in the book's own
    // Failure.
    const bool read = ReadPart(
        Part, [this](TXmlPart &Xml) { ReadSharedStrings(Xml); }, true);
    Strings.Finish();
    return read;
}

void TXlsxBook::ReadStringsApart(QIODevice &Device, const QString &Part)
{
    // Runs on the second thread while the sheet is read, so it keeps to its own archive and its
    // own error and leaves Zip and Failure alone. The error crosses over in Finish(), which both
    // branches reach, as the waiting reader needs.
    TWorkbookError error;
    QuaZip zip(&Device);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip))
        error = {TWorkbookError::Damaged, Part, {}, 0, QString()};
    else
        ReadMember(
            zip, Part, Budget, MaxRunUnits, [this](TXmlPart &Xml) { ReadSharedStrings(Xml); }, true, error);
    Strings.Finish(error);
}

void TXlsxBook::ReadStyles(TXmlPart &Part)
{
    QHash<int, QString> codes;
    // The named cell styles hold xf elements too. A cell's style number counts those inside
    // cellXfs alone, so others would shift the index into Formats.
    bool inCellFormats = false;
    while (Part.Next()) {
        if (Part.IsStart(QLatin1String("numFmt"))) {
            const QXmlStreamAttributes attributes = Part.Xml().attributes();
            codes.insert(attributes.value(QLatin1String("numFmtId")).toString().toInt(),
                         attributes.value(QLatin1String("formatCode")).toString());
        } else if (Part.IsStart(QLatin1String("cellXfs"))) {
            inCellFormats = true;
        } else if (Part.IsEnd(QLatin1String("cellXfs"))) {
            inCellFormats = false;
        } else if (inCellFormats && Part.IsStart(QLatin1String("xf"))) {
            const int id = Part.Xml().attributes().value(QLatin1String("numFmtId")).toString().toInt();
            // A code the file defines comes before the built-in one of the same number. The file's
            // codes stand ahead of cellXfs, so they are known by now.
            Formats.append(
                TNumberFormat(codes.contains(id) ? codes.value(id) : TNumberFormat::BuiltInCode(id)));
        }
    }
}

// Runs of rich text are joined; phonetic guides (rPh) are no part of the shown text.
QString TXlsxBook::ReadRichText(TXmlPart &Part, QLatin1String End)
{
    QString text;
    while (Part.Next() && !Part.IsEnd(End)) {
        // A phonetic guide has t elements of its own, which would be joined to the text if it were
        // not skipped whole.
        if (Part.IsStart(QLatin1String("rPh")))
            Part.Skip();
        else if (Part.IsStart(QLatin1String("t")))
            Part.AppendText(text);
    }
    // Decoded once the runs are joined, so an escape divided between two runs is still recognised.
    return DecodeEscapes(text);
}

void TXlsxBook::ReadSharedStrings(TXmlPart &Part)
{
    int read = 0;
    while (Part.Next()) {
        if (!Part.IsStart(QLatin1String("si")))
            continue;
        // An empty string is appended too: cells refer to strings by position, and leaving one out
        // would shift the rest.
        Strings.Append(ReadRichText(Part, QLatin1String("si")));
        // Abandoned() takes the lock, so it is asked once in 4096 strings. Stopping early is
        // harmless, as the sheet has already failed by then.
        if (++read % 4096 == 0 && Strings.Abandoned())
            return;
    }
}

void TXlsxBook::ReadSheetData(TXmlPart &Part, TSheetTable &Table)
{
    int lastRow = 0;
    while (Part.Next()) {
        if (Part.IsStart(QLatin1String("row"))) {
            // The reason is already in Failure or in the part, so leaving the loop is enough.
            if (!ReadRow(Part, Table, &lastRow))
                return;
        } else if (Part.IsStart(QLatin1String("mergeCell"))) {
            const QXmlStreamAttributes attributes = Part.Xml().attributes();
            // Merged ranges stand after the rows, so they are gathered here and applied by the
            // caller to the finished table. A sheet without any is read to its end.
            Merged.Add(attributes.value(QLatin1String("ref")));
        } else if (Part.IsEnd(QLatin1String("mergeCells"))) {
            return; // what follows (page setup, drawings) does not change the cells' texts
        }
    }
}

bool TXlsxBook::ReadRow(TXmlPart &Part, TSheetTable &Table, int *LastRow)
{
    if (!TakeRowNumber(Part, LastRow))
        return false;
    const int row = *LastRow;
    int lastColumn = 0;
    while (Part.Next() && !Part.IsEnd(QLatin1String("row"))) {
        // Elements other than cells are skipped whole, so that nothing nested in them is taken for
        // a cell.
        if (!Part.IsStart(QLatin1String("c")))
            Part.Skip();
        else if (!ReadCell(Part, Table, row, &lastColumn))
            return false;
    }
    // Called for a row without text too: EndRow() stores nothing then, but readies the line for
    // the next row.
    const TWorkbookError::TKind stored = KindOf(Table.EndRow(row));
    return stored == TWorkbookError::None || Fail(stored);
}

// The attributes are copied out of the reader; a copy kept while the reader goes on would make it
// allocate its own anew for every element.
bool TXlsxBook::TakeRowNumber(TXmlPart &Part, int *LastRow)
{
    const QXmlStreamAttributes attributes = Part.Xml().attributes();
    const QStringView rowRef = attributes.value(QLatin1String("r"));
    // A row may leave out its number and is then the one after the last: after row 3 comes row 4.
    const int row = rowRef.isEmpty() ? *LastRow + 1 : ParseRowNumber(rowRef);
    if (row < 1 || row > TSheetTable::MaxSheetRows || row <= *LastRow) {
        const QString shown =
            QStringLiteral("строка ") + (rowRef.isEmpty() ? QString::number(row) : rowRef.toString());
        // With row 5 read last, 5 or 3 is out of order, while 0, a text that is no number, or a
        // row beyond the sheet is out of range.
        return Fail(row <= *LastRow && row >= 1 ? TWorkbookError::CellOrder : TWorkbookError::CellRange,
                    shown);
    }
    *LastRow = row;
    return true;
}

bool TXlsxBook::TakeCellPlace(TXmlPart &Part, int Row, int *LastColumn, TCellType *Type, int *Style)
{
    const QXmlStreamAttributes attributes = Part.Xml().attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    *Type = TypeOf(attributes.value(QLatin1String("t")));
    *Style = attributes.value(QLatin1String("s")).toInt();
    // A cell without a reference follows the one before it. After the last column this gives one
    // column too many, which the range check refuses and CellName() can still show, as "XFE7" in
    // row 7.
    int column = std::min(*LastColumn + 1, TSheetTable::MaxSheetColumns + 1), cellRow = Row;
    if (!ref.isEmpty() && !TSheetTable::ParseCellRef(ref, &column, &cellRow))
        return Fail(TWorkbookError::CellRange, ref.toString());
    if (column > TSheetTable::MaxSheetColumns || cellRow > TSheetTable::MaxSheetRows)
        return Fail(TWorkbookError::CellRange,
                    ref.isEmpty() ? TSheetTable::CellName(column, cellRow) : ref.toString());
    // Columns must rise, because AddCell() can only append to its line. A repeated column, or a
    // reference to another row such as "B8" inside row 7, is refused as well.
    if (column <= *LastColumn || cellRow != Row)
        return Fail(TWorkbookError::CellOrder, ref.toString());
    *LastColumn = column;
    return true;
}

bool TXlsxBook::ReadCell(TXmlPart &Part, TSheetTable &Table, int Row, int *LastColumn)
{
    TCellType type = TCellType::Number;
    int style = 0;
    if (!TakeCellPlace(Part, Row, LastColumn, &type, &style))
        return false;
    // Value and Inline serve one cell after another; resize(0) empties them but keeps their
    // memory, which spares an allocation for each cell.
    Value.resize(0);
    Inline.resize(0);
    while (Part.Next() && !Part.IsEnd(QLatin1String("c"))) {
        if (Part.IsStart(QLatin1String("v")))
            Part.AppendText(Value);
        else if (Part.IsStart(QLatin1String("is")))
            Inline = ReadRichText(Part, QLatin1String("is"));
        else if (Part.IsStart())
            Part.Skip(); // the formula: its cached value is what the cell shows
    }
    // The result is a view into Shown or Inline and holds only until they are changed; AddCell()
    // copies it into its line before the next cell.
    const QStringView text = CellText(type, style, Row, *LastColumn);
    // CellText() returns only text, so a missing shared string shows up here through Failure.
    if (Failure.Kind != TWorkbookError::None)
        return false;
    // Columns count from 1 in references and from 0 in the table.
    const TWorkbookError::TKind added = KindOf(Table.AddCell(*LastColumn - 1, text));
    return added == TWorkbookError::None || Fail(added);
}

// A shared string cell's text; a missing string names the part it was looked for in, and the cell.
QStringView TXlsxBook::SharedText(int Row, int Column)
{
    bool ok = false;
    const qint64 index = Value.toLongLong(&ok);
    // Copy() waits until the string is there or the strings have ended, so false means it will not
    // come: the index is negative or past the end.
    if (ok && Strings.Copy(index, Shown))
        return Shown;
    // An error of the strings themselves explains the missing one better than the cell does, so it
    // is reported first.
    const TWorkbookError error = Strings.Error();
    const QString cell = TSheetTable::CellName(Column, Row);
    if (error.Kind != TWorkbookError::None)
        Failure = error;
    else if (StringsPart.isEmpty())
        Fail(TWorkbookError::Damaged, QStringLiteral("в книге нет общих строк для ячейки %1").arg(cell));
    else
        Fail(TWorkbookError::Damaged,
             QStringLiteral("%1: нет строки %2 для ячейки %3").arg(StringsPart, Value.left(20), cell));
    return QStringView();
}

int TXlsxBook::FilledSheet(int Except)
{
    for (int i = 0; i < SheetIds.size(); ++i) {
        if (i == Except || SheetIds[i].isEmpty())
            continue;
        bool filled = false;
        // Errors of the sheets searched go here, so they do not replace the caller's EmptySheet; a
        // sheet that cannot be read just counts as not filled, unless text was found before the
        // error.
        TWorkbookError ignored;
        ReadMember(
            Zip, SheetIds[i], Budget, MaxRunUnits,
            [&filled](TXmlPart &Part) {
                QString text;
                // Stops at the first value or inline text that is not empty, so a filled sheet is
                // mostly left after a few cells.
                while (!filled && Part.Next())
                    if (Part.IsStart(QLatin1String("v")) || Part.IsStart(QLatin1String("t"))) {
                        Part.AppendText(text);
                        filled = !text.isEmpty();
                    }
            },
            true, ignored);
        if (filled)
            return i;
    }
    return -1;
}

TXlsxBook::TCellType TXlsxBook::TypeOf(QStringView Type)
{
    if (Type.isEmpty() || Type == QLatin1String("n"))
        return TCellType::Number;
    if (Type == QLatin1String("s"))
        return TCellType::Shared;
    if (Type == QLatin1String("inlineStr"))
        return TCellType::Inline;
    if (Type == QLatin1String("b"))
        return TCellType::Boolean;
    return TCellType::Text; // a formula's text, an error value, an ISO date
}

// A cell as the spreadsheet shows it (a view of the shared string or of Shown); a boolean as a Russian
// spreadsheet names it, an error value as the file writes it ("#N/A").
QStringView TXlsxBook::CellText(TCellType Type, int Style, int Row, int Column)
{
    // A style number outside the list gives no format: text is then shown as it is and a number in
    // the general form.
    const TNumberFormat *const format = Style >= 0 && Style < Formats.size() ? &Formats[Style] : nullptr;
    switch (Type) {
    case TCellType::Shared:
    case TCellType::Inline:
    case TCellType::Text: {
        const QStringView text = Type == TCellType::Shared   ? SharedText(Row, Column)
                                 : Type == TCellType::Inline ? QStringView(Inline)
                                                             : QStringView(Shown = DecodeEscapes(Value));
        // A format changes text only by a section meant for text. After a failed lookup the empty
        // text goes straight back, as ReadCell() refuses the cell anyway.
        if (!format || !format->HasTextSection() || Failure.Kind != TWorkbookError::None)
            return text;
        Value = text.toString(); // Shown may be the text itself
        Shown.resize(0);
        format->AppendText(Value, Shown);
        return Shown;
    }
    case TCellType::Boolean:
        Shown = Value.isEmpty() ? QString()
                : IsTrue(Value) ? QStringLiteral("ИСТИНА")
                                : QStringLiteral("ЛОЖЬ");
        return Shown;
    case TCellType::Number:
        break;
    }
    // A cell with a style but no value shows nothing; AddCell() passes over empty text, so it does
    // not lengthen the row either.
    if (Value.isEmpty())
        return QStringView();
    Shown.resize(0);
    if (format)
        format->AppendShown(Value, Shown, Date1904);
    else
        TNumberFormat::AppendGeneral(Value, Shown);
    return Shown;
}
