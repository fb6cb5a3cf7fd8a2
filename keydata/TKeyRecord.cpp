#include "keydata/TKeyRecord.h"

#include <QtEndian>
#include <cstring>

namespace {

const int DigitWindow = 10;
const int MaxDigits = 12;

// The digits that take part in comparisons: a 10-digit number whole, an 11-digit number
// without its first digit, a 12-digit number without its last two, shorter ones padded with zeros.
const quint8 *WindowOf(const TKeyRecord &R) { return R.Digits + (R.DigitCount() == 11 ? 1 : 0); }

int CompareRecords(const TKeyRecord &A, const TKeyRecord &B)
{
    if (A.Type != B.Type)
        return A.Type < B.Type ? -1 : 1;
    if (A.Type == ktDigits)
        return std::memcmp(WindowOf(A), WindowOf(B), DigitWindow);
    // Every other type compares the whole value, also bits beyond the type's width, so that the
    // list stays strictly ordered whatever the key texts held.
    const quint64 a = A.Code(), b = B.Code();
    return a == b ? 0 : (a < b ? -1 : 1);
}

} // namespace

quint64 TKeyRecord::Code() const { return qFromLittleEndian<quint64>(Digits); }

void TKeyRecord::SetCode(quint64 Value) { qToLittleEndian(Value, Digits); }

int TKeyRecord::DigitCount() const
{
    const void *end = std::memchr(Digits, 0, MaxDigits);
    return end ? int(static_cast<const quint8 *>(end) - Digits) : MaxDigits;
}

void TKeyRecord::UpdateCheckSum() { CheckSum = CalcCheckSum(reinterpret_cast<const quint8 *>(this), 14); }

quint8 CalcCheckSum(const quint8 *Data, int Count)
{
    quint8 sum = 0x55;
    for (int i = 0; i < Count; ++i)
        sum = quint8(sum + Data[i]);
    return sum;
}

bool operator<(const TKeyRecord &A, const TKeyRecord &B) { return CompareRecords(A, B) < 0; }

bool operator==(const TKeyRecord &A, const TKeyRecord &B) { return CompareRecords(A, B) == 0; }
