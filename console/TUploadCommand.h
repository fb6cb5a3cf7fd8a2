#pragma once

#include "TConsoleContext.h"
#include "TConsoleProgress.h"
#include "TKeySetInput.h"
#include "core/delivery/TFtpTarget.h"

#include <QStringList>

class QCommandLineParser;

// "upload": the key set of a table, key file or text key list as the key file Torvik.tvk to a device's FTP
// server, kept in the history of writes like a device write.
class TUploadCommand
{
public:
    explicit TUploadCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    TConsoleContext::TStop ReadTarget(const QCommandLineParser &Parser);
    TConsoleContext::TStop ReadPassword();
    int Send();

    TConsoleContext &Context;
    TKeySetInput Input;
    TConsoleProgress Progress;
    TFtpTarget Target;
};
