/*
 * Runs one search over the serial ports and prints a line for each probe, a mark on those that are
 * devices, and then the number found. Options are checked first, so a usage error is reported
 * before the search starts. The exit code follows the devices found, not the ports opened.
 */
#include "TProbeCommand.h"

#include "TConsoleContext.h"
#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/device/TDeviceSearch.h"
#include "core/device/TSearchReasons.h"
#include "core/device/TTorvikDvc.h"

#include <QCommandLineParser>

namespace {

const char *const ProbeHelp = R"(Использование: torvik-keys probe [--port ИМЯ ...]

Опрашивает все последовательные порты разом и для каждого, в том порядке, в каком их опрашивает поиск
устройства, показывает, открылся ли он (или почему нет) и что ответил на запрос "#V"; каждое найденное
устройство отмечено (с серийным номером USB, где система его знает).
  --port ИМЯ          опросить только эти порты (можно несколько раз)
)";

using TOutsideText::Shown;

QString DeviceMark(const TDevicePort &Device)
{
    // The USB text may be empty, and the mark then goes without its brackets.
    const QString usb = Device.UsbText();
    return QStringLiteral("  <- УОО Торвик") +
           (usb.isEmpty() ? QString() : QStringLiteral(" (") + Shown(usb) + QLatin1Char(')'));
}

} // namespace

TProbeCommand::TProbeCommand(TConsoleContext &Context) : Context(Context) {}

int TProbeCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QString(), QStringLiteral("NAME")});
    if (const TConsoleContext::TStop stop = Context.Parse(parser, Args, 0, ProbeHelp))
        return *stop;
    const QStringList ports = parser.values(QStringLiteral("port"));
    // A null QString equals an empty one, so this catches --port given with an empty value.
    if (ports.contains(QString()))
        return Context.Usage(QStringLiteral("Не задано имя порта для --port"));
    // Without --port the search uses its default choice of ports; otherwise the function gives it
    // the named ones from its own copy of the list.
    const TDeviceSearch search = ports.isEmpty() ? TDeviceSearch() : TDeviceSearch([ports] { return ports; });
    const QList<TDeviceSearch::TPortProbe> probes = search.Run();
    QTextStream &out = Context.Out;
    if (probes.isEmpty())
        out << QStringLiteral("Последовательных портов нет\n");
    for (const TDeviceSearch::TPortProbe &probe : probes)
        out << TSearchReasons::Line(probe) << (probe.IsDevice ? DeviceMark(probe.Device) : QString()) << '\n';
    const int found = TDeviceSearch::Devices(probes).size();
    if (found == 0)
        out << TResultText::DeviceNotFound() << '\n';
    else
        out << QStringLiteral("Найдено устройств: ") << found << '\n';
    // With one device found and another port denied, the hint stays out: the search has succeeded.
    if (found == 0 && TSearchReasons::AnyDenied(probes) && !TSearchReasons::DeniedHint().isEmpty())
        out << TSearchReasons::DeniedHint() << '\n';
    return found > 0 ? TConsoleContext::Done : TConsoleContext::Failed;
}
