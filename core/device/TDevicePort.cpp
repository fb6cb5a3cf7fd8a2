/*
 * Describes a serial port by its name and USB data, and decides whether two descriptions mean one
 * device. Of fills the fields from the system's port list, and both it and SameAs compare names
 * through PlainName, so different spellings of a Windows port match.
 */
#include "core/device/TDevicePort.h"

#include <QStringList>

TDevicePort TDevicePort::Of(const QString &Location)
{
    return Of(Location, QSerialPortInfo::availablePorts());
}

TDevicePort TDevicePort::Of(const QString &Location, const QList<QSerialPortInfo> &System)
{
    TDevicePort port;
    port.Name = PlainName(Location);
    for (const QSerialPortInfo &info : System) {
        // The list gives each port a full location and a short name, and Location may be either.
        // Without a match only Name is set.
        if (!SameName(info.systemLocation(), Location) && !SameName(info.portName(), Location))
            continue;
        port.Serial = info.serialNumber();
        if (info.hasVendorIdentifier())
            port.Vendor = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.Product = info.productIdentifier();
        break;
    }
    return port;
}

QString TDevicePort::PlainName(const QString &Name)
{
#ifdef Q_OS_WIN
    const QString devicePrefix = QStringLiteral("\\\\.\\");
    const QString name = Name.startsWith(devicePrefix) ? Name.mid(devicePrefix.size()) : Name;
    return name.toUpper();
#else
    return Name;
#endif
}

bool TDevicePort::SameName(const QString &One, const QString &Other)
{
    return PlainName(One) == PlainName(Other);
}

bool TDevicePort::SameAs(const TDevicePort &Other) const
{
    // With serial "A1" and equal IDs on both sides, COM3 and COM7 are one device; if either serial
    // is missing, only the names count.
    if (!Serial.isEmpty() && !Other.Serial.isEmpty())
        return Serial == Other.Serial && Vendor == Other.Vendor && Product == Other.Product;
    return SameName(Name, Other.Name);
}

QString TDevicePort::Text() const
{
    const QString usb = UsbText();
    return QStringLiteral("порт ") + PlainName(Name) +
           (usb.isEmpty() ? QString() : QStringLiteral(", ") + usb);
}

QString TDevicePort::UsbText() const
{
    QStringList parts;
    // Both IDs or neither are shown, as four hex digits: 1027 gives "0403".
    if (Vendor >= 0 && Product >= 0)
        parts.append(QStringLiteral("USB %1:%2")
                         .arg(Vendor, 4, 16, QLatin1Char('0'))
                         .arg(Product, 4, 16, QLatin1Char('0')));
    if (!Serial.isEmpty())
        parts.append(QStringLiteral("серийный номер ") + Serial);
    return parts.join(QStringLiteral(", "));
}
