/*
 * Passes a stream's UTF-8 bytes to a Windows console or to a C file; the constructor chooses the
 * way once and writeData follows it. A failed write returns -1, which the text stream keeps as its
 * status.
 */
#include "TConsoleOutput.h"

#include <QTextStream>
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

TConsoleOutput::TConsoleOutput(FILE *File) : File(File)
{
    HANDLE handle = HANDLE(_get_osfhandle(_fileno(File)));
    DWORD mode = 0;
    // GetConsoleMode fails for a handle that is no console, so files and pipes take the other
    // branch.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        Console = handle;
        Decoder.reset(QTextCodec::codecForMib(106)->makeDecoder()); // UTF-8
    } else {
        _setmode(_fileno(File), _O_BINARY);
    }
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TConsoleOutput::~TConsoleOutput() = default;

void TConsoleOutput::Attach(QTextStream &Stream, FILE *File)
{
    auto *device = new TConsoleOutput(File); // never deleted: the stream may be flushed at exit
    Stream.setDevice(device);
    Stream.setCodec("UTF-8");
}

qint64 TConsoleOutput::readData(char *, qint64) { return -1; }

qint64 TConsoleOutput::writeData(const char *Data, qint64 Size)
{
    if (Console)
        return WriteToConsole(Data, Size) ? Size : -1;
    if (fwrite(Data, 1, size_t(Size), File) != size_t(Size) || fflush(File) != 0)
        return -1;
    return Size;
}

bool TConsoleOutput::WriteToConsole(const char *Data, qint64 Size)
{
    const QString text = Decoder->toUnicode(Data, int(Size));
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        // Long text goes in pieces: 40000 units are sent as 16384, 16384 and 7232. A piece may be
        // written in part, so the loop advances by written; zero must end it, or it would never
        // finish.
        const DWORD piece = DWORD(qMin<qsizetype>(left, 16384));
        if (!WriteConsoleW(Console, wide, piece, &written, nullptr) || written == 0)
            return false;
        wide += written;
        left -= written;
    }
    return true;
}
