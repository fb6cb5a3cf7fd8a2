#pragma once

#include "TConsoleCommand.h"

#include <QString>
#include <QVector>
#include <memory>

class TConsoleContext;

// The commands of torvik-keys, in the order the general help lists them: the one list that the help,
// the choice of the command to run, the unknown-command message and the shell completion's command
// list (checked by a test) all come from.
namespace TConsoleCommands {

struct TEntry {
    const char *Name;
    const char *Arguments;
    const char *Summary;
    std::unique_ptr<TConsoleCommand> (*Make)(TConsoleContext &Context);
};

const QVector<TEntry> &All();
// The command of that name; null when there is none.
const TEntry *Find(const QString &Name);
QString GeneralHelp();
// Why Name runs no command: none given, or none of that name.
QString NoSuchCommand(const QString &Name);

} // namespace TConsoleCommands
