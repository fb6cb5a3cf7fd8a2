#pragma once

#include "TConsoleCommand.h"
#include "TConsoleContext.h"
#include "TConsoleProgress.h"
#include "TKeySetInput.h"
#include "core/device/TTorvikDvc.h"

#include <QStringList>

class QCommandLineParser;

// "write": the key set of a table, key file or text key list into the device, kept in the history of
// writes when it succeeded.
class TWriteCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "write";
    static constexpr const char *Arguments = "ФАЙЛ";
    static constexpr const char *Summary =
        "записать набор ключей в УОО Торвик (из таблицы или списка ключей)";

    explicit TWriteCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    int Send();

    TConsoleContext &Context;
    TKeySetInput Input;
    TConsoleProgress Progress;
    TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
};
