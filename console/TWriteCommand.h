#pragma once

#include "TConsoleCommand.h"
#include "TConsoleContext.h"
#include "TConsoleProgress.h"
#include "TKeySetInput.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/device/TTorvikDvc.h"

#include <QStringList>
#include <QVector>

class QCommandLineParser;

// "write": the key set of a table, key file or text key list into the device, kept in the history of
// writes when it succeeded; with --all or several --port, into several devices side by side.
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
    // Several devices: each ends on its own, told in a line (or a JSON object) of its own as it ends.
    int SendToSeveral();
    QStringList DevicePorts(QList<TTorvikDvc::TPortProbe> *Search) const;
    void TellDevice(const QString &Port, const TDeviceDelivery::TResult &Result);
    void ShowSeveralProgress(int Device, const QString &Txt, int MaxVal, int CurVal);

    TConsoleContext &Context;
    TKeySetInput Input;
    TConsoleProgress Progress;
    TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
    QStringList PortNames; // the ports of --port, in their order
    bool AllDevices = false;
    bool Json = false;
    QVector<QPair<int, int>> DeviceProgress; // each device's blocks done and all of them
};
