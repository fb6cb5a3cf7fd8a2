#include "core/check/TKeyCheck.h"

#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <vector>

namespace {

// How many rows a check reads between two looks at whether its thread was asked to stop.
const int StopCheckRows = 4096;

// A usual length needs a few keys of the type, and at least half of them must have it.
const int MinKeysForUsualLength = 3;
const int MaxCountedLength = 0xFFFF;

bool IsAsciiDigit(QChar Ch) { return Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9'); }

// A short text is searched faster by a plain loop than by the library's general search.
bool Holds(QStringView Text, QChar Wanted)
{
    return std::find(Text.begin(), Text.end(), Wanted) != Text.end();
}

// Most texts have no blanks around them: they are not searched again.
QStringView Trimmed(QStringView Text)
{
    return !Text.isEmpty() && (Text.front().isSpace() || Text.back().isSpace()) ? Text.trimmed() : Text;
}

// Skips a run of digits from At; false when there is none.
bool SkipDigits(QStringView Text, qsizetype &At)
{
    const qsizetype start = At;
    while (At < Text.size() && IsAsciiDigit(Text[At]))
        ++At;
    return At > start;
}

bool IsAllDigits(QStringView Text)
{
    qsizetype at = 0;
    return SkipDigits(Text, at) && at == Text.size();
}

// [+-]digits[(.|,)digits](e|E)(+|-)digits: how a spreadsheet writes a number it found too long.
bool IsScientific(QStringView Text)
{
    if (std::none_of(Text.begin(), Text.end(), [](QChar Ch) { return (Ch.unicode() | 0x20) == 'e'; }))
        return false; // the common case
    qsizetype at = 0;
    if (at < Text.size() && (Text[at] == QLatin1Char('+') || Text[at] == QLatin1Char('-')))
        ++at;
    if (!SkipDigits(Text, at))
        return false;
    if (at < Text.size() && (Text[at] == QLatin1Char('.') || Text[at] == QLatin1Char(','))) {
        ++at;
        if (!SkipDigits(Text, at))
            return false;
    }
    if (at + 2 >= Text.size() || (Text[at] != QLatin1Char('E') && Text[at] != QLatin1Char('e')) ||
        (Text[at + 1] != QLatin1Char('+') && Text[at + 1] != QLatin1Char('-')))
        return false;
    at += 2;
    return SkipDigits(Text, at) && at == Text.size();
}

// Mobile numbers as a spreadsheet leaves them without their "+": 7 or 8 and ten digits, or 9 and nine.
bool LooksLikePhone(QStringView Digits)
{
    const QChar first = Digits.isEmpty() ? QChar() : Digits[0];
    return (Digits.size() == 11 && (first == QLatin1Char('7') || first == QLatin1Char('8'))) ||
           (Digits.size() == 10 && first == QLatin1Char('9'));
}

// What the length statistic needs of each row, four bytes a row.
struct TRowInfo {
    enum : quint8 { Counted = 1, ShortCandidate = 2, Dropped = 4 };
    quint16 Length;
    quint8 Type;
    quint8 Flags;
};

// Whether a separator inside quotes moved the key field of a line. Quotes mean nothing to the import,
// but a spreadsheet quotes a field that holds the separator: a field that begins with a quote runs to a
// quote followed by a separator or the line's end ("" being a quote inside it). The key field moved when
// such a separator stands before it or inside it (after or inside it, for a column counted from the end).
bool KeyFieldMoved(QStringView Line, QChar Separator, int KeyColumn)
{
    if (!Holds(Line, QLatin1Char('"')))
        return false; // the common case
    const QChar quote = QLatin1Char('"');
    const int keyField = KeyColumn >= 0 ? KeyColumn : int(Line.count(Separator)) + 1 + KeyColumn;
    int field = 0; // the field counted as the import counts, at every separator
    for (qsizetype at = 0; at <= Line.size(); ++at, ++field) {
        if (at < Line.size() && Line[at] == quote) {
            int inside = 0;
            for (qsizetype end = at + 1; end < Line.size(); ++end) {
                if (Line[end] == quote && end + 1 < Line.size() && Line[end + 1] == quote) {
                    ++end;
                } else if (Line[end] == quote && (end + 1 == Line.size() || Line[end + 1] == Separator)) {
                    if (inside > 0 && (KeyColumn >= 0 ? field <= keyField : field + inside > keyField))
                        return true;
                    field += inside;
                    at = end + 1;
                    break;
                } else if (Line[end] == Separator) {
                    ++inside;
                }
            }
            if (at < Line.size() && Line[at] != Separator)
                at = Line.indexOf(Separator, at); // no closing quote: an ordinary field
        } else {
            at = Line.indexOf(Separator, at);
        }
        if (at < 0)
            break;
    }
    return false;
}

// Per key type: the length most distinct keys have, where most keys agree on one.
class TUsualLengths
{
public:
    void Add(const TRowInfo &Info, int Step)
    {
        std::vector<int> &counts = ByType[Info.Type];
        if (Info.Length >= counts.size())
            counts.resize(size_t(Info.Length) + 1);
        counts[Info.Length] += Step;
    }
    // 0 where there is no usual length.
    int Of(int Type) const
    {
        const std::vector<int> &counts = ByType[size_t(Type) & 0xFF];
        int total = 0, best = 0, bestCount = 0;
        for (size_t length = 0; length < counts.size(); ++length) {
            total += counts[length];
            if (counts[length] > 0 && counts[length] >= bestCount) { // on a tie the longer one
                best = int(length);
                bestCount = counts[length];
            }
        }
        return total >= MinKeysForUsualLength && 2 * bestCount >= total ? best : 0;
    }

private:
    std::vector<int> ByType[256];
};

// The findings one key shows by itself, and what the length statistic needs of it.
TRowInfo ExamineKey(int Row, QStringView Field, const TKeyDataModel::TFieldKey &Key,
                    QVector<TKeyFinding> &Found)
{
    const QStringView text = Trimmed(Key.TableText);
    const bool byDefault = Key.TableText.size() == Field.size(); // no prefix letter: the default type
    TRowInfo info{quint16(std::min<qsizetype>(text.size(), MaxCountedLength)), quint8(Key.Type), 0};
    if (!Key.Readable)
        Found.append({Row, TKeyFinding::Unreadable, 0});
    if (IsScientific(text)) {
        Found.append({Row, TKeyFinding::Scientific, 0});
        return info;
    }
    if (!Key.Readable)
        return info;
    // Only a cell without a prefix letter is a number to a spreadsheet, which drops its "+" or zeros.
    const bool number = byDefault && IsAllDigits(text);
    if (number && LooksLikePhone(text)) {
        Found.append({Row, TKeyFinding::PhoneWithoutPlus, 0});
        return info;
    }
    // Numbers and decimal Wiegand numbers have no usual length; hexadecimal key texts do.
    if (Key.Type != ktDigits && (byDefault || Key.Type != ktWiegand))
        info.Flags |= TRowInfo::Counted;
    if (number)
        info.Flags |= TRowInfo::ShortCandidate;
    return info;
}

// The rows' usual lengths are counted as the rows are read, repeats included, since repeats are known only
// once the list is sorted; the few repeats and short-key candidates are read again, so that nothing is kept
// for every row.
class TShortKeys
{
public:
    void Add(int Row, const TRowInfo &Info)
    {
        if (!(Info.Flags & TRowInfo::Counted))
            return;
        Lengths.Add(Info, +1);
        if (Info.Flags & TRowInfo::ShortCandidate && Info.Length > 0)
            Candidates.push_back(Row);
    }
    // Duplicates: by their rows, ascending; InfoOf(Row) reads a row's info again (Dropped for a moved one).
    template <typename TInfoOf>
    void Finish(const QVector<TKeyDataUtil::TDuplicate> &Duplicates, TInfoOf InfoOf,
                QVector<TKeyFinding> &Found)
    {
        for (const TKeyDataUtil::TDuplicate &duplicate : Duplicates) {
            const TRowInfo info = InfoOf(duplicate.Index);
            if ((info.Flags & (TRowInfo::Counted | TRowInfo::Dropped)) == TRowInfo::Counted)
                Lengths.Add(info, -1);
        }
        int usual[256];
        for (int type = 0; type < 256; ++type)
            usual[type] = Lengths.Of(type);
        auto repeat = Duplicates.begin();
        for (const int row : Candidates) {
            while (repeat != Duplicates.end() && repeat->Index < row)
                ++repeat;
            if (repeat != Duplicates.end() && repeat->Index == row)
                continue;
            const TRowInfo info = InfoOf(row);
            if (info.Length < usual[info.Type])
                Found.append({row, TKeyFinding::Short, usual[info.Type]});
        }
    }

private:
    TUsualLengths Lengths;
    std::vector<int> Candidates; // counted rows without a prefix letter, all digits, not moved
};

} // namespace

TKeyCheck TKeyCheck::Run(const TKeyDataModel &Table, const TImportParams &Params, TKeyDataUtil &List,
                         QVector<int> *ListRows)
{
    TKeyCheck check;
    QVector<TKeyFinding> &found = check.Findings;
    check.Rows = Table.rowCount();
    const QChar separator = Table.GetSeparator();
    QString fieldBuffer, lineBuffer;
    // A row's findings of its own and what the length statistic needs of it; a moved key field is Dropped.
    const auto examine = [&](int Row, QVector<TKeyFinding> &Found, TKeyRecord *Record) {
        const QStringView field = Table.KeyFieldAt(Row, Params, fieldBuffer);
        const TKeyDataModel::TFieldKey key = TKeyDataModel::KeyOfField(field, Params.KeyType);
        TRowInfo info = ExamineKey(Row, field, key, Found);
        // Only a line with a quote can have had its columns moved: the others are not decoded.
        if (Table.RowHolds(Row, '"') &&
            KeyFieldMoved(Trimmed(Table.LineAt(Row, lineBuffer)), separator, Params.KeyColumn)) {
            info.Flags |= TRowInfo::Dropped;
            Found.append({Row, TKeyFinding::ShiftedColumns, 0});
        }
        if (Record)
            *Record = key.Record;
        return info;
    };
    TShortKeys shortKeys;
    // Each row's key is read once, for the list and for its own findings, which come in row order.
    QVector<TKeyDataUtil::TDuplicate> duplicates;
    int examined = 0; // the list may ask for a row again: it is examined only once
    // A check on a thread of its own is stopped once its result would be dropped: the rows left give
    // records that cost nothing and equal no other.
    QThread *const thread = QThread::currentThread();
    bool stopped = false;
    List.AssignKeys(
        check.Rows,
        [&](int Row) {
            TKeyRecord record;
            if (Row % StopCheckRows == 0 && !stopped)
                stopped = thread->isInterruptionRequested();
            if (stopped) {
                record.SetCode(quint64(Row));
                return record;
            }
            if (Row < examined) {
                const QStringView field = Table.KeyFieldAt(Row, Params, fieldBuffer);
                return TKeyDataModel::KeyOfField(field, Params.KeyType).Record;
            }
            examined = Row + 1;
            const TRowInfo info = examine(Row, found, &record);
            if (!(info.Flags & TRowInfo::Dropped))
                shortKeys.Add(Row, info);
            return record;
        },
        &duplicates, ListRows);
    check.Unreadable = int(std::count_if(
        found.begin(), found.end(), [](const TKeyFinding &F) { return F.Kind == TKeyFinding::Unreadable; }));
    check.Records = List.GetKeys().size();
    check.Duplicates = duplicates.size();
    for (const TKeyDataUtil::TDuplicate &duplicate : duplicates)
        found.append({duplicate.Index, TKeyFinding::Duplicate, duplicate.FirstIndex});
    check.Stopped = stopped;
    if (stopped)
        return check;
    // Repeats say nothing about the usual length of a type (nor do moved fields).
    QVector<TKeyFinding> again;
    shortKeys.Finish(
        duplicates,
        [&](int Row) {
            again.clear();
            return examine(Row, again, nullptr);
        },
        found);
    std::sort(found.begin(), found.end(), [](const TKeyFinding &A, const TKeyFinding &B) {
        return A.Row != B.Row ? A.Row < B.Row : A.Kind < B.Kind;
    });
    return check;
}

QString TKeyCheck::KindText(const TKeyFinding &Finding, const TKeyDataModel &Table)
{
    switch (Finding.Kind) {
    case TKeyFinding::Duplicate:
        return QStringLiteral("повторяет строку %1").arg(Table.SourceLine(Finding.Detail));
    case TKeyFinding::Unreadable:
        return QStringLiteral("ключ не читается, записан как 0");
    case TKeyFinding::Scientific:
        return QStringLiteral("число в экспоненциальной записи, ключ испорчен электронной таблицей");
    case TKeyFinding::Short:
        return QStringLiteral("короче обычных %1 знаков, возможно потеряны ведущие нули").arg(Finding.Detail);
    case TKeyFinding::ShiftedColumns:
        return QStringLiteral("разделитель внутри кавычек, столбцы сдвинуты");
    case TKeyFinding::PhoneWithoutPlus:
        return QStringLiteral("похоже на номер телефона без «+»; записан как шестнадцатеричный ключ");
    }
    return QString();
}
