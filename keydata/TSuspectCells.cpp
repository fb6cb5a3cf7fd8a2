/*
 * Finds damaged key cells in two passes. The first goes over the table's rows, reports scientific
 * notation at once and notes the type and length of each key; from the countable ones the usual
 * length of each type is derived. The second goes over the noted cells and reports numeric keys
 * shorter than that. The result is in row order.
 */
#include "keydata/TSuspectCells.h"

#include "keydata/TKeyDataModel.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// A usual length needs a few keys of the type, and at least half of them must have it.
const int MinKeysForUsualLength = 3;

struct TCell {
    int Row;
    QString Field;
    int Type;
    int Length;
    bool Counted;
    bool Numeric; // only digits: what a spreadsheet takes for a number and strips of its zeros
};

bool IsNumeric(const QString &Text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+$"));
    return pattern.match(Text.trimmed()).hasMatch();
}

bool IsScientific(const QString &Text)
{
    // The exponent must carry a sign: 1,23E+11 matches, while 12E5, which can be plain hexadecimal
    // digits, does not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?\\d+([.,]\\d+)?[eE][+-]\\d+$"));
    return pattern.match(Text.trimmed()).hasMatch();
}

// Numbers lose zeros as digits; every other key as characters of its text.
int KeyLength(const TKeyDataModel::TFieldKey &Key)
{
    if (Key.Type != ktDigits)
        return Key.TableText.trimmed().size();
    // Other characters do not count, so "123-45" has length 5.
    int digits = 0;
    for (const QChar ch : Key.TableText)
        digits += ch.isDigit() ? 1 : 0;
    return digits;
}

QHash<int, int> UsualLengths(const QVector<TCell> &Cells)
{
    QHash<int, QHash<int, int>> counts; // type -> length -> cells
    QHash<int, int> totals;
    for (const TCell &cell : Cells)
        if (cell.Counted) {
            ++counts[cell.Type][cell.Length];
            ++totals[cell.Type];
        }
    QHash<int, int> usual;
    for (auto type = counts.cbegin(); type != counts.cend(); ++type) {
        int best = 0, bestCount = 0;
        // A QHash has no fixed order, so equal counts need a rule: the greater length wins. Of
        // four keys with lengths 8, 8, 10 and 10 the best is 10, and 2 * 2 >= 4 lets it stand.
        for (auto length = type->cbegin(); length != type->cend(); ++length)
            if (length.value() > bestCount || (length.value() == bestCount && length.key() > best)) {
                best = length.key();
                bestCount = length.value();
            }
        if (totals[type.key()] >= MinKeysForUsualLength && 2 * bestCount >= totals[type.key()])
            usual[type.key()] = best;
    }
    return usual;
}

} // namespace

QVector<TSuspectCell> FindSuspectCells(const TKeyDataModel &Model, const TImportParams &Params)
{
    QVector<TCell> cells;
    QVector<TSuspectCell> suspects;
    for (int row = 0; row < Model.rowCount(); ++row) {
        const QStringView field = Model.KeyFieldOf(Model.LineAt(row).trimmed(), Params);
        const TKeyDataModel::TFieldKey key = TKeyDataModel::KeyOfField(field, Params.KeyType);
        const bool scientific = IsScientific(key.TableText);
        if (scientific)
            suspects.append({row, field.toString(), TSuspectCell::Scientific, 0});
        // Unreadable and scientific cells are not counted, so they cannot shift the usual length,
        // and a scientific cell is not reported again as short.
        cells.append({row, field.toString(), key.Type, KeyLength(key), key.Readable && !scientific,
                      key.Type == ktDigits || IsNumeric(key.TableText)});
    }
    const QHash<int, int> usual = UsualLengths(cells);
    for (const TCell &cell : cells)
        if (cell.Counted && cell.Numeric && usual.contains(cell.Type) && cell.Length > 0 &&
            cell.Length < usual[cell.Type])
            suspects.append({cell.Row, cell.Field, TSuspectCell::Short, usual[cell.Type]});
    // Up to here all scientific cells stand before the short ones.
    std::stable_sort(suspects.begin(), suspects.end(),
                     [](const TSuspectCell &A, const TSuspectCell &B) { return A.Row < B.Row; });
    return suspects;
}
