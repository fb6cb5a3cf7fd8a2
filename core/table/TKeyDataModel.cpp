/*
 * Loads a table, from text or a workbook, into one immutable TTableText and serves it to Qt views
 * and to the key list building. A load first reads everything into a reader of its own; a failure
 * returns a message and leaves the present table alone, and success swaps the new table in between
 * beginResetModel and endResetModel. Rows stay as stored lines and are cut into fields on demand,
 * both for display and for BuildKeyList. The table number ties a built list to its table, so a
 * caller can compare ListSource values and hand a finished list to UseKeyList.
 */
#include "core/table/TKeyDataModel.h"

#include "core/base/TResultText.h"
#include "core/table/TInputFile.h"
#include "core/table/TLineFields.h"
#include "core/table/TTableReader.h"
#include "core/table/workbook/TWorkbookReader.h"

#include <QBuffer>
#include <QFile>
#include <atomic>

namespace {

// The type a key field's first character gives, and where its key text starts.
int TypeOfField(QStringView Field, int KeyType, int *TextStart)
{
    *TextStart = 1;
    // An empty field takes the default branch, as 0 matches no prefix. "P123" gives ktDigits with
    // the text "123"; "123" has no prefix, so it keeps its whole text and the default type.
    switch (Field.isEmpty() ? 0 : Field.at(0).unicode()) {
    case '+':
    case 'P':
        return ktDigits;
    case 'R':
        return ktKeyFob;
    case 'W':
        return ktWiegand;
    case 'L':
        return ktOneWire;
    default:
        *TextStart = 0;
        return TImportParams::DefaultTypeCode(KeyType);
    }
}

bool IsWiegandField(QStringView Field) { return !Field.isEmpty() && Field.at(0) == QLatin1Char('W'); }

const QString BuildingText = QStringLiteral("Построение списка");

// Numbers tables apart across all models; 0 is the empty table of a new model.
quint64 NextTableNumber()
{
    // Atomic, as models in different threads may load at once. The first number given is 1, so no
    // loaded table shares the 0 of a new model.
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

// Table points to an empty table from the start, so the other methods use it without a null check.
TKeyDataModel::TKeyDataModel(QObject *parent)
    : QAbstractTableModel(parent), Table(std::make_shared<const TTableText>())
{
}

TKeyDataModel::~TKeyDataModel() = default;

int TKeyDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Table->RowCount();
}

int TKeyDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Table->ColCount;
}

QVariant TKeyDataModel::data(const QModelIndex &index, int role) const
{
    // A negative column is refused here because TLineFields::At would count it from the end of the
    // line. A column past the end of a short row needs no check: it gives an empty field.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Table->RowCount() || index.column() < 0)
        return QVariant();
    QString line;
    return TLineFields::At(Table->LineAt(index.row(), line), Table->Separator, index.column()).toString();
}

QVariant TKeyDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0)
        return QVariant();
    // Columns beyond the header line (or without one) are labelled by their number.
    return section < Table->Header.size() ? Table->Header[section] : QString::number(section + 1);
}

// Returns an empty string on success, otherwise the message to show.
QString TKeyDataModel::LoadFromFile(const QString &FileName, const TImportParams &Params)
{
    QFile file(FileName);
    if (!TInputFile::OpenRegular(file))
        return TResultText::OpenFailed(FileName);
    return LoadFromDevice(file, FileName, Params);
}

QString TKeyDataModel::LoadFromDevice(QIODevice &In, const QString &FileName, const TImportParams &Params)
{
    // A workbook is told by its content, whatever its name.
    const TWorkbookReader::TFormat format = TWorkbookReader::FormatOf(In);
    if (format != TWorkbookReader::TFormat::Text)
        return LoadWorkbook(In, int(format), FileName, Params);
    TTableReader reader(Params.Separator, Params.FileHasHeader);
    const TTableReader::TLimits &limits = reader.Limits();
    switch (reader.Read(In)) {
    case TTableReader::TResult::ReadError: // a table read only in part must not replace the old one
        return TResultText::ReadFailed(FileName);
    case TTableReader::TResult::TooLarge:
        return QStringLiteral("Слишком большая таблица (больше %1 МБ): ")
                   .arg(limits.MaxBytes / (1024 * 1024)) +
               FileName;
    case TTableReader::TResult::TooManyRows:
        return QStringLiteral("Слишком большая таблица (больше %1 строк): ").arg(limits.MaxRows) + FileName;
    case TTableReader::TResult::LineTooLong:
        return QStringLiteral("Слишком длинная строка в таблице (больше %1 знаков): ")
                   .arg(limits.MaxLineUnits) +
               FileName;
    case TTableReader::TResult::Read:
        break;
    }
    // Every failure has returned by now, so views are reset only for a table that was read whole.
    beginResetModel();
    SetTable(reader.TakeTable());
    // Forgets the sheet of a workbook loaded earlier, which would otherwise be reported for this
    // text table.
    FromSheet = TWorkbookSheet();
    endResetModel();
    return QString();
}

QString TKeyDataModel::LoadWorkbook(QIODevice &In, int Format, const QString &FileName,
                                    const TImportParams &Params)
{
    TWorkbookReader reader(Params.FileHasHeader, Params.Sheet, TTableReader::TLimits::ForThisMachine());
    if (!reader.Read(In, TWorkbookReader::TFormat(Format)))
        return reader.Message(FileName);
    beginResetModel();
    SetTable(reader.TakeTable());
    FromSheet = reader.Sheet();
    endResetModel();
    return QString();
}

void TKeyDataModel::LoadFromData(const QByteArray &Bytes, const TImportParams &Params)
{
    QBuffer buffer;
    // The bytes are set before opening, since QBuffer ignores setData while it is open.
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromDevice(buffer, QString(), Params);
}

// TableText is a view into Field, so the caller must keep the field's text alive as long as the
// result.
TKeyDataModel::TFieldKey TKeyDataModel::KeyOfField(QStringView Field, int KeyType)
{
    TFieldKey key;
    int textStart = 0;
    key.Type = TypeOfField(Field, KeyType, &textStart);
    key.TableText = Field.mid(textStart);
    key.Record = RecordOfField(Field, KeyType, &key.Readable);
    return key;
}

TKeyRecord TKeyDataModel::RecordOfField(QStringView Field, int KeyType, bool *Readable)
{
    int textStart = 0;
    const int type = TypeOfField(Field, KeyType, &textStart);
    const QStringView text = Field.mid(textStart);
    // The letter decides here, not the type: a field without "W" goes to MakeKey even if the
    // default type is ktWiegand. "W100" is read in base 10 and gives 100.
    if (!IsWiegandField(Field))
        return TKeyDataUtil::MakeKey(type, text, Readable);
    // A "W" key is a decimal number; its hexadecimal text would be read back as the same value.
    TKeyRecord key;
    key.Type = ktWiegand;
    key.SetCode(TKeyDataUtil::ReadNumber(text, 10, Readable));
    key.UpdateCheckSum();
    return key;
}

QStringView TKeyDataModel::KeyFieldOf(QStringView TrimmedLine, const TImportParams &Params) const
{
    // The separator comes from the table, as Params may have changed since the import. A negative
    // KeyColumn counts from the end: -1 in "a;b;c" cut at ";" gives "c".
    return TLineFields::At(TrimmedLine, Table->Separator, Params.KeyColumn);
}

void TKeyDataModel::BuildKeyList(const TImportParams &Params, TKeyDataUtil &List, TKeyBuildReport *Report)
{
    const int rows = Table->RowCount();
    emit SignSetProgressState(BuildingText, rows, 0);
    List.Clear(); // the list before, which the table's report may share, goes at once
    // Each row's record goes straight into the sorting, so no list of all records is made. A row asked
    // for again is not reported again.
    int reported = 0;
    // One buffer serves all rows. A field is a view that holds only until the next row is decoded,
    // so the report below takes a copy of its text.
    QString line;
    List.AssignKeys(
        rows,
        [&](int Row) {
            const QStringView field = KeyFieldAt(Row, Params, line);
            bool readable = true;
            const TKeyRecord key = RecordOfField(field, Params.KeyType, &readable);
            if (Report && !readable && Row >= reported)
                Report->Unreadable.append({Row, field.toString()});
            // One past the highest row seen. After rows 0, 1 and 2 it is 3, so row 1 asked for
            // again is skipped; this relies on rows being first asked for in ascending order.
            reported = std::max(reported, Row + 1);
            return key;
        },
        Report ? &Report->Duplicates : nullptr);
    if (Report) {
        Report->Rows = rows;
        // Taken from the finished list, so it has to follow AssignKeys.
        Report->Records = List.GetKeys().size();
    }
}

// Replaced, never changed: a snapshot may go on reading the table before.
void TKeyDataModel::SetTable(TTableText Text)
{
    Table = std::make_shared<const TTableText>(std::move(Text));
    // Loading the same file again also gives a new number, so a list built before no longer
    // matches ListSource.
    TableNumber = NextTableNumber();
}

TKeyDataModel::TListSource TKeyDataModel::ListSource(const TImportParams &Params) const
{
    return {TableNumber, Table->Separator, Params.KeyColumn, Params.KeyType};
}

void TKeyDataModel::UseKeyList(TKeyDataUtil &List, const QVector<TKeyRecord> &Built)
{
    emit SignSetProgressState(BuildingText, Table->RowCount(), 0);
    List.SetOrderedKeys(Built);
}

std::unique_ptr<TKeyDataModel> TKeyDataModel::Snapshot() const
{
    // Only the pointer and the number are copied, so the cost doesn't grow with the table, and
    // both models give equal ListSource values. The sheet isn't carried over. This must not run
    // while another thread loads this model, since SetTable replaces the pointer without a lock.
    auto copy = std::make_unique<TKeyDataModel>();
    copy->Table = Table;
    copy->TableNumber = TableNumber;
    return copy;
}
