#pragma once

#include <QtGlobal>

// Key type codes of a key record's Type byte; the import's rules name them too.
enum TKeyType : quint8 {
    ktOneWire = 1,
    ktWiegand = 3,
    ktDigits = 4,
    ktKeyFob = 5,
};
