#pragma once

#include <QtGlobal>

// Key type codes of the record's Type byte.
enum TKeyType : quint8 {
    ktOneWire = 1,
    ktWiegand = 3,
    ktDigits = 4,
    ktKeyFob = 5,
};

// One key as the device and the FTP key file hold it: 16 bytes, no padding.
// Bytes 1-13 hold either the key's decimal digits as ASCII (type 4, zero-terminated, at most 12)
// or the little-endian 64-bit Code followed by five zero bytes (every other type).
struct TKeyRecord {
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

bool operator<(const TKeyRecord &A, const TKeyRecord &B);
bool operator==(const TKeyRecord &A, const TKeyRecord &B);
inline bool operator!=(const TKeyRecord &A, const TKeyRecord &B) { return !(A == B); }
