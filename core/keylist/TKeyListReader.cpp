/*
 * Reads a key set from a key file, a text key list or a table into one list of records, each with
 * its place in the file. Sniff picks the way: ReadList takes the two list formats strictly and
 * stops at the first defect, while other files are loaded as a table and built into keys.
 * ReadWritable adds the check of the order to ReadList. The format, file name and records of the
 * last read stay in the reader, and the messages and Where depend on them.
 */
#include "core/keylist/TKeyListReader.h"

#include "core/base/TResultText.h"
#include "core/base/TSystemMemory.h"
#include "core/keylist/TKeyListDefects.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListLines.h"
#include "core/table/TInputFile.h"
#include "core/table/TKeyDataModel.h"
#include "core/table/TTableReader.h"

#include <QFile>

namespace {

QString ReadError(const QString &FileName) { return TResultText::ReadFailed(FileName); }

// The first of the faults, worded as the file check words it.
template <typename TWords> QString FirstFault(int Faults, TWords Words)
{
    // Flags are tried from the lowest bit up, so the enum values set which fault is named: a mask
    // of 6 reports 2. No faults give an empty string.
    for (int fault = 1; fault <= Faults; fault <<= 1)
        if (Faults & fault)
            return Words(fault);
    return QString();
}

// Empty for a record the program writes, else what is wrong with record Number of a key file.
QString RecordProblem(const TKeyRecord &Record, int Number)
{
    return FirstFault(TKeyListFormat::RecordFaults(Record),
                      [&](int Fault) { return TKeyListDefects::RecordFault(Fault, Record, Number); });
}

QString NoKeyListProblem()
{
    return QStringLiteral("он не является ни файлом ключей, ни текстовым списком ключей");
}

QString HeaderProblem(const TKeyListFormat::THeader &Header, qint64 Body)
{
    // Length is judged only after the record size in the header proved right, as its count of
    // bytes rests on that size.
    const QString problem = FirstFault(TKeyListFormat::HeaderFaults(Header), [&](int Fault) {
        return TKeyListDefects::HeaderFault(Fault, Header);
    });
    if (!problem.isEmpty())
        return problem;
    return FirstFault(TKeyListFormat::LengthFaults(Body, Header.Count),
                      [&](int Fault) { return TKeyListDefects::LengthFault(Fault, Body, Header.Count); });
}

} // namespace

TKeyListReader::TLimits TKeyListReader::TLimits::ForThisMachine()
{
    const qint64 available = TSystemMemory::Available();
    // A negative amount means that the free memory is not known, and a fixed figure stands in for
    // it. For example, 8,800,000 bytes at 88 a record allow 100,000 records, unless the row limit
    // of tables is lower.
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
        // A file that is no list is still worth trying as a table, but not when its name says it
        // is a key file.
        return TKeyListFormat::HasKeyFileName(FileName) ? NoKeyList : Table;
    }
}

QString TKeyListReader::Read(const QString &FileName, const TImportParams &Params)
{
    // NoKeyList goes to ReadList too, which gives the message for it.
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
        // The field is only a view of text held elsewhere, so its key is built before the next row
        // is asked for.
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
    // Peeking leaves the file at its start, where both readers below must begin.
    const TKeyListFormat::TFormat format =
        TKeyListFormat::Sniff(file.peek(TKeyListFormat::SniffBytes), FileName);
    ListFormat = format == TKeyListFormat::KeyFile ? KeyFile : TextList;
    QString problem;
    if (format == TKeyListFormat::NoKeyList && TKeyListFormat::HasKeyFileName(FileName))
        problem = TKeyListDefects::NotRead(FileName, NoKeyListProblem());
    else
        problem = ListFormat == KeyFile ? ReadKeyFile(file) : ReadTextList(file);
    // Records taken before the defect are dropped, so a failed read never leaves part of a key set
    // behind.
    if (!problem.isEmpty())
        Keys.clear();
    return problem;
}

QString TKeyListReader::ReadWritable(const QString &FileName)
{
    const QString error = ReadList(FileName);
    return error.isEmpty() ? OrderError() : error;
}

QString TKeyListReader::TooManyRecords() const
{
    return TKeyListDefects::NotRead(
        FileName,
        QStringLiteral("в нём больше записей, чем может быть в наборе ключей (%1)").arg(Limits.MaxRecords));
}

// The header and the size are checked first: a damaged or oversized file is refused before its records
// take any memory.
QString TKeyListReader::ReadKeyFile(QFile &File)
{
    const qint64 size = File.size();
    if (size < TKeyListFormat::HeaderSize)
        return TKeyListDefects::NotRead(FileName, TKeyListDefects::HeaderCut(size));
    const QByteArray headerBytes = File.read(TKeyListFormat::HeaderSize);
    // The size promised these bytes, so fewer of them is a failed read and not a short file.
    if (headerBytes.size() != TKeyListFormat::HeaderSize)
        return ReadError(FileName);
    const qint64 body = size - TKeyListFormat::HeaderSize;
    const QString problem = HeaderProblem(TKeyListFormat::ReadHeader(headerBytes.constData()), body);
    if (!problem.isEmpty())
        return TKeyListDefects::NotRead(FileName, problem);
    const qint64 count = body / KeyRecordSize;
    // Checked before the count is narrowed to int and memory is reserved for it.
    if (count > Limits.MaxRecords)
        return TooManyRecords();
    Keys.reserve(int(count));
    QString recordProblem;
    const auto take = [this, &recordProblem](const TKeyRecord &Record) {
        // Each accepted record is appended at once, so the size plus one is the number of the
        // current record, from 1.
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
        // The reading stops only when take has found a problem, so recordProblem is filled here.
        return TKeyListDefects::NotRead(FileName, recordProblem);
    default:
        return QString();
    }
}

QString TKeyListReader::ReadTextList(QFile &File)
{
    TKeyListLines lines(File, TKeyListDefects::KeptLineBytes);
    TKeyListLines::TLine line;
    for (int number = 1;; ++number) {
        const TKeyListLines::TStep step = lines.Next(line);
        if (step == TKeyListLines::End)
            return QString();
        if (step == TKeyListLines::ReadFailed)
            return ReadError(FileName);
        TListedKey key;
        key.Line = number;
        // A cut line cannot be a record, being far longer than the longest one; its kept start is
        // enough for the message. The line's form is judged before its type and its line end, so
        // one with several defects is reported for its form.
        if (line.Cut || !TKeyListFormat::ParseLine(line.Text, &key.Record))
            return TKeyListDefects::NotRead(FileName, TKeyListDefects::BadLine(number, line.Text));
        if (!TKeyListFormat::KnownType(key.Record.Type))
            return TKeyListDefects::NotRead(FileName,
                                            TKeyListDefects::UnknownLineType(number, key.Record.Type));
        if (!line.EndsWithCrLf)
            return TKeyListDefects::NotRead(FileName, TKeyListDefects::NoCrLf(number));
        // Tested when one more good line has come, so a list of exactly MaxRecords is accepted.
        if (Keys.size() == Limits.MaxRecords)
            return TooManyRecords();
        Keys.append(key);
    }
}

QString TKeyListReader::OrderError() const
{
    // Comparing neighbours is enough: if each record is less than the next, the whole list ascends
    // without equal ones. A list of one record or none has no pair and passes.
    for (int i = 1; i < Keys.size(); ++i) {
        if (Keys[i - 1].Record < Keys[i].Record)
            continue;
        const QString problem = Keys[i - 1].Record == Keys[i].Record
                                    ? QStringLiteral("%1: тот же ключ, что в предыдущей")
                                    : QStringLiteral("%1: ключ меньше, чем в предыдущей");
        // The place is put into the problem first, then file name and problem go in together, so
        // percent signs in the name are not filled in.
        return QStringLiteral("Ключи файла %1 не по порядку, как их записывает программа: %2")
            .arg(FileName, problem.arg(Where(Keys[i].Line)));
    }
    return QString();
}

QString TKeyListReader::Place(TFormat Format, int Line)
{
    return (Format == KeyFile ? QStringLiteral("запись %1") : QStringLiteral("строка %1")).arg(Line);
}
