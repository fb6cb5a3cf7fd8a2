#pragma once

#include "core/params/TImportParams.h"

#include <QString>
#include <QVector>

class TKeyDataModel;
class TKeyDataUtil;

// One doubt about a table row, found while its key list was built.
struct TKeyFinding {
    enum TKind : quint8 {
        Duplicate,        // the key repeats an earlier row and is dropped
        Unreadable,       // not a number of its type: written as 0
        Scientific,       // a number a spreadsheet turned into scientific notation (1,23E+11)
        Short,            // all digits, shorter than the usual length of its type: leading zeros lost
        ShiftedColumns,   // a separator inside quotes moved the fields: another field was read as the key
        PhoneWithoutPlus, // a phone number whose "+" a spreadsheet removed, read as a hexadecimal key
    };
    int Row; // table row, counting from 0
    TKind Kind;
    int Detail; // Duplicate: the row it repeats; Short: the usual length

    // A cell that looks damaged, as opposed to a key the list drops or writes as 0.
    bool IsSuspect() const { return Kind != Duplicate && Kind != Unreadable; }
};

// The table check: what building the key list of a table found, its figures and every doubtful row in
// row order, and the one check that finds them for the window and the console tool alike.
struct TKeyCheck {
    int Rows = 0;
    int Records = 0;
    int Duplicates = 0;
    int Unreadable = 0;
    QVector<TKeyFinding> Findings;
    // Stopped half-way, its thread being asked to stop (QThread::requestInterruption): nothing of it holds.
    bool Stopped = false;

    // Builds the key list of Table into List (ordered, first of equal keys kept, exactly as for a save)
    // and checks every row on the way. ListRows, when given, receives the row of each record of List.
    // On a thread asked to stop, it stops soon and says so.
    static TKeyCheck Run(const TKeyDataModel &Table, const TImportParams &Params, TKeyDataUtil &List,
                         QVector<int> *ListRows = nullptr);
    // What a finding means, as the report and the window word it (without the duplicate's line).
    static QString KindText(const TKeyFinding &Finding, const TKeyDataModel &Table);
};
