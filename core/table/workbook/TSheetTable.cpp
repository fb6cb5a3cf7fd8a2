/*
 * Joins the cells of a row into Line, then encodes the finished line into the blocks of a text
 * table, keeping count of rows and bytes against the limits. AddCell() is called for the cells of
 * a row and EndRow() closes it, storing the line through StoreLine() and RoomFor(); Take() trims
 * the last block and gives the table away. The static helpers turn cell references into numbers
 * and back.
 */
#include "core/table/workbook/TSheetTable.h"

#include <algorithm>

TSheetTable::TSheetTable(bool FileHasHeader, const TTableReader::TLimits &Limits)
    : FileHasHeader(FileHasHeader), Limits(Limits)
{
    Table.Separator = QChar(CellSeparator);
}

TSheetTable::TResult TSheetTable::AddCell(int Column, QStringView Text)
{
    if (Text.isEmpty())
        return TResult::Fine;
    // Skipped cells become empty fields. With Fields 1, a cell at Column 3 needs 3 - 1 + 1 = 3
    // separators; as the first text of the row it also needs 3, one behind each empty cell before
    // it.
    const int separators = Fields == 0 ? Column : Column - Fields + 1;
    if (qint64(Line.size()) + separators + Text.size() > Limits.MaxLineUnits)
        return TResult::LineTooLong;
    for (int i = 0; i < separators; ++i)
        Line.append(QChar(CellSeparator));
    const int start = int(Line.size());
    Line.append(Text);
    // A separator in a cell would split it; only a caller's own text could hold one.
    std::replace(Line.begin() + start, Line.end(), QChar(CellSeparator), QChar(QChar::ReplacementCharacter));
    Fields = Column + 1;
    return TResult::Fine;
}

TSheetTable::TResult TSheetTable::EndRow(int SheetRow, int Repeat)
{
    TResult result = TResult::Fine;
    if (Fields > 0) {
        Table.ColCount = std::max(Table.ColCount, Fields);
        // The first stored line becomes the header and takes no row or bytes, so one repeat is not
        // counted while the header is awaited. A single row is left to the checks in StoreLine().
        const qint64 stored = Repeat - (FileHasHeader && Table.Header.isEmpty() ? 1 : 0);
        if (Repeat > 1 && Table.Rows + stored > Limits.MaxRows)
            result = TResult::TooManyRows;
        else if (Repeat > 1 && Total + stored * TTableText::UnitBytes(Line) > Limits.MaxBytes)
            result = TResult::TooLarge;
        for (int i = 0; i < Repeat && result == TResult::Fine; ++i)
            result = StoreLine(SheetRow + i);
    }
    Line.clear();
    Fields = 0;
    return result;
}

TSheetTable::TResult TSheetTable::StoreLine(int SheetRow)
{
    if (FileHasHeader && Table.Header.isEmpty()) {
        Table.Header = Line.split(QChar(CellSeparator));
        HeaderSheetRow = SheetRow;
        return TResult::Fine;
    }
    if (Table.Rows >= Limits.MaxRows)
        return TResult::TooManyRows;
    const qint64 bytes = TTableText::UnitBytes(Line);
    Total += bytes;
    if (Total > Limits.MaxBytes)
        return TResult::TooLarge;
    // RoomFor() may open a block whose FirstRow is the current Table.Rows, so it must run before
    // the row is counted.
    uchar *const out = RoomFor(bytes);
    const int row = Table.Rows++;
    // A step is added only where the distance to the sheet row changes. Sheet rows 2, 3 and 5
    // stored as rows 0, 1 and 2 have offsets 2, 2 and 3: two steps.
    const int offset = SheetRow - row;
    if (Table.LineSteps.isEmpty() || Table.LineSteps.constLast().Offset != offset)
        Table.LineSteps.append({row, offset});
    Table.Blocks.last().Starts.append(Used);
    Used += TTableText::PutUnits(Line, out);
    return TResult::Fine;
}

// Behind the last block's rows, in room that grows by half at a time up to a block's size; a new block
// when that is full (a row longer than a block gets one of its own).
uchar *TSheetTable::RoomFor(qint64 Bytes)
{
    if (Table.Blocks.isEmpty() || Used + Bytes > Limits.BlockBytes) {
        // The block left behind is cut to its used bytes and gets a closing start, so that its
        // last row has an end like the others.
        if (!Table.Blocks.isEmpty()) {
            Table.Blocks.last().Text.resize(Used);
            Table.Blocks.last().Starts.append(Used);
        }
        TTableText::TBlock block;
        block.FirstRow = Table.Rows;
        Table.Blocks.append(std::move(block));
        Used = 0;
    }
    QByteArray &text = Table.Blocks.last().Text;
    if (Used + Bytes > text.size()) {
        const qint64 grown = std::min<qint64>(Limits.BlockBytes, text.size() + text.size() / 2 + (64 << 10));
        // Room grows from 0 to 64 KB, then to 160 KB, and so on; the larger of the two sizes lets
        // a row longer than BlockBytes fit.
        text.resize(int(std::max<qint64>(Used + Bytes, grown)));
    }
    return reinterpret_cast<uchar *>(Table.Blocks.last().Text.data()) + Used;
}

TTableText TSheetTable::Take()
{
    Table.CloseLastBlock(Used);
    Used = 0;
    return std::move(Table);
}

void TSheetTable::Restart()
{
    Table = TTableText();
    Table.Separator = QChar(CellSeparator);
    Line.clear();
    Fields = 0;
    Used = 0;
    Total = 0;
    HeaderSheetRow = 0;
}

QString TSheetTable::CellName(qint64 Column, qint64 Row)
{
    QString name;
    // Letters count from 1, without a zero digit, hence c - 1. Column 28: 27 % 26 gives B, then 27
    // / 26 = 1 gives A, so "AB".
    for (qint64 c = Column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(ushort('A' + (c - 1) % 26)));
    return name.left(8) + QString::number(Row);
}

bool TSheetTable::ParseCellRef(QStringView Ref, int *Column, int *Row)
{
    int at = 0, column = 0, row = 0;
    for (; at < Ref.size() && Ref[at] >= QLatin1Char('A') && Ref[at] <= QLatin1Char('Z'); ++at)
        column = std::min(column * 26 + (Ref[at].unicode() - 'A' + 1), MaxSheetColumns + 1);
    const int letters = at;
    for (; at < Ref.size() && Ref[at] >= QLatin1Char('0') && Ref[at] <= QLatin1Char('9'); ++at)
        row = std::min(row * 10 + (Ref[at].unicode() - '0'), MaxSheetRows + 1);
    *Column = column;
    *Row = row;
    return letters > 0 && at > letters && at == Ref.size();
}
