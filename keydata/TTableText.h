#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// A key table as it is held in memory: the stored lines (trimmed, at most one trailing separator
// removed) one after the other in one text without line ends, where each row begins, and the file line
// of each row. About two bytes per character and four per row, instead of one string per row.
struct TTableText {
    QString Text;
    // Where each row begins in Text, and one more entry: where the last row ends. Empty for no table.
    QVector<int> Starts;
    // From row Row on, a row's file line is the row plus Offset; a step wherever blank lines or the
    // header line lie between rows, usually just one for the whole table.
    struct TLineStep {
        int Row;
        int Offset;
    };
    QVector<TLineStep> LineSteps;
    QStringList Header;
    int ColCount = 0;
    QChar Separator = QLatin1Char(';');

    int RowCount() const { return Starts.isEmpty() ? 0 : Starts.size() - 1; }
    QStringView LineAt(int Row) const
    {
        return QStringView(Text).mid(Starts[Row], Starts[Row + 1] - Starts[Row]);
    }
    // The file line (counting from 1) that holds a row; 0 for a row that does not exist.
    int SourceLine(int Row) const;
};
