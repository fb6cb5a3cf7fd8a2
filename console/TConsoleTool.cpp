#include "TConsoleTool.h"

#include "TKeyFileInspector.h"
#include "device/TTorvikDvc.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"
#include "keydata/TKeyFindings.h"
#include "settings/TParamsStore.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_WIN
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
  write ТАБЛИЦА.csv   записать набор ключей в УОО Торвик

torvik-keys КОМАНДА --help покажет параметры команды.
Код выхода: 0 - выполнено, 1 - работа не удалась, 2 - неверный вызов.
)";

const char *const BuildHelp = R"(Использование: torvik-keys build ТАБЛИЦА.csv [параметры]

Строит список ключей так же, как окно программы, и печатает отчёт: прочитанные строки, записи,
отброшенные повторы, нечитаемые ключи (записываются как 0) и ячейки, похожие на испорченные
электронной таблицей (экспоненциальная запись, ключи короче обычной длины своего типа).
Не заданные параметры берутся из настроек программы, а если их нет - по умолчанию.

  --sep C             разделитель CSV (один символ; tab - табуляция)
  --header            первая непустая строка - заголовок
  --no-header         заголовка нет
  --column N          колонка с ключом, считая с 0 (отрицательное число - с конца строки)
  --type ТИП          тип ключей по умолчанию: 1-wire, wiegand или fob
  --txt ФАЙЛ.txt      записать текстовый список ключей
  --tvk ПАПКА|ФАЙЛ    записать файл ключей для FTP (в папку - под именем Torvik.tvk)
  --strict            нечитаемые ключи и повторы считать ошибкой; тогда файлы не записываются
)";

const char *const InspectHelp = R"(Использование: torvik-keys inspect ФАЙЛ [--json]

Проверяет файл ключей для FTP (Torvik.tvk) или текстовый список ключей: поля заголовка, число
записей и размер файла, контрольные суммы и резервные байты, порядок записей, повторы.
Записи печатаются как текстовый список ключей в стандартный вывод, сводка и ошибки - в поток ошибок.
  --json              всё в виде JSON в стандартный вывод
При любой ошибке в файле код выхода 1.
)";

const char *const ProbeHelp = R"(Использование: torvik-keys probe [--port ИМЯ ...]

Опрашивает последовательные порты в том порядке, в каком их опрашивает поиск устройства, и для
каждого показывает, открылся ли он (или почему нет) и что ответил на запрос "#V".
  --port ИМЯ          опросить только эти порты (можно несколько раз)
)";

const char *const WriteHelp = R"(Использование: torvik-keys write ТАБЛИЦА.csv [--port ИМЯ] [параметры build]

Записывает набор ключей в УОО Торвик так же, как окно программы: сначала строит список (с отчётом),
затем ищет устройство и передаёт ключи. Ход записи - в поток ошибок.
  --port ИМЯ          опросить только этот порт
Параметры построения списка - как у build (кроме --txt и --tvk).
)";

QString OneLine(const QString &Text) { return Text.simplified(); }

} // namespace

TConsoleTool::TConsoleTool() : Out(stdout), Err(stderr), ProgressOnTerminal(TORVIK_ISATTY(stderr)) {}

TConsoleTool::~TConsoleTool() = default;

int TConsoleTool::Run(const QStringList &Args)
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
    return Usage(command.isEmpty() ? QStringLiteral("Не задана команда.")
                                   : QStringLiteral("Неизвестная команда: ") + command);
}

int TConsoleTool::Usage(const QString &Message)
{
    Err << Message << QStringLiteral("\nСправка: torvik-keys --help\n");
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
                       {QStringLiteral("strict"), QString()}});
}

bool TConsoleTool::ReadBuildOptions(const QCommandLineParser &Parser, TImportParams &Params)
{
    TParamsStore::Read(
        QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application)),
        Params);
    if (Parser.isSet(QStringLiteral("sep"))) {
        const QString sep = Parser.value(QStringLiteral("sep"));
        if (sep == QLatin1String("tab"))
            Params.Separator = QLatin1Char('\t');
        else if (sep.size() == 1 && sep.at(0).unicode() <= 127 && sep != QLatin1String(" "))
            Params.Separator = sep.at(0);
        else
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
    return true;
}

bool TConsoleTool::BuildFromCommand(QCommandLineParser &Parser, const QStringList &Args, const char *Help,
                                    int *Exit)
{
    if (!ParseCommand(Parser, Args, 1, Help, Exit))
        return false;
    TImportParams params;
    if (!ReadBuildOptions(Parser, params)) {
        *Exit = BadUsage;
        return false;
    }
    const QString error = KeyDataModel->LoadFromFile(Parser.positionalArguments()[0], params);
    if (!error.isEmpty()) {
        Err << error << '\n';
        *Exit = Failed;
        return false;
    }
    // The list that the files and the device get, built by the check that reports on it.
    const TKeyCheck check = TKeyFindings::Check(*KeyDataModel, params, *KeyDataUtil);
    PrintReport(*KeyDataModel, check, params);
    if (Parser.isSet(QStringLiteral("strict")) && (check.Duplicates > 0 || check.Unreadable > 0)) {
        Err << QStringLiteral(
            "Строгая проверка не пройдена: есть нечитаемые ключи или повторы. Ничего не записано.\n");
        *Exit = Failed;
        return false;
    }
    return true;
}

void TConsoleTool::PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check,
                               const TImportParams &Params)
{
    auto line = [&Model](int Row) { return Model.SourceLine(Row); };
    auto field = [&Model, &Params](int Row) {
        return OneLine(Model.KeyFieldOf(Model.LineAt(Row).trimmed(), Params).toString());
    };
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
                << QStringLiteral(" - ") << TKeyFindings::KindText(s, Model) << '\n';
    Out.flush();
}

bool TConsoleTool::SaveFile(const QString &FileName, bool TextList)
{
    const QString error = KeyDataUtil->SaveKeyFile(FileName, TextList);
    if (!error.isEmpty()) {
        Err << error << '\n';
        return false;
    }
    Out << QStringLiteral("Сохранен файл ") << FileName << '\n';
    return true;
}

int TConsoleTool::Build(const QStringList &Args)
{
    QCommandLineParser parser;
    AddBuildOptions(parser);
    parser.addOptions({{QStringLiteral("txt"), QString(), QStringLiteral("FILE")},
                       {QStringLiteral("tvk"), QString(), QStringLiteral("PATH")}});
    int exit = Done;
    if (!BuildFromCommand(parser, Args, BuildHelp, &exit))
        return exit;
    if (parser.isSet(QStringLiteral("txt")) && !SaveFile(parser.value(QStringLiteral("txt")), true))
        return Failed;
    if (parser.isSet(QStringLiteral("tvk"))) {
        QString target = parser.value(QStringLiteral("tvk"));
        if (QFileInfo(target).isDir() || target.endsWith(QLatin1Char('/')))
            target = QDir(target).filePath(QStringLiteral("Torvik.tvk"));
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
    if (!file.open(QIODevice::ReadOnly)) {
        Err << QStringLiteral("Ошибка открытия файла ") << name << '\n';
        return Failed;
    }
    TKeyFileInspector inspector;
    inspector.Inspect(name, file.readAll());
    if (parser.isSet(QStringLiteral("json"))) {
        Out << QString::fromUtf8(QJsonDocument(inspector.ToJson(name)).toJson());
    } else {
        for (const QString &line : inspector.Summary(name))
            Err << line << '\n';
        Out.flush();
        for (const TKeyRecord &record : inspector.Records())
            Out << QString::fromLatin1(TKeyDataUtil::TextLine(record));
        Out.flush();
        for (const QString &defect : inspector.Defects())
            Err << defect << '\n';
        Err << (inspector.Defects().isEmpty() ? QStringLiteral("Ошибок не найдено\n")
                                              : QStringLiteral("Файл содержит ошибки\n"));
    }
    return inspector.Defects().isEmpty() ? Done : Failed;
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
        Out << probe.Port << QStringLiteral(": ");
        if (!probe.OpenError.isEmpty())
            Out << QStringLiteral("не открыт (") << probe.OpenError << QStringLiteral(")");
        else
            Out << QStringLiteral("открыт, ответ: ")
                << (probe.Reply.isEmpty() ? QStringLiteral("нет ответа") : probe.Reply.left(80));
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
    if (!BuildFromCommand(parser, Args, WriteHelp, &exit))
        return exit;
    if (parser.isSet(QStringLiteral("port"))) {
        const QString port = parser.value(QStringLiteral("port"));
        TorvikDvc->SetPortSource([port] { return QStringList{port}; });
    }
    QObject::connect(
        KeyDataUtil, &TKeyDataUtil::SignSetProgressState,
        [this](const QString &Txt, int MaxVal, int CurVal) { ShowProgress(Txt, MaxVal, CurVal); });
    const QString error = KeyDataUtil->WriteToDevice();
    if (!error.isEmpty()) {
        Err << error << '\n';
        return Failed;
    }
    Out << QStringLiteral("Набор ключей сохранен в УОО Торвик\n");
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
