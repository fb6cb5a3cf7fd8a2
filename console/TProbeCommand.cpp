#include "TProbeCommand.h"

#include "TConsoleContext.h"
#include "core/base/TAppGlobals.h"
#include "core/device/TSearchReasons.h"
#include "core/device/TTorvikDvc.h"

#include <QCommandLineParser>

namespace {

const char *const ProbeHelp = R"(Использование: torvik-keys probe [--port ИМЯ ...]

Опрашивает последовательные порты в том порядке, в каком их опрашивает поиск устройства, и для
каждого показывает, открылся ли он (или почему нет) и что ответил на запрос "#V".
  --port ИМЯ          опросить только эти порты (можно несколько раз)
)";

} // namespace

TProbeCommand::TProbeCommand(TConsoleContext &Context) : Context(Context) {}

int TProbeCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QString(), QStringLiteral("NAME")});
    if (const TConsoleContext::TStop stop = Context.Parse(parser, Args, 0, ProbeHelp))
        return *stop;
    const QStringList ports = parser.values(QStringLiteral("port"));
    if (ports.contains(QString()))
        return Context.Usage(QStringLiteral("Не задано имя порта для --port"));
    if (!ports.isEmpty())
        TorvikDvc->SetPortSource([ports] { return ports; });
    QTextStream &out = Context.Out;
    const QList<TTorvikDvc::TPortProbe> probes = TorvikDvc->Probe();
    if (probes.isEmpty())
        out << QStringLiteral("Последовательных портов нет\n");
    bool found = false;
    for (const TTorvikDvc::TPortProbe &probe : probes) {
        out << TSearchReasons::Line(probe);
        if (probe.IsDevice && !found)
            out << QStringLiteral("  <- УОО Торвик");
        found = found || probe.IsDevice;
        out << '\n';
    }
    if (!found)
        out << TSearchReasons::NotFoundText() << '\n';
    if (!found && TSearchReasons::AnyDenied(probes) && !TSearchReasons::DeniedHint().isEmpty())
        out << TSearchReasons::DeniedHint() << '\n';
    return found ? TConsoleContext::Done : TConsoleContext::Failed;
}
