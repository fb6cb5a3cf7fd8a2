/*
 * Finds a Torvik device on the serial ports and exchanges text commands and replies with it. The
 * port is opened on demand: WriteKeyBlock() and FinishKeyWrite() go through Connect(), which keeps
 * a port that is already open or searches for one, and Close() ends the session. Commands pass
 * through Transact(), which writes the line and lets ReadReply() collect the answer. A failed port
 * read closes the port, so the next Connect() searches anew.
 */
#include "device/TTorvikDvc.h"

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTextCodec>

namespace {

const int WaitMs = 20;
const int IdleLimitMs = 599;
const QString LineEnd = QStringLiteral("\r\n");

QTextCodec *ReplyCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

} // namespace

TTorvikDvc::TTorvikDvc(QObject *parent) : QObject(parent), PortSource(&TTorvikDvc::SystemPorts) {}

TTorvikDvc::~TTorvikDvc() { Port.close(); }

QStringList TTorvikDvc::SystemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    return ports;
}

void TTorvikDvc::SetPortSource(TPortSource Source) { PortSource = std::move(Source); }

bool TTorvikDvc::Connect()
{
    if (Port.isOpen())
        return true;
    for (const QString &name : PortSource()) {
        Port.setPortName(name);
        if (!Port.open(QIODevice::ReadWrite))
            continue;
        if (Identify())
            break;
        Port.close();
    }
    // The port is open here only when a device answered, since a port that failed Identify() was
    // closed before the next was tried.
    return Port.isOpen();
}

bool TTorvikDvc::Identify()
{
    const QString reply = Transact(QStringLiteral("#V") + LineEnd);
    return reply.startsWith(QLatin1String("#Torvik"));
}

QString TTorvikDvc::Transact(const QString &Cmd)
{
    if (!Port.isOpen())
        return QString();
    Port.write(Cmd.toLatin1());
    return ReadReply().simplified();
}

// Collects the reply until it ends with CR LF or nothing more has come for about 600 ms. Bytes that
// arrive after the line stay in the port for the next exchange.
QString TTorvikDvc::ReadReply()
{
    QString reply;
    QTextDecoder decoder(ReplyCodec());
    QElapsedTimer exchange;
    exchange.start();
    int idleTime = 0;
    for (;;) {
        Port.waitForReadyRead(WaitMs);
        if (PortLost()) {
            // The device went away (unplugged): the port would report errors forever.
            Port.close();
            break;
        }
        const QByteArray bytes = Port.readAll();
        // Idle time is counted in passes of 20 ms, not measured: 30 silent passes give 600, which
        // exceeds 599 and ends the wait. Bytes set it back to 20, so 29 more silent passes end it.
        idleTime += WaitMs;
        if (!bytes.isEmpty()) {
            reply += decoder.toUnicode(bytes);
            if (reply.endsWith(LineEnd))
                break;
            idleTime = WaitMs;
        }
        if (idleTime > IdleLimitMs || reply.size() >= MaxReplyChars || exchange.elapsed() >= MaxExchangeMs)
            break;
    }
    return reply.left(MaxReplyChars);
}

bool TTorvikDvc::PortLost() const
{
    const QSerialPort::SerialPortError error = Port.error();
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
}

QString TTorvikDvc::WriteKeyBlock(uint RecNo, const QString &HexData, bool LastBlock)
{
    if (!Connect())
        return QStringLiteral("Торвик не найден");
    // For record 11 in a block that is not the last this is "#K W 11 ", the hex data and CR LF;
    // the last block has Y in place of W.
    const QString line = QStringLiteral("#K ") + (LastBlock ? QLatin1Char('Y') : QLatin1Char('W')) +
                         QLatin1Char(' ') + QString::number(RecNo) + QLatin1Char(' ') + HexData + LineEnd;
    const QString reply = Transact(line);
    if (reply.startsWith(QLatin1String("#OK")))
        return QString();
    return QStringLiteral("Ошибка ") + reply.left(MaxShownReply) + QStringLiteral(" при записи в Торвик");
}

void TTorvikDvc::FinishKeyWrite()
{
    if (!Connect())
        return;
    Transact(QStringLiteral("#S") + LineEnd);
}

void TTorvikDvc::Close() { Port.close(); }
