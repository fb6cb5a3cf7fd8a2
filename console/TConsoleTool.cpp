#include "TConsoleTool.h"

#include "TConsoleHistory.h"
#include "TKeyFileInspector.h"
#include "core/base/TAppGlobals.h"
#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/check/TKeyCheck.h"
#include "core/device/TTorvikDvc.h"
#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/params/TParamsStore.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TInputFile.h"
#include "core/table/TKeyDataModel.h"
#include "core/table/workbook/TWorkbookReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
#include "TConsoleOutput.h"
#include <io.h>
#define TORVIK_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define TORVIK_ISATTY(f) isatty(fileno(f))
#endif

namespace {

const char *const GeneralHelp = R"(Использование: torvik-keys КОМАНДА [параметры]

Команды:
  build ТАБЛИЦА.csv   построить список ключей, показать отчёт, записать файлы
  inspect ФАЙЛ        проверить файл Torvik.tvk или текстовый список ключей
  probe               опросить последовательные порты и показать, где устройство
  write ФАЙЛ          записать набор ключей в УОО Торвик (из таблицы или списка ключей)
  diff A B            сравнить два набора ключей
  history             показать сохранённые записи в устройство

torvik-keys КОМАНДА --help покажет параметры команды.
Код выхода: 0 - выполнено, 1 - работа не удалась, 2 - неверный вызов.
)";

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

const char *const InspectHelp = R"(Использование: torvik-keys inspect ФАЙЛ [--json]

Проверяет файл ключей для FTP (Torvik.tvk) или текстовый список ключей: поля заголовка, число
записей и размер файла, контрольные суммы и резервные байты, порядок записей и повторы (каждая
запись сравнивается с предыдущей). Записи печатаются как текстовый список ключей в стандартный
вывод, сводка и ошибки - в поток ошибок; показываются первые 100 ошибок и их общее число.
  --json              всё в виде JSON в стандартный вывод
При любой ошибке в файле код выхода 1.
)";

const char *const ProbeHelp = R"(Использование: torvik-keys probe [--port ИМЯ ...]

Опрашивает последовательные порты в том порядке, в каком их опрашивает поиск устройства, и для
каждого показывает, открылся ли он (или почему нет) и что ответил на запрос "#V".
  --port ИМЯ          опросить только эти порты (можно несколько раз)
)";

const char *const WriteHelp =
    R"(Использование: torvik-keys write ТАБЛИЦА.csv|СПИСОК [--port ИМЯ] [параметры build]

Записывает набор ключей в УОО Торвик так же, как окно программы: сначала строит список (с отчётом),
затем ищет устройство и передаёт ключи. Ход записи - в поток ошибок.
Файл ключей (Torvik.tvk) или текстовый список ключей передаётся запись за записью как есть, без
построения, - так возвращается набор из истории (torvik-keys history).
Каждая удачная запись сохраняется в истории записей.
  --port ИМЯ          опросить только этот порт
Параметры построения списка - как у build (кроме --txt и --tvk).
)";

using TOutsideText::Shown;

// A table cell in a report line: on one line, and only its start when it is long.
QString CellText(QStringView Text)
{
    return Shown(Text.left(4 * TOutsideText::MaxShown).toString().simplified());
}

using TOutsideText::ShownMessage;

// A text as a JSON string, quotes included.
QString JsonText(const QString &Text)
{
    const QByteArray array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

TConsoleTool::TConsoleTool() : Out(stdout), Err(stderr), ProgressOnTerminal(TORVIK_ISATTY(stderr))
{
#ifdef Q_OS_WIN
    TConsoleOutput::Attach(Out, stdout);
    TConsoleOutput::Attach(Err, stderr);
#endif
}

TConsoleTool::~TConsoleTool() = default;

int TConsoleTool::Run(const QStringList &Args, const QList<QByteArray> &LocalArgs)
{
    for (const QByteArray &arg : LocalArgs)
        if (!TInputFile::NameSurvives(arg))
            DamagedArgs << QFile::decodeName(arg);
    return Finish(RunCommand(Args));
}

// A name whose bytes did not survive the conversion to text stands for another file: it is refused.
// The name is matched with the argument it came from, given alone or as --option=name.
QString TConsoleTool::OpenFailure(const QString &FileName)
{
    return TResultText::OpenFailed(Shown(FileName)) + QLatin1Char('\n');
}

bool TConsoleTool::NameIntact(const QString &FileName) const
{
    for (const QString &arg : DamagedArgs)
        if (arg == FileName || arg.endsWith(QLatin1Char('=') + FileName))
            return false;
    return true;
}

// Every output goes through checked streams: a full disk or a closed pipe must not pass for success.
// The failure is told on the other stream, the one that may still work.
int TConsoleTool::Finish(int Exit)
{
    Out.flush();
    Err.flush();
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

bool TConsoleTool::OutputFailed()
{
    Out.flush();
    return Out.status() != QTextStream::Ok;
}

int TConsoleTool::RunCommand(const QStringList &Args)
{
    const QString command = Args.value(1);
    const QStringList rest = Args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        Out << QString::fromUtf8(GeneralHelp);
        return Done;
    }
    if (command == QLatin1String("build"))
        return Build(rest);
    if (command == QLatin1String("inspect"))
        return Inspect(rest);
    if (command == QLatin1String("probe"))
        return Probe(rest);
    if (command == QLatin1String("write"))
        return Write(rest);
    if (command == QLatin1String("diff"))
        return TConsoleHistory(*this).Diff(rest);
    if (command == QLatin1String("history"))
        return TConsoleHistory(*this).History(rest);
    return Usage(command.isEmpty() ? QStringLiteral("Не задана команда.")
                                   : QStringLiteral("Неизвестная команда: ") + command);
}

int TConsoleTool::Usage(const QString &Message)
{
    Err << ShownMessage(Message) << QStringLiteral("\nСправка: torvik-keys --help\n");
    Err.flush();
    return BadUsage;
}

// Parses one command's options; Positional is the number of arguments after the command it needs.
// False when the command must not run: bad usage, or --help (whose text it prints).
bool TConsoleTool::ParseCommand(QCommandLineParser &Parser, const QStringList &Args, int Positional,
                                const char *Help, int *Exit)
{
    Parser.addOption({QStringLiteral("help"), QString()});
    if (!Parser.parse(Args)) {
        const QStringList unknown = Parser.unknownOptionNames();
        *Exit = Usage(unknown.isEmpty()
                          ? QStringLiteral("Параметру не задано значение: ") +
                                Parser.errorText().section(QLatin1Char('\''), 1, 1)
                          : QStringLiteral("Неизвестный параметр: ") + unknown.join(QStringLiteral(", ")));
        return false;
    }
    if (Parser.isSet(QStringLiteral("help"))) {
        Out << QString::fromUtf8(Help);
        *Exit = Done;
        return false;
    }
    if (Parser.positionalArguments().size() != Positional) {
        *Exit = Usage(Positional == 0
                          ? QStringLiteral("Лишние аргументы: ") + Parser.positionalArguments().join(' ')
                          : QStringLiteral("Не задан файл (или задано несколько)."));
        return false;
    }
    return true;
}

void TConsoleTool::AddBuildOptions(QCommandLineParser &Parser)
{
    Parser.addOptions({{QStringLiteral("sep"), QString(), QStringLiteral("C")},
                       {QStringLiteral("header"), QString()},
                       {QStringLiteral("no-header"), QString()},
                       {QStringLiteral("column"), QString(), QStringLiteral("N")},
                       {QStringLiteral("type"), QString(), QStringLiteral("TYPE")},
                       {QStringLiteral("sheet"), QString(), QStringLiteral("SHEET")},
                       {QStringLiteral("strict"), QString()}});
}

bool TConsoleTool::ReadBuildOptions(const QCommandLineParser &Parser, TImportParams &Params)
{
    TParamsStore::Read(
        QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application)),
        Params);
    if (Parser.isSet(QStringLiteral("sep"))) {
        const QString sep = Parser.value(QStringLiteral("sep"));
        if (!TImportParams::ReadSeparator(sep, &Params.Separator))
            return Usage(QStringLiteral("Недопустимый разделитель: ") + sep), false;
    }
    if (Parser.isSet(QStringLiteral("header")) && Parser.isSet(QStringLiteral("no-header")))
        return Usage(QStringLiteral("--header и --no-header вместе не задаются.")), false;
    if (Parser.isSet(QStringLiteral("header")))
        Params.FileHasHeader = true;
    if (Parser.isSet(QStringLiteral("no-header")))
        Params.FileHasHeader = false;
    if (Parser.isSet(QStringLiteral("column"))) {
        bool ok = false;
        Params.KeyColumn = Parser.value(QStringLiteral("column")).trimmed().toInt(&ok, 10);
        if (!ok)
            return Usage(QStringLiteral("Недопустимая колонка: ") + Parser.value(QStringLiteral("column"))),
                   false;
    }
    if (Parser.isSet(QStringLiteral("type"))) {
        const QStringList types{QStringLiteral("1-wire"), QStringLiteral("wiegand"), QStringLiteral("fob")};
        const int type = types.indexOf(Parser.value(QStringLiteral("type")).toLower());
        if (type < 0)
            return Usage(QStringLiteral("Недопустимый тип ключей: ") + Parser.value(QStringLiteral("type")) +
                         QStringLiteral(" (1-wire, wiegand или fob)")),
                   false;
        Params.KeyType = type;
    }
    if (Parser.isSet(QStringLiteral("sheet"))) {
        Params.Sheet = Parser.value(QStringLiteral("sheet")).trimmed();
        if (Params.Sheet.isEmpty())
            return Usage(QStringLiteral("Не задан лист для --sheet")), false;
    }
    return true;
}

bool TConsoleTool::ParseBuildCommand(QCommandLineParser &Parser, const QStringList &Args, const char *Help,
                                     TImportParams &Params, int *Exit)
{
    if (!ParseCommand(Parser, Args, 1, Help, Exit))
        return false;
    if (!ReadBuildOptions(Parser, Params)) {
        *Exit = BadUsage;
        return false;
    }
    return true;
}

bool TConsoleTool::ImportAndReport(const QCommandLineParser &Parser, const TImportParams &Params, int *Exit)
{
    *Exit = Failed;
    const QString table = Parser.positionalArguments()[0];
    // The import itself opens only regular files; a name the conversion changed would be another file.
    if (!NameIntact(table)) {
        Err << OpenFailure(table);
        return false;
    }
    const QString error = KeyDataModel->LoadFromFile(table, Params);
    if (!error.isEmpty()) {
        Err << ShownMessage(error) << '\n';
        return false;
    }
    // The list that the files and the device get, built by the check that reports on it.
    const TKeyCheck check = TKeyCheck::Run(*KeyDataModel, Params, *KeyDataUtil);
    PrintReport(*KeyDataModel, check, Params);
    if (OutputFailed()) // a report nobody can read: nothing further is done
        return false;
    if (Parser.isSet(QStringLiteral("strict")) && (check.Duplicates > 0 || check.Unreadable > 0)) {
        Err << QStringLiteral(
            "Строгая проверка не пройдена: есть нечитаемые ключи или повторы. Ничего не записано.\n");
        return false;
    }
    // An empty list written over a good one is the loss a strict run is there to prevent.
    if (Parser.isSet(QStringLiteral("strict")) && KeyDataUtil->GetKeys().isEmpty()) {
        Err << QStringLiteral(
            "Строгая проверка не пройдена: в таблице нет ни одного ключа. Ничего не записано.\n");
        return false;
    }
    *Exit = Done;
    return true;
}

void TConsoleTool::PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check,
                               const TImportParams &Params)
{
    auto line = [&Model](int Row) { return Model.SourceLine(Row); };
    auto field = [&Model, &Params](int Row) {
        QString line;
        return CellText(Model.KeyFieldOf(Model.LineAt(Row, line).trimmed(), Params));
    };
    if (Model.Sheet().Count > 1)
        Out << QStringLiteral("Прочитан лист «%1» (%2 из %3)")
                   .arg(Shown(Model.Sheet().Name))
                   .arg(Model.Sheet().Number)
                   .arg(Model.Sheet().Count)
            << '\n';
    Out << QStringLiteral("Прочитано строк: ") << Check.Rows << '\n';
    Out << QStringLiteral("Построено записей: ") << Check.Records << '\n';
    Out << QStringLiteral("Отброшено повторов: ") << Check.Duplicates << '\n';
    for (const TKeyFinding &d : Check.Findings)
        if (d.Kind == TKeyFinding::Duplicate)
            Out << QStringLiteral("  строка ") << line(d.Row) << QStringLiteral(": ") << field(d.Row)
                << QStringLiteral(" повторяет строку ") << line(d.Detail) << '\n';
    Out << QStringLiteral("Нечитаемые ключи (записаны как 0): ") << Check.Unreadable << '\n';
    for (const TKeyFinding &u : Check.Findings)
        if (u.Kind == TKeyFinding::Unreadable)
            Out << QStringLiteral("  строка ") << line(u.Row) << QStringLiteral(": \"") << field(u.Row)
                << QStringLiteral("\"\n");
    Out << QStringLiteral("Подозрительные ячейки: ")
        << std::count_if(Check.Findings.begin(), Check.Findings.end(),
                         [](const TKeyFinding &F) { return F.IsSuspect(); })
        << '\n';
    for (const TKeyFinding &s : Check.Findings)
        if (s.IsSuspect())
            Out << QStringLiteral("  строка ") << line(s.Row) << QStringLiteral(": ") << field(s.Row)
                << QStringLiteral(" - ") << TKeyCheck::KindText(s, Model) << '\n';
    Out.flush();
}

bool TConsoleTool::SaveFile(const QString &FileName, bool TextList)
{
    const QString error = KeyDataUtil->SaveKeyFile(FileName, TextList);
    if (!error.isEmpty()) {
        Err << ShownMessage(error) << '\n';
        return false;
    }
    Out << QStringLiteral("Сохранен файл ") << Shown(FileName) << '\n';
    return true;
}

int TConsoleTool::Build(const QStringList &Args)
{
    QCommandLineParser parser;
    AddBuildOptions(parser);
    parser.addOptions({{QStringLiteral("txt"), QString(), QStringLiteral("FILE")},
                       {QStringLiteral("tvk"), QString(), QStringLiteral("PATH")}});
    int exit = Done;
    TImportParams params;
    if (!ParseBuildCommand(parser, Args, BuildHelp, params, &exit))
        return exit;
    for (const QString &option : {QStringLiteral("txt"), QStringLiteral("tvk")}) {
        if (parser.isSet(option) && parser.value(option).isEmpty())
            return Usage(QStringLiteral("Не задано имя файла для --") + option);
        if (parser.isSet(option) && !NameIntact(parser.value(option))) {
            Err << OpenFailure(parser.value(option));
            return Failed;
        }
    }
    if (!ImportAndReport(parser, params, &exit))
        return exit;
    if (KeyDataUtil->GetKeys().isEmpty())
        Err << QStringLiteral("Предупреждение: в таблице нет ни одного ключа, список ключей пуст\n");
    if (parser.isSet(QStringLiteral("txt")) && !SaveFile(parser.value(QStringLiteral("txt")), true))
        return Failed;
    if (parser.isSet(QStringLiteral("tvk"))) {
        QString target = parser.value(QStringLiteral("tvk"));
        if (QFileInfo(target).isDir() || target.endsWith(QLatin1Char('/')))
            target = QDir(target).filePath(TKeyListFormat::KeyFileName());
        if (!SaveFile(target, false))
            return Failed;
    }
    return Done;
}

int TConsoleTool::Inspect(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("json"), QString()});
    int exit = Done;
    if (!ParseCommand(parser, Args, 1, InspectHelp, &exit))
        return exit;
    const QString name = parser.positionalArguments()[0];
    QFile file(name);
    if (!NameIntact(name) || !TInputFile::OpenRegular(file)) {
        Err << OpenFailure(name);
        return Failed;
    }
    if (TWorkbookReader::FormatOf(file) != TWorkbookReader::TFormat::Text) {
        Err << QStringLiteral("Файл ") << Shown(name)
            << QStringLiteral(
                   " - книга электронной таблицы, а не список ключей; список из неё строит команда "
                   "build\n");
        return Failed;
    }
    TKeyFileInspector inspector;
    if (inspector.Open(name, file) == TKeyFileInspector::NoKeyList) {
        Err << QStringLiteral("Файл ") << Shown(name)
            << QStringLiteral(" не является ни файлом ключей, ни текстовым списком ключей\n");
        return Failed;
    }
    const bool json = parser.isSet(QStringLiteral("json"));
    if (json)
        WriteJsonStart(name, inspector);
    bool first = true;
    const TKeyFileInspector::TResult result = inspector.ReadRecords([&](const TKeyRecord &Record) {
        if (json)
            WriteJsonRecord(Record, first);
        else
            Out << QLatin1String(TKeyDataUtil::TextLine(Record));
        first = false;
        return Out.status() == QTextStream::Ok;
    });
    if (result == TKeyFileInspector::ReadFailed) {
        Err << TResultText::ReadFailed(Shown(name)) << '\n';
        return Failed;
    }
    if (result == TKeyFileInspector::Stopped || OutputFailed())
        return Failed; // Finish tells of the failed output
    if (json)
        WriteJsonEnd(inspector);
    else
        WriteInspectSummary(name, inspector);
    return inspector.DefectCount() == 0 ? Done : Failed;
}

void TConsoleTool::WriteInspectSummary(const QString &FileName, const TKeyFileInspector &Inspector)
{
    for (const QString &line : Inspector.Summary(FileName))
        Err << line << '\n';
    for (const QString &defect : Inspector.Defects())
        Err << defect << '\n';
    if (Inspector.DefectCount() > Inspector.Defects().size())
        Err << QStringLiteral("Показаны первые %1 ошибок, всего ошибок: %2\n")
                   .arg(Inspector.Defects().size())
                   .arg(Inspector.DefectCount());
    Err << (Inspector.DefectCount() == 0 ? QStringLiteral("Ошибок не найдено\n")
                                         : QStringLiteral("Файл содержит ошибки\n"));
}

// The JSON document is written as the records pass, so that it takes no memory of its own.
void TConsoleTool::WriteJsonStart(const QString &FileName, const TKeyFileInspector &Inspector)
{
    const bool keyFile = Inspector.Format() == TKeyFileInspector::KeyFile;
    Out << QStringLiteral("{\n    \"file\": ") << JsonText(FileName)
        << QStringLiteral(",\n    \"format\": \"")
        << (keyFile ? QStringLiteral("tvk") : QStringLiteral("text")) << QStringLiteral("\",\n");
    if (keyFile && Inspector.HeaderCut()) {
        Out << QStringLiteral("    \"header\": null,\n");
    } else if (keyFile) {
        const TKeyFileInspector::THeader &header = Inspector.Header();
        const QJsonObject object{
            {QStringLiteral("signature"),
             QStringLiteral("0x") +
                 QString::number(header.Signature, 16).rightJustified(8, QLatin1Char('0'))},
            {QStringLiteral("recordSize"), qint64(header.RecordSize)},
            {QStringLiteral("version"), qint64(header.Version)},
            {QStringLiteral("count"), qint64(header.Count)},
            {QStringLiteral("time"), qint64(header.Time)}};
        Out << QStringLiteral("    \"header\": ")
            << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
            << QStringLiteral(",\n");
    }
    Out << QStringLiteral("    \"records\": [");
}

void TConsoleTool::WriteJsonRecord(const TKeyRecord &Record, bool First)
{
    // Type names and keys are texts of ours without quotes or backslashes.
    Out << (First ? QStringLiteral("\n        {\"type\": ") : QStringLiteral(",\n        {\"type\": "))
        << int(Record.Type) << QStringLiteral(", \"typeName\": \"") << TImportParams::TypeName(Record.Type)
        << QStringLiteral("\", \"key\": \"") << TKeyListFormat::KeyText(Record) << QStringLiteral("\"}");
}

void TConsoleTool::WriteJsonEnd(const TKeyFileInspector &Inspector)
{
    Out << (Inspector.RecordCount() > 0 ? QStringLiteral("\n    ],\n") : QStringLiteral("],\n"));
    Out << QStringLiteral("    \"defects\": [");
    bool first = true;
    for (const QString &defect : Inspector.Defects()) {
        Out << (first ? QStringLiteral("\n        ") : QStringLiteral(",\n        ")) << JsonText(defect);
        first = false;
    }
    Out << (first ? QStringLiteral("],\n") : QStringLiteral("\n    ],\n"));
    Out << QStringLiteral("    \"defectCount\": ") << Inspector.DefectCount() << QStringLiteral("\n}\n");
}

int TConsoleTool::Probe(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QString(), QStringLiteral("NAME")});
    int exit = Done;
    if (!ParseCommand(parser, Args, 0, ProbeHelp, &exit))
        return exit;
    const QStringList ports = parser.values(QStringLiteral("port"));
    if (!ports.isEmpty())
        TorvikDvc->SetPortSource([ports] { return ports; });
    const QList<TTorvikDvc::TPortProbe> probes = TorvikDvc->Probe();
    if (probes.isEmpty())
        Out << QStringLiteral("Последовательных портов нет\n");
    bool found = false;
    for (const TTorvikDvc::TPortProbe &probe : probes) {
        Out << Shown(probe.Port) << QStringLiteral(": ");
        if (!probe.OpenError.isEmpty())
            Out << QStringLiteral("не открыт (") << ShownMessage(probe.OpenError) << QStringLiteral(")");
        else
            Out << QStringLiteral("открыт, ответ: ")
                << (probe.Reply.isEmpty() ? QStringLiteral("нет ответа") : Shown(probe.Reply));
        if (probe.IsDevice && !found)
            Out << QStringLiteral("  <- УОО Торвик");
        found = found || probe.IsDevice;
        Out << '\n';
    }
    if (!found)
        Out << QStringLiteral("Торвик не найден\n");
    return found ? Done : Failed;
}

int TConsoleTool::Write(const QStringList &Args)
{
    QCommandLineParser parser;
    AddBuildOptions(parser);
    parser.addOption({QStringLiteral("port"), QString(), QStringLiteral("NAME")});
    int exit = Done;
    TConsoleHistory history(*this);
    if (!history.PrepareWrite(parser, Args, WriteHelp, &exit))
        return exit;
    // An empty set would erase the device's keys: the window never sends one, and neither does this.
    if (KeyDataUtil->GetKeys().isEmpty()) {
        Err << QStringLiteral("В таблице нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего "
                              "не отправлено\n");
        return Failed;
    }
    if (parser.isSet(QStringLiteral("port"))) {
        const QString port = parser.value(QStringLiteral("port"));
        TorvikDvc->SetPortSource([port] { return QStringList{port}; });
    }
    QObject::connect(
        KeyDataUtil, &TKeyDataUtil::SignSetProgressState,
        [this](const QString &Txt, int MaxVal, int CurVal) { ShowProgress(Txt, MaxVal, CurVal); });
    history.BeginWrite();
    const QString error = KeyDataUtil->WriteToDevice();
    if (!error.isEmpty()) {
        Err << ShownMessage(error) << '\n';
        history.KeepWrite(false);
        return Failed;
    }
    Out << QStringLiteral("Набор ключей сохранен в УОО Торвик\n");
    history.KeepWrite(true);
    return Done;
}

// A bar on a terminal, plain lines otherwise (a log file should not fill with carriage returns).
void TConsoleTool::ShowProgress(const QString &Txt, int MaxVal, int CurVal)
{
    if (Txt.isEmpty()) {
        if (ProgressLineOpen)
            Err << '\n';
        ProgressLineOpen = false;
        Err.flush();
        return;
    }
    if (ProgressOnTerminal) {
        const int width = 30;
        const int filled = MaxVal > 0 ? width * CurVal / MaxVal : 0;
        Err << '\r' << Txt << QStringLiteral(" [") << QString(filled, QLatin1Char('#'))
            << QString(width - filled, QLatin1Char(' ')) << QStringLiteral("] ") << CurVal << '/' << MaxVal;
        ProgressLineOpen = true;
    } else {
        Err << Txt << QStringLiteral(": ") << CurVal << QStringLiteral(" из ") << MaxVal << '\n';
    }
    Err.flush();
}
