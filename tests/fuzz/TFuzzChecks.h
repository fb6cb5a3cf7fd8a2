#pragma once

#include "core/store/TKeyRecord.h"

#include <QVector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Invariants that every key record and every key list must keep, whatever the input was.
inline void FuzzRequire(bool Condition, const char *What)
{
    if (!Condition) {
        std::fprintf(stderr, "invariant broken: %s\n", What);
        std::abort();
    }
}

inline void CheckRecord(const TKeyRecord &R)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(&R);
    FuzzRequire(R.CheckSum == CalcCheckSum(bytes, 14), "checksum");
    FuzzRequire(R.Reserved == 0, "reserved byte");
    const int from = R.Type == ktDigits ? 1 + R.DigitCount() : 9;
    for (int i = from; i < 14; ++i)
        FuzzRequire(bytes[i] == 0, "padding bytes");
    // A number is stored as ASCII digits, whatever script its text wrote them in.
    if (R.Type == ktDigits)
        for (int i = 0; i < R.DigitCount(); ++i)
            FuzzRequire(R.Digits[i] >= '0' && R.Digits[i] <= '9', "type 4 holds ASCII digits");
}

inline void CheckKeyList(const QVector<TKeyRecord> &Keys)
{
    for (int i = 0; i < Keys.size(); ++i) {
        CheckRecord(Keys[i]);
        if (i > 0)
            FuzzRequire(Keys[i - 1] < Keys[i] && !(Keys[i] < Keys[i - 1]) && !(Keys[i - 1] == Keys[i]),
                        "strictly ascending list");
    }
}
