#include "core/device/TTorvikDvc.h"

#include "core/base/TResultText.h"
#include "core/base/TOutsideText.h"
#include "core/device/TReplyCollector.h"
#include "core/device/TSearchReasons.h"
#ifdef Q_OS_WIN
#include "core/device/TBoundedOpen.h"
#endif

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

const int WaitMs = 20;
const int IdleLimitMs = 599;
const QString LineEnd = QStringLiteral("\r\n");

} // namespace

TTorvikDvc::TTorvikDvc(QObject *parent) : QObject(parent), Ports(&TTorvikDvc::SystemPorts) {}

TTorvikDvc::~TTorvikDvc() { Port.close(); }

QStringList TTorvikDvc::SystemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(TDevicePort::PlainName(info.systemLocation()));
    return ports;
}

void TTorvikDvc::SetPortSource(TPortSource Source) { Ports = std::move(Source); }

QList<TTorvikDvc::TPortProbe> TTorvikDvc::Probe()
{
    Port.close();
    QList<TPortProbe> probes;
    for (const QString &name : Ports()) {
        probes.append(Ask(name));
        Port.close();
    }
    return probes;
}

QString TTorvikDvc::PortReason(const TPortProbe &Probe)
{
    if (!Probe.OpenError.isEmpty())
        return QStringLiteral("не открыт (") + TOutsideText::ShownMessage(Probe.OpenError) + QLatin1Char(')');
    return QStringLiteral("открыт, ответ: ") +
           (Probe.Reply.isEmpty() ? QStringLiteral("нет ответа") : TOutsideText::Shown(Probe.Reply));
}

TTorvikDvc::TPortProbe TTorvikDvc::Ask(const QString &Name)
{
    TPortProbe probe;
    probe.Port = TDevicePort::PlainName(Name);
    if (OpenPort(Name)) {
        probe.Reply = AskIdentity();
        probe.IsDevice = TReplyCollector::IsIdentity(probe.Reply);
    } else {
        probe.OpenError = OpenErrorText(Name);
    }
    return probe;
}

QString TTorvikDvc::OpenErrorText(const QString &Location) const
{
    if (OpenBlocked)
        return QStringLiteral("порт не открывается");
    switch (Port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("порт не найден");
    case QSerialPort::PermissionError: {
        // Either another program holds the port or this user may not use it.
        const QFileInfo file(Location);
        if (file.exists() && !(file.isReadable() && file.isWritable()))
            return TSearchReasons::DeniedText();
        return QStringLiteral("занят другой программой");
    }
    default:
        return Port.errorString();
    }
}

// Each port's answer is kept, so that a search that finds nothing can tell why.
bool TTorvikDvc::Connect()
{
    if (Port.isOpen())
        return true;
    Identity.clear(); // a search that finds nothing leaves no device's identity behind
    Found = TDevicePort();
    Searched.clear();
    for (const QString &name : Ports()) {
        Searched.append(Ask(name));
        if (Searched.last().IsDevice) {
            Identity = Searched.last().Reply;
            Found = TDevicePort::Of(name);
            break;
        }
        Port.close();
    }
    return Port.isOpen();
}

bool TTorvikDvc::OpenPort(const QString &Name)
{
    Port.setPortName(TDevicePort::PlainName(Name));
    OpenBlocked = false;
    Lost = false;
#ifdef Q_OS_WIN
    // A port whose open blocks costs at most the idle window, as a port that never answers does.
    if (TBoundedOpen::Blocks(Name, IdleLimitMs)) {
        OpenBlocked = true;
        return false;
    }
#endif
    if (!Port.open(QIODevice::ReadWrite))
        return false;
    // What the port received before it was opened answers nothing we ask.
    Port.clear(QSerialPort::Input);
    return true;
}

QString TTorvikDvc::AskIdentity() { return Transact(QStringLiteral("#V") + LineEnd); }

bool TTorvikDvc::Identify()
{
    const QString reply = AskIdentity();
    if (!TReplyCollector::IsIdentity(reply))
        return false;
    Identity = reply;
    return true;
}

QString TTorvikDvc::Transact(const QString &Cmd)
{
    if (!Port.isOpen())
        return QString();
    const QByteArray line = Cmd.toLatin1();
    // A line the port did not take gets no answer: the caller sees it as a device that did not reply.
    if (Port.write(line) != line.size())
        return QString();
    return ReadReply();
}

// Collects the reply until it ends with CR LF or nothing more has come for about 600 ms. Bytes that
// arrive after the line stay in the port for the next exchange.
QString TTorvikDvc::ReadReply()
{
    TReplyCollector reply;
    QElapsedTimer exchange;
    exchange.start();
    int idleTime = 0;
    for (;;) {
        Port.waitForReadyRead(WaitMs);
        // What came before the device went away is its answer all the same.
        const QByteArray bytes = Port.readAll();
        idleTime += WaitMs;
        if (!bytes.isEmpty()) {
            if (reply.Add(bytes))
                break;
            idleTime = WaitMs;
        }
        if (PortLost()) {
            // The device went away (unplugged): the port would report errors forever.
            Port.close();
            Lost = true;
            break;
        }
        if (idleTime > IdleLimitMs || exchange.elapsed() >= MaxExchangeMs)
            break;
    }
    return reply.Simplified();
}

bool TTorvikDvc::PortLost() const
{
    const QSerialPort::SerialPortError error = Port.error();
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
}

QString TTorvikDvc::WriteKeyBlock(uint RecNo, const QString &HexData, bool LastBlock)
{
    if (!Connect())
        return TResultText::DeviceNotFound();
    const QString line = QStringLiteral("#K ") + (LastBlock ? QLatin1Char('Y') : QLatin1Char('W')) +
                         QLatin1Char(' ') + QString::number(RecNo) + QLatin1Char(' ') + HexData + LineEnd;
    return BlockResult(Transact(line));
}

QString TTorvikDvc::BlockResult(const QString &Reply)
{
    if (TReplyCollector::IsAcknowledged(Reply))
        return QString();
    return QStringLiteral("Ошибка ") + Reply.left(MaxShownReply) + QStringLiteral(" при записи в Торвик");
}

bool TTorvikDvc::FinishKeyWrite()
{
    // A device lost after the last block must not be searched for again: "#S" would reach another one.
    if (Lost)
        return false;
    if (!Connect()) // only an empty list comes here without a device: there was nothing to finish
        return true;
    const QByteArray line = (QStringLiteral("#S") + LineEnd).toLatin1();
    Port.clearError(); // a timeout of an earlier exchange is no failure of this line
    if (Port.write(line) != line.size() || !SentWhole())
        return false;
    ReadReply();
    return !Lost; // gone before the idle window ended: whether the line reached the device is unknown
}

bool TTorvikDvc::SentWhole()
{
    if (Port.bytesToWrite() > 0)
        Port.waitForBytesWritten(IdleLimitMs);
    const QSerialPort::SerialPortError error = Port.error();
    return Port.isOpen() && Port.bytesToWrite() == 0 && error != QSerialPort::WriteError && !PortLost();
}

void TTorvikDvc::Close()
{
    Port.close();
    Lost = false;
}
