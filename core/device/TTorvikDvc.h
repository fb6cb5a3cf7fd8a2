#pragma once

#include "core/device/TDevicePort.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>

// The serial link to the device: finds the device's port by asking every port for its identity and
// carries out the command/reply exchanges of its line protocol ("#V", "#K", "#S").
class TTorvikDvc : public QObject
{
    Q_OBJECT
public:
    // The ports to try, in order, as names that QSerialPort opens (SystemPorts() gives their plain names).
    using TPortSource = std::function<QStringList()>;

    explicit TTorvikDvc(QObject *parent = nullptr);
    ~TTorvikDvc() override;

    static QStringList SystemPorts();
    // The message for a key block's reply: empty when the device acknowledged it.
    static QString BlockResult(const QString &Reply);
    void SetPortSource(TPortSource Source);
    const TPortSource &PortSource() const { return Ports; }

    // What one port said when it was asked for its identity.
    struct TPortProbe {
        QString Port;
        QString OpenError; // empty: the port opened
        QString Reply;     // simplified; empty: no answer
        bool IsDevice = false;
        TDevicePort Device; // of a device, where the search of all ports at once (TDeviceSearch) found it
    };
    // Asks every port of the source in the order a search does, and closes each again.
    QList<TPortProbe> Probe();
    // What a port is for the operator, in the words of "probe": "открыт, ответ: #Torvik 1.0",
    // "открыт, ответ: нет ответа", "не открыт (занят другой программой)"; outside text shown safely.
    static QString PortReason(const TPortProbe &Probe);
    // What each port said in the last search for the device (Connect), up to the device's port.
    const QList<TPortProbe> &LastSearch() const { return Searched; }

    bool Connect();
    bool Identify();
    QString Transact(const QString &Cmd);
    QString WriteKeyBlock(uint RecNo, const QString &HexData, bool LastBlock);
    // Sends "#S" on the port the blocks went to; its reply is not examined. False when the line did not
    // go out whole within the idle window, or the port failed or went away meanwhile.
    bool FinishKeyWrite();
    void Close();
    bool IsOpen() const { return Port.isOpen(); }
    QString PortName() const { return TDevicePort::PlainName(Port.portName()); }
    // The identity reply of the device the last search found (simplified); it outlasts Close().
    QString IdentityReply() const { return Identity; }
    // The port of that device, as the history of writes tells devices apart; it outlasts Close().
    TDevicePort FoundPort() const { return Found; }

    // Bound of one exchange, so that a port that babbles without ever ending its line cannot hold the
    // program (the reply's length is bounded as well, TReplyCollector::MaxReplyChars).
    static const int MaxExchangeMs = 5000;
    // The longest part of a reply that goes into a message for the operator.
    static const int MaxShownReply = 200;

private:
    QString ReadReply();
    bool OpenPort(const QString &Name);
    QString AskIdentity();
    bool PortLost() const;
    bool SentWhole();
    QString OpenErrorText(const QString &Location) const;
    // Opens the port and asks it for its identity; the port stays open.
    TPortProbe Ask(const QString &Name);

    QSerialPort Port;
    TPortSource Ports;
    QString Identity;
    TDevicePort Found;
    QList<TPortProbe> Searched;
    bool OpenBlocked = false; // the last open was given up because it did not return in time
    bool Lost = false;        // the open port went away during an exchange, until the next open or Close()
};
