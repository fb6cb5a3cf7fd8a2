#pragma once

#include "core/base/TKeyType.h"

#include <QtAlgorithms>
#include <QtEndian>
#include <QtGlobal>

// One key as the device and the FTP key file hold it: 16 bytes, no padding.
// Bytes 1-13 hold either the key's decimal digits as ASCII (type 4, zero-terminated, at most 12)
// or the little-endian 64-bit Code followed by five zero bytes (every other type).
struct TKeyRecord {
    // A number key holds up to this many digits.
    static constexpr int MaxDigits = 12;

    quint8 Type = 0;
    quint8 Digits[13] = {};
    quint8 CheckSum = 0;
    quint8 Reserved = 0;

    quint64 Code() const;
    void SetCode(quint64 Value);
    int DigitCount() const;
    void UpdateCheckSum();
};
static_assert(sizeof(TKeyRecord) == 16, "the key record is an external 16-byte format");

enum : int { KeyRecordSize = int(sizeof(TKeyRecord)) };

quint8 CalcCheckSum(const quint8 *Data, int Count);

// Inline, as they are read for every key of a big list: to make its sort keys, to write its text lines
// and to compare records where lists are merged.
inline quint64 TKeyRecord::Code() const { return qFromLittleEndian<quint64>(Digits); }

// The place of the first zero byte among the first twelve, found a word at a time.
inline int TKeyRecord::DigitCount() const
{
    const auto zeroBytes = [](quint64 V) { return (V - 0x0101010101010101ull) & ~V & 0x8080808080808080ull; };
    if (const quint64 zeros = zeroBytes(qFromLittleEndian<quint64>(Digits)))
        return int(qCountTrailingZeroBits(zeros) / 8);
    if (const quint64 zeros = zeroBytes(qFromLittleEndian<quint32>(Digits + 8) | 0xFFFFFFFF00000000ull))
        return 8 + int(qCountTrailingZeroBits(zeros) / 8);
    return 12;
}

// The sum of the first 14 bytes and 0x55, as CalcCheckSum gives it, a word at a time: list building
// computes it for every row.
inline void TKeyRecord::UpdateCheckSum()
{
    const quint8 *bytes = reinterpret_cast<const quint8 *>(this);
    const auto pairSums = [](quint64 V) {
        return (V & 0x00FF00FF00FF00FFull) + (V >> 8 & 0x00FF00FF00FF00FFull);
    };
    const quint64 lanes = pairSums(qFromLittleEndian<quint64>(bytes)) +
                          pairSums(qFromLittleEndian<quint64>(bytes + 8) & 0x0000FFFFFFFFFFFFull);
    // Four 16-bit sums of at most 1020: multiplying adds them in the top lane without carries into it.
    CheckSum = quint8(0x55 + ((lanes * 0x0001000100010001ull) >> 48));
}

// Negative, 0 or positive as A orders before, equal to or after B. Type 4 compares a window of ten
// digits: a 10-digit number whole, an 11-digit number without its first digit, a 12-digit number
// without its last two, shorter ones padded with zeros. Every other type compares the whole value, also
// bits beyond the type's width, so that the list stays strictly ordered whatever the key texts held.
inline int CompareKeyRecords(const TKeyRecord &A, const TKeyRecord &B)
{
    if (A.Type != B.Type)
        return A.Type < B.Type ? -1 : 1;
    if (A.Type == ktDigits) {
        // The windows' bytes in order, as two big-endian numbers: the same order as comparing bytes.
        const quint8 *a = A.Digits + (A.DigitCount() == 11 ? 1 : 0);
        const quint8 *b = B.Digits + (B.DigitCount() == 11 ? 1 : 0);
        const quint64 a8 = qFromBigEndian<quint64>(a), b8 = qFromBigEndian<quint64>(b);
        if (a8 != b8)
            return a8 < b8 ? -1 : 1;
        const quint16 a2 = qFromBigEndian<quint16>(a + 8), b2 = qFromBigEndian<quint16>(b + 8);
        return a2 == b2 ? 0 : (a2 < b2 ? -1 : 1);
    }
    const quint64 a = A.Code(), b = B.Code();
    return a == b ? 0 : (a < b ? -1 : 1);
}

inline bool operator<(const TKeyRecord &A, const TKeyRecord &B) { return CompareKeyRecords(A, B) < 0; }
inline bool operator==(const TKeyRecord &A, const TKeyRecord &B) { return CompareKeyRecords(A, B) == 0; }
inline bool operator!=(const TKeyRecord &A, const TKeyRecord &B) { return !(A == B); }
