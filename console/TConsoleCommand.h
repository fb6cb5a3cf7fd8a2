#pragma once

#include <QStringList>

// One command of torvik-keys. Each command class also names itself for the registry
// (TConsoleCommands): static Name, Arguments (as the general help shows them) and Summary.
class TConsoleCommand
{
public:
    virtual ~TConsoleCommand() = default;
    // Args: the command's name, then its arguments. Gives the exit code (TConsoleContext::TExit).
    virtual int Run(const QStringList &Args) = 0;
};
