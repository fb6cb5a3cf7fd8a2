#include "TSecretInput.h"

#include <QTextStream>
#include <cstdio>
#include <string>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// The terminal's echo off while it lives, as it was after.
class TEchoOff
{
public:
#ifdef Q_OS_WIN
    TEchoOff() : Input(GetStdHandle(STD_INPUT_HANDLE))
    {
        Saved = GetConsoleMode(Input, &Mode) != 0;
        if (Saved)
            SetConsoleMode(Input, Mode & ~DWORD(ENABLE_ECHO_INPUT));
    }
    ~TEchoOff()
    {
        if (Saved)
            SetConsoleMode(Input, Mode);
    }

private:
    HANDLE Input;
    DWORD Mode = 0;
#else
    TEchoOff()
    {
        Saved = tcgetattr(STDIN_FILENO, &Mode) == 0;
        if (!Saved)
            return;
        termios quiet = Mode;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~TEchoOff()
    {
        if (Saved)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &Mode);
    }

private:
    termios Mode{};
#endif
    bool Saved = false;

public:
    TEchoOff(const TEchoOff &) = delete;
    TEchoOff &operator=(const TEchoOff &) = delete;
};

} // namespace

bool TSecretInput::CanAsk()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool TSecretInput::Ask(const QString &Prompt, QString *Answer)
{
    QTextStream err(stderr);
    err << Prompt;
    err.flush();
    std::string line;
    bool ended = false;
    {
        const TEchoOff quiet;
        for (int ch = std::getchar(); ch != '\n'; ch = std::getchar()) {
            if (ch == EOF) {
                ended = true;
                break;
            }
            if (ch != '\r')
                line += char(ch);
        }
    }
    err << '\n';
    err.flush();
    *Answer = QString::fromLocal8Bit(line.data(), int(line.size()));
    return !ended || !line.empty();
}
