#include "TTerminal.h"

#include <QtGlobal> // Q_OS_WIN

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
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
    SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
}

TTerminal::TEchoOff::~TEchoOff()
{
    if (Saved)
        SetConsoleMode(Saved->Input, Saved->Mode);
}

#else

bool TTerminal::IsTerminal(FILE *Stream) { return isatty(fileno(Stream)) != 0; }

namespace {

// The signals that end the program while a password is typed (Ctrl-C, Ctrl-\, a closed terminal, kill):
// the terminal gets its echo back before the program goes, or the operator's shell would stay blind.
const int EndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
const int EndingSignalCount = int(sizeof(EndingSignals) / sizeof(EndingSignals[0]));
termios ModeToPutBack; // static: the handler may read nothing else
struct sigaction Replaced[EndingSignalCount];
bool Handled[EndingSignalCount];

void PutBackAndEnd(int Signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &ModeToPutBack);
    for (int i = 0; i < EndingSignalCount; ++i)
        if (EndingSignals[i] == Signal)
            sigaction(Signal, &Replaced[i], nullptr);
    raise(Signal); // taken as it would have been, once this handler returns
}

void HandleEndingSignals(const termios &Mode)
{
    ModeToPutBack = Mode;
    struct sigaction handler {
    };
    handler.sa_handler = &PutBackAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int i = 0; i < EndingSignalCount; ++i) {
        struct sigaction current {
        };
        sigaction(EndingSignals[i], nullptr, &current);
        // An ignored or handled signal stays the way the program's starter or the program wanted it.
        Handled[i] =
            current.sa_handler == SIG_DFL && sigaction(EndingSignals[i], &handler, &Replaced[i]) == 0;
    }
}

void ReleaseEndingSignals()
{
    for (int i = 0; i < EndingSignalCount; ++i)
        if (Handled[i])
            sigaction(EndingSignals[i], &Replaced[i], nullptr);
}

} // namespace

struct TTerminal::TEchoOff::TSaved {
    termios Mode;
};

TTerminal::TEchoOff::TEchoOff()
{
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    Saved.reset(new TSaved{mode});
    HandleEndingSignals(mode);
    termios quiet = mode;
    quiet.c_lflag &= tcflag_t(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

TTerminal::TEchoOff::~TEchoOff()
{
    if (!Saved)
        return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved->Mode);
    ReleaseEndingSignals();
}

#endif
