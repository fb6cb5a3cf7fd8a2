#include "core/table/TTableReader.h"

#include "core/base/TSystemMemory.h"
#include "core/table/TLineFields.h"

#include <QIODevice>
#include <QTextCodec>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const int ChunkBytes = 1 << 20;
const int MarkBytes = 4; // the longest byte-order mark
const int Utf8Mib = 106;

// White space as QChar::isSpace() tells it, among the ASCII characters.
bool IsAsciiSpace(char Ch) { return Ch == ' ' || (Ch >= '\t' && Ch <= '\r'); }

// Whether the valid UTF-8 character at At is white space as QChar::isSpace() tells it; a character beyond 16
// bits (four bytes) counts as such, for the decoded text to decide.
bool IsSpaceAt(const char *At)
{
    const uchar *p = reinterpret_cast<const uchar *>(At);
    if (p[0] < 0x80)
        return IsAsciiSpace(char(p[0]));
    if (p[0] >= 0xF0)
        return true;
    const uint code = p[0] < 0xE0 ? (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu)
                                  : (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return QChar::isSpace(code);
}

// Where the valid UTF-8 character that ends at End begins.
const char *LastCharacter(const char *Begin, const char *End)
{
    const char *at = End - 1;
    while (at > Begin && (uchar(*at) & 0xC0) == 0x80)
        --at;
    return at;
}

// The bytes equal to Wanted from Begin to End, and whether a byte begins a sequence of four (0xF0 or more),
// eight bytes at a time: lines are counted at every row of a table.
int CountBytes(const char *Begin, const char *End, char Wanted, bool *FourByteLead)
{
    const quint64 ones = 0x0101010101010101ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    const quint64 pattern = ones * uchar(Wanted);
    quint64 count = 0, leads = 0;
    const char *p = Begin;
    for (; End - p >= 8; p += 8) {
        const quint64 word = qFromUnaligned<quint64>(p);
        const quint64 x = word ^ pattern;
        count += quint64(qPopulationCount(~(((x & low7) + low7) | x | low7))); // the zero bytes of x
        leads |= word & word << 1 & word << 2 & word << 3;                     // bit 7 of bytes 0xF0 and up
    }
    for (; p < End; ++p) {
        count += *p == Wanted;
        leads |= uchar(*p) >= 0xF0 ? 0x80 : 0;
    }
    *FourByteLead = (leads & ~low7) != 0;
    return int(count);
}

// The UTF-16 units of valid UTF-8 text, leaving out a sequence that its end cuts off.
qint64 Utf16Units(const QByteArray &Text)
{
    qint64 units = 0;
    for (const char ch : Text)
        units += (uchar(ch) & 0xC0) != 0x80 ? (uchar(ch) >= 0xF0 ? 2 : 1) : 0;
    int lead = Text.size();
    while (lead > 0 && (uchar(Text[lead - 1]) & 0xC0) == 0x80 && Text.size() - lead < 3)
        --lead;
    if (lead > 0 && uchar(Text[lead - 1]) >= 0xC0) {
        const uchar first = uchar(Text[lead - 1]);
        const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (Text.size() - (lead - 1) < length)
            units -= first >= 0xF0 ? 2 : 1;
    }
    return units;
}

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
    MayReadByBytes = !In.isSequential();
    TPass pass = Pass(In);
    if (pass == TPass::ReadAsText) {
        MayReadByBytes = false;
        Decoder.reset();
        pass = In.seek(start) ? Pass(In) : TPass::Failed;
        if (pass == TPass::Failed && Failure == TResult::Read)
            Failure = TResult::ReadError;
    }
    if (pass == TPass::NotUtf8) {
        if (In.isSequential() || !In.seek(start)) {
            pass = TPass::Failed;
            Failure = TResult::ReadError;
        } else {
            Decoder.reset(FallbackCodec()->makeDecoder());
            CheckUtf8 = false;
            ByBytes = false;
            pass = Pass(In);
        }
    }
    Buffer.clear();
    Pending = QString();
    PendingBytes = QByteArray();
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
        if (ByBytes) {
            const TPass pass = TakeChunkBytes(int(count));
            if (pass != TPass::Done)
                return pass;
            continue;
        }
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
    if (ByBytes)
        return Utf8.Complete() ? TakeLastByteLine() : TPass::NotUtf8;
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
        if (count == 0) // a file's read error is always -1: its error is cleared for every read
            break;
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
    ByBytes = CheckUtf8 && MayReadByBytes;
    Decoder.reset(codec->makeDecoder());
}

void TTableReader::Reset(qint64 Hint)
{
    Table = TTableText();
    Table.Separator = Separator;
    SizeHint = Hint;
    Used = 0;
    Pending.clear();
    PendingBytes.clear();
    Utf8 = TUtf8Check();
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

// A chunk of a UTF-8 file read by bytes: it is checked as the decoder would check it, and its complete
// lines are stored from their bytes.
TTableReader::TPass TTableReader::TakeChunkBytes(int Count)
{
    const char *const chunk = Buffer.constData();
    if (!Utf8.Feed(chunk, Count))
        return TPass::NotUtf8;
    PendingBytes.append(chunk, Count);
    const char *const text = PendingBytes.constData();
    int lineStart = 0;
    for (;;) {
        const auto *lf = static_cast<const char *>(
            std::memchr(text + ScanFrom, '\n', size_t(PendingBytes.size() - ScanFrom)));
        if (!lf)
            break;
        SawLineFeed = true;
        TakeByteLine(text + lineStart, lf);
        lineStart = int(lf - text) + 1;
        ScanFrom = lineStart;
    }
    PendingBytes.remove(0, lineStart); // only the unended line stays
    ScanFrom = PendingBytes.size();
    if (Failure != TResult::Read)
        return TPass::Failed;
    if (PendingBytes.size() <= Bounds.MaxLineUnits || Utf16Units(PendingBytes) <= Bounds.MaxLineUnits)
        return TPass::Done;
    if (SawLineFeed || !PendingBytes.contains('\r')) {
        Failure = TResult::LineTooLong;
        return TPass::Failed;
    }
    return TPass::ReadAsText; // lines ended by CR alone: split as text
}

TTableReader::TPass TTableReader::TakeLastByteLine()
{
    if (!SawLineFeed && PendingBytes.contains('\r'))
        return TPass::ReadAsText;
    TakeByteLine(PendingBytes.constData(), PendingBytes.constData() + PendingBytes.size());
    PendingBytes = QByteArray();
    StartBlock(0); // closes the last block
    return Failure == TResult::Read ? TPass::Done : TPass::Failed;
}

// A line of a UTF-8 file, as TakeLine takes it. Its bytes are stored as they are, being the text's own form
// of its characters, unless the line needs the decoded text: the header, a line that begins or ends in
// white space beyond ASCII or in a character beyond 16 bits (two units in the text, as it is anywhere in
// the line), or a separator beyond ASCII.
void TTableReader::TakeByteLine(const char *Begin, const char *End)
{
    if (Failure != TResult::Read)
        return;
    if (++LineNumber > std::numeric_limits<int>::max()) { // file lines are counted in ints
        Failure = TResult::TooManyRows;
        return;
    }
    const char *begin = Begin, *end = End;
    while (begin < end && IsAsciiSpace(*begin))
        ++begin;
    while (end > begin && IsAsciiSpace(end[-1]))
        --end;
    const bool plainEnds = begin == end || (!IsSpaceAt(begin) && !IsSpaceAt(LastCharacter(begin, end)));
    if (!plainEnds || Separator.unicode() >= 0x80 || (FileHasHeader && Table.Header.isEmpty()))
        return StoreDecoded(Begin, End);
    const char separator = char(Separator.unicode());
    if (end > begin && end[-1] == separator)
        --end;
    if (begin == end)
        return;
    bool beyond16Bits = false;
    const int separators = CountBytes(begin, end, separator, &beyond16Bits);
    if (beyond16Bits)
        return StoreDecoded(Begin, End);
    Table.ColCount = std::max(Table.ColCount, separators + 1);
    StoreBytes(begin, end);
}

void TTableReader::StoreBytes(const char *Begin, const char *End)
{
    if (Table.Rows >= Bounds.MaxRows) {
        Failure = TResult::TooManyRows;
        return;
    }
    const qint64 bytes = End - Begin;
    uchar *const out = RoomFor(bytes, [bytes] { return bytes; });
    AddRow();
    std::memcpy(out, Begin, size_t(bytes));
    Used += int(bytes);
}

// A line of valid UTF-8 decoded as the file's decoder decodes it: a byte-order mark inside the file stays.
void TTableReader::StoreDecoded(const char *Begin, const char *End)
{
    static QTextCodec *const utf8 = QTextCodec::codecForMib(Utf8Mib);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    StoreLine(utf8->toUnicode(Begin, int(End - Begin), &state));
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
    StoreLine(Line);
}

// A counted line of the file, as TakeLine describes.
void TTableReader::StoreLine(QStringView Line)
{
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
    uchar *const out = RoomFor(3 * qint64(line.size()), [line] { return TTableText::UnitBytes(line); });
    AddRow();
    Used += TTableText::PutUnits(line, out);
}

// A new row of the current file line, beginning where the last block's text is used up to.
void TTableReader::AddRow()
{
    const int row = Table.Rows++;
    const int offset = int(LineNumber - row);
    if (Table.LineSteps.isEmpty() || Table.LineSteps.constLast().Offset != offset)
        Table.LineSteps.append({row, offset});
    Table.Blocks.last().Starts.append(Used);
}

// Where the line's bytes go: behind the last block's rows, in room that grows by half at a time up to
// a block's size, or at the start of a new block. Three bytes a unit are kept free, unless the line's
// exact size decides near a block's end.
// Most: the bytes the line may take at most; ExactBytes() tells how many it takes, asked only near a
// block's end.
template <typename TExactBytes> uchar *TTableReader::RoomFor(qint64 Most, TExactBytes ExactBytes)
{
    const qint64 most = Most;
    if (!Table.Blocks.isEmpty()) {
        QByteArray &text = Table.Blocks.last().Text;
        const int room = text.size();
        if (most > room - Used && room < Bounds.BlockBytes)
            text.resize(int(
                std::min<qint64>(std::max<qint64>(Used + most, room + qint64(room) / 2), Bounds.BlockBytes)));
        if (most <= text.size() - Used || ExactBytes() <= text.size() - Used)
            return reinterpret_cast<uchar *>(text.data()) + Used;
    }
    // The first block begins with about a byte a file byte; the blocks after it are full ones.
    qint64 room = Table.Blocks.isEmpty() ? std::max<qint64>(SizeHint, ChunkBytes) : Bounds.BlockBytes;
    room = std::min<qint64>(room, Bounds.BlockBytes);
    if (most > room)
        room = std::max(room, ExactBytes()); // a row longer than a block: one of its own
    StartBlock(room);
    return reinterpret_cast<uchar *>(Table.Blocks.last().Text.data());
}

// Ends the last block, if any, at its rows' end, and begins a new one with Room bytes unless Room is 0.
void TTableReader::StartBlock(qint64 Room)
{
    Table.CloseLastBlock(Used);
    Used = 0;
    if (Room == 0)
        return;
    TTableText::TBlock block;
    block.Text.resize(int(Room)); // untouched room costs no memory
    block.FirstRow = Table.Rows;
    Table.Blocks.append(std::move(block));
}
