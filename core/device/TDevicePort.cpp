#include "core/device/TDevicePort.h"

#include <QSerialPortInfo>

TDevicePort TDevicePort::Of(const QString &Location)
{
    TDevicePort port;
    port.Name = Location;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation() != Location && info.portName() != Location)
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

bool TDevicePort::SameAs(const TDevicePort &Other) const
{
    if (!Serial.isEmpty() && !Other.Serial.isEmpty())
        return Serial == Other.Serial && Vendor == Other.Vendor && Product == Other.Product;
    return Name == Other.Name;
}

QString TDevicePort::Text() const
{
    // A device reached over the network has its address in place of a port.
    QString text =
        (Name.contains(QLatin1String("://")) ? QStringLiteral("адрес ") : QStringLiteral("порт ")) + Name;
    if (Vendor >= 0 && Product >= 0)
        text += QStringLiteral(", USB %1:%2")
                    .arg(Vendor, 4, 16, QLatin1Char('0'))
                    .arg(Product, 4, 16, QLatin1Char('0'));
    if (!Serial.isEmpty())
        text += QStringLiteral(", серийный номер ") + Serial;
    return text;
}
