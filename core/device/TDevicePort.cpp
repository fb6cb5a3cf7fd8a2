#include "core/device/TDevicePort.h"

#include <QSerialPortInfo>

TDevicePort TDevicePort::Of(const QString &Location)
{
    TDevicePort port;
    port.Name = PlainName(Location);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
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
    if (!Serial.isEmpty() && !Other.Serial.isEmpty())
        return Serial == Other.Serial && Vendor == Other.Vendor && Product == Other.Product;
    return SameName(Name, Other.Name);
}

QString TDevicePort::Text() const
{
    QString text = QStringLiteral("порт ") + PlainName(Name);
    if (Vendor >= 0 && Product >= 0)
        text += QStringLiteral(", USB %1:%2")
                    .arg(Vendor, 4, 16, QLatin1Char('0'))
                    .arg(Product, 4, 16, QLatin1Char('0'));
    if (!Serial.isEmpty())
        text += QStringLiteral(", серийный номер ") + Serial;
    return text;
}
