/*
 * Stores codes low byte first, leaving CheckSum to UpdateCheckSum, and sums bytes modulo 256.
 */
#include "core/store/TKeyRecord.h"

void TKeyRecord::SetCode(quint64 Value) { qToLittleEndian(Value, Digits); }

quint8 CalcCheckSum(const quint8 *Data, int Count)
{
    quint8 sum = 0x55;
    for (int i = 0; i < Count; ++i)
        sum = quint8(sum + Data[i]);
    return sum;
}
