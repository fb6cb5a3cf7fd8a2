#pragma once

#include "TConsoleContext.h"

class QCommandLineParser;
class TKeyDataModel;
struct TKeyCheck;

// The list building of a table for "build" and "write": the import, the check that builds the list,
// the report on standard output and the refusals of --strict.
class TListBuilding
{
public:
    explicit TListBuilding(TConsoleContext &Context);

    // Imports the table named by the one positional argument and builds the key list with its report.
    // Stops when the table cannot be read or --strict refuses it.
    TConsoleContext::TStop Run(const QCommandLineParser &Parser, const TImportParams &Params);
    // Whether the table had a key that was not read or a cell that a spreadsheet damaged: a list that
    // must not replace the device's set unasked. Valid after Run.
    bool HasDamage() const { return Damaged; }

private:
    TConsoleContext::TStop Import(const QString &Table, const TImportParams &Params);
    void PrintReport(const TKeyDataModel &Model, const TKeyCheck &Check, const TImportParams &Params);

    TConsoleContext &Context;
    bool Damaged = false;
};
