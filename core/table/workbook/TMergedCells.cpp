/*
 * Clears the text hidden under merged ranges in a table already read. Add collects the ranges;
 * Apply sorts a copy of them by top row and walks the header and the rows, with Advance keeping
 * the ranges that reach the current sheet row and Blanked clearing the cells they cover. Advance
 * only moves forward, so rows must come in rising order.
 */
#include "core/table/workbook/TMergedCells.h"

#include "core/table/workbook/TSheetTable.h"

#include <algorithm>
#include <limits>

namespace {

QStringList Fields(QStringView Line) { return Line.toString().split(QChar(TSheetTable::CellSeparator)); }

} // namespace

void TMergedCells::Add(QStringView Ref)
{
    const qsizetype colon = Ref.indexOf(QLatin1Char(':'));
    TRange range{};
    // Both corners must parse and be in order: "C2:A1" is dropped, and so is a single cell without
    // a colon.
    if (colon > 0 && TSheetTable::ParseCellRef(Ref.left(colon), &range.Left, &range.Top) &&
        TSheetTable::ParseCellRef(Ref.mid(colon + 1), &range.Right, &range.Bottom) &&
        range.Left <= range.Right && range.Top <= range.Bottom)
        Ranges.append(range);
}

void TMergedCells::Advance(int Row, int *Next, QVector<TRange> *Active) const
{
    while (*Next < Ranges.size() && Ranges[*Next].Top <= Row)
        Active->append(Ranges[(*Next)++]);
    // Rows may be skipped between calls, so a range can be taken in above and dropped here at
    // once.
    Active->erase(
        std::remove_if(Active->begin(), Active->end(), [Row](const TRange &R) { return R.Bottom < Row; }),
        Active->end());
}

QStringList TMergedCells::Blanked(const QStringList &Fields, const QVector<TRange> &Active, int Row,
                                  bool *Changed)
{
    QStringList out = Fields;
    // For A1:C2, row 1 loses columns 2 and 3 and row 2 loses columns 1 to 3. The bound by
    // out.size() keeps a short row from being read past its end.
    for (const TRange &range : Active)
        for (int column = range.Left; column <= std::min(range.Right, int(out.size())); ++column)
            if ((column != range.Left || Row != range.Top) && !out[column - 1].isEmpty()) {
                out[column - 1].clear();
                *Changed = true;
            }
    return out;
}

// One sweep finds whether any covered cell holds text; only then a second one builds the table anew.
void TMergedCells::Apply(TTableText &Table, int HeaderRow) const
{
    if (Ranges.isEmpty())
        return;
    TMergedCells sorted = *this;
    std::sort(sorted.Ranges.begin(), sorted.Ranges.end(),
              [](const TRange &A, const TRange &B) { return A.Top < B.Top; });
    for (const bool rebuild : {false, true}) {
        int next = 0;
        QVector<TRange> active;
        bool changed = false;
        // The header goes first because it lies above the rows; next and active then carry on into
        // them.
        if (HeaderRow > 0) {
            sorted.Advance(HeaderRow, &next, &active);
            const QStringList header = Blanked(Table.Header, active, HeaderRow, &changed);
            if (rebuild)
                Table.Header = header;
        }
        TTableReader::TLimits limits; // the table only loses text: no bound is reached anew
        limits.MaxBytes = std::numeric_limits<qint64>::max();
        TSheetTable built(false, limits);
        QString buffer;
        for (int row = 0; row < Table.RowCount() && (rebuild || !changed); ++row) {
            const int sheetRow = Table.SourceLine(row);
            sorted.Advance(sheetRow, &next, &active);
            // Only the searching sweep may skip uncovered rows; the rebuilding one has to copy
            // them.
            if (!rebuild && active.isEmpty())
                continue;
            const QStringList fields = Blanked(Fields(Table.LineAt(row, buffer)), active, sheetRow, &changed);
            for (int column = 0; rebuild && column < fields.size(); ++column)
                built.AddCell(column, fields[column]);
            if (rebuild)
                built.EndRow(sheetRow);
        }
        if (!changed)
            return;
        if (rebuild) {
            // Taking the built table replaces the whole of Table, so the blanked header is saved
            // and put back, and a header wider than the rows still sets ColCount.
            const QStringList header = Table.Header;
            const int columns = int(header.size());
            Table = built.Take();
            Table.Header = header;
            Table.ColCount = std::max(Table.ColCount, columns);
        }
    }
}
