#include "TConsoleTool.h"

#include "TConsoleCommands.h"
#include "TConsoleContext.h"

#include <csignal>

namespace {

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
        Context.Out << TConsoleCommands::GeneralHelp();
#ifdef Q_OS_WIN
        Context.Out << QString::fromUtf8(PipeHelp);
#endif
        return TConsoleContext::Done;
    }
    if (const TConsoleCommands::TEntry *entry = TConsoleCommands::Find(command))
        return entry->Make(Context)->Run(rest);
    return Context.Usage(TConsoleCommands::NoSuchCommand(command));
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
