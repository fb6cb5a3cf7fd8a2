#pragma once

#include <QString>

// Whether opening a Windows COM port blocks beyond a bound. Some ports (Bluetooth serial links, a host's
// serial device under Wine) block in the open call for many seconds or for good, and an open cannot be
// cancelled: it is tried on a thread of its own, which is left to finish by itself when it takes longer.
class TBoundedOpen
{
public:
    // True when the open had not returned after Ms; an open that fails at once is not blocking (the
    // caller's own open then tells why).
    static bool Blocks(const QString &PortName, int Ms);
};
