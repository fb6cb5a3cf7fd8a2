#pragma once

#include <QStringList>

class TConsoleContext;

// "build": the key list of a table with its report, written into a text key list and a key file.
class TBuildCommand
{
public:
    explicit TBuildCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    bool SaveFile(const QString &FileName, bool TextList);

    TConsoleContext &Context;
};
