#pragma once

#include <QtGlobal>

// Tells whether bytes given piece by piece are well-formed UTF-8: what the toolkit's UTF-8 decoder accepts
// without a failure (no overlong forms, no surrogates, nothing beyond U+10FFFF; noncharacters are fine).
// A table file is checked so without being decoded.
class TUtf8Check
{
public:
    // False at the first byte that cannot belong to UTF-8; the check stays failed from there on.
    bool Feed(const char *Bytes, qint64 Count);
    // Whether the bytes so far end between characters.
    bool Complete() const { return Needed == 0; }

private:
    bool Failed = false;
    int Needed = 0;                // continuation bytes still to come
    uchar Low = 0x80, High = 0xBF; // the range of the next continuation byte
};
