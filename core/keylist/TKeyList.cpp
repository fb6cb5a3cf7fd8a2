/*
 * Puts key sets into strictly ascending order and finds what differs between two of them. Ordered
 * prepares a list; Compare and both forms of Count walk two such lists once, side by side, through
 * Merge, and differ in what their callbacks record. The order is not checked when comparing, so
 * callers must pass ordered lists.
 */
#include "core/keylist/TKeyList.h"

#include "core/store/TKeyDataUtil.h"

#include <algorithm>

TKeyList TKeyLists::Ordered(const QVector<TListedKey> &Keys)
{
    // Equal neighbours match too: {1, 1, 2} goes on to the list building, while {1, 2} returns
    // early.
    const auto notAscending = [](const TListedKey &A, const TListedKey &B) { return !(A.Record < B.Record); };
    if (std::adjacent_find(Keys.begin(), Keys.end(), notAscending) == Keys.end())
        return Keys; // the lists the program writes: shared, neither sorted nor copied
    // The list building's own ordering, which keeps the first of equal keys.
    TKeyDataUtil list;
    QVector<int> kept;
    list.AssignKeys(
        Keys.size(), [&Keys](int I) { return Keys[I].Record; }, nullptr, &kept);
    TKeyList ordered;
    ordered.reserve(kept.size());
    // kept[i] is the index in Keys of the i-th ordered key, which gives the key its Line back.
    for (int i = 0; i < kept.size(); ++i)
        ordered.append({list.GetKeys()[i], Keys[kept[i]].Line});
    return ordered;
}

QVector<TKeyRecord> TKeyLists::Records(const TKeyList &List)
{
    QVector<TKeyRecord> records;
    records.reserve(List.size());
    for (const TListedKey &key : List)
        records.append(key.Record);
    return records;
}

namespace {

// One merge of two ordered sequences; OnChange sees every key that only one of them holds.
template <typename T, typename TRecordOf, typename TOnChange>
int Merge(const QVector<T> &Before, const QVector<T> &After, TRecordOf RecordOf, TOnChange OnChange)
{
    int kept = 0;
    int b = 0, a = 0;
    while (b < Before.size() || a < After.size()) {
        // Testing the end of After first keeps After[a] in range; the loop condition then ensures
        // Before has a key left.
        if (a == After.size() || (b < Before.size() && RecordOf(Before[b]) < RecordOf(After[a]))) {
            OnChange(Before[b++], false);
        } else if (b == Before.size() || RecordOf(After[a]) < RecordOf(Before[b])) {
            OnChange(After[a++], true);
        } else {
            // Neither key is less, so they are equal and both sides advance. {1, 3} against {1, 2}
            // keeps 1, adds 2, then removes 3.
            ++kept;
            ++a;
            ++b;
        }
    }
    return kept;
}

} // namespace

TKeyLists::TChanges TKeyLists::Compare(const TKeyList &Before, const TKeyList &After)
{
    TChanges changes;
    changes.Kept = Merge(
        Before, After, [](const TListedKey &Key) { return Key.Record; },
        [&changes](const TListedKey &Key, bool Added) {
            changes.Changes.append({Key, Added});
            ++(Added ? changes.Added : changes.Removed);
        });
    return changes;
}

TKeyLists::TChanges TKeyLists::Count(const TKeyList &Before, const TKeyList &After)
{
    TChanges changes;
    changes.Kept = Merge(
        Before, After, [](const TListedKey &Key) { return Key.Record; },
        [&changes](const TListedKey &, bool Added) { ++(Added ? changes.Added : changes.Removed); });
    return changes;
}

TKeyLists::TChanges TKeyLists::Count(const QVector<TKeyRecord> &Before, const QVector<TKeyRecord> &After)
{
    // Kept + Removed equals Before.size(), and Kept + Added equals After.size().
    TChanges changes;
    changes.Kept = Merge(
        Before, After, [](const TKeyRecord &Key) { return Key; },
        [&changes](const TKeyRecord &, bool Added) { ++(Added ? changes.Added : changes.Removed); });
    return changes;
}
