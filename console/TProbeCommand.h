#pragma once

#include "TConsoleCommand.h"

#include <QStringList>

class TConsoleContext;

// "probe": asks every serial port for its identity at once and shows what each said and every device.
class TProbeCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "probe";
    static constexpr const char *Arguments = "";
    static constexpr const char *Summary = "опросить последовательные порты и показать все устройства";

    explicit TProbeCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    TConsoleContext &Context;
};
