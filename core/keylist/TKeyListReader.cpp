#include "core/keylist/TKeyListReader.h"

#include "core/base/TResultText.h"
#include "core/base/TSystemMemory.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListLines.h"
#include "core/table/TInputFile.h"
#include "core/table/TKeyDataModel.h"
#include "core/table/TTableReader.h"

#include <QFile>

namespace {

// Of a line that is no record's line this much is shown; a record's line is at most 20 bytes.
const int ShownLineBytes = 60;

QString ReadProblem(const QString &FileName, const QString &Problem)
{
    return QStringLiteral("Файл %1 не прочитан: %2").arg(FileName, Problem);
}

QString ReadError(const QString &FileName) { return TResultText::ReadFailed(FileName); }

// Empty for a record the program writes, else what is wrong with record Number of a key file.
QString RecordProblem(const TKeyRecord &Record, int Number)
{
    const int faults = TKeyListFormat::RecordFaults(Record);
    if (faults & TKeyListFormat::WrongCheckSum)
        return QStringLiteral("запись %1: неверная контрольная сумма").arg(Number);
    if (faults != 0)
        return QStringLiteral("запись %1: не ключ, какой записывает программа (тип %2)")
            .arg(Number)
            .arg(Record.Type);
    return QString();
}

QString NoKeyListProblem()
{
    return QStringLiteral("он не является ни файлом ключей, ни текстовым списком ключей");
}

QString HeaderProblem(const TKeyListFormat::THeader &Header, qint64 Body)
{
    const int faults = TKeyListFormat::HeaderFaults(Header);
    if (faults & TKeyListFormat::WrongRecordSize)
        return QStringLiteral("размер записи в заголовке не %1").arg(KeyRecordSize);
    if (faults & TKeyListFormat::WrongVersion)
        return QStringLiteral("поле версии в заголовке не %1").arg(TKeyListFormat::Version);
    if (faults & TKeyListFormat::ReservedSet)
        return QStringLiteral("резервные байты заголовка не нулевые");
    const int length = TKeyListFormat::LengthFaults(Body, Header.Count);
    if (length & TKeyListFormat::ExtraBytes)
        return QStringLiteral("после записей, которые считает заголовок (%1), лишние байты: %2")
            .arg(Header.Count)
            .arg(Body - qint64(Header.Count) * KeyRecordSize);
    if (length & TKeyListFormat::CutRecord)
        return QStringLiteral("последняя запись неполная, файл обрезан");
    if (length & TKeyListFormat::CountDiffers)
        return QStringLiteral("число записей в заголовке %1, в файле %2")
            .arg(Header.Count)
            .arg(Body / KeyRecordSize);
    return QString();
}

} // namespace

TKeyListReader::TLimits TKeyListReader::TLimits::ForThisMachine()
{
    const qint64 available = TSystemMemory::Available();
    const qint64 memory = available < 0 ? TTableReader::UnknownMemoryMaxBytes : available;
    return {qMin<qint64>(TTableReader::TLimits().MaxRows, memory / MemoryPerRecord)};
}

TKeyListReader::TKeyListReader(const TLimits &Limits) : Limits(Limits) {}

TKeyListReader::TFormat TKeyListReader::Sniff(const QString &FileName)
{
    QFile file(FileName);
    if (!TInputFile::OpenRegular(file))
        return Table;
    switch (TKeyListFormat::Sniff(file.read(TKeyListFormat::SniffBytes), FileName)) {
    case TKeyListFormat::KeyFile:
        return KeyFile;
    case TKeyListFormat::TextList:
        return TextList;
    default:
        return TKeyListFormat::HasKeyFileName(FileName) ? NoKeyList : Table;
    }
}

QString TKeyListReader::Read(const QString &FileName, const TImportParams &Params)
{
    if (Sniff(FileName) != Table)
        return ReadList(FileName);
    TKeyDataModel model;
    const QString error = model.LoadFromFile(FileName, Params);
    if (!error.isEmpty())
        return error;
    this->FileName = FileName;
    FromSheet = model.Sheet();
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
        const QStringView field = Model.KeyFieldAt(row, Params, line);
        Keys.append({TKeyDataModel::KeyOfField(field, Params.KeyType).Record, Model.SourceLine(row)});
    }
}

// A file that is not a key file is read as a text list, whose first line then tells why it is none; only
// under the key file's name is it just no key list.
QString TKeyListReader::ReadList(const QString &FileName)
{
    this->FileName = FileName;
    Keys.clear();
    QFile file(FileName);
    if (!TInputFile::OpenRegular(file))
        return TResultText::OpenFailed(FileName);
    const TKeyListFormat::TFormat format =
        TKeyListFormat::Sniff(file.peek(TKeyListFormat::SniffBytes), FileName);
    ListFormat = format == TKeyListFormat::KeyFile ? KeyFile : TextList;
    QString problem;
    if (format == TKeyListFormat::NoKeyList && TKeyListFormat::HasKeyFileName(FileName))
        problem = ReadProblem(FileName, NoKeyListProblem());
    else
        problem = ListFormat == KeyFile ? ReadKeyFile(file) : ReadTextList(file);
    if (!problem.isEmpty())
        Keys.clear();
    return problem;
}

QString TKeyListReader::TooManyRecords() const
{
    return ReadProblem(
        FileName,
        QStringLiteral("в нём больше записей, чем может быть в наборе ключей (%1)").arg(Limits.MaxRecords));
}

// The header and the size are checked first: a damaged or oversized file is refused before its records
// take any memory.
QString TKeyListReader::ReadKeyFile(QFile &File)
{
    const qint64 size = File.size();
    if (size < TKeyListFormat::HeaderSize)
        return ReadProblem(FileName, QStringLiteral("он короче заголовка файла ключей (%1 байт из %2)")
                                         .arg(size)
                                         .arg(TKeyListFormat::HeaderSize));
    const QByteArray headerBytes = File.read(TKeyListFormat::HeaderSize);
    if (headerBytes.size() != TKeyListFormat::HeaderSize)
        return ReadError(FileName);
    const qint64 body = size - TKeyListFormat::HeaderSize;
    const QString problem = HeaderProblem(TKeyListFormat::ReadHeader(headerBytes.constData()), body);
    if (!problem.isEmpty())
        return ReadProblem(FileName, problem);
    const qint64 count = body / KeyRecordSize;
    if (count > Limits.MaxRecords)
        return TooManyRecords();
    Keys.reserve(int(count));
    QString recordProblem;
    const auto take = [this, &recordProblem](const TKeyRecord &Record) {
        const int number = int(Keys.size()) + 1;
        recordProblem = RecordProblem(Record, number);
        if (recordProblem.isEmpty())
            Keys.append(TListedKey{Record, number});
        return recordProblem.isEmpty();
    };
    switch (TKeyListFormat::ReadRecords(File, count, take)) {
    case TKeyListFormat::ReadFailed:
        return ReadError(FileName);
    case TKeyListFormat::TakeStopped:
        return ReadProblem(FileName, recordProblem);
    default:
        return QString();
    }
}

QString TKeyListReader::ReadTextList(QFile &File)
{
    TKeyListLines lines(File, ShownLineBytes);
    TKeyListLines::TLine line;
    for (int number = 1;; ++number) {
        const TKeyListLines::TStep step = lines.Next(line);
        if (step == TKeyListLines::End)
            return QString();
        if (step == TKeyListLines::ReadFailed)
            return ReadError(FileName);
        TListedKey key;
        key.Line = number;
        if (line.Cut || !TKeyListFormat::ParseLine(line.Text, &key.Record) ||
            !TKeyListFormat::KnownType(key.Record.Type))
            return ReadProblem(FileName, QStringLiteral("строка %1 не строка списка ключей: «%2»")
                                             .arg(number)
                                             .arg(QString::fromLatin1(line.Text).simplified()));
        if (!line.EndsWithCrLf)
            return ReadProblem(FileName, QStringLiteral("строка %1 не заканчивается на CR LF").arg(number));
        if (Keys.size() == Limits.MaxRecords)
            return TooManyRecords();
        Keys.append(key);
    }
}

QString TKeyListReader::OrderError() const
{
    for (int i = 1; i < Keys.size(); ++i) {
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
    return (Format == KeyFile ? QStringLiteral("запись %1") : QStringLiteral("строка %1")).arg(Line);
}
