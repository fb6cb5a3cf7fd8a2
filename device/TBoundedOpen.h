#pragma once

#include <QString>

// Whether a Windows COM port opens within a bound. Some ports (Bluetooth serial links, a host's serial
// device under Wine) block in the open call for many seconds or for good, and an open cannot be cancelled:
// it is tried on a thread of its own, which is left to finish by itself when it takes longer.
class TBoundedOpen
{
public:
    static bool OpensWithin(const QString &PortName, int Ms);
};
