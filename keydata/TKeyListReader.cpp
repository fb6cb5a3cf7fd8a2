/*
 * Reads keys back from a file in one of three forms: a binary key file, a text key list or a CSV
 * table. Read() lets Sniff() choose; a table is loaded through a temporary TKeyDataModel, the
 * other two are read whole by ReadList() and checked by ParseKeyFile() or ParseTextList(). Those
 * two formats are the ones TKeyDataUtil writes, so writer and reader must change together. Keys
 * are kept in file order with the record or line number of each, which OrderError() uses to name
 * the spot where the order breaks.
 */
#include "keydata/TKeyListReader.h"

#include "keydata/TInputFile.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

const int HeaderSize = 148;
const quint32 Signature = 0x7A340823;
const QByteArray SignatureBytes("\x23\x08\x34\x7A", 4);
const int SniffBytes = 4096;
const qint64 ReadChunk = 1 << 20;

bool IsKeyFileName(const QString &FileName)
{
    return FileName.endsWith(QLatin1String(".tvk"), Qt::CaseInsensitive);
}

bool IsTextListName(const QString &FileName)
{
    return FileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

bool AllOf(const QByteArray &Text, int (*Test)(int))
{
    for (const char ch : Text)
        if (!Test(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

int IsDigit(int Ch) { return Ch >= '0' && Ch <= '9'; }
int IsHexDigit(int Ch) { return IsDigit(Ch) || (Ch >= 'a' && Ch <= 'f') || (Ch >= 'A' && Ch <= 'F'); }

// One line of a text key list, without its line end, as the list's writer makes it.
bool ParseTextLine(const QByteArray &Line, TKeyRecord &Key)
{
    const int space = Line.indexOf(' ');
    const QByteArray type = Line.left(space);
    const QByteArray text = Line.mid(space + 1);
    // A type is a byte, so it has one to three digits; a space at -1 (none found) or 0 (no type
    // before it) fails here too.
    if (space < 1 || space > 3 || !AllOf(type, IsDigit))
        return false;
    const int code = type.toInt();
    // An empty digit text passes, because AllOf() holds for no bytes, and the writer makes such a
    // line for a digit key without digits.
    if (code == ktDigits && text.size() <= 12 && AllOf(text, IsDigit))
        Key = TKeyDataUtil::MakeKey(ktDigits, QString::fromLatin1(text));
    else if ((code == ktOneWire || code == ktWiegand || code == ktKeyFob) && text.size() == 16 &&
             AllOf(text, IsHexDigit))
        Key = TKeyDataUtil::MakeKey(code, QString::fromLatin1(text));
    else
        return false;
    return true;
}

QByteArray WithoutLineEnd(QByteArray Line)
{
    if (Line.endsWith('\r'))
        Line.chop(1);
    return Line;
}

// The record as the program builds it from its own key text: any other byte differs from what the
// program writes (a wrong checksum, a set reserved byte, bytes after the key).
bool IsCanonical(const TKeyRecord &Record)
{
    // The record goes out as a text line and back into a record; chopped(2) takes off the CR LF,
    // which ParseTextLine() does not expect. A type unknown to ParseTextLine() fails there.
    const QByteArray line = TKeyDataUtil::TextLine(Record);
    TKeyRecord rebuilt;
    return ParseTextLine(line.chopped(2), rebuilt) && std::memcmp(&rebuilt, &Record, KeyRecordSize) == 0;
}

QString ReadProblem(const QString &FileName, const QString &Problem)
{
    // Both texts go into one arg() call, so a "%2" within a file name stays as it is; chained
    // calls would replace it.
    return QStringLiteral("Файл %1 не прочитан: %2").arg(FileName, Problem);
}

} // namespace

TKeyListReader::TFormat TKeyListReader::Sniff(const QString &FileName)
{
    if (IsKeyFileName(FileName))
        return KeyFile;
    QFile file(FileName);
    if (!TInputFile::OpenRegular(file))
        return Table;
    const QByteArray start = file.read(SniffBytes);
    if (start.startsWith(SignatureBytes))
        return KeyFile;
    for (const QByteArray &line : start.split('\n')) {
        const QByteArray text = WithoutLineEnd(line);
        TKeyRecord key;
        if (!text.isEmpty())
            return ParseTextLine(text, key) ? TextList : Table;
    }
    // Without any line (empty, or blank lines only) the file holds no key either way; named as the
    // program names its text key lists, it is an empty list, and is told so.
    return start.size() < SniffBytes && IsTextListName(FileName) ? TextList : Table;
}

QString TKeyListReader::Read(const QString &FileName, const TImportParams &Params)
{
    if (Sniff(FileName) != Table)
        return ReadList(FileName);
    TKeyDataModel model;
    // When the table fails to load, the keys and file name of the previous read stay; ReadList()
    // in contrast empties the list before it opens the file.
    const QString error = model.LoadFromFile(FileName, Params);
    if (!error.isEmpty())
        return error;
    this->FileName = FileName;
    ReadTable(model, Params);
    return QString();
}

void TKeyListReader::ReadTable(const TKeyDataModel &Model, const TImportParams &Params)
{
    ListFormat = Table;
    Keys.clear();
    Keys.reserve(Model.rowCount());
    QString line;
    for (int row = 0; row < Model.rowCount(); ++row) {
        const QStringView field = Model.KeyFieldOf(Model.LineAt(row, line).trimmed(), Params);
        // Unlike BuildKeyList(), this keeps file order and duplicates, and an unreadable field
        // adds its record like any other.
        Keys.append({TKeyDataModel::KeyOfField(field, Params.KeyType).Record, Model.SourceLine(row)});
    }
}

QString TKeyListReader::ReadList(const QString &FileName)
{
    this->FileName = FileName;
    Keys.clear();
    QFile file(FileName);
    if (!TInputFile::OpenRegular(file))
        return QStringLiteral("Ошибка открытия файла ") + FileName;
    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = file.read(ReadChunk);
        // read() returns nothing both at the end and on failure, so the error is tested before an
        // empty chunk is taken as the end.
        if (file.error() != QFileDevice::NoError)
            return QStringLiteral("Ошибка чтения файла ") + FileName;
        if (chunk.isEmpty())
            break;
        // Read in chunks up to the bound: a file that grows while it is read is still bounded.
        if (bytes.size() + chunk.size() > MaxListBytes)
            return ReadProblem(FileName, QStringLiteral("он больше %1 МБ").arg(MaxListBytes >> 20));
        bytes.append(chunk);
    }
    ListFormat = bytes.startsWith(SignatureBytes) || IsKeyFileName(FileName) ? KeyFile : TextList;
    const QString problem = ListFormat == KeyFile ? ParseKeyFile(bytes) : ParseTextList(bytes);
    if (problem.isEmpty())
        return QString();
    // The parsers append keys as they go, so a problem late in the file leaves the earlier ones
    // behind; they are dropped here.
    Keys.clear();
    return ReadProblem(FileName, problem);
}

QString TKeyListReader::ParseKeyFile(const QByteArray &Bytes)
{
    if (Bytes.size() < HeaderSize)
        return QStringLiteral("он короче заголовка файла ключей (%1 байт из %2)")
            .arg(Bytes.size())
            .arg(HeaderSize);
    const char *data = Bytes.constData();
    if (qFromLittleEndian<quint32>(data) != Signature)
        return QStringLiteral("неверная сигнатура файла ключей");
    if (qFromLittleEndian<quint32>(data + 4) != quint32(KeyRecordSize))
        return QStringLiteral("размер записи в заголовке не %1").arg(KeyRecordSize);
    if (qFromLittleEndian<quint32>(data + 8) != 1)
        return QStringLiteral("поле версии в заголовке не 1");
    // With 16-byte records, 180 bytes leave a body of 32, two records; 190 leave 42, and the 10
    // bytes over are refused. A header alone makes an empty list if its count is 0.
    const int body = Bytes.size() - HeaderSize;
    if (body % KeyRecordSize != 0)
        return QStringLiteral("последняя запись неполная, файл обрезан");
    const int count = body / KeyRecordSize;
    if (qFromLittleEndian<quint32>(data + 12) != quint32(count))
        return QStringLiteral("число записей в заголовке %1, в файле %2")
            .arg(qFromLittleEndian<quint32>(data + 12))
            .arg(count);
    Keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        TListedKey key;
        std::memcpy(&key.Record, data + HeaderSize + i * KeyRecordSize, KeyRecordSize);
        key.Line = i + 1;
        const TKeyRecord &r = key.Record;
        // The checksum is tested before IsCanonical(), which would refuse the record as well but
        // without telling the cause.
        if (r.CheckSum != CalcCheckSum(reinterpret_cast<const quint8 *>(&r), 14))
            return QStringLiteral("запись %1: неверная контрольная сумма").arg(key.Line);
        if (!IsCanonical(r))
            return QStringLiteral("запись %1: не ключ, какой записывает программа (тип %2)")
                .arg(key.Line)
                .arg(r.Type);
        Keys.append(key);
    }
    return QString();
}

QString TKeyListReader::ParseTextList(const QByteArray &Bytes)
{
    int lineNumber = 0;
    for (int start = 0; start < Bytes.size();) {
        ++lineNumber;
        int end = Bytes.indexOf('\n', start);
        if (end < 0)
            end = Bytes.size();
        const QByteArray line = WithoutLineEnd(Bytes.mid(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        TListedKey key;
        key.Line = lineNumber;
        if (!ParseTextLine(line, key.Record))
            return QStringLiteral("строка %1 не строка списка ключей: «%2»")
                .arg(lineNumber)
                .arg(QString::fromLatin1(line.left(60)).simplified());
        Keys.append(key);
    }
    return QString();
}

QString TKeyListReader::OrderError() const
{
    for (int i = 1; i < Keys.size(); ++i) {
        // Neighbours in strictly ascending order prove the whole list sorted and without
        // duplicates. For keys 1, 3, 3 the third is named, as equal to the one before; only the
        // first break is reported.
        if (Keys[i - 1].Record < Keys[i].Record)
            continue;
        const QString problem = Keys[i - 1].Record == Keys[i].Record
                                    ? QStringLiteral("%1: тот же ключ, что в предыдущей")
                                    : QStringLiteral("%1: ключ меньше, чем в предыдущей");
        return QStringLiteral("Ключи файла %1 не по порядку, как их записывает программа: %2")
            .arg(FileName, problem.arg(Where(Keys[i].Line)));
    }
    return QString();
}

QString TKeyListReader::Place(TFormat Format, int Line)
{
    // A key file has no lines, so its keys are numbered as records; text lists and tables both
    // count lines.
    return (Format == KeyFile ? QStringLiteral("запись %1") : QStringLiteral("строка %1")).arg(Line);
}
