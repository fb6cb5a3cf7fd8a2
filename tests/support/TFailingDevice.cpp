/*
 * Serves reads from memory and returns -1 once FailAt bytes are given.
 */
#include "TFailingDevice.h"

#include <cstring>

TFailingDevice::TFailingDevice(const QByteArray &Bytes, qint64 FailAt) : Bytes(Bytes), FailAt(FailAt)
{
    // Unbuffered, so QIODevice reads nothing ahead and the failure is not met early.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TFailingDevice::readData(char *Out, qint64 Max)
{
    if (At >= FailAt)
        return -1;
    const qint64 count = qMin(Max, qMin<qint64>(FailAt, Bytes.size()) - At);
    std::memcpy(Out, Bytes.constData() + At, size_t(count));
    At += count;
    return count;
}
