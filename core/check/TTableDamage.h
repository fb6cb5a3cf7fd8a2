#pragma once

#include "core/check/TKeyCheck.h"

#include <QString>

// What a table's check found that would put wrong keys into the device: keys that are not read (written
// as 0) and cells a spreadsheet damaged. Repeats are dropped and short keys only possibly lost their
// leading zeros: they are no damage. The one rule for the window and the console's write.
class TTableDamage
{
public:
    explicit TTableDamage(const TKeyCheck &Check);

    bool Any() const { return Unreadable + Scientific + ShiftedColumns + PhoneWithoutPlus > 0; }
    // The second question before such a table replaces the device's set: each kind of damage with its
    // count and what it does to the keys.
    QString Question() const;

    int Unreadable = 0;
    int Scientific = 0;
    int ShiftedColumns = 0;
    int PhoneWithoutPlus = 0;
};
