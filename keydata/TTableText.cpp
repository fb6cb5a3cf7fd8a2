/*
 * Packs table lines into bytes and unpacks them again, one UTF-16 unit at a time in the bit layout
 * of UTF-8. The halves of a surrogate pair are stored singly, three bytes each, so such text is
 * not standard UTF-8 and needs the decoding done here. Starts delimits the rows, and LineSteps
 * leads from a row back to its file line.
 */
#include "keydata/TTableText.h"

#include <algorithm>
#include <limits>

const int TTableText::MaxTextBytes = std::numeric_limits<int>::max() - 64;

QStringView TTableText::LineAt(int Row, QString &Buffer) const
{
    const uchar *in = reinterpret_cast<const uchar *>(Text.constData()) + Starts[Row];
    const uchar *const end = reinterpret_cast<const uchar *>(Text.constData()) + Starts[Row + 1];
    Buffer.resize(int(end - in)); // a unit takes at least one byte; the room stays for the next line
    QChar *const begin = Buffer.data();
    QChar *out = begin;
    while (in < end) {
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
    // The view points into Buffer, so it holds only until Buffer changes, as with the next line
    // read into it.
    return QStringView(begin, out);
}

void TTableText::AppendUnits(QByteArray &Text, QStringView Line)
{
    const int used = Text.size();
    Text.resize(used + 3 * int(Line.size())); // the most it can take; what is not used goes again
    uchar *const begin = reinterpret_cast<uchar *>(Text.data());
    uchar *out = begin + used;
    for (const QChar ch : Line) {
        const uint unit = ch.unicode();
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
    Text.resize(int(out - begin));
}

int TTableText::SourceLine(int Row) const
{
    if (Row < 0 || Row >= RowCount())
        return 0;
    const auto after = std::upper_bound(LineSteps.cbegin(), LineSteps.cend(), Row,
                                        [](int R, const TLineStep &Step) { return R < Step.Row; });
    return Row + (after - 1)->Offset;
}
