#include "core/store/TKeyDataUtil.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

// The value of an ASCII digit or letter as a digit of a base up to 36; 36 for every other character.
int DigitValue(QChar Ch)
{
    const char16_t c = Ch.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 36;
}

} // namespace

TKeyDataUtil::TKeyDataUtil() : QObject(nullptr) {}

TKeyDataUtil::~TKeyDataUtil() = default;

// Assigned, not cleared: clearing a list shared with the table's report would copy it first.
void TKeyDataUtil::Clear() { Keys = QVector<TKeyRecord>(); }

void TKeyDataUtil::InsertKey(const TKeyRecord &Key)
{
    const auto place = std::lower_bound(Keys.begin(), Keys.end(), Key);
    if (place != Keys.end() && *place == Key)
        return;
    Keys.insert(place, Key);
}

void TKeyDataUtil::AddKey(int Type, const QString &Text) { InsertKey(MakeKey(Type, Text)); }

void TKeyDataUtil::SetOrderedKeys(const QVector<TKeyRecord> &Records)
{
    Q_ASSERT(std::adjacent_find(Records.begin(), Records.end(), [](const TKeyRecord &A, const TKeyRecord &B) {
                 return !(A < B);
             }) == Records.end());
    Keys = Records;
}

void TKeyDataUtil::AssignKeys(const QVector<TKeyRecord> &Records, QVector<TDuplicate> *Duplicates)
{
    AssignKeys(
        Records.size(), [&Records](int I) { return Records[I]; }, Duplicates);
}

namespace {

// A record's place in the ordering as two numbers compared in turn: the type and the compared value
// (the whole code, or the ten bytes of a number's digit window), then the offered position as the
// tie-breaker, then what else rebuilds the record from the key alone. Comparing these is the same as
// comparing the records, only much cheaper, and the sorted keys give the list without asking for the
// records again: every record made from a key text is rebuilt from its key.
struct TSortKey {
    quint64 High; // type, then the value's first 7 bytes
    quint64
        Low; // bits 40-63: the value's last 3 bytes (of a code: only its last); 8-39: the position; 0-7: Rest

    // Rest: how the record is rebuilt. FromValue: from the value alone (a code, or a number of at most
    // ten digits); an ASCII digit: the first of an 11-digit number; TwoDigits + 10 * d + e: the last two
    // of a 12-digit number, d and e; AskAgain: not from the key (a record not made from a key text).
    enum : quint8 { FromValue = 0, TwoDigits = 0x80, AskAgain = 0xFF };

    static TSortKey Of(const TKeyRecord &Key, quint32 Index)
    {
        TSortKey sortKey = Encode(Key, Index);
        if (sortKey.Rest() != AskAgain) {
            const TKeyRecord rebuilt = sortKey.Record();
            if (std::memcmp(&Key, &rebuilt, sizeof Key) != 0)
                sortKey.Low |= AskAgain;
        }
        return sortKey;
    }
    quint32 Index() const { return quint32(Low >> 8); }
    quint8 Rest() const { return quint8(Low); }
    bool SameKey(const TSortKey &Other) const { return High == Other.High && Low >> 40 == Other.Low >> 40; }
    bool operator<(const TSortKey &Other) const
    {
        return High != Other.High ? High < Other.High : Low < Other.Low;
    }
    // The record of a key whose Rest is not AskAgain.
    TKeyRecord Record() const
    {
        TKeyRecord key;
        key.Type = quint8(High >> 56);
        if (key.Type != ktDigits) {
            key.SetCode(High << 8 | Low >> 56);
        } else {
            quint8 *window = key.Digits;
            if (Rest() >= TwoDigits) {
                key.Digits[10] = quint8('0' + (Rest() - TwoDigits) / 10);
                key.Digits[11] = quint8('0' + (Rest() - TwoDigits) % 10);
            } else if (Rest() != FromValue) {
                *window++ = Rest();
            }
            qToBigEndian(High << 8, window); // bytes 0-6, and a byte 7 overwritten next
            window[7] = quint8(Low >> 56);
            window[8] = quint8(Low >> 48);
            window[9] = quint8(Low >> 40);
        }
        key.UpdateCheckSum();
        return key;
    }

private:
    static TSortKey Encode(const TKeyRecord &Key, quint32 Index)
    {
        const quint64 type = quint64(Key.Type) << 56;
        const quint64 position = quint64(Index) << 8;
        if (Key.Type != ktDigits) {
            const quint64 code = Key.Code();
            return {type | code >> 8, (code & 0xFF) << 56 | position | FromValue};
        }
        const int count = Key.DigitCount();
        const quint8 *window = Key.Digits + (count == 11 ? 1 : 0);
        const quint64 first = qFromBigEndian<quint64>(window); // window bytes 0-7
        const quint64 last = quint64(window[7]) << 16 | quint64(window[8]) << 8 | window[9];
        return {type | first >> 8, last << 40 | position | DigitsRest(Key, count)};
    }
    static quint8 DigitsRest(const TKeyRecord &Key, int Count)
    {
        if (Count <= 10)
            return FromValue;
        if (Count == 11)
            return Key.Digits[0] < TwoDigits ? Key.Digits[0] : quint8(AskAgain);
        const auto digit = [&Key](int At) { return Key.Digits[At] >= '0' && Key.Digits[At] <= '9'; };
        return digit(10) && digit(11) ? quint8(TwoDigits + (Key.Digits[10] - '0') * 10 + Key.Digits[11] - '0')
                                      : quint8(AskAgain);
    }
};

// The key's bytes in order of significance: High's from the top, then Low's.
inline unsigned SortKeyByte(const TSortKey &Key, int Depth)
{
    return unsigned((Depth < 8 ? Key.High >> (56 - 8 * Depth) : Key.Low >> (120 - 8 * Depth)) & 0xFF);
}

// In-place most-significant-byte radix sort of whole sort keys (they hold the position, so no two are equal
// and the order is the one std::sort gives), with std::sort for small buckets. A table's keys share many
// leading bytes (the type, the high bytes of short codes): such a byte costs one counting pass.
void RadixSort(TSortKey *First, TSortKey *Last, int Depth = 0)
{
    const size_t SmallBucket = 64;
    for (;;) {
        const size_t n = size_t(Last - First);
        if (n < SmallBucket || Depth >= 16) {
            std::sort(First, Last);
            return;
        }
        size_t next[256] = {};
        for (const TSortKey *p = First; p != Last; ++p)
            ++next[SortKeyByte(*p, Depth)];
        if (next[SortKeyByte(*First, Depth)] == n) {
            ++Depth;
            continue;
        }
        size_t end[256];
        size_t start = 0;
        for (int b = 0; b < 256; ++b) {
            end[b] = start + next[b];
            next[b] = start;
            start = end[b];
        }
        for (int b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                TSortKey moving = First[next[b]];
                for (unsigned home = SortKeyByte(moving, Depth); home != unsigned(b);
                     home = SortKeyByte(moving, Depth))
                    std::swap(moving, First[next[home]++]);
                First[next[b]++] = moving;
            }
        }
        size_t from = 0;
        for (int b = 0; b < 256; from = end[b], ++b)
            if (end[b] - from > 1)
                RadixSort(First + from, First + end[b], Depth + 1);
        return;
    }
}

} // namespace

void TKeyDataUtil::AssignKeys(int Count, const std::function<TKeyRecord(int)> &RecordAt,
                              QVector<TDuplicate> *Duplicates, QVector<int> *KeptIndexes)
{
    // Only the sort keys are held, 16 bytes a record, and in the list's own room: the kept records are
    // rebuilt from them in place, so that the sorting costs no memory beside the list it makes.
    static_assert(sizeof(TSortKey) == sizeof(TKeyRecord) && std::is_trivially_copyable<TSortKey>::value,
                  "a sort key takes the place of its record");
    Keys = QVector<TKeyRecord>(); // a list a reader still shares is let go, not copied by clear()
    Keys.resize(std::max(Count, 0));
    TKeyRecord *const room = Keys.data();
    TSortKey *const order = reinterpret_cast<TSortKey *>(room);
    for (int i = 0; i < Count; ++i)
        new (room + i) TSortKey(TSortKey::Of(RecordAt(i), quint32(i)));
    // Among equal records the one offered first comes first and is the one kept.
    RadixSort(order, order + std::max(Count, 0));
    int kept = 0;
    for (int j = 0; j < Count; ++j) {
        if (kept > 0 && order[j].SameKey(order[kept - 1])) {
            if (Duplicates)
                Duplicates->append({int(order[j].Index()), int(order[kept - 1].Index())});
        } else {
            order[kept++] = order[j];
        }
    }
    if (KeptIndexes) {
        KeptIndexes->clear();
        KeptIndexes->reserve(kept);
    }
    for (int j = 0; j < kept; ++j) {
        const TSortKey key = order[j];
        if (KeptIndexes)
            KeptIndexes->append(int(key.Index()));
        new (room + j)
            TKeyRecord(key.Rest() == TSortKey::AskAgain ? RecordAt(int(key.Index())) : key.Record());
    }
    Keys.resize(kept); // keeps the room of the repeats: a copy to free it would double the peak
    if (Duplicates)
        std::sort(Duplicates->begin(), Duplicates->end(),
                  [](const TDuplicate &A, const TDuplicate &B) { return A.Index < B.Index; });
}

TKeyRecord TKeyDataUtil::MakeKey(int Type, QStringView Text, bool *Readable)
{
    TKeyRecord key;
    key.Type = quint8(Type);
    bool readable = false;
    if (key.Type == ktDigits) {
        int count = 0;
        for (qsizetype i = 0; i < Text.size() && count < TKeyRecord::MaxDigits; ++i) {
            const QChar ch = Text[i];
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                key.Digits[count++] = quint8(ch.unicode());
            else if (ch.isDigit()) // a decimal digit of another script: its value as an ASCII digit
                key.Digits[count++] = quint8('0' + ch.digitValue());
        }
        readable = count > 0;
    } else {
        key.SetCode(ReadNumber(Text, 16, &readable));
    }
    key.UpdateCheckSum();
    if (Readable)
        *Readable = readable;
    return key;
}

quint64 TKeyDataUtil::ReadNumber(QStringView Text, int Base, bool *Ok)
{
    if (Ok)
        *Ok = false;
    Text = Text.trimmed();
    qsizetype i = 0;
    const qsizetype size = Text.size();
    if (i < size && Text[i] == QLatin1Char('+'))
        ++i;
    if (Base == 16 && size - i > 2 && Text[i] == QLatin1Char('0') &&
        (Text[i + 1] == QLatin1Char('x') || Text[i + 1] == QLatin1Char('X')) && DigitValue(Text[i + 2]) < 16)
        i += 2;
    if (i == size)
        return 0;
    const quint64 most = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (; i < size; ++i) {
        const int digit = DigitValue(Text[i]);
        if (digit >= Base || value > (most - quint64(digit)) / quint64(Base))
            return 0;
        value = value * quint64(Base) + quint64(digit);
    }
    if (Ok)
        *Ok = true;
    return value;
}
