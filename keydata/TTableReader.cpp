#include "keydata/TTableReader.h"

#include "keydata/TLineFields.h"

#include <QIODevice>
#include <QTextCodec>
#include <algorithm>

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
        Pending.append(Decoder->toUnicode(Buffer.constData(), int(count)));
        if (CheckUtf8 && Decoder->hasFailure())
            return TPass::NotUtf8;
        TakeCompleteLines();
        if (TextFull)
            return TPass::TooLarge;
    }
    if (CheckUtf8 && Decoder->needsMoreData()) // the file ends inside a UTF-8 sequence
        return TPass::NotUtf8;
    TakeLastLines();
    return TextFull ? TPass::TooLarge : TPass::Done;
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
    // About a byte a file byte; untouched room costs no memory, and the text grows where it must.
    Table.Text.resize(int(std::min<qint64>(std::max<qint64>(Hint, ChunkBytes), TTableText::MaxTextBytes)));
    Used = 0;
    Pending.clear();
    ScanFrom = 0;
    TextFull = false;
    LineNumber = 0;
    SawLineFeed = false;
}

void TTableReader::TakeCompleteLines()
{
    int lineStart = 0;
    for (;;) {
        const int lineFeed = Pending.indexOf(QLatin1Char('\n'), ScanFrom);
        if (lineFeed < 0)
            break;
        SawLineFeed = true;
        TakeLine(QStringView(Pending).mid(lineStart, lineFeed - lineStart));
        lineStart = lineFeed + 1;
        ScanFrom = lineStart;
    }
    Pending.remove(0, lineStart); // only the unended line stays
    ScanFrom = Pending.size();
}

void TTableReader::TakeLastLines()
{
    const QStringView text(Pending);
    if (SawLineFeed) {
        TakeLine(text);
    } else {
        // No line feed at all: the whole text is still unended here, and carriage returns end its lines.
        int lineStart = 0;
        for (int cr; (cr = int(text.indexOf(QLatin1Char('\r'), lineStart))) >= 0; lineStart = cr + 1)
            TakeLine(text.mid(lineStart, cr - lineStart));
        TakeLine(text.mid(lineStart));
    }
    Pending = QString();
    Table.Text.resize(Used);
    Table.Text.squeeze();
    Table.Starts.append(Used);
    Table.Starts.squeeze();
}

// One line of the file: stored behind the rows before it, or taken as the header line, or skipped
// when empty.
void TTableReader::TakeLine(QStringView Line)
{
    ++LineNumber;
    QStringView line = Line.trimmed();
    if (line.endsWith(Separator))
        line.chop(1);
    if (line.isEmpty() || TextFull)
        return;
    Table.ColCount = std::max(Table.ColCount, TLineFields::Count(line, Separator));
    if (FileHasHeader && Table.Header.isEmpty()) {
        Table.Header = line.toString().split(Separator);
        return;
    }
    if (!MakeRoom(3 * int(line.size())))
        return;
    const int row = Table.Starts.size();
    // Lines are at most MaxTableBytes + 1, so the line number fits.
    const int offset = int(LineNumber - row);
    if (Table.LineSteps.isEmpty() || Table.LineSteps.constLast().Offset != offset)
        Table.LineSteps.append({row, offset});
    Table.Starts.append(Used);
    Used += TTableText::PutUnits(line, reinterpret_cast<uchar *>(Table.Text.data()) + Used);
}

// Room for Bytes more in the text, which grows by half at a time; false (and TextFull) when the text
// cannot hold them: only characters that take three bytes each come so far.
bool TTableReader::MakeRoom(int Bytes)
{
    const int room = Table.Text.size();
    if (Bytes <= room - Used)
        return true;
    if (Bytes > TTableText::MaxTextBytes - Used) {
        TextFull = true;
        return false;
    }
    Table.Text.resize(int(std::min<qint64>(std::max<qint64>(qint64(Used) + Bytes, room + qint64(room) / 2),
                                           TTableText::MaxTextBytes)));
    return true;
}
