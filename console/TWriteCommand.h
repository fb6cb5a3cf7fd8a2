#pragma once

#include "TConsoleCommand.h"
#include "TConsoleContext.h"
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
    // Fills the key list: from a key file or text key list record by record, from a table through
    // the list building.
    TConsoleContext::TStop Prepare(QCommandLineParser &Parser, const QStringList &Args);
    TConsoleContext::TStop PrepareTable(QCommandLineParser &Parser, const QStringList &Args);
    TConsoleContext::TStop TakeList();
    int Send();
    void ShowProgress(const QString &Txt, int MaxVal, int CurVal);

    TConsoleContext &Context;
    QString Source;
    TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
    bool ProgressOnTerminal = false;
    bool ProgressLineOpen = false;
};
