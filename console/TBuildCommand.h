#pragma once

#include "TConsoleCommand.h"

#include <QStringList>

class TConsoleContext;

// "build": the key list of a table with its report, written into a text key list and a key file.
class TBuildCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "build";
    static constexpr const char *Arguments = "ТАБЛИЦА.csv";
    static constexpr const char *Summary = "построить список ключей, показать отчёт, записать файлы";

    explicit TBuildCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    bool SaveFile(const QString &FileName, bool TextList);

    TConsoleContext &Context;
};
