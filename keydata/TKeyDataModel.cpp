/*
 * Turns the bytes of a key table into trimmed lines for display and into key records.
 * LoadFromFile() passes the bytes to LoadFromData(), which decodes them and has Import() split
 * them into stored lines; fields are cut out of those lines on demand, with the separator kept
 * from the import. BuildKeyList() runs each line through KeyFieldOf() and KeyOfField() and hands
 * the records to KeyDataUtil, which sorts them and drops duplicates. It works on the lines loaded
 * last, so a load has to come first.
 */
#include "keydata/TKeyDataModel.h"

#include "keydata/TAppGlobals.h"
#include "keydata/TLineFields.h"

#include <QFile>
#include <QTextCodec>

namespace {

// The default key type for fields without a prefix: 0 "1-Wire", 2 "Брелок", everything else "Wiegand".
int DefaultTypeCode(int KeyType)
{
    switch (KeyType) {
    case 0:
        return ktOneWire;
    case 2:
        return ktKeyFob;
    default:
        return ktWiegand;
    }
}

// A decimal Wiegand number becomes the hexadecimal text that the parser reads; a bad number gives 0.
QString WiegandHex(QStringView Decimal, bool *Readable)
{
    const qulonglong value = Decimal.toULongLong(Readable, 10);
    // Six digits are the least, not the most: 255 becomes "0000ff", and a larger number keeps all
    // its digits.
    return QString::number(value, 16).rightJustified(6, QLatin1Char('0'));
}

const int Utf8Mib = 106;

} // namespace

TKeyDataModel::TKeyDataModel(QObject *parent) : QAbstractTableModel(parent) {}

TKeyDataModel::~TKeyDataModel() = default;

int TKeyDataModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Lines.size(); }

int TKeyDataModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColCount; }

QVariant TKeyDataModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Lines.size() || index.column() < 0)
        return QVariant();
    return TLineFields::At(Lines[index.row()], Separator, index.column()).toString();
}

QVariant TKeyDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0)
        return QVariant();
    // Columns beyond the header line (or without one) are labelled by their number.
    return section < Header.size() ? Header[section] : QString::number(section + 1);
}

QString TKeyDataModel::LoadFromFile(const QString &FileName, const TImportParams &Params)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Ошибка открытия файла ") + FileName;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) // a table read only in part must not replace the old one
        return QStringLiteral("Ошибка чтения файла ") + FileName;
    LoadFromData(bytes, Params);
    return QString();
}

void TKeyDataModel::LoadFromData(const QByteArray &Bytes, const TImportParams &Params)
{
    const QString text = DecodeTable(Bytes);
    beginResetModel();
    Import(text, Params);
    endResetModel();
}

QString TKeyDataModel::DecodeTable(const QByteArray &Bytes)
{
    if (QTextCodec *const marked = QTextCodec::codecForUtfText(Bytes, nullptr))
        return marked->toUnicode(Bytes);
    QTextCodec *const local = QTextCodec::codecForLocale();
    if (local->mibEnum() != Utf8Mib)
        return local->toUnicode(Bytes);
    // One pass decodes and checks; only a table that is not valid UTF-8 is decoded again.
    QTextCodec::ConverterState state;
    const QString text = local->toUnicode(Bytes.constData(), Bytes.size(), &state);
    // remainingChars counts a sequence cut off at the end of the bytes, which invalidChars does
    // not include, so both must be 0.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QTextCodec::codecForName("Windows-1251")->toUnicode(Bytes);
}

void TKeyDataModel::Import(const QString &Text, const TImportParams &Params)
{
    Lines.clear();
    LineNumbers.clear();
    Header.clear();
    ColCount = 0;
    Separator = Params.Separator;
    int start = 0;
    int lineNumber = 0;
    while (start < Text.size()) {
        ++lineNumber;
        int end = Text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = Text.size();
        QStringView line = QStringView(Text).mid(start, end - start).trimmed();
        start = end + 1;
        // One trailing separator does not start a further field: "a;b;" is stored as "a;b", while
        // "a;b;;" keeps one. A line of a single separator becomes empty and is skipped.
        if (line.endsWith(Separator))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString stored = line.toString();
        const int fields = TLineFields::Count(stored, Separator);
        if (Params.FileHasHeader && Header.isEmpty()) {
            Header = stored.split(Separator);
        } else {
            Lines.append(stored);
            LineNumbers.append(lineNumber);
        }
        ColCount = std::max(ColCount, fields);
    }
}

TKeyDataModel::TFieldKey TKeyDataModel::KeyOfField(QStringView Field, int KeyType)
{
    TFieldKey key;
    const QChar prefix = Field.isEmpty() ? QChar() : Field.at(0);
    const QStringView afterPrefix = Field.isEmpty() ? QStringView() : Field.mid(1);
    key.TableText = afterPrefix.toString();
    switch (prefix.unicode()) {
    case '+':
    case 'P':
        key.Type = ktDigits;
        break;
    case 'R':
        key.Type = ktKeyFob;
        break;
    case 'W':
        key.Type = ktWiegand;
        // The number after W is decimal, so Readable comes from the decimal conversion. MakeKey()
        // is not asked: a bad number arrives there as "000000", which is valid hexadecimal.
        key.ParserText = WiegandHex(afterPrefix, &key.Readable);
        key.Record = TKeyDataUtil::MakeKey(key.Type, key.ParserText);
        return key;
    case 'L':
        key.Type = ktOneWire;
        break;
    default:
        // Without a known prefix the first character belongs to the key, so the whole field is
        // taken. It is read as hexadecimal even for Wiegand: "255" gives 0x255, where "W255" gives
        // 0xFF.
        key.Type = DefaultTypeCode(KeyType);
        key.TableText = Field.toString();
        break;
    }
    key.ParserText = key.TableText;
    key.Record = TKeyDataUtil::MakeKey(key.Type, key.ParserText, &key.Readable);
    return key;
}

QStringView TKeyDataModel::KeyFieldOf(QStringView TrimmedLine, const TImportParams &Params) const
{
    return TLineFields::At(TrimmedLine, Separator, Params.KeyColumn);
}

void TKeyDataModel::BuildKeyList(const TImportParams &Params, TKeyBuildReport *Report)
{
    emit SignSetProgressState(QStringLiteral("Построение списка"), Lines.size(), 0);
    QVector<TKeyRecord> records;
    records.reserve(Lines.size());
    for (int row = 0; row < Lines.size(); ++row) {
        const QStringView field = KeyFieldOf(LineAt(row).trimmed(), Params);
        const TFieldKey key = KeyOfField(field, Params.KeyType);
        // An unreadable field still adds its record, so record positions equal table rows, as the
        // duplicate report needs. Two unreadable fields of one type are therefore equal records,
        // and one is dropped as a duplicate.
        records.append(key.Record);
        if (Report && !key.Readable)
            Report->Unreadable.append({row, field.toString()});
    }
    KeyDataUtil->AssignKeys(records, Report ? &Report->Duplicates : nullptr);
    if (Report) {
        Report->Rows = Lines.size();
        Report->Records = KeyDataUtil->GetKeys().size();
    }
}
