/*
 * Turns the echo off by changing the mode of standard input and puts the saved mode back in the
 * destructor, with one implementation for the Windows console and one for POSIX terminals. Saved
 * stays null when the mode cannot be read, and the destructor then changes nothing.
 */
#include "TTerminal.h"

#include <QtGlobal> // Q_OS_WIN

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

bool TTerminal::IsTerminal(FILE *Stream) { return _isatty(_fileno(Stream)) != 0; }

struct TTerminal::TEchoOff::TSaved {
    HANDLE Input;
    DWORD Mode;
};

TTerminal::TEchoOff::TEchoOff()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode))
        return;
    Saved.reset(new TSaved{input, mode});
    // Only the echo bit is cleared, so line editing works as before.
    SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
}

TTerminal::TEchoOff::~TEchoOff()
{
    if (Saved)
        SetConsoleMode(Saved->Input, Saved->Mode);
}

#else

bool TTerminal::IsTerminal(FILE *Stream) { return isatty(fileno(Stream)) != 0; }

struct TTerminal::TEchoOff::TSaved {
    termios Mode;
};

TTerminal::TEchoOff::TEchoOff()
{
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    Saved.reset(new TSaved{mode});
    termios quiet = mode;
    quiet.c_lflag &= tcflag_t(~ECHO);
    // TCSAFLUSH also discards input that was typed but not yet read.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

TTerminal::TEchoOff::~TEchoOff()
{
    if (Saved)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved->Mode);
}

#endif
