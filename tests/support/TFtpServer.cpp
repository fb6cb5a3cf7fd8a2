/*
 * Runs the Python server as a child process and follows it through the lines it prints. The
 * constructor waits for the line with the port, which Address() and Started() depend on; later
 * waits read on from there. Lines are collected in Told as they are consumed.
 */
#include "TFtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

TFtpServer::TFtpServer(const QStringList &Options, const QString &Host) : ServerHost(Host)
{
    QStringList args{QStringLiteral(TORVIK_FTP_SERVER),
                     QStringLiteral("--root"),
                     Files.path(),
                     QStringLiteral("--host"),
                     Host,
                     QStringLiteral("--user"),
                     User(),
                     QStringLiteral("--password"),
                     Password()};
    // "--room 5" is split into two arguments, while "--tls" is followed by the certificate's path,
    // kept whole.
    for (const QString &option : Options)
        args << (option == QLatin1String("--tls") ? QStringList{option, Certificate()} : option.split(' '));
    Server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Server.start(QStringLiteral("/usr/bin/python3"), args);
    // Told ends with a line break, so section -2 is the last full line: "PORT 2121" gives 2121. If
    // no such line comes, the port stays 0 and Started() is false.
    if (WaitForLine(QStringLiteral("PORT ")))
        ServerPort = Told.section(QLatin1Char('\n'), -2, -2).mid(5).toInt();
}

TFtpServer::~TFtpServer() { Kill(); }

QString TFtpServer::Address() const
{
    // An IPv6 host needs brackets to keep its colons apart from the port's, as in [::1]:2121.
    const QString host = ServerHost.contains(QLatin1Char(':')) ? '[' + ServerHost + ']' : ServerHost;
    return host + ':' + QString::number(ServerPort);
}

// Lines read here are gone for the next call, so waits must follow the order in which the server
// tells things.
bool TFtpServer::WaitForLine(const QString &Prefix, int TimeoutMs)
{
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        while (Server.canReadLine()) {
            const QString line = QString::fromUtf8(Server.readLine());
            Told += line;
            if (line.startsWith(Prefix))
                return true;
        }
        if (deadline.hasExpired() || Server.state() == QProcess::NotRunning)
            return false;
        Server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void TFtpServer::Kill()
{
    if (Server.state() == QProcess::NotRunning)
        return;
    Server.kill();
    Server.waitForFinished();
}

QStringList TFtpServer::Names(const QString &Folder) const
{
    return QDir(Files.filePath(Folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
