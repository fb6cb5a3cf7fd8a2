#pragma once

#include <QStringList>

class TConsoleContext;

// "probe": asks every serial port for its identity, as the search for the device does, and shows it.
class TProbeCommand
{
public:
    explicit TProbeCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    TConsoleContext &Context;
};
