/*
 * Builds the operator's explanation of a failed device search. Explained appends Reasons to the
 * one error it recognises; Reasons prints a Line per probe and ends with DeniedHint when AnyDenied
 * finds a refused port.
 */
#include "core/device/TSearchReasons.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"

#include <algorithm>

QString TSearchReasons::DeniedText() { return QStringLiteral("нет доступа"); }

QString TSearchReasons::Line(const TTorvikDvc::TPortProbe &Probe)
{
    return TOutsideText::Shown(Probe.Port) + QStringLiteral(": ") + TTorvikDvc::PortReason(Probe);
}

QString TSearchReasons::Explained(const QString &Error, const QList<TTorvikDvc::TPortProbe> &Search)
{
    // The error is recognised by its text, so a caller that adds anything to the message gets it
    // back unexplained.
    if (Error != TResultText::DeviceNotFound())
        return Error;
    return Error + QStringLiteral("\n\n") + Reasons(Search);
}

QString TSearchReasons::Reasons(const QList<TTorvikDvc::TPortProbe> &Search)
{
    QStringList lines;
    if (Search.isEmpty())
        lines << QStringLiteral("Последовательных портов нет");
    for (const TTorvikDvc::TPortProbe &probe : Search)
        lines << Line(probe);
    if (AnyDenied(Search) && !DeniedHint().isEmpty())
        lines << QString() << DeniedHint();
    return lines.join(QLatin1Char('\n'));
}

bool TSearchReasons::AnyDenied(const QList<TTorvikDvc::TPortProbe> &Search)
{
    // Matches the text that TTorvikDvc::OpenErrorText stores for a refused port; both take it from
    // DeniedText(), so the wording can change only there.
    return std::any_of(Search.begin(), Search.end(),
                       [](const TTorvikDvc::TPortProbe &Probe) { return Probe.OpenError == DeniedText(); });
}

QString TSearchReasons::DeniedHint()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Последовательные порты доступны участникам группы dialout: добавьте в неё "
                          "пользователя (sudo adduser ИМЯ dialout) и войдите в систему заново.");
#else
    return QString();
#endif
}
