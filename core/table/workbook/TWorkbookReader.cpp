/*
 * Tells a workbook's container from its first bytes and leads it to the reader that fits: a zip
 * goes to the OpenDocument or the Office Open XML path, flat XML to the OpenDocument one, and a
 * compound file is only searched to choose its error. The paths fill a TSheetTable, and Finish()
 * moves its result into Table or reports an empty sheet. The first failure is kept in Failure and
 * worded by Message(). FormatOf() comes before Read(), which trusts the format it is given.
 */
#include "core/table/workbook/TWorkbookReader.h"

#include "core/table/workbook/TOdsBook.h"
#include "core/table/workbook/TSheetTable.h"
#include "core/table/workbook/TXlsxBook.h"
#include "core/table/workbook/TXmlPart.h"

#include "core/table/TInputFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

const int FlatHeadBytes = 64 << 10; // the root element with its namespaces lies within this
const int ChunkBytes = 1 << 20;
const QLatin1String OdsType("application/vnd.oasis.opendocument.spreadsheet");

bool IsZipSignature(const QByteArray &Head)
{
    // A zip starts with a member's header; an archive without members starts with its end record,
    // and a split one with a marker of its own.
    return Head.startsWith("PK\x03\x04") || Head.startsWith("PK\x05\x06") || Head.startsWith("PK\x07\x08");
}

// The stream name an encrypted Office Open XML package keeps inside its compound file.
QByteArray EncryptedStreamName()
{
    // Compound files write names in UTF-16, low byte first, so each letter is followed by a zero
    // byte: 16 letters give 32 bytes to search for.
    const QString name = QStringLiteral("EncryptedPackage");
    QByteArray bytes;
    for (const QChar ch : name) {
        bytes += char(ch.unicode() & 0xFF);
        bytes += char(0);
    }
    return bytes;
}

// One small member's bytes (the mimetype of an OpenDocument file); empty when there is none.
QByteArray SmallMember(QuaZip &Zip, const QString &Name, int MaxBytes)
{
    // A member that does not open gives the same empty result as a missing one, and ReadZip() then
    // goes on to try the file as an Office Open XML workbook.
    if (!Zip.setCurrentFile(Name))
        return QByteArray();
    QuaZipFile file(&Zip);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(MaxBytes);
}

// A second device on the same bytes, for reading two members at once; none where the bytes cannot be had
// again.
std::unique_ptr<QIODevice> Reopened(QIODevice &In)
{
    // A zip reader has one current member and moves its device's position, so reading in parallel
    // takes a device of its own. A file is opened again by name, a buffer shares its bytes; for
    // other devices the caller gets null and must read one member after the other.
    if (const auto *file = qobject_cast<const QFile *>(&In)) {
        auto again = std::make_unique<QFile>(file->fileName());
        if (TInputFile::OpenRegular(*again))
            return again;
    } else if (const auto *buffer = qobject_cast<const QBuffer *>(&In)) {
        auto again = std::make_unique<QBuffer>();
        again->setData(buffer->data());
        if (again->open(QIODevice::ReadOnly))
            return again;
    }
    return nullptr;
}

} // namespace

TWorkbookReader::TFormat TWorkbookReader::FormatOf(QIODevice &In)
{
    const QByteArray head = In.peek(8);
    if (IsZipSignature(head))
        return TFormat::Zip;
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return TFormat::Compound;
    QByteArray start = In.peek(FlatHeadBytes);
    // A byte order mark would hide the "<" that the next test looks for.
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    // Both the office namespace and the spreadsheet type must be in the head: the namespace alone
    // also stands in flat text documents and drawings. Other XML is left to be read as text.
    if (start.trimmed().startsWith("<") &&
        start.contains("urn:oasis:names:tc:opendocument:xmlns:office:1.0") && start.contains(OdsType.data()))
        return TFormat::FlatXml;
    return TFormat::Text;
}

TWorkbookReader::TWorkbookReader(bool FileHasHeader, const QString &Sheet,
                                 const TTableReader::TLimits &Limits)
    : FileHasHeader(FileHasHeader), Choice(Sheet), Limits(Limits), Budget(Limits.MaxBytes)
{
}

bool TWorkbookReader::Fail(TWorkbookError::TKind Kind, const QString &Detail)
{
    // A later failure is often a result of the first, so it does not replace it. The false lets
    // callers fail and return in one statement.
    if (Failure.Kind == TWorkbookError::None) {
        Failure.Kind = Kind;
        Failure.Detail = Detail;
    }
    return false;
}

bool TWorkbookReader::Read(QIODevice &In, TFormat Format)
{
    switch (Format) {
    case TFormat::Zip:
        return ReadZip(In);
    case TFormat::FlatXml:
        return ReadFlat(In);
    case TFormat::Compound:
        return ReadCompound(In);
    case TFormat::Text:
        // Text is no workbook format: a caller that passes it gets an error and not an empty
        // table.
        break;
    }
    return Fail(TWorkbookError::NotWorkbook);
}

// An encrypted .xlsx is a compound file holding the encrypted package; any other compound file is an old
// binary workbook. The file is searched chunk by chunk for the package's stream name.
bool TWorkbookReader::ReadCompound(QIODevice &In)
{
    const QByteArray name = EncryptedStreamName();
    QByteArray window;
    for (;;) {
        const QByteArray chunk = In.read(ChunkBytes);
        if (chunk.isEmpty())
            break;
        // The last 31 bytes are carried over, one less than the name, so a name split between two
        // chunks is whole in the next window. A longer tail would gain nothing, as a whole name
        // would have been found already.
        window = window.right(name.size() - 1) + chunk;
        if (window.contains(name))
            return Fail(TWorkbookError::Password);
    }
    return Fail(TWorkbookError::OldBinary);
}

bool TWorkbookReader::ReadZip(QIODevice &In)
{
    QuaZip zip(&In);
    // The device belongs to the caller, so closing the archive must leave it open.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip))
        return Fail(TWorkbookError::Damaged);
    // OpenDocument files name their type in this member, while Office Open XML packages have none.
    // The test by prefix also takes spreadsheet templates, whose type goes on with "-template".
    const QByteArray mimetype = SmallMember(zip, QStringLiteral("mimetype"), 256);
    if (mimetype.startsWith(OdsType.data()))
        return ReadOpenDocument(zip);
    if (!mimetype.isEmpty())
        return Fail(TWorkbookError::NotWorkbook); // a text document, a drawing
    TXlsxBook book(zip, Budget, Limits.MaxLineUnits, [&In] { return Reopened(In); });
    TSheetTable sheet(FileHasHeader, Limits);
    if (!book.Open()) {
        Failure = book.Error();
        return false;
    }
    const QStringList &names = book.SheetNames();
    Found = TWorkbookSheet::Chosen(Choice, names);
    if (Found.Number == 0) {
        // Fail() sets only Kind and Detail, so the names for the message are put in separately.
        Failure.Sheets = names;
        return Fail(TWorkbookError::NoSuchSheet, Choice);
    }
    if (!book.ReadSheet(Found.Number - 1, sheet)) {
        Failure = book.Error();
        return false;
    }
    if (!Finish(sheet)) {
        if (Failure.Kind == TWorkbookError::EmptySheet) {
            // FilledSheet() counts from 0 and gives -1 for none, which becomes Filled 0 and an
            // empty name; the message then leaves out its hint. The search may read other sheets,
            // so it is made for an empty sheet only.
            const int filled = book.FilledSheet(Found.Number - 1);
            Failure.Filled = filled + 1;
            Failure.FilledName = names.value(filled);
        }
        return false;
    }
    // Merges are applied to Table, so this must follow Finish(), which moves it there. The
    // header's row number stays in the sheet after Take().
    book.Merges().Apply(Table, sheet.HeaderRow());
    return true;
}

// A password-protected OpenDocument file keeps its content encrypted, as its manifest says.
bool TWorkbookReader::ReadOpenDocument(QuaZip &Zip)
{
    if (Zip.setCurrentFile(QStringLiteral("META-INF/manifest.xml"))) {
        QuaZipFile manifest(&Zip);
        if (!manifest.open(QIODevice::ReadOnly))
            return Fail(TWorkbookError::Damaged, QStringLiteral("META-INF/manifest.xml"));
        TXmlPart part(manifest, Budget, Limits.MaxLineUnits);
        while (part.Next())
            if (part.IsStart(QLatin1String("encryption-data")))
                return Fail(TWorkbookError::Password);
    }
    const QString content = QStringLiteral("content.xml");
    if (!Zip.setCurrentFile(content))
        return Fail(TWorkbookError::Damaged, content);
    QuaZipFileInfo64 info;
    if (!Zip.getCurrentFileInfo(&info))
        return Fail(TWorkbookError::Damaged, content);
    if (info.isEncrypted())
        return Fail(TWorkbookError::Password);
    // The size the archive declares is compared before anything is inflated. A size too large for
    // a signed 64-bit number turns negative and is refused as well.
    if (qint64(info.uncompressedSize) > Budget.loadRelaxed() || qint64(info.uncompressedSize) < 0)
        return Fail(TWorkbookError::TooLarge);
    QuaZipFile file(&Zip);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(TWorkbookError::Damaged, content);
    TXmlPart part(file, Budget, Limits.MaxLineUnits);
    TOdsBook book(content, Limits.MaxLineUnits);
    TSheetTable sheet(FileHasHeader, Limits);
    if (!book.Read(part, Choice, sheet)) {
        Failure = book.Error();
        return false;
    }
    // The member's check sum is compared when it is closed, so the error can be asked for only
    // after close().
    file.close();
    if (file.getZipError() != UNZ_OK)
        return Fail(TWorkbookError::Damaged, content);
    return Finish(sheet, book);
}

bool TWorkbookReader::ReadFlat(QIODevice &In)
{
    // A sequential device does not know its size, so there the bound is left to the Budget passed
    // to TXmlPart.
    if (!In.isSequential() && In.size() - In.pos() > Budget.loadRelaxed())
        return Fail(TWorkbookError::TooLarge);
    TXmlPart part(In, Budget, Limits.MaxLineUnits);
    TOdsBook book(QStringLiteral("XML"), Limits.MaxLineUnits);
    TSheetTable sheet(FileHasHeader, Limits);
    if (!book.Read(part, Choice, sheet)) {
        Failure = book.Error();
        return false;
    }
    return Finish(sheet, book);
}

bool TWorkbookReader::Finish(TSheetTable &Sheet, const TOdsBook &Book)
{
    // The other Finish() names the sheet by Found when it is empty, so Found has to be set first.
    Found = Book.Sheet();
    if (Finish(Sheet))
        return true;
    Failure.Filled = Book.Filled().Number;
    Failure.FilledName = Book.Filled().Name;
    return false;
}

bool TWorkbookReader::Finish(TSheetTable &Sheet)
{
    if (Sheet.Empty())
        return Fail(TWorkbookError::EmptySheet, Found.Name);
    Table = Sheet.Take();
    return true;
}

QString TWorkbookReader::Message(const QString &FileName) const
{
    const QString detail =
        Failure.Detail.isEmpty() ? QString() : QStringLiteral(" (") + Failure.Detail + QLatin1Char(')');
    QString text;
    switch (Failure.Kind) {
    case TWorkbookError::None:
        return QString();
    case TWorkbookError::Damaged:
        text = QStringLiteral("Файл книги повреждён или обрезан") + detail;
        break;
    case TWorkbookError::NotWorkbook:
        text = QStringLiteral("Файл не является книгой электронной таблицы (.xlsx, .ods)");
        break;
    case TWorkbookError::Password:
        text = QStringLiteral("Файл книги защищён паролем: сохраните книгу без пароля");
        break;
    case TWorkbookError::OldBinary:
        text =
            QStringLiteral("Книга в старом двоичном формате (.xls) не читается: сохраните её в электронной "
                           "таблице как .xlsx, .ods или .csv");
        break;
    case TWorkbookError::NoSheets:
        text = QStringLiteral("В книге нет ни одного листа");
        break;
    case TWorkbookError::NoSuchSheet:
        // Both texts go in by one arg() call, so a "%2" inside the sheet name asked for is not
        // taken for a placeholder.
        text = QStringLiteral("В книге нет листа «%1» (листы: %2)")
                   .arg(Failure.Detail, Failure.Sheets.join(QStringLiteral(", ")));
        break;
    case TWorkbookError::EmptySheet:
        text = QStringLiteral("Лист «%1» книги пуст").arg(Failure.Detail);
        // The number fills both places of %1, in the sentence and in the option the user can copy.
        // It goes in before the name, which may itself hold a "%1".
        if (Failure.Filled > 0)
            text += QStringLiteral("; лист %1 «%2» не пуст: --sheet %1")
                        .arg(Failure.Filled)
                        .arg(Failure.FilledName);
        break;
    case TWorkbookError::TooLarge:
        text = QStringLiteral("Слишком большая таблица (больше %1 МБ)").arg(Limits.MaxBytes / (1024 * 1024));
        break;
    case TWorkbookError::TooManyRows:
        text = QStringLiteral("Слишком большая таблица (больше %1 строк)").arg(Limits.MaxRows);
        break;
    case TWorkbookError::LineTooLong:
        text = QStringLiteral("Слишком длинная строка в таблице (больше %1 знаков)").arg(Limits.MaxLineUnits);
        break;
    case TWorkbookError::Doctype:
        text =
            QStringLiteral("Книга содержит объявление DOCTYPE или ссылки на сущности и не читается") + detail;
        break;
    case TWorkbookError::CellOrder:
        text = QStringLiteral("Ячейки листа идут не по порядку") + detail;
        break;
    case TWorkbookError::CellRange:
        text = QStringLiteral("Ссылка на ячейку за пределами листа") + detail;
        break;
    }
    return text + QStringLiteral(": ") + FileName;
}
