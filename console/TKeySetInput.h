#pragma once

#include "TConsoleContext.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The key set a delivery command ("write", "upload") sends, in the shared key list: a table through the
// list building (refused when it has damaged keys, unless --force), or a key file or text key list as it
// stands, record by record.
class TKeySetInput
{
public:
    explicit TKeySetInput(TConsoleContext &Context) : Context(Context) {}

    // Parser holds the build options and the command's own; Help is the command's help text.
    TConsoleContext::TStop Read(QCommandLineParser &Parser, const QStringList &Args, const char *Help);
    // The table or list the set came from, as named.
    QString Source() const { return SourceName; }
    // What an operator is told when nothing went out.
    static QString NothingSent();

private:
    TConsoleContext::TStop ReadTable(QCommandLineParser &Parser, const QStringList &Args, const char *Help);
    TConsoleContext::TStop TakeList();

    TConsoleContext &Context;
    QString SourceName;
};
