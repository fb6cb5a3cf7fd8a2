/*
 * Checks one key file or text key list and prints its records while it reads them. Run opens the
 * file, refuses workbooks and unknown formats, and lets TKeyFileInspector pass the records one by
 * one to a callback that writes them. In JSON the pieces must come in a fixed order:
 * WriteJsonStart, the records, the end of their array, WriteJsonEnd. Defects are gathered during
 * the reading, so they and the summary can be written only after the last record, and their count
 * decides the exit code.
 */
#include "TInspectCommand.h"

#include "TConsoleContext.h"
#include "TKeyFileInspector.h"
#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/params/TImportParams.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TInputFile.h"
#include "core/table/workbook/TWorkbookReader.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

const char *const InspectHelp = R"(Использование: torvik-keys inspect ФАЙЛ [--json]

Проверяет файл ключей для FTP (Torvik.tvk) или текстовый список ключей: поля заголовка, число
записей и размер файла, контрольные суммы и резервные байты, порядок записей и повторы (каждая
запись сравнивается с предыдущей). Записи печатаются как текстовый список ключей в стандартный
вывод, сводка и ошибки - в поток ошибок; показываются первые 100 ошибок и их общее число.
  --json              всё в виде JSON в стандартный вывод
При любой ошибке в файле код выхода 1.
)";

// One JSON value as text, through the toolkit's JSON classes.
QString JsonText(const QJsonValue &Value)
{
    // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and
    // the brackets are cut off again: 5 becomes [5] and then 5. A null value comes out as null.
    const QByteArray array = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A key of ours needs no quoting: digits and lower-case hexadecimal letters, as in every sound record.
bool PlainKey(const QString &Key)
{
    // An empty key passes as well and is written as an empty string between the quotes.
    return std::all_of(Key.begin(), Key.end(), [](QChar C) {
        return (C >= QLatin1Char('0') && C <= QLatin1Char('9')) ||
               (C >= QLatin1Char('a') && C <= QLatin1Char('f'));
    });
}

} // namespace

TInspectCommand::TInspectCommand(TConsoleContext &Context) : Context(Context) {}

int TInspectCommand::Run(const QStringList &Args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("json"), QString()});
    if (const TConsoleContext::TStop stop = Context.Parse(parser, Args, 1, InspectHelp))
        return *stop;
    const QString name = parser.positionalArguments()[0];
    QFile file(name);
    if (!Context.NameIntact(name) || !TInputFile::OpenRegular(file)) {
        Context.Err << TConsoleContext::OpenFailure(name);
        return TConsoleContext::Failed;
    }
    // This comes before the inspector so that a workbook gets advice on the build command instead
    // of the general message about an unknown format.
    if (TWorkbookReader::FormatOf(file) != TWorkbookReader::TFormat::Text) {
        Context.Err << QStringLiteral("Файл ") << TOutsideText::ShownPath(name)
                    << QStringLiteral(
                           " - книга электронной таблицы, а не список ключей; список из неё строит "
                           "команда build\n");
        return TConsoleContext::Failed;
    }
    TKeyFileInspector inspector;
    if (inspector.Open(name, file) == TKeyFileInspector::NoKeyList) {
        Context.Err << QStringLiteral("Файл ") << TOutsideText::ShownPath(name)
                    << QStringLiteral(" не является ни файлом ключей, ни текстовым списком ключей\n");
        return TConsoleContext::Failed;
    }
    const bool json = parser.isSet(QStringLiteral("json"));
    // The start needs the format and the header fields, which Open has just found.
    if (json)
        WriteJsonStart(name, inspector);
    // Also tells after the reading whether there was any record at all.
    bool first = true;
    // Returning false once the output has failed stops the reading, so a long file is not read to
    // its end for nobody.
    const TKeyFileInspector::TResult result = inspector.ReadRecords([&](const TKeyRecord &Record) {
        if (json) {
            Context.Out << (first ? QLatin1String("[\n        ") : QLatin1String(",\n        "));
            WriteJsonRecord(Record);
        } else {
            WriteRecord(Record);
        }
        first = false;
        return Context.Out.status() == QTextStream::Ok;
    });
    if (result == TKeyFileInspector::ReadFailed) {
        Context.Err << TResultText::ReadFailed(TOutsideText::Shown(name)) << '\n';
        return TConsoleContext::Failed;
    }
    // Without records the array has not been opened yet, so it is written whole. Two records give
    // an open bracket, two lines indented by eight spaces with a comma between them, and the
    // closing bracket indented by four.
    if (json)
        Context.Out << (first ? QStringLiteral("[]") : QStringLiteral("\n    ]"));
    if (result == TKeyFileInspector::Stopped || Context.OutputFailed())
        return TConsoleContext::Failed; // Finish tells of the failed output
    if (json)
        WriteJsonEnd(inspector);
    else
        WriteSummary(name, inspector);
    // Defects make the command fail even though all output was written.
    return inspector.DefectCount() == 0 ? TConsoleContext::Done : TConsoleContext::Failed;
}

// A record as JSON, in the toolkit's compact form. The key is quoted by the toolkit's JSON classes, as
// are the type's texts (once a type), unless it is a key of ours that needs no quoting: a file of
// millions of records is checked in seconds.
void TInspectCommand::WriteJsonRecord(const TKeyRecord &Record)
{
    // A slot is filled when its type first turns up; empty means not built yet. The text goes from
    // the comma after the key to the closing brace, so type 4 gives ,"type":4,"typeName":"..."}
    // and the record needs only its key in front. The type must stay below the 256 slots of the
    // table.
    QString &typeJson = TypeJson[Record.Type];
    if (typeJson.isEmpty())
        typeJson = QStringLiteral(",\"type\":") + JsonText(int(Record.Type)) +
                   QStringLiteral(",\"typeName\":") + JsonText(TImportParams::TypeName(Record.Type)) +
                   QLatin1Char('}');
    const QString key = TKeyFileInspector::ShownKey(Record);
    if (PlainKey(key))
        Context.Out << QLatin1String("{\"key\":\"") << key << QLatin1Char('"') << typeJson;
    else
        Context.Out << QLatin1String("{\"key\":") << JsonText(key) << typeJson;
}

// A number's record may hold any bytes: its line is shown as outside text, never as raw bytes.
void TInspectCommand::WriteRecord(const TKeyRecord &Record)
{
    // The line still ends with CR LF, which the inspector requires of a text list: a line without
    // it is a defect.
    if (Record.Type == ktDigits)
        Context.Out << QStringLiteral("4 ") << TKeyFileInspector::ShownKey(Record) << QStringLiteral("\r\n");
    else
        Context.Out << QLatin1String(TKeyDataUtil::TextLine(Record));
}

void TInspectCommand::WriteSummary(const QString &FileName, const TKeyFileInspector &Inspector)
{
    QTextStream &err = Context.Err;
    for (const QString &line : Inspector.Summary(FileName))
        err << line << '\n';
    for (const QString &defect : Inspector.Defects())
        err << defect << '\n';
    // The list of defects can be shorter than their count. With 250 defects and 100 kept, this
    // line says that the first 100 of 250 are shown.
    if (Inspector.DefectCount() > Inspector.Defects().size())
        err << QStringLiteral("Показаны первые %1 ошибок, всего ошибок: %2\n")
                   .arg(Inspector.Defects().size())
                   .arg(Inspector.DefectCount());
    err << (Inspector.DefectCount() == 0 ? QStringLiteral("Ошибок не найдено\n")
                                         : QStringLiteral("Файл содержит ошибки\n"));
}

// The document is written as the records pass, so that it takes no memory of its own.
void TInspectCommand::WriteJsonStart(const QString &FileName, const TKeyFileInspector &Inspector)
{
    const bool keyFile = Inspector.Format() == TKeyFileInspector::KeyFile;
    // Stays null for a key file whose header is cut, so the document says "header": null rather
    // than giving zeros as if read. A text list has no "header" member at all.
    QJsonValue header;
    if (keyFile && !Inspector.HeaderCut()) {
        const TKeyFileInspector::THeader &fields = Inspector.Header();
        // Padded to eight digits: 0x1a2b is written as 0x00001a2b.
        header = QJsonObject{{QStringLiteral("signature"),
                              QStringLiteral("0x") +
                                  QString::number(fields.Signature, 16).rightJustified(8, QLatin1Char('0'))},
                             {QStringLiteral("recordSize"), qint64(fields.RecordSize)},
                             {QStringLiteral("version"), qint64(fields.Version)},
                             {QStringLiteral("count"), qint64(fields.Count)},
                             {QStringLiteral("time"), qint64(fields.Time)}};
    }
    Context.Out << QStringLiteral("{\n    \"file\": ") << JsonText(FileName)
                << QStringLiteral(",\n    \"format\": ")
                << JsonText(keyFile ? QStringLiteral("tvk") : QStringLiteral("text"))
                << QStringLiteral(",\n");
    if (keyFile)
        Context.Out << QStringLiteral("    \"header\": ") << JsonText(header) << QStringLiteral(",\n");
    // The value is left open here; the callback in Run and the lines after the reading supply it.
    Context.Out << QStringLiteral("    \"records\": ");
}

void TInspectCommand::WriteJsonEnd(const TKeyFileInspector &Inspector)
{
    // "defectCount" is the full number and may be greater than the length of "defects".
    Context.Out << QStringLiteral(",\n    \"defects\": ")
                << JsonText(QJsonArray::fromStringList(Inspector.Defects()))
                << QStringLiteral(",\n    \"defectCount\": ") << JsonText(Inspector.DefectCount())
                << QStringLiteral("\n}\n");
}
