#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// A key table as it is held in memory: the stored lines (trimmed, at most one trailing separator
// removed) one after the other in a few blocks of text without line ends, where each row begins, and
// the file line of each row. The text keeps each UTF-16 unit in the bytes UTF-8 would give it (one for
// ASCII), even an unpaired surrogate, so that every line comes back exactly: about one byte a character
// of the usual tables and four a row, instead of two a character and one string per row. Blocks keep
// every toolkit container below its 2 GiB; a row lies wholly in one block.
struct TTableText {
    struct TBlock {
        QByteArray Text;
        // Where each of the block's rows begins in Text, and one more entry: where its last row ends.
        QVector<int> Starts;
        int FirstRow = 0;
        int RowCount() const { return Starts.size() - 1; }
    };
    // Usually just one; empty for no table.
    QVector<TBlock> Blocks;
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

    int Rows = 0;

    int RowCount() const { return Rows; }
    // The row's line, decoded into Buffer (which is reused from call to call: the view lasts until the
    // next call with that buffer).
    QStringView LineAt(int Row, QString &Buffer) const;
    // Field Index of the row's line with white space removed at both ends, cut as TLineFields::At cuts,
    // decoded into Buffer as LineAt does. With an ASCII separator only that field is decoded.
    QStringView FieldAt(int Row, int Index, QString &Buffer) const;
    // Whether the row's line holds the ASCII character Ch, looked for without decoding the line.
    bool RowHolds(int Row, char Ch) const;
    // Whether a row or the header holds the character U+0000: a binary file read as a table, never the
    // text of a real one (a NUL byte of UTF-16 or UTF-32 is part of a character, not one).
    bool HoldsNul() const;
    // Ends the last block, if any, after its first Used bytes: its rows' end, with its room given back.
    void CloseLastBlock(int Used);
    // The file line (counting from 1) that holds a row; 0 for a row that does not exist.
    int SourceLine(int Row) const;
    // Line's units in the text's own form at Out, which has room for three bytes a unit; gives the
    // number of bytes written.
    static int PutUnits(QStringView Line, uchar *Out);
    // The number of bytes PutUnits() writes for Line.
    static qint64 UnitBytes(QStringView Line);

private:
    const TBlock &BlockOf(int Row) const;
    static QStringView Decode(const uchar *In, const uchar *End, QString &Buffer);
};
