#include "TKeySetInput.h"

#include "TListBuilding.h"
#include "core/base/TOutsideText.h"
#include "core/check/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>

QString TKeySetInput::NothingSent()
{
    return QStringLiteral("набор ключей в УОО Торвик не изменён, ничего не отправлено");
}

TConsoleContext::TStop TKeySetInput::Read(QCommandLineParser &Parser, const QStringList &Args,
                                          const char *Help)
{
    // A quiet first look for the file: every fault of usage is reported by the table's way below.
    const bool parsed = Parser.parse(Args);
    if (parsed && Parser.positionalArguments().size() == 1 &&
        TKeyListReader::Sniff(Parser.positionalArguments()[0]) != TKeyListReader::Table) {
        SourceName = Parser.positionalArguments()[0];
        if (!Context.NameIntact(SourceName)) {
            Context.Err << TConsoleContext::OpenFailure(SourceName);
            return TConsoleContext::Failed;
        }
        return TakeList();
    }
    return ReadTable(Parser, Args, Help);
}

// A table whose keys were not all read, or that a spreadsheet damaged, would replace the device's whole
// set with wrong keys: it goes out only when asked for.
TConsoleContext::TStop TKeySetInput::ReadTable(QCommandLineParser &Parser, const QStringList &Args,
                                               const char *Help)
{
    TImportParams params;
    if (const TConsoleContext::TStop stop = Context.Parse(Parser, Args, 1, Help))
        return stop;
    if (const TConsoleContext::TStop stop = Context.ReadBuildOptions(Parser, params))
        return stop;
    TListBuilding building(Context);
    if (const TConsoleContext::TStop stop = building.Run(Parser, params))
        return stop;
    if (building.HasDamage() && !Parser.isSet(QStringLiteral("force"))) {
        Context.Err << QStringLiteral("В таблице есть нечитаемые или испорченные ключи: ") << NothingSent()
                    << QStringLiteral(". Записать её всё равно: --force\n");
        return TConsoleContext::Failed;
    }
    SourceName = Parser.positionalArguments()[0];
    return std::nullopt;
}

// A key file or text key list goes out record by record as it stands, so only a list in the order the
// program writes is taken: sorting it here would send something else than the file holds.
TConsoleContext::TStop TKeySetInput::TakeList()
{
    TKeyListReader reader;
    QString error = reader.ReadWritable(SourceName);
    // An empty set would erase the device's keys, as for a table that gives none.
    if (error.isEmpty() && reader.Entries().isEmpty())
        error = QStringLiteral("В файле ") + SourceName + QStringLiteral(" нет ни одного ключа: ") +
                NothingSent();
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        return TConsoleContext::Failed;
    }
    KeyDataUtil->SetOrderedKeys(TKeyLists::Records(reader.Entries())); // in order, as OrderError found
    Context.Out << QStringLiteral("Записей в списке: ") << KeyDataUtil->GetKeys().size() << '\n';
    Context.Out.flush();
    return std::nullopt;
}
