#include "TConsoleHistory.h"

#include "TConsoleContext.h"
#include "core/base/TAppGlobals.h"
#include "core/base/TOutsideText.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListReader.h"
#include "core/store/TKeyDataUtil.h"

#include <QCommandLineParser>

namespace {

const char *const HistoryHelp = R"(Использование: torvik-keys history [--show N]

Показывает записи в УОО Торвик, сохранённые в истории, начиная с последней: номер, время, ответ
устройства на "#V", исходный файл, число записей и изменения против записи перед ней.
Хранятся 100 последних записей, но их файлы вместе не больше 2 ГБ (старые удаляются первыми), в
папке данных пользователя (путь - в потоке ошибок). Запись, файл которой удалён из папки, остаётся
в списке с пометкой "файл записи отсутствует", чтобы номера не сдвигались.
  --show N            напечатать набор записи N как текстовый список ключей
Вернуть набор, записанный до последней записи:
  torvik-keys history --show 2 > before.txt && torvik-keys write before.txt
)";

using TOutsideText::Shown;
using TOutsideText::ShownMessage;

} // namespace

TConsoleHistory::TConsoleHistory(TConsoleContext &Tool) : Tool(Tool) {}

int TConsoleHistory::History(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("show"), QString(), QStringLiteral("N")});
    if (const TConsoleContext::TStop stop = Tool.Parse(parser, Args, 0, HistoryHelp))
        return *stop;
    if (parser.isSet(QStringLiteral("show")))
        return ShowEntry(parser.value(QStringLiteral("show")));
    ListHistory();
    return TConsoleContext::Done;
}

void TConsoleHistory::ListHistory()
{
    const TWriteHistory history;
    Tool.Err << QStringLiteral("Папка истории: ") << Shown(history.Folder()) << '\n';
    Tool.Err.flush();
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    if (entries.isEmpty())
        Tool.Out << QStringLiteral("История записей пуста\n");
    // Each kept set is read once, as the later one of a pair and then as the earlier one.
    TKeyListReader later;
    bool laterRead = !entries.isEmpty() && later.ReadList(history.FilePath(entries[0])).isEmpty();
    for (int i = 0; i < entries.size(); ++i) {
        const TWriteHistory::TEntry &entry = entries[i];
        Tool.Out << i + 1 << QStringLiteral("  ")
                 << entry.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 << QStringLiteral("  ")
                 << (entry.Identity.isEmpty() ? QStringLiteral("устройство неизвестно")
                                              : Shown(entry.Identity))
                 << QStringLiteral("  ")
                 << (entry.Source.isEmpty() ? QStringLiteral("источник неизвестен") : Shown(entry.Source))
                 << QStringLiteral("  записей: ") << entry.Count << QStringLiteral("  ");
        const bool first = i + 1 == entries.size();
        TKeyListReader earlier;
        const bool earlierRead = !first && earlier.ReadList(history.FilePath(entries[i + 1])).isEmpty();
        if (entry.Missing) {
            Tool.Out << QStringLiteral("файл записи отсутствует");
        } else if (first) {
            Tool.Out << QStringLiteral("первая в истории");
        } else if (entries[i + 1].Missing) {
            Tool.Out << QStringLiteral("изменения неизвестны: файл предыдущей записи отсутствует");
        } else if (!laterRead || !earlierRead) {
            Tool.Out << QStringLiteral("изменения неизвестны: файл записи не прочитан");
        } else {
            const TKeyLists::TChanges changes = TKeyLists::Count(earlier.Ordered(), later.Ordered());
            Tool.Out << QStringLiteral("+%1 \u2212%2 к предыдущей").arg(changes.Added).arg(changes.Removed);
        }
        Tool.Out << '\n';
        std::swap(later, earlier);
        laterRead = earlierRead;
    }
    Tool.Out.flush();
}

int TConsoleHistory::ShowEntry(const QString &Number)
{
    const TWriteHistory history;
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    bool ok = false;
    const int n = Number.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > entries.size())
        return Tool.Usage(QStringLiteral("В истории нет записи с номером ") + Number +
                          QStringLiteral(" (записей: %1)").arg(entries.size()));
    const TWriteHistory::TEntry &entry = entries[n - 1];
    if (entry.Missing) {
        Tool.Err << ShownMessage(QStringLiteral("Файл записи %1 отсутствует (удалён из папки истории): %2")
                                     .arg(n)
                                     .arg(history.FilePath(entry)))
                 << '\n';
        return TConsoleContext::Failed;
    }
    TKeyListReader reader;
    const QString error = reader.ReadList(history.FilePath(entry));
    if (!error.isEmpty()) {
        Tool.Err << ShownMessage(error) << '\n';
        return TConsoleContext::Failed;
    }
    for (const TListedKey &key : reader.Entries())
        Tool.Out << QString::fromLatin1(TKeyDataUtil::TextLine(key.Record));
    Tool.Out.flush();
    return TConsoleContext::Done;
}

void TConsoleHistory::KeepWrite(const QString &Source)
{
    TWriteHistory history;
    const QString error = history.KeepDeviceWrite(Source);
    if (!error.isEmpty()) {
        Tool.Err << QStringLiteral("Предупреждение: ") << ShownMessage(error) << '\n';
        Tool.Err.flush();
    }
}
