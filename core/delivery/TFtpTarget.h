#pragma once

#include <QString>

// Where and how a key file is uploaded: the FTP server of a device, the account on it and the folder the
// device reads "Torvik.tvk" from. The password is held only here, never written anywhere by this class.
struct TFtpTarget {
    static constexpr int DefaultPort = 21;

    QString Host; // a name, an IPv4 address or an IPv6 address without brackets
    int Port = DefaultPort;
    QString User; // empty: anonymous
    QString Password;
    QString Folder = QStringLiteral("/");
    bool Ftps = false;   // explicit TLS (AUTH TLS) on the control and the data connection
    bool Passive = true; // the server opens the data connection's port; active: this side does
    // A PEM file of the certificate (or its authority) the server's must be; empty: the system's authorities.
    QString TrustedCertificate;
    int ConnectTimeoutSec = 15;
    int IdleTimeoutSec = 30; // no reply, or no byte moving, this long: the server is taken for gone

    // "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address; false (and nothing changed) for
    // anything else: an empty host, a port out of range, characters no host name has.
    bool SetAddress(const QString &Address);
    // As the operator would type it back: "host" for the default port, else "host:port" ("[v6]:port").
    QString Address() const;
    // Sets the folder from what the operator typed: always from the server's root, without a trailing
    // slash, "//" made one, "." and ".." resolved; false for a folder with control characters (they would end
    // an FTP command).
    bool SetFolder(const QString &Text);
    // The folder's place in the history: "ftp://host:port/folder/", the same for FTP and FTPS.
    QString Location() const;
    // Why the named trusted certificate cannot be used (no readable file there); empty when it can or
    // none is named. Else the server's certificate would be told unconfirmed, as if none had been given.
    QString CertificateProblem() const;
};
