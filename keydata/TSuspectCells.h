#pragma once

#include "settings/TImportParams.h"

#include <QString>
#include <QVector>

class TKeyDataModel;

// Key cells that look damaged by a spreadsheet: a number turned into scientific notation (1,23E+11), or
// a key shorter than the usual length of its type in the table, which has probably lost leading zeros.
struct TSuspectCell {
    enum TReason { Scientific, Short };
    int Row;      // table row, counting from 0
    QString Text; // the key field as the table holds it
    TReason Reason;
    int UsualLength; // for Short: the length most keys of this type have (digits for numbers)
};

QVector<TSuspectCell> FindSuspectCells(const TKeyDataModel &Model, const TImportParams &Params);
