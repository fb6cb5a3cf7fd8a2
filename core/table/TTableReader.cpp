#include "core/table/TTableReader.h"

#include "core/base/TSystemMemory.h"
#include "core/table/TLineFields.h"

#include <QFileDevice>
#include <QIODevice>
#include <QTextCodec>
#include <algorithm>
#include <limits>

namespace {

const int ChunkBytes = 1 << 20;
const int MarkBytes = 4; // the longest byte-order mark
const int Utf8Mib = 106;

// What a table that is not valid UTF-8 is read in: the tables come from Russian Windows spreadsheets, so
// Windows-1251 on Linux and the ANSI code page (Windows-1251 there too) on Windows, unless that is UTF-8.
QTextCodec *FallbackCodec()
{
#ifdef Q_OS_WIN
    QTextCodec *ansi = QTextCodec::codecForLocale();
    if (ansi->mibEnum() != Utf8Mib)
        return ansi;
#endif
    return QTextCodec::codecForName("Windows-1251");
}

} // namespace

TTableReader::TLimits TTableReader::TLimits::ForThisMachine()
{
    TLimits limits;
    const qint64 available = TSystemMemory::Available();
    limits.MaxBytes = available < 0 ? UnknownMemoryMaxBytes : available / MemoryPerFileByte;
    return limits;
}

TTableReader::TTableReader(QChar Separator, bool FileHasHeader, const TLimits &Limits)
    : Separator(Separator), FileHasHeader(FileHasHeader), Bounds(Limits)
{
}

TTableReader::~TTableReader() = default;

TTableReader::TResult TTableReader::Read(QIODevice &In)
{
    SizeHint = In.isSequential() ? 0 : In.size() - In.pos();
    if (SizeHint > Bounds.MaxBytes) // refused before anything is read or allocated
        return TResult::TooLarge;
    const qint64 start = In.pos();
    Buffer.resize(ChunkBytes);
    Decoder.reset();
    TPass pass = Pass(In);
    if (pass == TPass::NotUtf8) {
        if (In.isSequential() || !In.seek(start)) {
            pass = TPass::Failed;
            Failure = TResult::ReadError;
        } else {
            Decoder.reset(FallbackCodec()->makeDecoder());
            CheckUtf8 = false;
            pass = Pass(In);
        }
    }
    Buffer.clear();
    Pending = QString();
    if (pass == TPass::Done)
        return TResult::Read;
    Table = TTableText();
    return Failure;
}

TTableReader::TPass TTableReader::Pass(QIODevice &In)
{
    Reset(SizeHint);
    qint64 total = 0;
    for (;;) {
        const qint64 count = FillBuffer(In);
        if (count < 0) {
            Failure = TResult::ReadError;
            return TPass::Failed;
        }
        if (!Decoder)
            ChooseDecoder(count);
        total += count;
        if (total > Bounds.MaxBytes) {
            Failure = TResult::TooLarge;
            return TPass::Failed;
        }
        if (count == 0)
            break;
        const QString text = Decoder->toUnicode(Buffer.constData(), int(count));
        if (CheckUtf8 && Decoder->hasFailure())
            return TPass::NotUtf8;
        if (SplitAtCr && text.contains(QLatin1Char('\n'))) {
            // Read with line feeds, the text before the first one would be a line beyond the bound.
            Failure = TResult::LineTooLong;
            return TPass::Failed;
        }
        Pending.append(text);
        TakeCompleteLines();
        if (Failure != TResult::Read)
            return TPass::Failed;
    }
    if (CheckUtf8 && Decoder->needsMoreData()) // the file ends inside a UTF-8 sequence
        return TPass::NotUtf8;
    TakeLastLines();
    return Failure == TResult::Read ? TPass::Done : TPass::Failed;
}

// As much as the device gives, up to one chunk; 0 at the end, -1 on a read error.
qint64 TTableReader::FillBuffer(QIODevice &In)
{
    qint64 filled = 0;
    while (filled < ChunkBytes) {
        const qint64 count = In.read(Buffer.data() + filled, ChunkBytes - filled);
        if (count < 0)
            return -1;
        if (count == 0) {
            // A file can end its reading with 0 and an error: that end is a failure, not the table's end.
            const auto *file = qobject_cast<const QFileDevice *>(&In);
            if (file && file->error() != QFileDevice::NoError)
                return -1;
            break;
        }
        filled += count;
    }
    return filled;
}

// The first bytes hold the byte-order mark, if any; only it decides, as for the whole file.
void TTableReader::ChooseDecoder(qint64 HeadBytes)
{
    const QByteArray head =
        QByteArray::fromRawData(Buffer.constData(), int(qMin<qint64>(HeadBytes, MarkBytes)));
    QTextCodec *codec = QTextCodec::codecForUtfText(head, nullptr);
    CheckUtf8 = false;
    if (!codec) {
#ifdef Q_OS_WIN
        // The ANSI code page is never UTF-8 there: valid UTF-8 is taken as such first, as on Linux.
        codec = QTextCodec::codecForMib(Utf8Mib);
#else
        codec = QTextCodec::codecForLocale();
#endif
        CheckUtf8 = codec->mibEnum() == Utf8Mib;
    }
    Decoder.reset(codec->makeDecoder());
}

void TTableReader::Reset(qint64 Hint)
{
    Table = TTableText();
    Table.Separator = Separator;
    SizeHint = Hint;
    Used = 0;
    Pending.clear();
    ScanFrom = 0;
    LineNumber = 0;
    SawLineFeed = false;
    SplitAtCr = false;
    Failure = TResult::Read;
}

void TTableReader::TakeCompleteLines()
{
    const QLatin1Char lineEnd(SplitAtCr ? '\r' : '\n');
    int lineStart = 0;
    for (;;) {
        const int at = Pending.indexOf(lineEnd, ScanFrom);
        if (at < 0)
            break;
        SawLineFeed = SawLineFeed || !SplitAtCr;
        TakeLine(QStringView(Pending).mid(lineStart, at - lineStart));
        lineStart = at + 1;
        ScanFrom = lineStart;
    }
    Pending.remove(0, lineStart); // only the unended line stays
    ScanFrom = Pending.size();
    if (Pending.size() <= Bounds.MaxLineUnits || Failure != TResult::Read)
        return;
    // No line feed so far, but carriage returns: the file can only still be one that ends its lines
    // with CR, and waiting for its end to tell would hold all of it at once.
    if (SawLineFeed || SplitAtCr || !Pending.contains(QLatin1Char('\r'))) {
        Failure = TResult::LineTooLong;
        return;
    }
    SplitAtCr = true;
    ScanFrom = 0;
    TakeCompleteLines();
}

void TTableReader::TakeLastLines()
{
    const QStringView text(Pending);
    if (SawLineFeed || SplitAtCr) {
        TakeLine(text);
    } else {
        // No line feed at all: the whole text is still unended here, and carriage returns end its lines.
        int lineStart = 0;
        for (int cr; (cr = int(text.indexOf(QLatin1Char('\r'), lineStart))) >= 0; lineStart = cr + 1)
            TakeLine(text.mid(lineStart, cr - lineStart));
        TakeLine(text.mid(lineStart));
    }
    Pending = QString();
    StartBlock(0); // closes the last block
}

// One line of the file: stored behind the rows before it, or taken as the header line, or skipped
// when empty.
void TTableReader::TakeLine(QStringView Line)
{
    if (Failure != TResult::Read)
        return;
    if (++LineNumber > std::numeric_limits<int>::max()) { // file lines are counted in ints
        Failure = TResult::TooManyRows;
        return;
    }
    QStringView line = Line.trimmed();
    if (line.endsWith(Separator))
        line.chop(1);
    if (line.isEmpty())
        return;
    Table.ColCount = std::max(Table.ColCount, TLineFields::Count(line, Separator));
    if (FileHasHeader && Table.Header.isEmpty()) {
        Table.Header = line.toString().split(Separator);
        return;
    }
    if (Table.Rows >= Bounds.MaxRows) {
        Failure = TResult::TooManyRows;
        return;
    }
    uchar *const out = RoomFor(line);
    const int row = Table.Rows++;
    const int offset = int(LineNumber - row);
    if (Table.LineSteps.isEmpty() || Table.LineSteps.constLast().Offset != offset)
        Table.LineSteps.append({row, offset});
    Table.Blocks.last().Starts.append(Used);
    Used += TTableText::PutUnits(line, out);
}

// Where the line's bytes go: behind the last block's rows, in room that grows by half at a time up to
// a block's size, or at the start of a new block. Three bytes a unit are kept free, unless the line's
// exact size decides near a block's end.
uchar *TTableReader::RoomFor(QStringView Line)
{
    const qint64 most = 3 * qint64(Line.size());
    if (!Table.Blocks.isEmpty()) {
        QByteArray &text = Table.Blocks.last().Text;
        const int room = text.size();
        if (most > room - Used && room < Bounds.BlockBytes)
            text.resize(int(
                std::min<qint64>(std::max<qint64>(Used + most, room + qint64(room) / 2), Bounds.BlockBytes)));
        if (most <= text.size() - Used || TTableText::UnitBytes(Line) <= text.size() - Used)
            return reinterpret_cast<uchar *>(text.data()) + Used;
    }
    // The first block begins with about a byte a file byte; the blocks after it are full ones.
    qint64 room = Table.Blocks.isEmpty() ? std::max<qint64>(SizeHint, ChunkBytes) : Bounds.BlockBytes;
    room = std::min<qint64>(room, Bounds.BlockBytes);
    if (most > room)
        room = std::max(room, TTableText::UnitBytes(Line)); // a row longer than a block: one of its own
    StartBlock(room);
    return reinterpret_cast<uchar *>(Table.Blocks.last().Text.data());
}

// Ends the last block, if any, at its rows' end, and begins a new one with Room bytes unless Room is 0.
void TTableReader::StartBlock(qint64 Room)
{
    if (!Table.Blocks.isEmpty()) {
        TTableText::TBlock &block = Table.Blocks.last();
        block.Text.resize(Used);
        block.Text.squeeze();
        block.Starts.append(Used);
        block.Starts.squeeze();
    }
    Used = 0;
    if (Room == 0)
        return;
    TTableText::TBlock block;
    block.Text.resize(int(Room)); // untouched room costs no memory
    block.FirstRow = Table.Rows;
    Table.Blocks.append(std::move(block));
}
