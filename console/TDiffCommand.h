#pragma once

#include "TConsoleCommand.h"

#include <QStringList>

class QCommandLineParser;
class TConsoleContext;
class TKeyListReader;

// "diff": the keys only in one of two key sets, each a table, key file or text key list.
class TDiffCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "diff";
    static constexpr const char *Arguments = "A B";
    static constexpr const char *Summary = "сравнить два набора ключей";

    explicit TDiffCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    bool ReadInput(const QString &FileName, const QCommandLineParser &Parser, TKeyListReader &Reader);

    TConsoleContext &Context;
};
