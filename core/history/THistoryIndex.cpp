/*
 * Converts history entries to JSON and back, reading far more strictly than a JSON parser would.
 * Bytes writes each entry through the ToJson functions; Parse passes each list element to
 * EntryFromJson, which relies on the small readers above it. An element that fails a check is left
 * out and makes the index Damaged, while the others are still returned. Writer and reader must
 * change together: a key written but unknown to the reader would make its entry unreadable.
 */
#include "core/history/THistoryIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString WritesKey = QStringLiteral("writes");
const QString FileKey = QStringLiteral("file");
const QString TimeKey = QStringLiteral("time");
const QString IdentityKey = QStringLiteral("identity");
const QString SourceKey = QStringLiteral("source");
const QString CountKey = QStringLiteral("count");
const QString PortKey = QStringLiteral("port");
const QString FailedKey = QStringLiteral("failed");
const QString AcknowledgedKey = QStringLiteral("acknowledged");
const QString BlocksKey = QStringLiteral("blocks");
const QString InterruptedKey = QStringLiteral("interrupted");
const QString RebuiltKey = QStringLiteral("rebuilt");
const QString NameKey = QStringLiteral("name");
const QString SerialKey = QStringLiteral("serial");
const QString VendorKey = QStringLiteral("vendor");
const QString ProductKey = QStringLiteral("product");

QJsonObject ToJson(const TDevicePort &Port)
{
    QJsonObject json{{NameKey, Port.Name}};
    if (!Port.Serial.isEmpty())
        json.insert(SerialKey, Port.Serial);
    // A negative number is left out because ReadCount would refuse it on reading; 0 is written.
    if (Port.Vendor >= 0)
        json.insert(VendorKey, Port.Vendor);
    if (Port.Product >= 0)
        json.insert(ProductKey, Port.Product);
    return json;
}

QJsonObject ToJson(const TWriteHistory::TEntry &Entry)
{
    QJsonObject json{{TimeKey, Entry.Time.toString(Qt::ISODateWithMs)},
                     {IdentityKey, Entry.Identity},
                     {SourceKey, Entry.Source},
                     {CountKey, Entry.Count}};
    if (Entry.Port.IsKnown())
        json.insert(PortKey, ToJson(Entry.Port));
    // A failed write carries block counts and no file name, a successful one the reverse, and
    // EntryFromJson rejects mixtures. The flags are written only when true.
    if (Entry.Failed) {
        json.insert(FailedKey, true);
        json.insert(AcknowledgedKey, Entry.Acknowledged);
        json.insert(BlocksKey, Entry.Blocks);
        if (Entry.Interrupted)
            json.insert(InterruptedKey, true);
        if (Entry.Rebuilt)
            json.insert(RebuiltKey, true);
    } else {
        json.insert(FileKey, Entry.FileName);
    }
    return json;
}

// Only what this program writes is taken: a whole number in range, not text or a fraction.
bool ReadCount(const QJsonObject &Json, const QString &Key, double Max, int &Count)
{
    const QJsonValue value = Json.value(Key);
    const double number = value.toDouble(-1);
    // With Max 0xffff, 12 passes, 12.5 differs from its floor and 65536 is too large. Every Max
    // passed in fits an int, so the cast below cannot overflow.
    if (!value.isDouble() || number < 0 || number > Max || number != std::floor(number))
        return false;
    Count = int(number);
    return true;
}

// An empty object passes: required keys are left to the caller's own reads.
bool OnlyKeys(const QJsonObject &Json, const QStringList &Keys)
{
    const QStringList keys = Json.keys();
    return std::all_of(keys.begin(), keys.end(), [&Keys](const QString &Key) { return Keys.contains(Key); });
}

// A missing key fails, an empty string passes. Text is overwritten even on failure.
bool ReadText(const QJsonObject &Json, const QString &Key, QString &Text)
{
    const QJsonValue value = Json.value(Key);
    Text = value.toString();
    return value.isString();
}

bool PortFromJson(const QJsonValue &Value, TDevicePort &Port)
{
    const QJsonObject json = Value.toObject();
    if (!Value.isObject() || !OnlyKeys(json, {NameKey, SerialKey, VendorKey, ProductKey}) ||
        !ReadText(json, NameKey, Port.Name) || Port.Name.isEmpty())
        return false;
    if (json.contains(SerialKey) && !ReadText(json, SerialKey, Port.Serial))
        return false;
    if (json.contains(VendorKey) && !ReadCount(json, VendorKey, 0xffff, Port.Vendor))
        return false;
    return !json.contains(ProductKey) || ReadCount(json, ProductKey, 0xffff, Port.Product);
}

bool EntryFromJson(const QJsonValue &Value, TWriteHistory::TEntry &Entry)
{
    const QJsonObject json = Value.toObject();
    if (!Value.isObject() ||
        !OnlyKeys(json, {FileKey, TimeKey, IdentityKey, SourceKey, CountKey, PortKey, FailedKey,
                         AcknowledgedKey, BlocksKey, InterruptedKey, RebuiltKey}))
        return false;
    QString time;
    if (!ReadText(json, TimeKey, time) || !ReadText(json, IdentityKey, Entry.Identity) ||
        !ReadText(json, SourceKey, Entry.Source) || !ReadCount(json, CountKey, INT_MAX, Entry.Count))
        return false;
    // Unparsable text gives an invalid time, which the next check refuses.
    Entry.Time = QDateTime::fromString(time, Qt::ISODateWithMs).toUTC();
    if (!Entry.Time.isValid() || (json.contains(PortKey) && !PortFromJson(json.value(PortKey), Entry.Port)))
        return false;
    // The key's presence alone chooses the branch. Its value is checked in the last return, so
    // "failed": false is rejected instead of being read as a success.
    Entry.Failed = json.contains(FailedKey);
    // The name is later joined to the history folder to open and remove files; IsKeptName refuses
    // one with path separators.
    if (!Entry.Failed)
        return !json.contains(AcknowledgedKey) && !json.contains(BlocksKey) &&
               !json.contains(InterruptedKey) && !json.contains(RebuiltKey) &&
               ReadText(json, FileKey, Entry.FileName) && TWriteHistory::IsKeptName(Entry.FileName);
    Entry.Interrupted = json.contains(InterruptedKey);
    if (Entry.Interrupted && json.value(InterruptedKey) != QJsonValue(true))
        return false;
    Entry.Rebuilt = json.contains(RebuiltKey);
    if (Entry.Rebuilt && (json.value(RebuiltKey) != QJsonValue(true) || Entry.Interrupted))
        return false;
    // Acknowledged may equal Blocks but not exceed it: 3 of 5 is read, 6 of 5 is refused.
    return json.value(FailedKey) == QJsonValue(true) && !json.contains(FileKey) &&
           ReadCount(json, AcknowledgedKey, INT_MAX, Entry.Acknowledged) &&
           ReadCount(json, BlocksKey, INT_MAX, Entry.Blocks) && Entry.Acknowledged <= Entry.Blocks;
}

} // namespace

TWriteHistory::TIndex THistoryIndex::Parse(const QByteArray &Bytes)
{
    TWriteHistory::TIndex index;
    // Damaged until proven otherwise, so the early return below needs no state of its own.
    index.State = TWriteHistory::TIndexState::Damaged;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Bytes, &error);
    const QJsonValue writes = document.object().value(WritesKey);
    if (error.error != QJsonParseError::NoError || !writes.isArray())
        return index;
    // A second top-level key or too many entries spoils the index as a whole, yet the entries are
    // still read below.
    bool whole = document.object().size() == 1 && writes.toArray().size() <= TWriteHistory::MaxEntries;
    QStringList names;
    const QJsonArray list = writes.toArray();
    for (const QJsonValue &value : list) {
        TWriteHistory::TEntry entry;
        // Failed writes have no file name and so are exempt from the duplicate test. Of two
        // successful entries naming one file, the first listed, the newer, stays.
        if (EntryFromJson(value, entry) && (entry.Failed || !names.contains(entry.FileName))) {
            names.append(entry.FileName);
            index.Entries.append(entry);
        } else {
            whole = false;
        }
    }
    // The newest write is known when the list's first entry is whole, whatever else is not.
    TWriteHistory::TEntry newest;
    // The first element is parsed again because Entries[0] may come from a later one if the first
    // was rejected. TWriteHistory::Rebuilt uses this to decide whether a mark must go on top.
    index.NewestWhole = !list.isEmpty() && EntryFromJson(list.first(), newest);
    if (whole)
        index.State = TWriteHistory::TIndexState::Valid;
    return index;
}

QByteArray THistoryIndex::Bytes(const QVector<TWriteHistory::TEntry> &Entries)
{
    QJsonArray writes;
    for (const TWriteHistory::TEntry &entry : Entries)
        writes.append(ToJson(entry));
    return QJsonDocument(QJsonObject{{WritesKey, writes}}).toJson();
}
