/*
 * Lists the saved writes to devices, newest first, or prints the key set of one of them. Run
 * reports trouble with the history folder or its index, then hands over to ListHistory or
 * ShowEntry. Both number an entry by its position in History.Entries() plus one, so a number from
 * the listing works with --show while the history is unchanged. An entry's Rebuilt, Failed and
 * Missing marks are looked at before its file is read. ChangesText finds the previous write to the
 * same device and counts the difference, sharing the sets already read through a map owned by
 * ListHistory.
 */
#include "THistoryCommand.h"

#include "TConsoleContext.h"
#include "core/base/TOutsideText.h"
#include "core/check/TKeyListReader.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QCommandLineParser>

namespace {

// The example with --show 2 rests on the newest entry being number 1. A mark of a rebuilt index
// takes a number too.
const char *const HistoryHelp = R"(Использование: torvik-keys history [--show N]

Показывает записи в УОО Торвик, сохранённые в истории, начиная с последней: номер, время, ответ
устройства на "#V" и его порт, исходный файл, число записей и изменения против записи перед ней в то же
устройство. Незавершённая запись (устройство отказало или связь прервалась) показана с числом
подтверждённых блоков, а запись, конец которой неизвестен (программу остановили), - с пометкой
"прервана или ещё идёт": набор ключей в устройстве после неё неизвестен, и вернуть её нельзя.
Хранятся 100 последних записей, но их файлы вместе не больше 2 ГБ (старые удаляются первыми), в
папке данных пользователя (путь - в потоке ошибок). Запись, файл которой удалён из папки, остаётся
в списке с пометкой "файл записи отсутствует", чтобы номера не сдвигались. Если индекс истории
повреждён и последняя запись по нему не видна, первой стоит отметка о восстановлении индекса: набор
ключей в устройстве после неё неизвестен до следующей записи.
  --show N            напечатать набор записи N как текстовый список ключей
Вернуть набор, записанный до последней записи:
  torvik-keys history --show 2 > before.txt && torvik-keys write before.txt
)";

using TOutsideText::Shown;
using TOutsideText::ShownMessage;

// The mark of an index rebuilt without knowing its newest write.
QString RebuiltText()
{
    return QStringLiteral("индекс истории восстановлен без последних записей: набор ключей в устройстве "
                          "неизвестен");
}

// How far a failed write went.
QString FailureText(const TWriteHistory::TEntry &Entry)
{
    if (Entry.Interrupted)
        return QStringLiteral("прервана или ещё идёт"); // its end was never told
    // Block counts are left out for an uploaded file; otherwise 3 acknowledged blocks of 10 read
    // as "3 из 10".
    if (Entry.Uploaded())
        return QStringLiteral("передача файла прервана");
    return QStringLiteral("подтверждено блоков %1 из %2").arg(Entry.Acknowledged).arg(Entry.Blocks);
}

QString DeviceText(const TWriteHistory::TEntry &Entry)
{
    QString text = Entry.Identity.isEmpty() ? QStringLiteral("устройство неизвестно") : Shown(Entry.Identity);
    // The port is added even when the identity is unknown, as it may be all there is to tell
    // devices apart by eye.
    if (Entry.Port.IsKnown())
        text += QStringLiteral(", ") + Shown(Entry.Port.Text());
    return text;
}

} // namespace

THistoryCommand::THistoryCommand(TConsoleContext &Tool) : Tool(Tool) {}

int THistoryCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("show"), QString(), QStringLiteral("N")});
    if (const TConsoleContext::TStop stop = Tool.Parse(parser, Args, 0, HistoryHelp))
        return *stop;
    const TWriteHistory history;
    if (!parser.isSet(QStringLiteral("show")))
        Tool.Err << QStringLiteral("Папка истории: ") << TOutsideText::ShownPath(history.Folder()) << '\n';
    // Nothing could be read: not an empty history.
    const QString folderProblem = history.FolderProblem();
    // An unreadable folder ends the command, while a bad index below only warns: the entries can
    // still be listed from the files of the writes.
    if (!folderProblem.isEmpty()) {
        Tool.Err << QStringLiteral("История записей не прочитана: ") << ShownMessage(folderProblem) << '\n';
        return TConsoleContext::Failed;
    }
    const QString indexProblem = history.IndexProblem();
    if (!indexProblem.isEmpty())
        Tool.Err << QStringLiteral("Предупреждение: ") << ShownMessage(indexProblem)
                 << QStringLiteral(", история восстановлена по файлам записей\n");
    // The messages go out before the listing or the key set starts on the other stream.
    Tool.Err.flush();
    if (parser.isSet(QStringLiteral("show")))
        return ShowEntry(history, parser.value(QStringLiteral("show")));
    ListHistory(history);
    return TConsoleContext::Done;
}

void THistoryCommand::ListHistory(const TWriteHistory &History)
{
    const QVector<TWriteHistory::TEntry> entries = History.Entries();
    if (entries.isEmpty())
        Tool.Out << QStringLiteral("История записей пуста\n");
    // Each kept set is read once, and held until the line of the write before it to its device.
    std::map<int, TKeptSet> sets;
    for (int i = 0; i < entries.size(); ++i) {
        const TWriteHistory::TEntry &entry = entries[i];
        Tool.Out << i + 1 << QStringLiteral("  ")
                 << entry.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 << QStringLiteral("  ");
        // A mark has a time but no device, source or set to show. Skipping the erase below is
        // harmless, because ChangesText returns before it reads a set for a mark.
        if (entry.Rebuilt) {
            Tool.Out << RebuiltText() << '\n';
            continue;
        }
        Tool.Out << DeviceText(entry) << QStringLiteral("  ")
                 << (entry.Source.isEmpty() ? QStringLiteral("источник неизвестен")
                                            : TOutsideText::ShownPath(entry.Source))
                 << QStringLiteral("  записей: ") << entry.Count << QStringLiteral("  ");
        // The order matters: a failed write leaves the device's set unknown whether or not a file
        // exists, and ChangesText may run only for a finished write whose file is there.
        if (entry.Failed)
            Tool.Out << QStringLiteral("не завершена: ") << FailureText(entry)
                     << QStringLiteral(", набор ключей в устройстве неизвестен");
        else if (entry.Missing)
            Tool.Out << QStringLiteral("файл записи отсутствует");
        else
            Tool.Out << ChangesText(History, entries, i, sets);
        Tool.Out << '\n';
        sets.erase(i);
    }
    Tool.Out.flush();
}

// Against the write before it to the same device, as far as the history tells devices apart.
QString THistoryCommand::ChangesText(const TWriteHistory &History,
                                     const QVector<TWriteHistory::TEntry> &Entries, int Index,
                                     std::map<int, TKeptSet> &Sets) const
{
    // Higher indices are older writes. The nearest match is used even if its set turns out to be
    // unknown: going past it to an older one would count changes against keys the device may no
    // longer have held.
    int earlier = Index + 1;
    while (earlier < Entries.size() && !TWriteHistory::SameDevice(Entries[Index], Entries[earlier]))
        ++earlier;
    // Of five entries, index 4 has nothing older at all and is the first in the history. Index 2
    // without a match also ends the search at 5, but older writes to other devices exist, so it is
    // the first to this device.
    if (earlier == Entries.size())
        return Index + 1 == Entries.size() ? QStringLiteral("первая в истории")
                                           : QStringLiteral("первая в это устройство");
    const TWriteHistory::TEntry &before = Entries[earlier];
    if (before.Rebuilt)
        return QStringLiteral(
            "изменения неизвестны: индекс истории восстановлен, предыдущая запись неизвестна");
    if (before.Failed)
        return QStringLiteral("изменения неизвестны: предыдущая запись в это устройство не завершена");
    if (before.Missing)
        return QStringLiteral("изменения неизвестны: файл предыдущей записи отсутствует");
    // A failed read is kept in the map too, with Read false, so a bad file is not tried again for
    // the next line that needs it.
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
    // Both references stay valid although the second call may insert into the map: std::map does
    // not move its elements. A vector in its place would break this.
    const TKeptSet &later = set(Index);
    const TKeptSet &older = set(earlier);
    if (!later.Read || !older.Read)
        return QStringLiteral("изменения неизвестны: файл записи не прочитан");
    // The older set goes first, so Added counts keys new in the later write. From {k1, k2, k3} to
    // {k2, k3, k4, k5} the text is +2 and −1.
    const TKeyLists::TChanges changes = TKeyLists::Count(older.Keys, later.Keys);
    return QStringLiteral("+%1 \u2212%2 к предыдущей").arg(changes.Added).arg(changes.Removed);
}

int THistoryCommand::ShowEntry(const TWriteHistory &History, const QString &Number)
{
    const QVector<TWriteHistory::TEntry> entries = History.Entries();
    bool ok = false;
    const int n = Number.trimmed().toInt(&ok);
    // The test for ok catches empty text and non-numbers, the bounds catch the rest: with five
    // entries, 0 and 6 are refused. Only then is n - 1 a valid index.
    if (!ok || n < 1 || n > entries.size())
        return Tool.Usage(QStringLiteral("В истории нет записи с номером ") + Number +
                          QStringLiteral(" (записей: %1)").arg(entries.size()));
    const TWriteHistory::TEntry &entry = entries[n - 1];
    // These checks follow the order of the listing, so an entry is refused for the reason shown
    // there.
    if (entry.Rebuilt) {
        Tool.Err << QStringLiteral("Номер %1 - не запись, а отметка: %2; набора ключей у неё нет\n")
                        .arg(n)
                        .arg(RebuiltText());
        return TConsoleContext::Failed;
    }
    if (entry.Failed) {
        Tool.Err << QStringLiteral("Запись %1 не завершена (%2): её набор ключей не сохранён, вернуть его в "
                                   "устройство нельзя\n")
                        .arg(n)
                        .arg(FailureText(entry));
        return TConsoleContext::Failed;
    }
    if (entry.Missing) {
        Tool.Err << ShownMessage(QStringLiteral("Файл записи %1 отсутствует (удалён из папки истории): %2")
                                     .arg(n)
                                     .arg(History.FilePath(entry)))
                 << '\n';
        return TConsoleContext::Failed;
    }
    TKeyListReader reader;
    const QString error = reader.ReadList(History.FilePath(entry));
    // The whole file is read before the first key is printed, so a failed read leaves nothing on
    // standard output that could pass for a shorter key set.
    if (!error.isEmpty()) {
        Tool.Err << ShownMessage(error) << '\n';
        return TConsoleContext::Failed;
    }
    for (const TListedKey &key : reader.Entries())
        Tool.Out << QString::fromLatin1(TKeyListWriter::TextLine(key.Record));
    Tool.Out.flush();
    return TConsoleContext::Done;
}
