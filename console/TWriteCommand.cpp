#include "TWriteCommand.h"

#include "TConsoleHistory.h"
#include "core/base/TAppGlobals.h"
#include "core/base/TOutsideText.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyDataUtil.h"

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
        TorvikDvc->SetPortSource([port] { return QStringList{port}; });
    }
    return Send();
}

int TWriteCommand::Send()
{
    QObject::connect(
        KeyDataUtil, &TKeyDataUtil::SignSetProgressState,
        [this](const QString &Txt, int MaxVal, int CurVal) { Progress.Show(Txt, MaxVal, CurVal); });
    TConsoleHistory history(Context);
    history.BeginWrite(Input.Source());
    const QString error = KeyDataUtil->WriteToDevice();
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        history.KeepWrite(false);
        return TConsoleContext::Failed;
    }
    history.KeepWrite(true);
    // Told last: when nobody reads it any more, the set is in the device and kept all the same.
    Context.Out << QStringLiteral("Набор ключей сохранен в УОО Торвик\n");
    return TConsoleContext::Done;
}
