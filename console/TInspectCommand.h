#pragma once

#include "TConsoleCommand.h"

#include <QString>
#include <QStringList>

class TConsoleContext;
class TKeyFileInspector;
struct TKeyRecord;

// "inspect": checks a key file or text key list and prints its records, as a key list or as JSON.
class TInspectCommand : public TConsoleCommand
{
public:
    static constexpr const char *Name = "inspect";
    static constexpr const char *Arguments = "ФАЙЛ";
    static constexpr const char *Summary = "проверить файл Torvik.tvk или текстовый список ключей";

    explicit TInspectCommand(TConsoleContext &Context);
    int Run(const QStringList &Args) override;

private:
    void WriteJsonRecord(const TKeyRecord &Record);
    void WriteRecord(const TKeyRecord &Record);
    void WriteSummary(const QString &FileName, const TKeyFileInspector &Inspector);
    void WriteJsonStart(const QString &FileName, const TKeyFileInspector &Inspector);
    void WriteJsonEnd(const TKeyFileInspector &Inspector);

    TConsoleContext &Context;
    QString TypeJson[256]; // the JSON of a record after its key, by type
};
