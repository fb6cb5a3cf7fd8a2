/*
 * Compares two key sets and prints the keys found in just one of them, as text lines or as a JSON
 * document. Run reads both inputs through ReadInput, puts them in order and has TKeyLists::Compare
 * work out the changes; both kinds of output walk that one list. For JSON, Qt builds the small
 * outer document whole, and WriteDocument streams the changes into it. The readers must outlive
 * the output, since they still tell the format, the sheet and a key's place.
 */
#include "TDiffCommand.h"

#include "TConsoleContext.h"
#include "core/base/TOutsideText.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListReader.h"
#include "core/params/TImportParams.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The exit codes promised here come from Run, so a change of its return values must be matched in
// this text.
const char *const DiffHelp = R"(Использование: torvik-keys diff A B [--json] [параметры таблиц]

Сравнивает два набора ключей. A и B - таблица CSV, книга электронной таблицы (.xlsx, .ods), файл
ключей (Torvik.tvk) или текстовый список ключей. Печатает ключи, которые есть только в A ("- ",
удалены) и только в B ("+ ", добавлены), по одному в строке, как в текстовом списке ключей, а через
табуляцию - место, откуда ключ взят (строка таблицы или списка, запись файла ключей); в конце
итоговую строку.
  --json              всё в виде JSON в стандартный вывод
Таблицы читаются с параметрами build (--sep, --header, --no-header, --column, --type, --sheet).
Код выхода: 0 - наборы равны, 1 - различаются, 2 - неверный вызов, файл не прочитан или вывод
не записан.
)";

QString FormatName(TKeyListReader::TFormat Format)
{
    switch (Format) {
    case TKeyListReader::KeyFile:
        return QStringLiteral("tvk");
    case TKeyListReader::TextList:
        return QStringLiteral("text");
    default:
        return QStringLiteral("table");
    }
}

QJsonObject KeyJson(const TListedKey &Key)
{
    return {{QStringLiteral("type"), Key.Record.Type},
            {QStringLiteral("typeName"), TImportParams::TypeName(Key.Record.Type)},
            {QStringLiteral("key"), TKeyListFormat::KeyText(Key.Record)},
            {QStringLiteral("line"), Key.Line}};
}

QJsonObject InputJson(const QString &FileName, const TKeyListReader &Reader, int Count)
{
    QJsonObject input{{QStringLiteral("file"), FileName},
                      {QStringLiteral("format"), FormatName(Reader.Format())},
                      {QStringLiteral("count"), Count}};
    // An input without sheets gets no "sheet" member at all, rather than an empty one.
    if (Reader.Sheet().Count > 0)
        input.insert(QStringLiteral("sheet"), Reader.Sheet().Name);
    return input;
}

// A value in the toolkit's indented form, as it stands inside an array of the document.
QString IndentedInArray(const QJsonObject &Value)
{
    QString text = QString::fromUtf8(QJsonDocument(Value).toJson(QJsonDocument::Indented));
    text.chop(1); // the line end after the closing brace
    // Eight spaces are two levels of Qt's four-space indent: the outer object and the array. JSON
    // escapes a line break inside a string, so the replacement below touches layout only.
    const QString indent(8, QLatin1Char(' '));
    return indent + text.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
}

// The changes of one side, each written as it is made: a changed key takes no more memory than in the
// plain listing. False when there are none.
bool WriteChanges(QTextStream &Out, const TKeyLists::TChanges &Changes, bool Added)
{
    bool any = false;
    for (const TKeyLists::TChange &change : Changes.Changes) {
        if (change.Added != Added)
            continue;
        // The first value follows the open bracket with a bare line break; a later one also ends
        // the value before it with a comma.
        Out << (any ? QStringLiteral(",\n") : QStringLiteral("\n")) << IndentedInArray(KeyJson(change.Key));
        any = true;
    }
    return any;
}

// The document the toolkit would write whole, written from Skeleton (the document with empty arrays of
// changes) with the changes streamed into its arrays.
void WriteDocument(QTextStream &Out, const QJsonObject &Skeleton, const TKeyLists::TChanges &Changes)
{
    const QString text = QString::fromUtf8(QJsonDocument(Skeleton).toJson(QJsonDocument::Indented));
    int at = 0;
    for (const bool added : {true, false}) { // "added" comes before "removed" in the toolkit's key order
        const QString name = added ? QStringLiteral("\"added\": [") : QStringLiteral("\"removed\": [");
        // The search cannot stop inside a file or sheet name: JSON escapes a quote there with a
        // backslash, and the sought text has bare quotes.
        const int open = int(text.indexOf(name, at)) + int(name.size());
        // The array is still empty, so the first closing bracket after its start is its own.
        const int close = int(text.indexOf(QLatin1Char(']'), open));
        Out << text.mid(at, open - at);
        if (WriteChanges(Out, Changes, added))
            Out << QStringLiteral("\n    ");
        else
            Out << text.mid(open, close - open);
        // Going on from the bracket leaves it to the next piece. With one added key and none
        // removed, the output is the text up to the "added" bracket, the key, a line break, the
        // text from the closing bracket to the "removed" bracket, that array's untouched inside,
        // and the rest.
        at = close;
    }
    Out << text.mid(at);
}

} // namespace

TDiffCommand::TDiffCommand(TConsoleContext &Context) : Context(Context) {}

bool TDiffCommand::ReadInput(const QString &FileName, const QCommandLineParser &Parser,
                             TKeyListReader &Reader)
{
    TImportParams params;
    // A result that tests true means stop; Run turns this false into its own exit code.
    if (Context.ReadBuildOptions(Parser, params))
        return false;
    const QString error = Reader.Read(FileName, params);
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        Context.Err.flush();
        return false;
    }
    // With --json this note is left out and InputJson names the sheet instead; the note on the
    // choice below is printed in both modes.
    if (Reader.Sheet().Count > 1 && !Parser.isSet(QStringLiteral("json")))
        Context.Err << TOutsideText::ShownPath(FileName)
                    << QStringLiteral(": прочитан лист «%1» (%2 из %3)\n")
                           .arg(TOutsideText::Shown(Reader.Sheet().Name))
                           .arg(Reader.Sheet().Number)
                           .arg(Reader.Sheet().Count);
    if (!Reader.Sheet().ChoiceNote().isEmpty())
        Context.Err << TOutsideText::Shown(FileName) << QStringLiteral(": ")
                    << TOutsideText::Shown(Reader.Sheet().ChoiceNote(), 2 * TOutsideText::MaxShownMessage)
                    << '\n';
    return true;
}

int TDiffCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleContext::AddBuildOptions(parser);
    parser.addOption({QStringLiteral("json"), QString()});
    // Trouble is 2 as for diff(1): 1 must keep meaning "different" for scripts, also when the output
    // fails.
    Context.TroubleExit = TConsoleContext::BadUsage;
    if (const TConsoleContext::TStop stop = Context.Parse(parser, Args, 2, DiffHelp))
        return *stop;
    const QString nameA = parser.positionalArguments()[0];
    const QString nameB = parser.positionalArguments()[1];
    TKeyListReader readerA, readerB;
    if (!ReadInput(nameA, parser, readerA) || !ReadInput(nameB, parser, readerB))
        return TConsoleContext::BadUsage;
    const TKeyList a = readerA.Ordered();
    const TKeyList b = readerB.Ordered();
    // A is the old set: a key found only in B counts as Added, one found only in A as removed.
    const TKeyLists::TChanges changes = TKeyLists::Compare(a, b);
    QTextStream &out = Context.Out;
    if (parser.isSet(QStringLiteral("json"))) {
        const QJsonObject skeleton{{QStringLiteral("a"), InputJson(nameA, readerA, a.size())},
                                   {QStringLiteral("b"), InputJson(nameB, readerB, b.size())},
                                   {QStringLiteral("removed"), QJsonArray()},
                                   {QStringLiteral("added"), QJsonArray()},
                                   {QStringLiteral("same"), changes.Kept}};
        WriteDocument(out, skeleton, changes);
    } else {
        // A line number has meaning only in the input it came from, so an added key asks readerB
        // for its place and a removed one readerA. For A = {k1, k2} and B = {k2, k3} this prints
        // "- k1" and "+ k3", and the totals are 1, 1 and 1.
        for (const TKeyLists::TChange &change : changes.Changes)
            out << (change.Added ? QStringLiteral("+ ") : QStringLiteral("- "))
                << TKeyLists::KeyText(change.Key.Record) << '\t'
                << (change.Added ? readerB : readerA).Where(change.Key.Line) << '\n';
        out << QStringLiteral("Только в A (удалены): %1, только в B (добавлены): %2, в обоих: %3\n")
                   .arg(changes.Removed)
                   .arg(changes.Added)
                   .arg(changes.Kept);
    }
    out.flush();
    // Failed means "different" here; an input that could not be read has already left as BadUsage.
    return changes.Changes.isEmpty() ? TConsoleContext::Done : TConsoleContext::Failed;
}
