/*
 * Writes a key set from the console into one device or several. Run checks the options and lets
 * Input load the keys, then passes control to Send for a single device or to SendToSeveral. Both
 * take the keys from the global KeyDataUtil, so neither may run before Input.Read has let the run
 * go on. Progress and warnings go to the error stream and results to standard output, and the exit
 * code is Done only when no addressed device failed.
 */
#include "TWriteCommand.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/check/TKeyListReader.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/delivery/TMultiDelivery.h"
#include "core/device/TDeviceSearch.h"
#include "core/device/TSearchReasons.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Fixed text, not built from the parser: an option added or changed in Run has to be changed here
// by hand too.
const char *const WriteHelp =
    R"(Использование: torvik-keys write ТАБЛИЦА.csv|СПИСОК [--port ИМЯ ...] [--all] [--json]
       [--force] [параметры build]

Записывает набор ключей в УОО Торвик так же, как окно программы: сначала строит список (с отчётом),
затем ищет устройство и передаёт ключи. Ход записи - в поток ошибок.
Таблица, в которой есть нечитаемые ключи или ячейки, испорченные электронной таблицей
(экспоненциальная запись, сдвинутые колонки, телефон без "+"), не записывается без --force.
Файл ключей (Torvik.tvk) или текстовый список ключей передаётся запись за записью как есть, без
построения, - так возвращается набор из истории (torvik-keys history).
Каждая удачная запись сохраняется в истории записей.
  --port ИМЯ          опросить только этот порт; несколько раз - записать в устройство на каждом
                      из этих портов, все разом
  --all               записать во все найденные устройства разом (с --port - среди этих портов)
  --json              с --all или несколькими --port: итог каждого устройства - объект JSON
                      в отдельной строке стандартного вывода
  --force             записать и таблицу с нечитаемыми или испорченными ключами
Несколько устройств пишутся независимо: сбой одного не прерывает запись в остальные. Строка
каждого устройства выводится, как только оно закончено, затем итог "Записано в N из M устройств".
Код выхода 0 - только когда записаны все устройства.
Параметры построения списка - как у build (кроме --txt и --tvk).
)";

} // namespace

// Progress draws on the error stream, so a redirected standard output holds no progress text.
TWriteCommand::TWriteCommand(TConsoleContext &Context)
    : Context(Context), Input(Context), Progress(Context.Err)
{
}

// The checks run from cheap to costly: usage faults first, then the reading of the table, then the
// empty set, and no port is touched until all of them have passed.
int TWriteCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleContext::AddBuildOptions(parser);
    parser.addOptions({{QStringLiteral("port"), QString(), QStringLiteral("NAME")},
                       {QStringLiteral("force"), QString()},
                       {QStringLiteral("all"), QString()},
                       {QStringLiteral("json"), QString()}});
    // A quiet first look at the ports: the table's faults of usage are the input's to tell.
    const bool parsed = parser.parse(Args);
    // An empty name comes from --port "" or --port=. When the parsing itself failed, this check
    // and the next are skipped and Input.Read deals with the arguments.
    if (parsed && parser.values(QStringLiteral("port")).contains(QString()))
        return Context.Usage(QStringLiteral("Не задано имя порта для --port"));
    // Values are counted as given, repeats included: --port A --port A passes here and takes the
    // path for several devices.
    if (parsed && parser.isSet(QStringLiteral("json")) && !parser.isSet(QStringLiteral("all")) &&
        parser.values(QStringLiteral("port")).size() < 2)
        return Context.Usage(QStringLiteral("--json - только с --all или несколькими --port"));
    // A value here is the exit code to end with at once. Without one the keys are loaded, and the
    // options below can be read from the parser.
    if (const TConsoleContext::TStop stop = Input.Read(parser, Args, WriteHelp))
        return *stop;
    // An empty set would erase the device's keys: the window never sends one, and neither does this.
    if (KeyDataUtil->GetKeys().isEmpty()) {
        Context.Err << QStringLiteral("В таблице нет ни одного ключа: ") << TKeySetInput::NothingSent()
                    << '\n';
        return TConsoleContext::Failed;
    }
    PortNames = parser.values(QStringLiteral("port"));
    AllDevices = parser.isSet(QStringLiteral("all"));
    Json = parser.isSet(QStringLiteral("json"));
    // --all with a single --port goes this way too, so that port is searched for a device first
    // and is written only if one was found.
    if (AllDevices || PortNames.size() > 1)
        return SendToSeveral();
    // The lambda holds its own copy of the name, as it outlives this block. Without --port, Ports
    // keeps its default, the system's ports.
    if (!PortNames.isEmpty()) {
        const QString port = PortNames.first();
        Ports = [port] { return QStringList{port}; };
    }
    return Send();
}

// The progress signal is connected before Run, which returns only with the final result. The
// lambda captures this, and the connection ends with the local delivery object.
int TWriteCommand::Send()
{
    TDeviceDelivery delivery;
    QObject::connect(
        &delivery, &TDeviceDelivery::SignSetProgressState,
        [this](const QString &Txt, int MaxVal, int CurVal) { Progress.Show(Txt, MaxVal, CurVal); });
    const TDeviceDelivery::TResult result =
        delivery.Run({KeyDataUtil->GetKeys(), Ports, Input.Source(), TWriteHistory::DefaultFolder()});
    // Line by line: each port's answer below the message has a line of its own.
    if (!result.Done())
        for (const QString &line : result.Text.split(QLatin1Char('\n')))
            Context.Err << TOutsideText::ShownMessage(line) << '\n';
    // Told apart from the result: a set can be in the device although the history has something to
    // warn of, and the exit code does not change for it.
    if (!result.HistoryWarning.isEmpty())
        Context.Err << QStringLiteral("Предупреждение: ") << TOutsideText::ShownMessage(result.HistoryWarning)
                    << '\n';
    Context.Err.flush();
    if (!result.Done())
        return TConsoleContext::Failed;
    // Told last: when nobody reads it any more, the set is in the device and kept all the same.
    Context.Out << result.Text << '\n';
    return TConsoleContext::Done;
}

// One index joins everything here: device i is ports[i], its result is Results().at(i) and its
// progress is DeviceProgress[i]. The list of ports must therefore stay as it is once the delivery
// has begun.
int TWriteCommand::SendToSeveral()
{
    QList<TDeviceSearch::TPortProbe> search;
    const QStringList ports = DevicePorts(&search);
    if (ports.isEmpty()) {
        Context.Err << TResultText::DeviceNotFound() << QStringLiteral(": ") << TKeySetInput::NothingSent()
                    << '\n';
        // Then each port's answer, as the write to one device tells it.
        Context.Err << '\n';
        for (const QString &line : TSearchReasons::Reasons(search).split(QLatin1Char('\n')))
            Context.Err << TOutsideText::ShownMessage(line) << '\n';
        return TConsoleContext::Failed;
    }
    TMultiDelivery delivery;
    // Sized before Run, because ShowSeveralProgress writes by device index without checking it.
    DeviceProgress.fill({0, 0}, ports.size());
    if (Progress.IsTerminal())
        QObject::connect(&delivery, &TMultiDelivery::SignDeviceProgress,
                         [this](int Device, const QString &Txt, int MaxVal, int CurVal) {
                             ShowSeveralProgress(Device, Txt, MaxVal, CurVal);
                         });
    // Runs while the delivery is still going on, so a quick device is told without waiting for a
    // slow one.
    QObject::connect(&delivery, &TMultiDelivery::SignDeviceFinished, [this, &delivery](int Device) {
        TellDevice(delivery.PortOf(Device), delivery.Results().at(Device));
    });
    delivery.Run({KeyDataUtil->GetKeys(), ports, Input.Source(), TWriteHistory::DefaultFolder()});
    Progress.Show(QString(), 0, 0);
    // Gathered after the run and by index, so the failed ports are named in the order of the list,
    // not in the order in which they ended.
    QStringList failed;
    for (int i = 0; i < ports.size(); ++i)
        if (!delivery.Results().at(i).Done())
            failed.append(TOutsideText::Shown(ports[i]));
    if (!failed.isEmpty())
        Context.Err << QStringLiteral("Не записаны: ") << failed.join(QStringLiteral(", ")) << '\n';
    Context.Err.flush();
    // With --json the summary moves to the error stream, which leaves standard output with one
    // JSON object a line and nothing else.
    const QString summary = TMultiDelivery::Summary(delivery.Written(), ports.size());
    (Json ? Context.Err : Context.Out) << summary << '\n';
    // Two devices written out of three still give Failed, though those two now hold the new keys.
    return failed.isEmpty() ? TConsoleContext::Done : TConsoleContext::Failed;
}

// The ports of --port as given, or with --all the devices the search found among them (or all ports);
// Search: with --all, what every port said.
QStringList TWriteCommand::DevicePorts(QList<TDeviceSearch::TPortProbe> *Search) const
{
    if (!AllDevices)
        return TDeviceSearch::DistinctPorts(PortNames); // one port twice would be written twice at once
    // A local copy for the lambda to capture, so the search does not depend on this object.
    const QStringList given = PortNames;
    const TDeviceSearch search = given.isEmpty() ? TDeviceSearch() : TDeviceSearch([given] { return given; });
    *Search = search.Run();
    // Only ports with a device are returned. The answers of the others stay in Search, from which
    // SendToSeveral explains an empty list.
    QStringList found;
    for (const TDeviceSearch::TPortProbe &probe : TDeviceSearch::Devices(*Search))
        found.append(probe.Port);
    return found;
}

void TWriteCommand::TellDevice(const QString &Port, const TDeviceDelivery::TResult &Result)
{
    // Empties the progress line first, so the device's own line does not run into it.
    Progress.Show(QString(), 0, 0);
    if (!Result.HistoryWarning.isEmpty())
        Context.Err << TOutsideText::Shown(Port) << QStringLiteral(": Предупреждение: ")
                    << TOutsideText::ShownMessage(Result.HistoryWarning) << '\n';
    // Flushed before anything goes to standard output, so on a terminal the warning comes ahead of
    // the result it belongs to.
    Context.Err.flush();
    if (Json) {
        // The texts go in whole and unescaped, unlike in the branch below: the JSON writer escapes
        // control characters itself, and a reader gets the exact values back.
        QJsonObject object{{QStringLiteral("port"), Port},
                           {QStringLiteral("device"), Result.Identity},
                           {QStringLiteral("written"), Result.Done()},
                           {QStringLiteral("result"), Result.Text},
                           {QStringLiteral("acknowledged"), Result.Acknowledged},
                           {QStringLiteral("blocks"), Result.Blocks}};
        // The member is there only when there is a warning, so a reader must take its absence as
        // none.
        if (!Result.HistoryWarning.isEmpty())
            object.insert(QStringLiteral("historyWarning"), Result.HistoryWarning);
        // The compact form has no line breaks, which keeps each object on one line.
        Context.Out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        // The line reads "port: identity: outcome". A device without an identity loses that part
        // together with its colon.
        Context.Out << TOutsideText::Shown(Port) << QStringLiteral(": ")
                    << (Result.Identity.isEmpty()
                            ? QString()
                            : TOutsideText::Shown(Result.Identity) + QStringLiteral(": "))
                    << TOutsideText::ShownMessage(TMultiDelivery::Outcome(Result)) << '\n';
    }
    // Flushed for each device, or a program reading through a pipe might get the lines only at the
    // end.
    Context.Out.flush();
}

// One bar for all the devices: lines of their own would tear one another apart.
void TWriteCommand::ShowSeveralProgress(int Device, const QString &Txt, int MaxVal, int CurVal)
{
    // An empty text brings no counts worth keeping: storing them would take the device's share out
    // of the sum.
    if (Txt.isEmpty())
        return;
    // The pair holds the done count first, the reverse of the parameters' order.
    DeviceProgress[Device] = {CurVal, MaxVal};
    int done = 0, all = 0;
    for (const QPair<int, int> &device : std::as_const(DeviceProgress)) {
        done += device.first;
        all += device.second;
    }
    // With devices at 30 of 100 and 50 of 200 the bar shows 80 of 300. A device not yet heard from
    // adds 0 to both, so the total can grow during the run.
    Progress.Show(QStringLiteral("Запись в %1 устр.").arg(DeviceProgress.size()), all, done);
}
