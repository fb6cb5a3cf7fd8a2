/*
 * Packs lines into byte blocks and finds rows, fields and file lines in them again. A row number
 * leads through BlockOf to a block and there to two neighbouring entries of Starts, which bound
 * the row's bytes. The last row has its end entry only once CloseLastBlock has run, so a block
 * must be closed before its last row is read. PutUnits and Decode are inverses and work unit by
 * unit, without joining surrogate pairs.
 */
#include "core/table/TTableText.h"

#include "core/table/TLineFields.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

QStringView TTableText::LineAt(int Row, QString &Buffer) const
{
    const TBlock &block = BlockOf(Row);
    const uchar *const text = reinterpret_cast<const uchar *>(block.Text.constData());
    const int local = Row - block.FirstRow;
    return Decode(text + block.Starts[local], text + block.Starts[local + 1], Buffer);
}

QStringView TTableText::FieldAt(int Row, int Index, QString &Buffer) const
{
    const TBlock &block = BlockOf(Row);
    const uchar *const text = reinterpret_cast<const uchar *>(block.Text.constData());
    const int local = Row - block.FirstRow;
    const uchar *const begin = text + block.Starts[local];
    const uchar *const end = text + block.Starts[local + 1];
    // A stored line begins trimmed but may end in a blank that stood before its dropped separator; an
    // end that is not plain ASCII may be some other white space: both are trimmed as text.
    const bool plainEnd = begin == end || (end[-1] < 0x80 && !QChar::isSpace(end[-1]));
    // The trim has to come before the cut: a negative Index counts from the last separator, and a
    // blank at the line's end would belong to the last field.
    if (!plainEnd)
        return TLineFields::At(Decode(begin, end, Buffer).trimmed(), Separator, Index);
    // Every character keeps bytes of its own that no other character's bytes hold: the separator is found
    // by its bytes.
    uchar separator[3];
    const int width = PutUnits(QStringView(&Separator, 1), separator);
    const auto next = [&](const uchar *From) {
        return width == 1 ? std::find(From, end, separator[0])
                          : std::search(From, end, separator, separator + width);
    };
    // A negative Index counts from the end: in "a;b;c" there are 3 fields, so -1 becomes 2 and
    // gives "c", while -4 becomes -1 and gives a null view.
    if (Index < 0) {
        int count = 1;
        for (const uchar *at = next(begin); at != end; at = next(at + width))
            ++count;
        Index += count;
    }
    if (Index < 0)
        return QStringView();
    const uchar *start = begin;
    for (int i = 0; i < Index; ++i) {
        start = next(start);
        if (start == end)
            return QStringView();
        start += width;
    }
    return Decode(start, next(start), Buffer);
}

bool TTableText::RowHolds(int Row, char Ch) const
{
    const TBlock &block = BlockOf(Row);
    const int local = Row - block.FirstRow;
    const char *const begin = block.Text.constData() + block.Starts[local];
    // Units of two or three bytes consist of bytes from 0x80 up, so an ASCII Ch cannot be found
    // inside another character.
    return std::memchr(begin, Ch, size_t(block.Starts[local + 1] - block.Starts[local])) != nullptr;
}

bool TTableText::HoldsNul() const
{
    for (const TBlock &block : Blocks)
        if (std::memchr(block.Text.constData(), 0, size_t(block.Text.size())))
            return true;
    return std::any_of(Header.begin(), Header.end(),
                       [](const QString &Label) { return Label.contains(QChar(0)); });
}

// Most tables are ASCII: four units at a time while they are.
QStringView TTableText::Decode(const uchar *In, const uchar *End, QString &Buffer)
{
    const uchar *in = In;
    const uchar *const end = End;
    Buffer.resize(int(end - in)); // a unit takes at least one byte; the room stays for the next line
    QChar *const begin = Buffer.data();
    QChar *out = begin;
    while (in < end) {
        quint32 four;
        if (end - in >= 4 && !((four = qFromLittleEndian<quint32>(in)) & 0x80808080u)) {
            const quint64 wide = quint64(four & 0xFF) | quint64(four & 0xFF00) << 8 |
                                 quint64(four & 0xFF0000) << 16 | quint64(four & 0xFF000000u) << 24;
            qToLittleEndian(wide, out);
            in += 4;
            out += 4;
            continue;
        }
        // The first byte alone tells the length: D0 96 gives 0x10 << 6 | 0x16, which is U+0416.
        // The bytes after it are read without a look at End, so the range must hold whole units as
        // PutUnits wrote them.
        const uint byte = *in++;
        if (byte < 0x80) {
            *out++ = QChar(byte);
        } else if (byte < 0xE0) {
            *out++ = QChar(ushort((byte & 0x1F) << 6 | (in[0] & 0x3F)));
            in += 1;
        } else {
            *out++ = QChar(ushort((byte & 0x0F) << 12 | (in[0] & 0x3F) << 6 | (in[1] & 0x3F)));
            in += 2;
        }
    }
    return QStringView(begin, out);
}

int TTableText::PutUnits(QStringView Line, uchar *Out)
{
    uchar *out = Out;
    const QChar *in = Line.begin(), *const end = Line.end();
    while (in < end) {
        quint64 four;
        // The mask is zero only if all four units are below 0x80; each then keeps just its low
        // byte.
        if (end - in >= 4 && !((four = qFromLittleEndian<quint64>(in)) & 0xFF80FF80FF80FF80ull)) {
            qToLittleEndian(quint32(four & 0xFF) | quint32(four >> 8 & 0xFF00) |
                                quint32(four >> 16 & 0xFF0000) | quint32(four >> 24 & 0xFF000000u),
                            out);
            in += 4;
            out += 4;
            continue;
        }
        const uint unit = (in++)->unicode();
        // Surrogates take the three-byte branch one by one: D83D becomes ED A0 BD, and a pair
        // takes six bytes.
        if (unit < 0x80) {
            *out++ = uchar(unit);
        } else if (unit < 0x800) {
            *out++ = uchar(0xC0 | unit >> 6);
            *out++ = uchar(0x80 | (unit & 0x3F));
        } else {
            *out++ = uchar(0xE0 | unit >> 12);
            *out++ = uchar(0x80 | (unit >> 6 & 0x3F));
            *out++ = uchar(0x80 | (unit & 0x3F));
        }
    }
    return int(out - Out);
}

qint64 TTableText::UnitBytes(QStringView Line)
{
    qint64 bytes = 0;
    // These limits must stay the same as in PutUnits, or room measured here would not fit what is
    // written there.
    for (const QChar unit : Line)
        bytes += unit.unicode() < 0x80 ? 1 : unit.unicode() < 0x800 ? 2 : 3;
    return bytes;
}

// A few blocks at most, and one for any table below 1 GiB: the search is as good as free.
const TTableText::TBlock &TTableText::BlockOf(int Row) const
{
    if (Blocks.size() == 1)
        return Blocks.front();
    // The search starts at the second block, so the step back lands on a block even for row 0.
    // With blocks starting at rows 0 and 500, row 499 gives the first one. Blocks must not be
    // empty.
    const auto after = std::upper_bound(Blocks.cbegin() + 1, Blocks.cend(), Row,
                                        [](int R, const TBlock &Block) { return R < Block.FirstRow; });
    return *(after - 1);
}

void TTableText::CloseLastBlock(int Used)
{
    if (Blocks.isEmpty())
        return;
    TBlock &block = Blocks.last();
    block.Text.resize(Used);
    block.Text.squeeze();
    // This entry ends the last row and is not a row itself. A second call for the same block would
    // add another one, and RowCount() would be one too high.
    block.Starts.append(Used);
    block.Starts.squeeze();
}

int TTableText::SourceLine(int Row) const
{
    if (Row < 0 || Row >= RowCount())
        return 0;
    const auto after = std::upper_bound(LineSteps.cbegin(), LineSteps.cend(), Row,
                                        [](int R, const TLineStep &Step) { return R < Step.Row; });
    return Row + (after - 1)->Offset;
}
