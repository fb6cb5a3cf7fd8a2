#pragma once

#include "TConsoleContext.h"
#include "TConsoleProgress.h"
#include "TKeySetInput.h"
#include "core/device/TTorvikDvc.h"

#include <QStringList>

class QCommandLineParser;

// "write": the key set of a table, key file or text key list into the device, kept in the history of
// writes when it succeeded.
class TWriteCommand
{
public:
    explicit TWriteCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    int Send();

    TConsoleContext &Context;
    TKeySetInput Input;
    TConsoleProgress Progress;
    TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
};
