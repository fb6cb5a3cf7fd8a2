/*
 * Keeps written bytes in Data up to Limit: with Limit 10 and 8 held, a write of 5 takes 2.
 */
#include "TShortDevice.h"

qint64 TShortDevice::writeData(const char *Bytes, qint64 Size)
{
    const qint64 taken = qMin(Size, Limit - Data.size());
    Data.append(Bytes, int(taken));
    return taken;
}
