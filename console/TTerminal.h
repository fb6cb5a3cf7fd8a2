#pragma once

#include <cstdio>
#include <memory>

// The terminal torvik-keys runs in: whether a stream is one, and its echo off while a password is typed.
// Qt asks neither, so this is the one file with the system's own terminal calls: the console API and the
// C runtime's _isatty on Windows, the terminal interface of POSIX on Linux.
class TTerminal
{
public:
    static bool IsTerminal(FILE *Stream);

    // Standard input's echo off while it lives, as it was after; nothing when the input is no terminal.
    class TEchoOff
    {
    public:
        TEchoOff();
        ~TEchoOff();
        TEchoOff(const TEchoOff &) = delete;
        TEchoOff &operator=(const TEchoOff &) = delete;

    private:
        struct TSaved;
        std::unique_ptr<TSaved> Saved; // the mode to put back; none when it could not be read
    };
};
