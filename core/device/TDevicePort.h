#pragma once

#include <QList>
#include <QSerialPortInfo>
#include <QString>

// What tells one device from another beyond its identity reply, which devices of one kind share: the
// port it answered on and, where the system gives them, the USB adapter's IDs and serial number.
struct TDevicePort {
    QString Name;    // the location the port was opened by
    QString Serial;  // the USB serial number; empty where the system gives none
    int Vendor = -1; // the USB IDs; -1 where the system gives none
    int Product = -1;

    // The port at Location as the system describes it now.
    static TDevicePort Of(const QString &Location);
    // The same from a port list read before (reading it costs tens of milliseconds).
    static TDevicePort Of(const QString &Location, const QList<QSerialPortInfo> &System);
    // A port's name as the operator knows it: on Windows "COM7" for "\\.\COM7" or "com7" (its port names
    // know no case); elsewhere the name as given.
    static QString PlainName(const QString &Name);
    bool IsKnown() const { return !Name.isEmpty(); }
    // Whether two port names as the operator or the port list gives them name one port.
    static bool SameName(const QString &One, const QString &Other);
    // Where both carry a USB serial number, it tells the device wherever it is plugged in; else the port.
    bool SameAs(const TDevicePort &Other) const;
    // For the operator: "порт /dev/ttyUSB0, USB 0403:6001, серийный номер A1".
    QString Text() const;
    // The part after the port: "USB 0403:6001, серийный номер A1"; empty where the system gives none.
    QString UsbText() const;
    bool operator==(const TDevicePort &Other) const
    {
        return Name == Other.Name && Serial == Other.Serial && Vendor == Other.Vendor &&
               Product == Other.Product;
    }
};
