#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server (pyftpdlib, tests/support/ftp_server.py) on a loopback address, serving a folder of
// its own for one test, started by the constructor and stopped by the destructor. Options are the
// script's: "--refuse-rename", "--room N", "--throttle BPS", "--tls" (a self-signed certificate then,
// in Certificate()).
class TFtpServer
{
public:
    static QString User() { return QStringLiteral("torvik"); }
    static QString Password() { return QStringLiteral("s3cret-Пароль"); }

    explicit TFtpServer(const QStringList &Options = {}, const QString &Host = QStringLiteral("127.0.0.1"));
    ~TFtpServer();
    TFtpServer(const TFtpServer &) = delete;
    TFtpServer &operator=(const TFtpServer &) = delete;

    bool Started() const { return ServerPort > 0; }
    int Port() const { return ServerPort; }
    QString Host() const { return ServerHost; }
    QString Address() const; // host:port as an operator types it
    QString Root() const { return Files.path(); }
    QString Certificate() const { return Files.path() + QStringLiteral("-cert.pem"); }
    // Waits until the server told a line that begins with Prefix ("STOR").
    bool WaitForLine(const QString &Prefix, int TimeoutMs = 60000); // a busy machine starts Python slowly
    // Stops it at once, as a device that loses power would.
    void Kill();
    // The names in the served folder Folder ("" for its root), without "." and "..".
    QStringList Names(const QString &Folder = QString()) const;

private:
    QTemporaryDir Files;
    QProcess Server;
    QString ServerHost;
    int ServerPort = 0;
    QString Told;
};
