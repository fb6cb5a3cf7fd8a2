#include "TDiffCommand.h"

#include "TConsoleContext.h"
#include "TJsonArrayStream.h"
#include "core/base/TOutsideText.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListReader.h"
#include "core/params/TImportParams.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const DiffHelp = R"(Использование: torvik-keys diff A B [--json] [параметры таблиц]

Сравнивает два набора ключей. A и B - таблица CSV, файл ключей (Torvik.tvk) или текстовый список
ключей. Печатает ключи, которые есть только в A ("- ", удалены) и только в B ("+ ", добавлены), по
одному в строке, как в текстовом списке ключей, а через табуляцию - место, откуда ключ взят
(строка таблицы или списка, запись файла ключей); в конце итоговую строку.
  --json              всё в виде JSON в стандартный вывод
Таблицы читаются с параметрами build (--sep, --header, --no-header, --column, --type).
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
    return {{QStringLiteral("file"), FileName},
            {QStringLiteral("format"), FormatName(Reader.Format())},
            {QStringLiteral("count"), Count}};
}

// One JSON value as text, through the toolkit's JSON classes.
QString JsonText(const QJsonValue &Value)
{
    const QByteArray array = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The changes of one side as a JSON array written while it is made: a changed key takes no more memory
// than in the plain listing.
void WriteChanges(QTextStream &Out, const TKeyLists::TChanges &Changes, bool Added)
{
    TJsonArrayStream array(Out);
    for (const TKeyLists::TChange &change : Changes.Changes)
        if (change.Added == Added)
            array.Append(KeyJson(change.Key));
    array.Close();
}

} // namespace

TDiffCommand::TDiffCommand(TConsoleContext &Context) : Context(Context) {}

bool TDiffCommand::ReadInput(const QString &FileName, const QCommandLineParser &Parser,
                             TKeyListReader &Reader)
{
    TImportParams params;
    if (Context.ReadBuildOptions(Parser, params))
        return false;
    const QString error = Reader.Read(FileName, params);
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        Context.Err.flush();
        return false;
    }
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
    const TKeyLists::TChanges changes = TKeyLists::Compare(a, b);
    QTextStream &out = Context.Out;
    if (parser.isSet(QStringLiteral("json"))) {
        out << QStringLiteral("{\n    \"a\": ") << JsonText(InputJson(nameA, readerA, a.size()))
            << QStringLiteral(",\n    \"b\": ") << JsonText(InputJson(nameB, readerB, b.size()))
            << QStringLiteral(",\n    \"removed\": ");
        WriteChanges(out, changes, false);
        out << QStringLiteral(",\n    \"added\": ");
        WriteChanges(out, changes, true);
        out << QStringLiteral(",\n    \"same\": ") << changes.Kept << QStringLiteral("\n}\n");
    } else {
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
    return changes.Changes.isEmpty() ? TConsoleContext::Done : TConsoleContext::Failed;
}
