#pragma once

#include "core/history/TWriteHistory.h"

#include <QByteArray>
#include <QVector>

// The index of the kept writes as JSON: one object whose only member "writes" lists the entries, newest
// first. Only what this program writes reads as whole; of anything else the entries that are whole are
// told, for a rebuild from the files.
namespace THistoryIndex {

TWriteHistory::TIndex Parse(const QByteArray &Bytes);
QByteArray Bytes(const QVector<TWriteHistory::TEntry> &Entries);

} // namespace THistoryIndex
