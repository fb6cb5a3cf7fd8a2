/*
 * Compares two key sets, lists and prints the kept device writes, and prepares and records a new
 * write. Files are read through TKeyListReader, whose methods report failure as a non-empty text;
 * that text is printed here and turned into an exit code. For a write, PrepareWrite must succeed
 * before KeepWrite is called, as it sets the Source that KeepWrite records. A key list reaches the
 * shared KeyDataUtil through WriteList, while a table goes through the tool's import. Streams,
 * usage errors and option handling belong to the tool, which is held by reference and must outlive
 * this object.
 */
#include "TConsoleHistory.h"

#include "TConsoleTool.h"
#include "core/base/TAppGlobals.h"
#include "core/base/TOutsideText.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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

const char *const HistoryHelp = R"(Использование: torvik-keys history [--show N]

Показывает записи в УОО Торвик, сохранённые в истории, начиная с последней: номер, время, ответ
устройства на "#V" и его порт, исходный файл, число записей и изменения против записи перед ней в то же
устройство. Незавершённая запись (устройство отказало или связь прервалась) показана с числом
подтверждённых блоков, а запись, конец которой неизвестен (программу остановили), - с пометкой
"прервана или ещё идёт": набор ключей в устройстве после неё неизвестен, и вернуть её нельзя.
Хранятся 100 последних записей, но их файлы вместе не больше 2 ГБ (старые удаляются первыми), в
папке данных пользователя (путь - в потоке ошибок). Запись, файл которой удалён из папки, остаётся
в списке с пометкой "файл записи отсутствует", чтобы номера не сдвигались.
  --show N            напечатать набор записи N как текстовый список ключей
Вернуть набор, записанный до последней записи:
  torvik-keys history --show 2 > before.txt && torvik-keys write before.txt
)";

// These words are part of the JSON output, so scripts may depend on them. Whatever is neither a
// key file nor a text list counts as a table.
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
    // KeyText begins with a word that is dropped here: section from field 1 keeps everything after
    // the first space, so "A B C" would give "B C".
    return {{QStringLiteral("type"), Key.Record.Type},
            {QStringLiteral("typeName"), TKeyLists::TypeName(Key.Record.Type)},
            {QStringLiteral("key"), TKeyLists::KeyText(Key.Record).section(QLatin1Char(' '), 1)},
            {QStringLiteral("line"), Key.Line}};
}

QJsonObject InputJson(const QString &FileName, const TKeyListReader &Reader, int Count)
{
    QJsonObject input{{QStringLiteral("file"), FileName},
                      {QStringLiteral("format"), FormatName(Reader.Format())},
                      {QStringLiteral("count"), Count}};
    // The sheet is named only when the reader counted at least one, so the member is absent rather
    // than empty for other input.
    if (Reader.Sheet().Count > 0)
        input.insert(QStringLiteral("sheet"), Reader.Sheet().Name);
    return input;
}

using TOutsideText::Shown;
using TOutsideText::ShownMessage;

// How far a failed write went.
QString FailureText(const TWriteHistory::TEntry &Entry)
{
    // This test comes first, so block counts are not given for a write whose end is unknown.
    if (Entry.Interrupted)
        return QStringLiteral("прервана или ещё идёт"); // its end was never told
    return QStringLiteral("подтверждено блоков %1 из %2").arg(Entry.Acknowledged).arg(Entry.Blocks);
}

QString DeviceText(const TWriteHistory::TEntry &Entry)
{
    // The identity and the port are independent: either may be missing, and an unknown port adds
    // nothing, not even the comma.
    QString text = Entry.Identity.isEmpty() ? QStringLiteral("устройство неизвестно") : Shown(Entry.Identity);
    if (Entry.Port.IsKnown())
        text += QStringLiteral(", ") + Shown(Entry.Port.Text());
    return text;
}

} // namespace

TConsoleHistory::TConsoleHistory(TConsoleTool &Tool) : Tool(Tool) {}

// On false the reason has already been printed, so the caller only chooses its exit code. The
// parameters are built anew in each call, so reading one file cannot change how the next is read.
bool TConsoleHistory::ReadInput(const QString &FileName, const QCommandLineParser &Parser,
                                TKeyListReader &Reader)
{
    TImportParams params;
    if (!Tool.ReadBuildOptions(Parser, params))
        return false;
    const QString error = Reader.Read(FileName, params);
    if (!error.isEmpty()) {
        Tool.Err << ShownMessage(error) << '\n';
        Tool.Err.flush();
        return false;
    }
    // With several sheets the user must learn which one was taken, for example sheet 2 of 3. Under
    // --json the notice is left out, since InputJson puts the sheet's name into the result.
    if (Reader.Sheet().Count > 1 && !Parser.isSet(QStringLiteral("json")))
        Tool.Err << Shown(FileName)
                 << QStringLiteral(": прочитан лист «%1» (%2 из %3)\n")
                        .arg(Shown(Reader.Sheet().Name))
                        .arg(Reader.Sheet().Number)
                        .arg(Reader.Sheet().Count);
    return true;
}

int TConsoleHistory::Diff(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleTool::AddBuildOptions(parser);
    parser.addOption({QStringLiteral("json"), QString()});
    // Trouble is 2 as for diff(1): 1 must keep meaning "different" for scripts, also when the output
    // fails.
    Tool.TroubleExit = TConsoleTool::BadUsage;
    // TroubleExit is already changed at this point, so a failed stream gives 2 even when only the
    // help was printed.
    int exit = TConsoleTool::Done;
    if (!Tool.ParseCommand(parser, Args, 2, DiffHelp, &exit))
        return exit;
    const QString nameA = parser.positionalArguments()[0];
    const QString nameB = parser.positionalArguments()[1];
    TKeyListReader readerA, readerB;
    // B is not read when A fails, so one message is printed. An unreadable file gives 2, because 1
    // would tell a script that the sets differ.
    if (!ReadInput(nameA, parser, readerA) || !ReadInput(nameB, parser, readerB))
        return TConsoleTool::BadUsage;
    const TKeyList a = readerA.Ordered();
    const TKeyList b = readerB.Ordered();
    // A is the older side and B the newer: an added key is only in B and a removed one only in A.
    // Swapping the arguments would swap the signs in the output.
    const TKeyLists::TChanges changes = TKeyLists::Compare(a, b);
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray removed, added;
        for (const TKeyLists::TChange &change : changes.Changes)
            (change.Added ? added : removed).append(KeyJson(change.Key));
        const QJsonObject json{{QStringLiteral("a"), InputJson(nameA, readerA, a.size())},
                               {QStringLiteral("b"), InputJson(nameB, readerB, b.size())},
                               {QStringLiteral("removed"), removed},
                               {QStringLiteral("added"), added},
                               {QStringLiteral("same"), changes.Kept}};
        Tool.Out << QString::fromUtf8(QJsonDocument(json).toJson());
    } else {
        // A key's line number means something only in the file it came from, so Where is asked of
        // reader B for an added key and of reader A for a removed one.
        for (const TKeyLists::TChange &change : changes.Changes)
            Tool.Out << (change.Added ? QStringLiteral("+ ") : QStringLiteral("- "))
                     << TKeyLists::KeyText(change.Key.Record) << '\t'
                     << (change.Added ? readerB : readerA).Where(change.Key.Line) << '\n';
        Tool.Out << QStringLiteral("Только в A (удалены): %1, только в B (добавлены): %2, в обоих: %3\n")
                        .arg(changes.Removed)
                        .arg(changes.Added)
                        .arg(changes.Kept);
    }
    Tool.Out.flush();
    // Failed stands here for "different", not for an error: one removed key and none added gives
    // 1, and no changes give 0.
    return changes.Changes.isEmpty() ? TConsoleTool::Done : TConsoleTool::Failed;
}

int TConsoleHistory::History(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("show"), QString(), QStringLiteral("N")});
    int exit = TConsoleTool::Done;
    if (!Tool.ParseCommand(parser, Args, 0, HistoryHelp, &exit))
        return exit;
    // The value is handed on as text; ShowEntry checks that it is a number and in range.
    if (parser.isSet(QStringLiteral("show")))
        return ShowEntry(parser.value(QStringLiteral("show")));
    ListHistory();
    return TConsoleTool::Done;
}

void TConsoleHistory::ListHistory()
{
    const TWriteHistory history;
    // The folder goes to the error stream, so that redirected standard output holds the list
    // alone.
    Tool.Err << QStringLiteral("Папка истории: ") << Shown(history.Folder()) << '\n';
    Tool.Err.flush();
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    if (entries.isEmpty())
        Tool.Out << QStringLiteral("История записей пуста\n");
    // Each kept set is read once, and held until the line of the write before it to its device.
    std::map<int, TKeptSet> sets;
    for (int i = 0; i < entries.size(); ++i) {
        const TWriteHistory::TEntry &entry = entries[i];
        // Entries run from the newest to the oldest, and the printed number is the index plus one:
        // index 0 is shown as 1, the number that --show takes.
        Tool.Out << i + 1 << QStringLiteral("  ")
                 << entry.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 << QStringLiteral("  ") << DeviceText(entry) << QStringLiteral("  ")
                 << (entry.Source.isEmpty() ? QStringLiteral("источник неизвестен") : Shown(entry.Source))
                 << QStringLiteral("  записей: ") << entry.Count << QStringLiteral("  ");
        // The order of the tests matters: ChangesText relies on its entry being neither failed nor
        // missing, as it reads that entry's file.
        if (entry.Failed)
            Tool.Out << QStringLiteral("не завершена: ") << FailureText(entry)
                     << QStringLiteral(", набор ключей в устройстве неизвестен");
        else if (entry.Missing)
            Tool.Out << QStringLiteral("файл записи отсутствует");
        else
            Tool.Out << ChangesText(history, entries, i, sets);
        Tool.Out << '\n';
        sets.erase(i);
    }
    Tool.Out.flush();
}

// Against the write before it to the same device, as far as the history tells devices apart.
QString TConsoleHistory::ChangesText(const TWriteHistory &History,
                                     const QVector<TWriteHistory::TEntry> &Entries, int Index,
                                     std::map<int, TKeptSet> &Sets) const
{
    // Higher indices are older writes, so the search goes up. With devices X, Y, X and Index 0 it
    // passes 1 and stops at 2.
    int earlier = Index + 1;
    while (earlier < Entries.size() && !TWriteHistory::SameDevice(Entries[Index], Entries[earlier]))
        ++earlier;
    // No earlier write to this device was found. The oldest entry of all has nothing after it and
    // gets the first text; one with only other devices' writes after it gets the second.
    if (earlier == Entries.size())
        return Index + 1 == Entries.size() ? QStringLiteral("первая в истории")
                                           : QStringLiteral("первая в это устройство");
    const TWriteHistory::TEntry &before = Entries[earlier];
    // The search does not go on past a failed write to an older good one: the device's keys after
    // the failure are unknown, so a difference against the older set could mislead.
    if (before.Failed)
        return QStringLiteral("изменения неизвестны: предыдущая запись в это устройство не завершена");
    if (before.Missing)
        return QStringLiteral("изменения неизвестны: файл предыдущей записи отсутствует");
    // Loads a set on first use and returns the held one afterwards. A failed read is held too,
    // with Read false, so the file is not tried again while its entry stays in Sets.
    auto set = [&](int Number) -> const TKeptSet & {
        auto found = Sets.find(Number);
        if (found == Sets.end()) {
            TKeyListReader reader;
            TKeptSet read;
            read.Read = reader.ReadList(History.FilePath(Entries[Number])).isEmpty();
            read.Keys = reader.Ordered();
            found = Sets.emplace(Number, std::move(read)).first;
        }
        return found->second;
    };
    // Both references stay valid although the second call may insert: std::map does not move its
    // elements. A container that does would leave the first one dangling.
    const TKeptSet &later = set(Index);
    const TKeptSet &older = set(earlier);
    if (!later.Read || !older.Read)
        return QStringLiteral("изменения неизвестны: файл записи не прочитан");
    // The older set goes first, so Added counts keys that only the later write has. Three new keys
    // and one dropped are shown as +3 −1.
    const TKeyLists::TChanges changes = TKeyLists::Count(older.Keys, later.Keys);
    return QStringLiteral("+%1 \u2212%2 к предыдущей").arg(changes.Added).arg(changes.Removed);
}

int TConsoleHistory::ShowEntry(const QString &Number)
{
    const TWriteHistory history;
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    bool ok = false;
    const int n = Number.trimmed().toInt(&ok);
    // Numbers run from 1 to the count of entries, so 0, negative numbers and text that is no
    // number are refused, and with an empty history every number is.
    if (!ok || n < 1 || n > entries.size())
        return Tool.Usage(QStringLiteral("В истории нет записи с номером ") + Number +
                          QStringLiteral(" (записей: %1)").arg(entries.size()));
    const TWriteHistory::TEntry &entry = entries[n - 1];
    // A failed write is refused before the file is looked for, in the same order as in the list,
    // so both give the same reason for an entry.
    if (entry.Failed) {
        Tool.Err << QStringLiteral("Запись %1 не завершена (%2): её набор ключей не сохранён, вернуть его в "
                                   "устройство нельзя\n")
                        .arg(n)
                        .arg(FailureText(entry));
        return TConsoleTool::Failed;
    }
    if (entry.Missing) {
        Tool.Err << ShownMessage(QStringLiteral("Файл записи %1 отсутствует (удалён из папки истории): %2")
                                     .arg(n)
                                     .arg(history.FilePath(entry)))
                 << '\n';
        return TConsoleTool::Failed;
    }
    TKeyListReader reader;
    const QString error = reader.ReadList(history.FilePath(entry));
    if (!error.isEmpty()) {
        Tool.Err << ShownMessage(error) << '\n';
        return TConsoleTool::Failed;
    }
    // The records go out in the order the reader holds them, unsorted. No line end is added here,
    // so TextLine has to supply it.
    for (const TListedKey &key : reader.Entries())
        Tool.Out << QString::fromLatin1(TKeyDataUtil::TextLine(key.Record));
    Tool.Out.flush();
    return TConsoleTool::Done;
}

bool TConsoleHistory::PrepareWrite(QCommandLineParser &Parser, const QStringList &Args, const char *Help,
                                   int *Exit)
{
    // A quiet first look for the file: every fault of usage is reported by the table's way below.
    if (Parser.parse(Args) && Parser.positionalArguments().size() == 1 &&
        TKeyListReader::Sniff(Parser.positionalArguments()[0]) != TKeyListReader::Table) {
        // Source is set before the checks, so it is meaningful to the caller only when true is
        // returned.
        Source = Parser.positionalArguments()[0];
        if (!Tool.NameIntact(Source)) {
            Tool.Err << TConsoleTool::OpenFailure(Source);
            *Exit = TConsoleTool::Failed;
            return false;
        }
        // On this way the build options are not applied: the list is taken as it stands.
        return WriteList(Exit);
    }
    TImportParams params;
    // The import runs only if parsing succeeded, and either step may stop the command. Source is
    // set after both, so here it names a table that was imported.
    if (!Tool.ParseBuildCommand(Parser, Args, Help, params, Exit) ||
        !Tool.ImportAndReport(Parser, params, Exit))
        return false;
    Source = Parser.positionalArguments()[0];
    return true;
}

// A key file or text key list goes out record by record as it stands, so only a list in the order the
// program writes is taken: sorting it here would send something else than the file holds.
bool TConsoleHistory::WriteList(int *Exit)
{
    TKeyListReader reader;
    // The checks run in turn while error is empty, so the first fault is the one reported:
    // reading, then order, then an empty list. KeyDataUtil is left untouched until they have
    // passed.
    QString error = reader.ReadList(Source);
    if (error.isEmpty())
        error = reader.OrderError();
    // An empty set would erase the device's keys, as for a table that gives none.
    if (error.isEmpty() && reader.Entries().isEmpty())
        error = QStringLiteral("В файле ") + Source +
                QStringLiteral(" нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего не "
                               "отправлено");
    if (!error.isEmpty()) {
        Tool.Err << ShownMessage(error) << '\n';
        Tool.Err.flush();
        *Exit = TConsoleTool::Failed;
        return false;
    }
    KeyDataUtil->SetOrderedKeys(TKeyLists::Records(reader.Entries())); // in order, as OrderError found
    // The count is taken from KeyDataUtil, not from the reader, so it reports the list as it was
    // handed over.
    Tool.Out << QStringLiteral("Записей в списке: ") << KeyDataUtil->GetKeys().size() << '\n';
    Tool.Out.flush();
    return true;
}

// Called after the device write. A failure to keep it is only a warning and returns nothing, as it
// cannot change what the device has already received.
void TConsoleHistory::KeepWrite(bool Done)
{
    const QString error = Kept.KeepDeviceWrite(Source, Done);
    if (!error.isEmpty()) {
        Tool.Err << QStringLiteral("Предупреждение: ") << ShownMessage(error) << '\n';
        Tool.Err.flush();
    }
}
