#pragma once

#include <QStringList>

class TConsoleContext;

// "probe": asks every serial port for its identity at once and shows what each said and every device.
class TProbeCommand
{
public:
    explicit TProbeCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    TConsoleContext &Context;
};
