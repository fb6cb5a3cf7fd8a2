#pragma once

#include "core/table/TTableText.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// The merged ranges of an .xlsx sheet. A merged cell shows its first cell's value; some programs keep the
// text of the cells it covers in the file, hidden: that text is blanked, so that the table holds what the
// spreadsheet shows.
class TMergedCells
{
public:
    // A range as the file names it ("A1:C2"); anything else is left out.
    void Add(QStringView Ref);
    bool IsEmpty() const { return Ranges.isEmpty(); }
    // Blanks the covered cells of Table, whose rows keep their sheet rows; HeaderRow is the sheet row of its
    // header (0 for none). The table is built anew only where a covered cell holds text.
    void Apply(TTableText &Table, int HeaderRow) const;

private:
    struct TRange {
        int Top, Left, Bottom, Right; // counting from 1
    };

    // The ranges over Row, rows rising from call to call: Next is the first range not yet taken in.
    void Advance(int Row, int *Next, QVector<TRange> *Active) const;
    // The fields of a row with the covered ones blanked; *Changed when one of them held text.
    static QStringList Blanked(const QStringList &Fields, const QVector<TRange> &Active, int Row,
                               bool *Changed);

    QVector<TRange> Ranges; // ordered by their top row once Apply() sorts them
};
