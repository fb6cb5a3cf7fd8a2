/*
 * Asks the system how much physical memory is available, with one version of Available() compiled
 * for each platform. Linux reads it from /proc/meminfo, Windows from GlobalMemoryStatusEx, and a
 * failure or another system gives -1.
 */
#include "core/base/TSystemMemory.h"

#if defined(Q_OS_LINUX)
#include <QByteArray>
#include <QFile>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#if defined(Q_OS_LINUX)

// "MemAvailable:  21876544 kB" in /proc/meminfo, the kernel's own estimate.
qint64 TSystemMemory::Available()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = info.readAll(); // the file tells no size: read to its end
    static const QByteArray name = "MemAvailable:";
    const int at = text.indexOf(name);
    if (at < 0)
        return -1;
    const int end = text.indexOf('\n', at);
    // For the line shown above this leaves "21876544 kB", then 21876544, and the result is
    // 22401581056 bytes. Without a line end the rest of the text is taken.
    QByteArray value = text.mid(at + name.size(), end < 0 ? -1 : end - at - name.size()).trimmed();
    if (!value.endsWith(" kB"))
        return -1;
    value.chop(3);
    bool ok = false;
    const qint64 kilobytes = value.trimmed().toLongLong(&ok);
    return ok && kilobytes >= 0 ? kilobytes * 1024 : -1;
}

#elif defined(Q_OS_WIN)

qint64 TSystemMemory::Available()
{
    MEMORYSTATUSEX status;
    // The call fails unless the size is set beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return -1;
    return qint64(status.ullAvailPhys);
}

#else

qint64 TSystemMemory::Available() { return -1; }

#endif
