/*
 * Copies the import parameters between QSettings and TImportParams; Read and Write must use the
 * same key names and value forms. The separator is stored as its character code, and Sheet is left
 * untouched by both.
 */
#include "core/params/TParamsStore.h"

#include <QSettings>
#include <climits>

namespace {

const int DefaultSeparator = 59; // ';'

// A stored 32-bit number, signed or unsigned (the native store may hold either); anything else is 0.
int ReadInt32(const QSettings &Store, const QString &Key, int Default)
{
    bool ok = false;
    const qlonglong value = Store.value(Key, Default).toLongLong(&ok);
    // Default serves only an absent key: a value present but unreadable ends as 0.
    if (!ok || value < qlonglong(INT_MIN) || value > qlonglong(UINT_MAX))
        return 0;
    // A stored 4294967295 comes back as -1, so a negative KeyColumn survives either form.
    return int(quint32(value));
}

} // namespace

namespace TParamsStore {

const char *const Organization = "Corvane";
const char *const Application = "TorvikPrepare";

void Read(const QSettings &Store, TImportParams &Params)
{
    Params.LastDir = Store.value(QStringLiteral("LastDir")).toString();
    Params.FileHasHeader = Store.value(QStringLiteral("FileHasHeader"), true).toBool();
    int separator = Store.value(QStringLiteral("Separator"), DefaultSeparator).toInt();
    // toInt() gives 0 for unreadable text as well, so that also falls back to 59.
    if (separator == 0)
        separator = DefaultSeparator;
    Params.Separator = QChar(ushort(separator & 0xFFFF));
    Params.KeyColumn = ReadInt32(Store, QStringLiteral("KeyColumn"), 1);
    Params.KeyType = ReadInt32(Store, QStringLiteral("KeyType"), 1);
}

void Write(QSettings &Store, const TImportParams &Params)
{
    Store.setValue(QStringLiteral("LastDir"), Params.LastDir);
    Store.setValue(QStringLiteral("Separator"), int(Params.Separator.unicode()));
    Store.setValue(QStringLiteral("FileHasHeader"), Params.FileHasHeader);
    Store.setValue(QStringLiteral("KeyColumn"), Params.KeyColumn);
    Store.setValue(QStringLiteral("KeyType"), Params.KeyType);
}

} // namespace TParamsStore
