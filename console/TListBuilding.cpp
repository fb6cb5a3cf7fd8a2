#include "TListBuilding.h"

#include "core/base/TOutsideText.h"
#include "core/check/TKeyCheck.h"
#include "core/check/TTableDamage.h"
#include "core/keylist/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>
#include <algorithm>

namespace {

// A table cell in a report line: only its start when it is long; blanks at its ends stay, since they
// are what made many a key unreadable.
QString CellText(QStringView Text)
{
    return TOutsideText::Shown(Text.left(4 * TOutsideText::MaxShown).toString());
}

} // namespace

TListBuilding::TListBuilding(TConsoleContext &Context) : Context(Context) {}

TConsoleContext::TStop TListBuilding::Run(const QCommandLineParser &Parser, const TImportParams &Params)
{
    if (const TConsoleContext::TStop stop = Import(Parser.positionalArguments()[0], Params))
        return stop;
    // The list that the files and the device get, built by the check that reports on it.
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, Params, *KeyDataUtil);
    Damaged = TTableDamage(check).Any();
    PrintReport(*KeyDataModel, check, Params);
    if (Context.OutputFailed()) // a report nobody can read: nothing further is done
        return TConsoleContext::Failed;
    if (Parser.isSet(QStringLiteral("strict")) && (check.Duplicates > 0 || check.Unreadable > 0)) {
        Context.Err << QStringLiteral(
            "Строгая проверка не пройдена: есть нечитаемые ключи или повторы. Ничего не записано.\n");
        return TConsoleContext::Failed;
    }
    // An empty list written over a good one is the loss a strict run is there to prevent.
    if (Parser.isSet(QStringLiteral("strict")) && KeyDataUtil->GetKeys().isEmpty()) {
        Context.Err << QStringLiteral(
            "Строгая проверка не пройдена: в таблице нет ни одного ключа. Ничего не записано.\n");
        return TConsoleContext::Failed;
    }
    return std::nullopt;
}

// The import itself opens only regular files; a name the conversion changed would be another file. A key
// file or a file with NUL bytes is no table, though the import would find "rows" in it.
TConsoleContext::TStop TListBuilding::Import(const QString &Table, const TImportParams &Params)
{
    if (!Context.NameIntact(Table)) {
        Context.Err << TConsoleContext::OpenFailure(Table);
        return TConsoleContext::Failed;
    }
    // The key file is told from its start; NUL characters in the table the import read.
    const bool keyFile = TKeyListReader::Sniff(Table) == TKeyListReader::KeyFile;
    const QString error = keyFile ? QString() : KeyDataModel->LoadFromFile(Table, Params);
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        return TConsoleContext::Failed;
    }
    if (keyFile || KeyDataModel->HoldsNul()) {
        Context.Err << QStringLiteral("Файл ") << TOutsideText::ShownPath(Table)
                    << (keyFile ? QStringLiteral(" не является таблицей: это файл ключей\n")
                                : QStringLiteral(" не является таблицей: в нём есть нулевые байты\n"));
        return TConsoleContext::Failed;
    }
    return std::nullopt;
}

void TListBuilding::PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check,
                                const TImportParams &Params)
{
    QTextStream &out = Context.Out;
    auto line = [&Model](int Row) { return Model.SourceLine(Row); };
    auto field = [&Model, &Params](int Row) {
        QString line;
        return CellText(Model.KeyFieldAt(Row, Params, line));
    };
    if (Model.Sheet().Count > 1)
        out << QStringLiteral("Прочитан лист «%1» (%2 из %3)")
                   .arg(TOutsideText::Shown(Model.Sheet().Name))
                   .arg(Model.Sheet().Number)
                   .arg(Model.Sheet().Count)
            << '\n';
    if (!Model.Sheet().ChoiceNote().isEmpty())
        out << TOutsideText::Shown(Model.Sheet().ChoiceNote(), 2 * TOutsideText::MaxShownMessage) << '\n';
    out << QStringLiteral("Прочитано строк: ") << Check.Rows << '\n';
    out << QStringLiteral("Построено записей: ") << Check.Records << '\n';
    out << QStringLiteral("Отброшено повторов: ") << Check.Duplicates << '\n';
    for (const TKeyFinding &d : Check.Findings)
        if (d.Kind == TKeyFinding::Duplicate)
            out << QStringLiteral("  строка ") << line(d.Row) << QStringLiteral(": ") << field(d.Row)
                << QStringLiteral(" повторяет строку ") << line(d.Detail) << '\n';
    out << QStringLiteral("Нечитаемые ключи (записаны как 0): ") << Check.Unreadable << '\n';
    for (const TKeyFinding &u : Check.Findings)
        if (u.Kind == TKeyFinding::Unreadable)
            out << QStringLiteral("  строка ") << line(u.Row) << QStringLiteral(": \"") << field(u.Row)
                << QStringLiteral("\"\n");
    out << QStringLiteral("Подозрительные ячейки: ")
        << std::count_if(Check.Findings.begin(), Check.Findings.end(),
                         [](const TKeyFinding &F) { return F.IsSuspect(); })
        << '\n';
    for (const TKeyFinding &s : Check.Findings)
        if (s.IsSuspect())
            out << QStringLiteral("  строка ") << line(s.Row) << QStringLiteral(": ") << field(s.Row)
                << QStringLiteral(" - ") << TKeyCheck::KindText(s, Model) << '\n';
    out.flush();
}
