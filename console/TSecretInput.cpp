/*
 * Reads one line byte by byte from standard input with the echo off, while the prompt goes to
 * standard error.
 */
#include "TSecretInput.h"

#include "TTerminal.h"

#include <QTextStream>
#include <cstdio>
#include <string>

bool TSecretInput::CanAsk() { return TTerminal::IsTerminal(stdin); }

bool TSecretInput::Ask(const QString &Prompt, QString *Answer)
{
    QTextStream err(stderr);
    err << Prompt;
    err.flush();
    std::string line;
    bool ended = false;
    {
        const TTerminal::TEchoOff quiet;
        for (int ch = std::getchar(); ch != '\n'; ch = std::getchar()) {
            if (ch == EOF) {
                ended = true;
                break;
            }
            if (ch != '\r')
                line += char(ch);
        }
    }
    // The Enter typed was not echoed.
    err << '\n';
    err.flush();
    *Answer = QString::fromLocal8Bit(line.data(), int(line.size()));
    // An empty line ended by Enter is an answer; only end of input with nothing typed gives false.
    return !ended || !line.empty();
}
