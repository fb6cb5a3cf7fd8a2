/*
 * Puts a text where the person who started the program can see it, and says whether that worked.
 * On Windows Show tries three ways in turn: raw bytes to a redirected standard output, wide text
 * to the parent's console, and a message box when there is no console to attach to. Elsewhere the
 * text goes to stdout and is flushed, so that a late write error still counts as failure.
 */
#include "app/TAnswerOutput.h"

#include <QtGlobal>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

std::wstring Wide(const char *Text)
{
    // The length -1 makes the count include the closing zero, which resize drops again: "abc"
    // gives 4, then 3 characters. A failed conversion gives 0, and the one-character buffer ends
    // as an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, Text, -1, nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text, -1, &wide[0], size);
    wide.resize(wide.size() - 1);
    return wide;
}

// The bytes themselves: the C library's text mode would make every LF a CR LF.
bool WriteBytes(HANDLE Out, const char *Text)
{
    const DWORD size = DWORD(std::strlen(Text));
    DWORD written = 0;
    return WriteFile(Out, Text, size, &written, nullptr) && written == size;
}

bool WriteToConsole(const char *Text)
{
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    // Wide text shows its letters whatever the console's code page.
    const std::wstring wide = Wide(Text);
    DWORD written = 0;
    const bool done = WriteConsoleW(console, wide.c_str(), DWORD(wide.size()), &written, nullptr) &&
                      written == DWORD(wide.size());
    CloseHandle(console);
    return done;
}

} // namespace
#endif

bool TAnswerOutput::Show(const char *Text)
{
#ifdef Q_OS_WIN
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so only a redirected output takes this branch; a
    // real console handle falls through.
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN &&
        !GetConsoleMode(out, &mode))
        return WriteBytes(out, Text);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const bool written = WriteToConsole(Text);
        FreeConsole();
        return written;
    }
    return MessageBoxW(nullptr, Wide(Text).c_str(), L"TorvikPrepare", MB_OK | MB_ICONINFORMATION) != 0;
#else
    return std::fputs(Text, stdout) >= 0 && std::fflush(stdout) == 0;
#endif
}
