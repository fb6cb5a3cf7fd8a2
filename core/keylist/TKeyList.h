#pragma once

#include "core/store/TKeyRecord.h"

#include <QString>
#include <QVector>

// One key of a key set together with the place it came from: the table's file line, the line of a text
// key list or the record number of a key file, counting from 1.
struct TListedKey {
    TKeyRecord Record;
    int Line = 0;
};

// A key set in ascending order without equal keys, as the device receives it.
using TKeyList = QVector<TListedKey>;

// Comparing key sets: what one write changes against another.
namespace TKeyLists {

// Orders Keys and keeps the first of equal keys, as the list building does; keys already ascending are
// given back as they are.
TKeyList Ordered(const QVector<TListedKey> &Keys);
QVector<TKeyRecord> Records(const TKeyList &List);

struct TChange {
    TListedKey Key;
    bool Added = false; // true: only in the later set; false: only in the earlier one
};
struct TChanges {
    QVector<TChange> Changes; // in key order
    int Added = 0;
    int Removed = 0;
    int Kept = 0; // in both sets
};
// The keys only in Before (removed) and only in After (added); both lists ordered.
TChanges Compare(const TKeyList &Before, const TKeyList &After);
// Only the figures, without the lists of keys.
TChanges Count(const TKeyList &Before, const TKeyList &After);
TChanges Count(const QVector<TKeyRecord> &Before, const QVector<TKeyRecord> &After);

} // namespace TKeyLists
