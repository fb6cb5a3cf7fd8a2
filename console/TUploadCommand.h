#pragma once

#include "TConsoleCommand.h"
#include "TConsoleContext.h"
#include "TConsoleProgress.h"
#include "TKeySetInput.h"
#include "core/delivery/TFtpTarget.h"

#include <QStringList>

class QCommandLineParser;

// "upload": the key set of a table, key file or text key list as the key file Torvik.tvk to a device's FTP
// server, kept in the history of writes like a device write.
class TUploadCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "upload";
    static constexpr const char *Arguments = "ФАЙЛ";
    static constexpr const char *Summary = "загрузить набор ключей на УОО Торвик по FTP (файлом Torvik.tvk)";

    explicit TUploadCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    TConsoleContext::TStop ReadTarget(const QCommandLineParser &Parser);
    TConsoleContext::TStop ReadPassword();
    int Send();

    TConsoleContext &Context;
    TKeySetInput Input;
    TConsoleProgress Progress;
    TFtpTarget Target;
};
