#pragma once

#include <QStringList>

class QCommandLineParser;
class TConsoleContext;
class TKeyListReader;

// "diff": the keys only in one of two key sets, each a table, key file or text key list.
class TDiffCommand
{
public:
    explicit TDiffCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    bool ReadInput(const QString &FileName, const QCommandLineParser &Parser, TKeyListReader &Reader);

    TConsoleContext &Context;
};
