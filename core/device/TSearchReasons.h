#pragma once

#include "core/device/TTorvikDvc.h"

#include <QList>
#include <QString>

// Why a search found no device: each port's answer in the words of "torvik-keys probe", and on Linux the
// way to the ports for a user the system keeps from them.
class TSearchReasons
{
public:
    // A port's open error when the system keeps this user from the port.
    static QString DeniedText();
    // One port's answer: "/dev/ttyS0: не открыт (нет доступа)", "/dev/ttyUSB0: открыт, ответ: нет ответа".
    static QString Line(const TTorvikDvc::TPortProbe &Probe);
    // Error as it is, unless it is the search's "Торвик не найден": then followed by what each port of
    // Search said, and the group hint when a port was denied.
    static QString Explained(const QString &Error, const QList<TTorvikDvc::TPortProbe> &Search);
    // What Explained adds below the message: a line for each port, then the hint.
    static QString Reasons(const QList<TTorvikDvc::TPortProbe> &Search);
    static bool AnyDenied(const QList<TTorvikDvc::TPortProbe> &Search);
    // Empty where the system has no such group.
    static QString DeniedHint();
};
