#include "TWriteCommand.h"

#include "core/base/TOutsideText.h"
#include "core/check/TKeyListReader.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/history/TWriteHistory.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>

namespace {

const char *const WriteHelp =
    R"(Использование: torvik-keys write ТАБЛИЦА.csv|СПИСОК [--port ИМЯ] [--force] [параметры build]

Записывает набор ключей в УОО Торвик так же, как окно программы: сначала строит список (с отчётом),
затем ищет устройство и передаёт ключи. Ход записи - в поток ошибок.
Таблица, в которой есть нечитаемые ключи или ячейки, испорченные электронной таблицей
(экспоненциальная запись, сдвинутые колонки, телефон без "+"), не записывается без --force.
Файл ключей (Torvik.tvk) или текстовый список ключей передаётся запись за записью как есть, без
построения, - так возвращается набор из истории (torvik-keys history).
Каждая удачная запись сохраняется в истории записей.
  --port ИМЯ          опросить только этот порт
  --force             записать и таблицу с нечитаемыми или испорченными ключами
Параметры построения списка - как у build (кроме --txt и --tvk).
)";

} // namespace

TWriteCommand::TWriteCommand(TConsoleContext &Context)
    : Context(Context), Input(Context), Progress(Context.Err)
{
}

int TWriteCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleContext::AddBuildOptions(parser);
    parser.addOptions(
        {{QStringLiteral("port"), QString(), QStringLiteral("NAME")}, {QStringLiteral("force"), QString()}});
    // A quiet first look at the port: the table's faults of usage are the input's to tell.
    if (parser.parse(Args) && parser.isSet(QStringLiteral("port")) &&
        parser.value(QStringLiteral("port")).isEmpty())
        return Context.Usage(QStringLiteral("Не задано имя порта для --port"));
    if (const TConsoleContext::TStop stop = Input.Read(parser, Args, WriteHelp))
        return *stop;
    // An empty set would erase the device's keys: the window never sends one, and neither does this.
    if (KeyDataUtil->GetKeys().isEmpty()) {
        Context.Err << QStringLiteral("В таблице нет ни одного ключа: ") << TKeySetInput::NothingSent()
                    << '\n';
        return TConsoleContext::Failed;
    }
    if (parser.isSet(QStringLiteral("port"))) {
        const QString port = parser.value(QStringLiteral("port"));
        Ports = [port] { return QStringList{port}; };
    }
    return Send();
}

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
