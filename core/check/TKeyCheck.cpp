#include "core/check/TKeyCheck.h"

#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace {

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
    void Add(const TRowInfo &Info)
    {
        std::vector<int> &counts = ByType[Info.Type];
        if (Info.Length >= counts.size())
            counts.resize(size_t(Info.Length) + 1);
        ++counts[Info.Length];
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

void AddShortKeys(const std::vector<TRowInfo> &Infos, QVector<TKeyFinding> &Found)
{
    TUsualLengths lengths;
    for (const TRowInfo &info : Infos)
        if ((info.Flags & (TRowInfo::Counted | TRowInfo::Dropped)) == TRowInfo::Counted)
            lengths.Add(info);
    int usual[256];
    for (int type = 0; type < 256; ++type)
        usual[type] = lengths.Of(type);
    const int candidate = TRowInfo::Counted | TRowInfo::ShortCandidate;
    for (size_t row = 0; row < Infos.size(); ++row) {
        const TRowInfo &info = Infos[row];
        const int length = usual[info.Type];
        if ((info.Flags & (candidate | TRowInfo::Dropped)) == candidate && info.Length > 0 &&
            info.Length < length)
            Found.append({int(row), TKeyFinding::Short, length});
    }
}

} // namespace

TKeyCheck TKeyCheck::Run(const TKeyDataModel &Table, const TImportParams &Params, TKeyDataUtil &List,
                         QVector<int> *ListRows)
{
    TKeyCheck check;
    QVector<TKeyFinding> &found = check.Findings;
    check.Rows = Table.rowCount();
    const QChar separator = Table.GetSeparator();
    std::vector<TRowInfo> infos(size_t(check.Rows));
    // Each row's key is read once, for the list and for its own findings, which come in row order.
    QVector<TKeyDataUtil::TDuplicate> duplicates;
    int examined = 0; // the list may ask for a row again: it is examined only once
    QString buffer;
    List.AssignKeys(
        check.Rows,
        [&](int Row) {
            const QStringView line = Trimmed(Table.LineAt(Row, buffer));
            const QStringView field = Table.KeyFieldOf(line, Params);
            const TKeyDataModel::TFieldKey key = TKeyDataModel::KeyOfField(field, Params.KeyType);
            if (Row >= examined) {
                examined = Row + 1;
                TRowInfo &info = infos[size_t(Row)];
                info = ExamineKey(Row, field, key, found);
                if (KeyFieldMoved(line, separator, Params.KeyColumn)) {
                    info.Flags |= TRowInfo::Dropped;
                    found.append({Row, TKeyFinding::ShiftedColumns, 0});
                }
            }
            return key.Record;
        },
        &duplicates, ListRows);
    check.Unreadable = int(std::count_if(
        found.begin(), found.end(), [](const TKeyFinding &F) { return F.Kind == TKeyFinding::Unreadable; }));
    check.Records = List.GetKeys().size();
    check.Duplicates = duplicates.size();
    // Repeats say nothing about the usual length of a type (nor do moved fields).
    for (const TKeyDataUtil::TDuplicate &duplicate : duplicates) {
        infos[size_t(duplicate.Index)].Flags |= TRowInfo::Dropped;
        found.append({duplicate.Index, TKeyFinding::Duplicate, duplicate.FirstIndex});
    }
    AddShortKeys(infos, found);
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
