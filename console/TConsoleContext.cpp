/*
 * Holds what a command needs around its own work: two output streams, option parsing, usage errors
 * and the final exit code. Parse comes first and ReadBuildOptions after it, since the latter
 * queries the parsed options; each returns an exit code to stop with, or nothing to go on. Usage
 * prints its message at once and yields the code the other methods pass up. Finish belongs at the
 * end, because it flushes both streams and may replace the command's exit code.
 */
#include "TConsoleContext.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/params/TParamsStore.h"
#include "core/table/TInputFile.h"

#ifdef Q_OS_WIN
#include "TConsoleOutput.h"
#endif

#include <QCommandLineParser>
#include <QFile>
#include <QSettings>
#include <cstdio>

using TOutsideText::Shown;
using TOutsideText::ShownMessage;

TConsoleContext::TConsoleContext(const QList<QByteArray> &LocalArgs) : Out(stdout), Err(stderr)
{
#ifdef Q_OS_WIN
    // The streams already stand on stdout and stderr; on Windows their device is replaced here,
    // before anything is written to them.
    TConsoleOutput::Attach(Out, stdout);
    TConsoleOutput::Attach(Err, stderr);
#endif
    for (const QByteArray &arg : LocalArgs)
        if (!TInputFile::NameSurvives(arg))
            DamagedArgs << QFile::decodeName(arg);
}

// The name is matched with the argument it came from, given alone or as --option=name.
bool TConsoleContext::NameIntact(const QString &FileName) const
{
    // For the name x.csv both a damaged argument x.csv and a damaged --out=x.csv match.
    for (const QString &arg : DamagedArgs)
        if (arg == FileName || arg.endsWith(QLatin1Char('=') + FileName))
            return false;
    return true;
}

QString TConsoleContext::OpenFailure(const QString &FileName)
{
    return TResultText::OpenFailed(Shown(FileName)) + QLatin1Char('\n');
}

int TConsoleContext::Usage(const QString &Message)
{
    Err << ShownMessage(Message) << QStringLiteral("\nСправка: torvik-keys --help\n");
    Err.flush();
    return BadUsage;
}

TConsoleContext::TStop TConsoleContext::Parse(QCommandLineParser &Parser, const QStringList &Args,
                                              int Positional, const char *Help)
{
    // The help option is declared here, so a command must not add it to its parser itself.
    Parser.addOption({QStringLiteral("help"), QString()});
    if (!Parser.parse(Args)) {
        const QStringList unknown = Parser.unknownOptionNames();
        // With no unknown option the fault lies in an option's value; the name is cut from between
        // the first two single quotes of Qt's message, so '--sep' gives --sep.
        return Usage(unknown.isEmpty()
                         ? QStringLiteral("Параметру не задано значение: ") +
                               Parser.errorText().section(QLatin1Char('\''), 1, 1)
                         : QStringLiteral("Неизвестный параметр: ") + unknown.join(QStringLiteral(", ")));
    }
    // Help is looked at before the arguments are counted, so a command that needs a file still
    // prints its help without one.
    if (Parser.isSet(QStringLiteral("help"))) {
        Out << QString::fromUtf8(Help);
        return Done;
    }
    // Qt skips the first item of Args as the program name; here that is the command's name, so it
    // is not counted.
    if (Parser.positionalArguments().size() != Positional)
        return Usage(Positional == 0
                         ? QStringLiteral("Лишние аргументы: ") + Parser.positionalArguments().join(' ')
                         : QStringLiteral("Не задан файл (или задано несколько)."));
    return std::nullopt;
}

void TConsoleContext::AddBuildOptions(QCommandLineParser &Parser)
{
    // An option with a third item takes a value; the others are plain flags. ReadBuildOptions does
    // not read strict.
    Parser.addOptions({{QStringLiteral("sep"), QString(), QStringLiteral("C")},
                       {QStringLiteral("header"), QString()},
                       {QStringLiteral("no-header"), QString()},
                       {QStringLiteral("column"), QString(), QStringLiteral("N")},
                       {QStringLiteral("type"), QString(), QStringLiteral("TYPE")},
                       {QStringLiteral("sheet"), QString(), QStringLiteral("SHEET")},
                       {QStringLiteral("strict"), QString()}});
}

TConsoleContext::TStop TConsoleContext::ReadBuildOptions(const QCommandLineParser &Parser,
                                                         TImportParams &Params)
{
    // The stored settings must be read first: an option that is not given leaves its stored value,
    // and one that is given overwrites it. After a stop Params may be half changed and must not be
    // used.
    TParamsStore::Read(
        QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application)),
        Params);
    if (Parser.isSet(QStringLiteral("sep"))) {
        const QString sep = Parser.value(QStringLiteral("sep"));
        if (!TImportParams::ReadSeparator(sep, &Params.Separator))
            return Usage(QStringLiteral("Недопустимый разделитель: ") + sep);
    }
    if (Parser.isSet(QStringLiteral("header")) && Parser.isSet(QStringLiteral("no-header")))
        return Usage(QStringLiteral("--header и --no-header вместе не задаются."));
    if (Parser.isSet(QStringLiteral("header")))
        Params.FileHasHeader = true;
    if (Parser.isSet(QStringLiteral("no-header")))
        Params.FileHasHeader = false;
    if (Parser.isSet(QStringLiteral("column"))) {
        bool ok = false;
        Params.KeyColumn = Parser.value(QStringLiteral("column")).trimmed().toInt(&ok, 10);
        if (!ok)
            return Usage(QStringLiteral("Недопустимая колонка: ") + Parser.value(QStringLiteral("column")));
    }
    if (Parser.isSet(QStringLiteral("type"))) {
        // The position in this list becomes KeyType (1-wire 0, wiegand 1, fob 2), so the order
        // must stay. Case does not matter: Wiegand is lowered and gives 1.
        const QStringList types{QStringLiteral("1-wire"), QStringLiteral("wiegand"), QStringLiteral("fob")};
        const int type = types.indexOf(Parser.value(QStringLiteral("type")).toLower());
        if (type < 0)
            return Usage(QStringLiteral("Недопустимый тип ключей: ") + Parser.value(QStringLiteral("type")) +
                         QStringLiteral(" (1-wire, wiegand или fob)"));
        Params.KeyType = type;
    }
    if (Parser.isSet(QStringLiteral("sheet"))) {
        // The name is trimmed before the check, so a value of blanks alone counts as no sheet.
        Params.Sheet = Parser.value(QStringLiteral("sheet")).trimmed();
        if (Params.Sheet.isEmpty())
            return Usage(QStringLiteral("Не задан лист для --sheet"));
    }
    return std::nullopt;
}

bool TConsoleContext::OutputFailed()
{
    // QTextStream buffers, so a failed write shows in the status only after the flush.
    Out.flush();
    return Out.status() != QTextStream::Ok;
}

int TConsoleContext::Finish(int Exit)
{
    Out.flush();
    Err.flush();
    // A failed stream overrides Exit, even a success: with Exit 0 and TroubleExit 2 the result is
    // 2. Standard output is tested first, and its failure is told on the error stream without
    // looking at that one's status.
    if (Out.status() != QTextStream::Ok) {
        Err << QStringLiteral("Ошибка записи в стандартный вывод\n");
        Err.flush();
        return TroubleExit;
    }
    if (Err.status() != QTextStream::Ok) {
        Out << QStringLiteral("Ошибка записи в поток ошибок\n");
        Out.flush();
        return TroubleExit;
    }
    return Exit;
}
