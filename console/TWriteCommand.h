#pragma once

#include "TConsoleContext.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/device/TTorvikDvc.h"

#include <QStringList>
#include <QVector>

class QCommandLineParser;

// "write": the key set of a table, key file or text key list into the device, kept in the history of
// writes when it succeeded; with --all or several --port, into several devices side by side.
class TWriteCommand
{
public:
    explicit TWriteCommand(TConsoleContext &Context);
    int Run(const QStringList &Args);

private:
    // Fills the key list: from a key file or text key list record by record, from a table through
    // the list building.
    TConsoleContext::TStop Prepare(QCommandLineParser &Parser, const QStringList &Args);
    TConsoleContext::TStop PrepareTable(QCommandLineParser &Parser, const QStringList &Args);
    TConsoleContext::TStop TakeList();
    int Send();
    // Several devices: each ends on its own, told in a line (or a JSON object) of its own as it ends.
    int SendToSeveral();
    QStringList DevicePorts() const;
    void TellDevice(const QString &Port, const TDeviceDelivery::TResult &Result);
    void ShowSeveralProgress(int Device, const QString &Txt, int MaxVal, int CurVal);
    void ShowProgress(const QString &Txt, int MaxVal, int CurVal);

    TConsoleContext &Context;
    QString Source;
    TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
    bool ProgressOnTerminal = false;
    bool ProgressLineOpen = false;
    QStringList PortNames; // the ports of --port, in their order
    bool AllDevices = false;
    bool Json = false;
    QVector<QPair<int, int>> DeviceProgress; // each device's blocks done and all of them
};
