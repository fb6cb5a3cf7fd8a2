/*
 * Runs the build command: it reads the options, has the key list built, and writes up to two files
 * from it. Control passes through a chain of steps, each of which can end the command with its own
 * exit code, so the order matters: output names are checked before the table is read, and files
 * are written only after TListBuilding has let the run go on. The finished list is not handed over
 * as a value; the emptiness check and both saves go to the shared KeyDataUtil.
 */
#include "TBuildCommand.h"

#include "TConsoleContext.h"
#include "TListBuilding.h"
#include "core/base/TOutsideText.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/store/TKeyDataUtil.h"
#include "objects/TAppGlobals.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const char *const BuildHelp = R"(Использование: torvik-keys build ТАБЛИЦА.csv|КНИГА.xlsx|КНИГА.ods [параметры]

Строит список ключей так же, как окно программы, и печатает отчёт: прочитанные строки, записи,
отброшенные повторы, нечитаемые ключи (записываются как 0) и ячейки, похожие на испорченные
электронной таблицей (экспоненциальная запись, ключи короче обычной длины своего типа).
Книга электронной таблицы читается с листа, ячейки - как их показывает таблица; разделитель к ней
не относится. Не заданные параметры берутся из настроек программы, а если их нет - по умолчанию.

  --sep C             разделитель CSV: один символ ASCII, не пробел (как в окне "Параметры")
  --header            первая непустая строка - заголовок
  --no-header         заголовка нет
  --column N          колонка с ключом, считая с 0 (отрицательное число - с конца строки)
  --type ТИП          тип ключей по умолчанию: 1-wire, wiegand или fob
  --sheet ИМЯ|N       лист книги (.xlsx, .ods): имя или номер с 1; по умолчанию первый
  --txt ФАЙЛ.txt      записать текстовый список ключей
  --tvk ПАПКА|ФАЙЛ    записать файл ключей для FTP (в папку - под именем Torvik.tvk)
  --strict            нечитаемые ключи, повторы и таблицу без ключей считать ошибкой; тогда
                      файлы не записываются
)";

} // namespace

TBuildCommand::TBuildCommand(TConsoleContext &Context) : Context(Context) {}

int TBuildCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    TConsoleContext::AddBuildOptions(parser);
    parser.addOptions({{QStringLiteral("txt"), QString(), QStringLiteral("FILE")},
                       {QStringLiteral("tvk"), QString(), QStringLiteral("PATH")}});
    TImportParams params;
    if (const TConsoleContext::TStop stop = Context.Parse(parser, Args, 1, BuildHelp))
        return *stop;
    if (const TConsoleContext::TStop stop = Context.ReadBuildOptions(parser, params))
        return *stop;
    // An empty value is a wrong call, while a name that fails NameIntact counts as failed work.
    // Both end the run here, before any table is read or file written.
    for (const QString &option : {QStringLiteral("txt"), QStringLiteral("tvk")}) {
        if (parser.isSet(option) && parser.value(option).isEmpty())
            return Context.Usage(QStringLiteral("Не задано имя файла для --") + option);
        if (parser.isSet(option) && !Context.NameIntact(parser.value(option))) {
            Context.Err << TConsoleContext::OpenFailure(parser.value(option));
            return TConsoleContext::Failed;
        }
    }
    if (const TConsoleContext::TStop stop = TListBuilding(Context).Run(parser, params))
        return *stop;
    // Only a warning: an empty list that gets this far is still written, and the exit code stays
    // Done.
    if (KeyDataUtil->GetKeys().isEmpty())
        Context.Err << QStringLiteral("Предупреждение: в таблице нет ни одного ключа, список ключей пуст\n");
    // The text list goes first. If it fails, the key file is not attempted; if the key file fails,
    // the text list stays on disk.
    if (parser.isSet(QStringLiteral("txt")) && !SaveFile(parser.value(QStringLiteral("txt")), true))
        return TConsoleContext::Failed;
    if (parser.isSet(QStringLiteral("tvk"))) {
        QString target = parser.value(QStringLiteral("tvk"));
        // A trailing slash means a folder even if none exists yet: "out/" gives KeyFileName()
        // inside out, while "out" with no such folder is taken as the file's own name.
        if (QFileInfo(target).isDir() || target.endsWith(QLatin1Char('/')))
            target = QDir(target).filePath(TKeyListFormat::KeyFileName());
        if (!SaveFile(target, false))
            return TConsoleContext::Failed;
    }
    return TConsoleContext::Done;
}

// SaveKeyFile reports success by an empty string. Errors go to Err and the confirmation to Out, so
// the two can be redirected apart.
bool TBuildCommand::SaveFile(const QString &FileName, bool TextList)
{
    const QString error = KeyDataUtil->SaveKeyFile(FileName, TextList);
    if (!error.isEmpty()) {
        Context.Err << TOutsideText::ShownMessage(error) << '\n';
        return false;
    }
    Context.Out << QStringLiteral("Сохранен файл ") << TOutsideText::ShownPath(FileName) << '\n';
    return true;
}
