#include "keydata/TTableReader.h"

#include "keydata/TLineFields.h"

#include <QIODevice>
#include <QTextCodec>
#include <cstring>

namespace {

const int ChunkBytes = 1 << 20;
const int MarkBytes = 4; // the longest byte-order mark
const int Utf8Mib = 106;

} // namespace

const qint64 TTableReader::MaxTableBytes = 1000ll * 1024 * 1024;

TTableReader::TTableReader(QChar Separator, bool FileHasHeader, qint64 MaxBytes)
    : Separator(Separator), FileHasHeader(FileHasHeader), MaxBytes(MaxBytes)
{
}

TTableReader::~TTableReader() = default;

TTableReader::TResult TTableReader::Read(QIODevice &In)
{
    SizeHint = In.isSequential() ? 0 : In.size() - In.pos();
    if (SizeHint > MaxBytes) // refused before anything is read or allocated
        return TResult::TooLarge;
    const qint64 start = In.pos();
    Buffer.resize(ChunkBytes);
    Decoder.reset();
    TPass pass = Pass(In);
    if (pass == TPass::NotUtf8) {
        if (In.isSequential() || !In.seek(start))
            return TResult::ReadError;
        Decoder.reset(QTextCodec::codecForName("Windows-1251")->makeDecoder());
        CheckUtf8 = false;
        pass = Pass(In);
    }
    Buffer.clear();
    switch (pass) {
    case TPass::Done:
        return TResult::Read;
    case TPass::TooLarge:
        Table = TTableText();
        return TResult::TooLarge;
    default:
        Table = TTableText();
        return TResult::ReadError;
    }
}

TTableReader::TPass TTableReader::Pass(QIODevice &In)
{
    Reset(SizeHint);
    qint64 total = 0;
    for (;;) {
        const qint64 count = FillBuffer(In);
        if (count < 0)
            return TPass::ReadError;
        if (!Decoder)
            ChooseDecoder(count);
        total += count;
        if (total > MaxBytes)
            return TPass::TooLarge;
        if (count == 0)
            break;
        Table.Text.append(Decoder->toUnicode(Buffer.constData(), int(count)));
        if (CheckUtf8 && Decoder->hasFailure())
            return TPass::NotUtf8;
        TakeCompleteLines();
    }
    if (CheckUtf8 && Decoder->needsMoreData()) // the file ends inside a UTF-8 sequence
        return TPass::NotUtf8;
    TakeLastLines();
    return TPass::Done;
}

// As much as the device gives, up to one chunk; 0 at the end, -1 on a read error.
qint64 TTableReader::FillBuffer(QIODevice &In)
{
    qint64 filled = 0;
    while (filled < ChunkBytes) {
        const qint64 count = In.read(Buffer.data() + filled, ChunkBytes - filled);
        if (count < 0)
            return -1;
        if (count == 0)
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
        codec = QTextCodec::codecForLocale();
        CheckUtf8 = codec->mibEnum() == Utf8Mib;
    }
    Decoder.reset(codec->makeDecoder());
}

void TTableReader::Reset(qint64 Hint)
{
    Table = TTableText();
    Table.Separator = Separator;
    // Each byte gives at most one character; untouched capacity costs no memory.
    if (Hint > 0)
        Table.Text.reserve(int(Hint));
    Used = 0;
    ScanFrom = 0;
    LineNumber = 0;
    SawLineFeed = false;
}

void TTableReader::TakeCompleteLines()
{
    QString &text = Table.Text;
    int lineStart = Used;
    for (;;) {
        const int lineFeed = text.indexOf(QLatin1Char('\n'), ScanFrom);
        if (lineFeed < 0)
            break;
        SawLineFeed = true;
        TakeLine(lineStart, lineFeed);
        lineStart = lineFeed + 1;
        ScanFrom = lineStart;
    }
    // The unended line moves down behind the stored rows, so the text never holds what was dropped.
    const int tail = text.size() - lineStart;
    if (lineStart != Used) {
        std::memmove(text.data() + Used, text.constData() + lineStart, size_t(tail) * sizeof(QChar));
        text.resize(Used + tail);
    }
    ScanFrom = text.size();
}

void TTableReader::TakeLastLines()
{
    QString &text = Table.Text;
    if (SawLineFeed) {
        TakeLine(Used, text.size());
    } else {
        // No line feed at all: the whole text is still unended here, and carriage returns end its lines.
        int lineStart = Used;
        for (int cr; (cr = text.indexOf(QLatin1Char('\r'), lineStart)) >= 0; lineStart = cr + 1)
            TakeLine(lineStart, cr);
        TakeLine(lineStart, text.size());
    }
    text.resize(Used);
    text.squeeze();
    Table.Starts.append(Used);
    Table.Starts.squeeze();
}

// One line of the file, Table.Text[Begin, End): stored behind the rows before it (never past its own
// place, so nothing unread is overwritten), or taken as the header line, or skipped when empty.
void TTableReader::TakeLine(int Begin, int End)
{
    ++LineNumber;
    QStringView line = QStringView(Table.Text).mid(Begin, End - Begin).trimmed();
    if (line.endsWith(Separator))
        line.chop(1);
    if (line.isEmpty())
        return;
    Table.ColCount = std::max(Table.ColCount, TLineFields::Count(line, Separator));
    if (FileHasHeader && Table.Header.isEmpty()) {
        Table.Header = line.toString().split(Separator);
        return;
    }
    const int row = Table.Starts.size();
    // Lines are at most MaxTableBytes + 1, so the line number fits.
    const int offset = int(LineNumber - row);
    if (Table.LineSteps.isEmpty() || Table.LineSteps.constLast().Offset != offset)
        Table.LineSteps.append({row, offset});
    Table.Starts.append(Used);
    const int from = int(line.data() - Table.Text.constData());
    if (from != Used)
        std::memmove(Table.Text.data() + Used, line.data(), size_t(line.size()) * sizeof(QChar));
    Used += int(line.size());
}
