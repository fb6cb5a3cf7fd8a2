// The floor for `torvik-keys build --tvk`: the least a program must do to turn a key table into the same key
// file. It reads the file whole, cuts the key column, parses the key, radix-sorts 64-bit sort keys and writes
// the records. No Qt, no checks, no encodings: ASCII key fields, ';' and a header line, as the benchmark's
// tables have them. Its output equals torvik-keys' byte for byte but for the time field.
// Usage: floor_keylist TABLE.csv OUT.tvk
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

struct TItem {
    uint64_t Key; // orders like the records do within one type
    uint32_t Row; // the first row of equal keys wins: a stable sort keeps it first
    uint32_t Type;
};

struct TRecord {
    uint8_t Bytes[16];
};

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// A number in base 16 or 10 with blanks around it; anything else, or more than 64 bits, gives 0.
uint64_t ReadNumber(const char *Begin, const char *End, int Base)
{
    while (Begin < End && IsBlank(*Begin))
        ++Begin;
    while (End > Begin && IsBlank(End[-1]))
        --End;
    if (Begin == End)
        return 0;
    uint64_t value = 0;
    for (const char *p = Begin; p < End; ++p) {
        const int digit = HexValue(*p);
        if (digit < 0 || digit >= Base)
            return 0;
        if (value > (UINT64_MAX - uint64_t(digit)) / uint64_t(Base))
            return 0;
        value = value * uint64_t(Base) + uint64_t(digit);
    }
    return value;
}

void PutCode(TRecord &R, uint64_t Code)
{
    for (int i = 0; i < 8; ++i)
        R.Bytes[1 + i] = uint8_t(Code >> (8 * i));
}

void SetCheckSum(TRecord &R)
{
    uint8_t sum = 0x55;
    for (int i = 0; i < 14; ++i)
        sum = uint8_t(sum + R.Bytes[i]);
    R.Bytes[14] = sum;
}

// A number's ten-digit window (an 11-digit number without its first digit) in base 11, a missing digit
// lowest: the same order as comparing the window's bytes.
uint64_t DigitWindowKey(const TRecord &R)
{
    int count = 0;
    while (count < 12 && R.Bytes[1 + count] != 0)
        ++count;
    const uint8_t *window = R.Bytes + 1 + (count == 11 ? 1 : 0);
    uint64_t key = 0;
    for (int i = 0; i < 10; ++i)
        key = key * 11 + (window[i] == 0 ? 0 : uint64_t(window[i] - '0' + 1));
    return key;
}

TRecord MakeRecord(const char *Field, const char *End)
{
    TRecord r{};
    const char first = Field < End ? *Field : '\0';
    if (first == '+' || first == 'P') {
        r.Bytes[0] = 4;
        int count = 0;
        for (const char *p = Field + 1; p < End && count < 12; ++p)
            if (*p >= '0' && *p <= '9')
                r.Bytes[1 + count++] = uint8_t(*p);
    } else if (first == 'W') {
        r.Bytes[0] = 3;
        PutCode(r, ReadNumber(Field + 1, End, 10));
    } else {
        const bool prefixed = first == 'R' || first == 'L';
        r.Bytes[0] = first == 'R' ? 5 : first == 'L' ? 1 : 3;
        PutCode(r, ReadNumber(Field + (prefixed ? 1 : 0), End, 16));
    }
    SetCheckSum(r);
    return r;
}

uint64_t SortKey(const TRecord &R)
{
    if (R.Bytes[0] == 4)
        return DigitWindowKey(R);
    uint64_t code = 0;
    for (int i = 7; i >= 0; --i)
        code = code << 8 | R.Bytes[1 + i];
    return code;
}

// The second field of a line, after trimming and dropping one separator at its end.
void KeyField(const char *Line, const char *End, const char **Field, const char **FieldEnd)
{
    if (End > Line && End[-1] == ';')
        --End;
    const char *p = static_cast<const char *>(std::memchr(Line, ';', size_t(End - Line)));
    if (!p) {
        *Field = *FieldEnd = End;
        return;
    }
    *Field = p + 1;
    const char *q = static_cast<const char *>(std::memchr(*Field, ';', size_t(End - *Field)));
    *FieldEnd = q ? q : End;
}

// Stable LSD radix sort by (Type, Key), 8 bits a pass; passes in which every key has the same byte are
// skipped.
void RadixSort(std::vector<TItem> &Items)
{
    std::vector<TItem> other(Items.size());
    for (int pass = 0; pass < 9; ++pass) {
        const int shift = 8 * pass;
        size_t counts[256] = {};
        const auto byteOf = [&](const TItem &I) {
            return pass == 8 ? unsigned(I.Type) : unsigned(I.Key >> shift & 0xFF);
        };
        for (const TItem &item : Items)
            ++counts[byteOf(item)];
        if (counts[byteOf(Items[0])] == Items.size())
            continue;
        size_t start = 0;
        for (size_t &count : counts) {
            const size_t n = count;
            count = start;
            start += n;
        }
        for (const TItem &item : Items)
            other[counts[byteOf(item)]++] = item;
        Items.swap(other);
    }
}

void PutU32(unsigned char *At, uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        At[i] = uint8_t(Value >> (8 * i));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_keylist TABLE OUT\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    if (!in)
        return 1;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::vector<char> text(size_t(size) + 1);
    if (std::fread(text.data(), 1, size_t(size), in) != size_t(size))
        return 1;
    std::fclose(in);

    std::vector<TRecord> records;
    std::vector<TItem> items;
    bool header = true;
    for (const char *line = text.data(), *end = text.data() + size; line < end;) {
        const char *lf = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *next = lf ? lf + 1 : end;
        const char *lineEnd = lf ? lf : end;
        while (line < lineEnd && IsBlank(*line))
            ++line;
        while (lineEnd > line && IsBlank(lineEnd[-1]))
            --lineEnd;
        if (line < lineEnd && !std::exchange(header, false)) {
            const char *field = nullptr, *fieldEnd = nullptr;
            KeyField(line, lineEnd, &field, &fieldEnd);
            records.push_back(MakeRecord(field, fieldEnd));
            const TRecord &r = records.back();
            items.push_back({SortKey(r), uint32_t(records.size() - 1), r.Bytes[0]});
        }
        line = next;
    }
    if (!items.empty())
        RadixSort(items);

    std::vector<TRecord> kept;
    kept.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (i == 0 || items[i].Key != items[i - 1].Key || items[i].Type != items[i - 1].Type)
            kept.push_back(records[items[i].Row]);

    unsigned char head[148] = {};
    PutU32(head, 0x7A340823);
    PutU32(head + 4, 16);
    PutU32(head + 8, 1);
    PutU32(head + 12, uint32_t(kept.size()));
    PutU32(head + 16, uint32_t(std::time(nullptr)));
    FILE *out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(head, 1, sizeof head, out) != sizeof head ||
        std::fwrite(kept.data(), sizeof(TRecord), kept.size(), out) != kept.size() || std::fclose(out) != 0)
        return 1;
    return 0;
}
