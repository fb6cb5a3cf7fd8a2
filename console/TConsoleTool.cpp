#include "TConsoleTool.h"

#include "TBuildCommand.h"
#include "TConsoleContext.h"
#include "TConsoleHistory.h"
#include "TDiffCommand.h"
#include "TInspectCommand.h"
#include "TProbeCommand.h"
#include "TWriteCommand.h"

#include <csignal>

namespace {

const char *const GeneralHelp = R"(Использование: torvik-keys КОМАНДА [параметры]

Команды:
  build ТАБЛИЦА.csv   построить список ключей, показать отчёт, записать файлы
  inspect ФАЙЛ        проверить файл Torvik.tvk или текстовый список ключей
  probe               опросить последовательные порты и показать все устройства
  write ФАЙЛ          записать набор ключей в УОО Торвик (из таблицы или списка ключей)
  diff A B            сравнить два набора ключей
  history             показать сохранённые записи в устройство

torvik-keys КОМАНДА --help покажет параметры команды.
Код выхода: 0 - выполнено, 1 - работа не удалась, 2 - неверный вызов.
)";

#ifdef Q_OS_WIN
// A console shows the letters whatever its code page; a pipe gets UTF-8 bytes, which another console
// program (more, findstr) shows in the console's code page unless that is UTF-8 too.
const char *const PipeHelp = R"(
Вывод в файл или канал (например, torvik-keys --help | more) - текст в UTF-8; чтобы консольная
программа на другом конце канала показала его без искажений, перед этим выполните chcp 65001.
)";
#endif

int RunCommand(TConsoleContext &Context, const QStringList &Args)
{
    const QString command = Args.value(1);
    const QStringList rest = Args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        Context.Out << QString::fromUtf8(GeneralHelp);
#ifdef Q_OS_WIN
        Context.Out << QString::fromUtf8(PipeHelp);
#endif
        return TConsoleContext::Done;
    }
    if (command == QLatin1String("build"))
        return TBuildCommand(Context).Run(rest);
    if (command == QLatin1String("inspect"))
        return TInspectCommand(Context).Run(rest);
    if (command == QLatin1String("probe"))
        return TProbeCommand(Context).Run(rest);
    if (command == QLatin1String("write"))
        return TWriteCommand(Context).Run(rest);
    if (command == QLatin1String("diff"))
        return TDiffCommand(Context).Run(rest);
    if (command == QLatin1String("history"))
        return TConsoleHistory(Context).History(rest);
    return Context.Usage(command.isEmpty() ? QStringLiteral("Не задана команда.")
                                           : QStringLiteral("Неизвестная команда: ") + command);
}

} // namespace

int TConsoleTool::Run(const QStringList &Args, const QList<QByteArray> &LocalArgs)
{
#ifdef SIGPIPE
    // A reader that went away (| head) must not end the program in the middle of a device write: the
    // failed output is reported at the end instead, once the work is done and kept.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    TConsoleContext context(LocalArgs);
    return context.Finish(RunCommand(context, Args));
}
