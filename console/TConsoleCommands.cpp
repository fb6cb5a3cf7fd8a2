/*
 * Keeps the table of console commands, from which both the lookup by name and the general help are
 * made. Each entry is filled from a command class's static members, so a class added to the list
 * in All() gets into both at once. A command object is created only when its entry's function is
 * called with a context.
 */
#include "TConsoleCommands.h"

#include "TBuildCommand.h"
#include "TDiffCommand.h"
#include "THistoryCommand.h"
#include "TInspectCommand.h"
#include "TProbeCommand.h"
#include "TWriteCommand.h"

namespace {

// The general help's column of commands with their arguments.
const int CommandColumn = 20;

template <typename TCommand> TConsoleCommands::TEntry EntryOf()
{
    return {TCommand::Name, TCommand::Arguments, TCommand::Summary,
            [](TConsoleContext &Context) -> std::unique_ptr<TConsoleCommand> {
                return std::make_unique<TCommand>(Context);
            }};
}

} // namespace

const QVector<TConsoleCommands::TEntry> &TConsoleCommands::All()
{
    // Built on the first call and never changed, so the pointers Find gives out stay valid. The
    // order here is the order in the help.
    static const QVector<TEntry> entries{EntryOf<TBuildCommand>(), EntryOf<TInspectCommand>(),
                                         EntryOf<TProbeCommand>(), EntryOf<TWriteCommand>(),
                                         EntryOf<TDiffCommand>(),  EntryOf<THistoryCommand>()};
    return entries;
}

const TConsoleCommands::TEntry *TConsoleCommands::Find(const QString &Name)
{
    for (const TEntry &entry : All())
        if (Name == QLatin1String(entry.Name))
            return &entry;
    return nullptr;
}

QString TConsoleCommands::GeneralHelp()
{
    QString help = QStringLiteral("Использование: torvik-keys КОМАНДА [параметры]\n\nКоманды:\n");
    for (const TEntry &entry : All()) {
        QString call = QString::fromLatin1(entry.Name);
        if (*entry.Arguments)
            call += QLatin1Char(' ') + QString::fromUtf8(entry.Arguments);
        // Padding counts characters, not UTF-8 bytes: "build ТАБЛИЦА.csv" has 17 and gets three
        // spaces. A longer call is not cut, and one of 20 or more would touch its summary.
        help += QStringLiteral("  ") + call.leftJustified(CommandColumn) + QString::fromUtf8(entry.Summary) +
                QLatin1Char('\n');
    }
    return help + QStringLiteral("\ntorvik-keys КОМАНДА --help покажет параметры команды.\n"
                                 "Код выхода: 0 - выполнено, 1 - работа не удалась, 2 - неверный вызов.\n");
}

QString TConsoleCommands::NoSuchCommand(const QString &Name)
{
    return Name.isEmpty() ? QStringLiteral("Не задана команда.")
                          : QStringLiteral("Неизвестная команда: ") + Name;
}
