#include "core/table/TUtf8Check.h"

#include <QtEndian>

namespace {

bool IsContinuation(uchar Byte) { return (Byte & 0xC0) == 0x80; }

} // namespace

bool TUtf8Check::Feed(const char *Bytes, qint64 Count)
{
    const uchar *p = reinterpret_cast<const uchar *>(Bytes);
    const uchar *const end = p + Count;
    // A character that the last piece cut off.
    for (; !Failed && Needed > 0 && p < end; --Needed, Low = 0x80, High = 0xBF) {
        const uchar byte = *p++;
        Failed = byte < Low || byte > High;
    }
    while (!Failed && p < end) {
        // ASCII eight bytes at a time, the common case.
        while (end - p >= 8 && !(qFromUnaligned<quint64>(p) & 0x8080808080808080ull))
            p += 8;
        if (p == end)
            break;
        const uchar lead = *p++;
        if (lead < 0x80)
            continue;
        if (lead >= 0xC2 && lead < 0xE0 && p < end) { // two bytes: Cyrillic, the usual non-ASCII text
            Failed = !IsContinuation(*p++);
            continue;
        }
        if (lead < 0xC2 || lead > 0xF4) {
            Failed = true;
            break;
        }
        Needed = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        Low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        High = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF; // no surrogates, nothing beyond U+10FFFF
        for (; !Failed && Needed > 0 && p < end; --Needed, Low = 0x80, High = 0xBF) {
            const uchar byte = *p++;
            Failed = byte < Low || byte > High;
        }
    }
    return !Failed;
}
