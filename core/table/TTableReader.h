#pragma once

#include "core/table/TTableText.h"
#include "core/table/TUtf8Check.h"

#include <QByteArray>
#include <memory>

class QIODevice;
class QTextDecoder;

// Reads a key table from a device chunk by chunk, never holding the whole file, and keeps its rows the
// way the table model holds them. The encoding: a byte-order mark (UTF-8, UTF-16, UTF-32) decides;
// otherwise the local code page, except that on a UTF-8 system a file that is not valid UTF-8 is read
// as Windows-1251, the tables' usual export code page. A line ends at LF (a CR before it goes with the
// trimming); a file without any LF but with CRs, as old spreadsheet exports write it, is split at CR.
class TTableReader
{
public:
    enum class TResult { Read, ReadError, TooLarge, TooManyRows, LineTooLong };
    // What a table may be. A table needs about three bytes of memory a file byte while its key list is
    // built (the text, the rows' starts, the sort keys and the list), so the file may take a third of
    // the memory available when it is opened.
    struct TLimits {
        qint64 MaxBytes = 0;
        // Rows and the file's lines: every list of rows stays within one toolkit container (2 GiB in
        // Qt 5), the largest being the check window's listed keys, 20 bytes each.
        int MaxRows = 100000000;
        // Each line is decoded whole before it is stored.
        int MaxLineUnits = 64 << 20;
        // The text's blocks; a longer row gets a block of its own.
        int BlockBytes = 1 << 30;

        static TLimits ForThisMachine();
    };
    static const qint64 MemoryPerFileByte = 3;
    // Where the system does not tell its memory: what a usual office computer holds.
    static const qint64 UnknownMemoryMaxBytes = 4ll << 30;

    TTableReader(QChar Separator, bool FileHasHeader, const TLimits &Limits = TLimits::ForThisMachine());
    ~TTableReader();
    TTableReader(const TTableReader &) = delete;
    TTableReader &operator=(const TTableReader &) = delete;

    // Reads In from its current position to its end. A file that is not UTF-8 after all is read again
    // from its start, so In must be able to seek back then.
    TResult Read(QIODevice &In);
    // The table read; complete only after Read() gave TResult::Read.
    TTableText TakeTable() { return std::move(Table); }
    const TLimits &Limits() const { return Bounds; }

private:
    // ReadAsText: a UTF-8 file that the byte reading cannot store as it is (lines split at CR alone): read
    // again from the start through the decoded text.
    enum class TPass { Done, NotUtf8, ReadAsText, Failed };

    TPass Pass(QIODevice &In);
    qint64 FillBuffer(QIODevice &In);
    void ChooseDecoder(qint64 HeadBytes);
    void Reset(qint64 SizeHint);
    void TakeCompleteLines();
    void TakeLastLines();
    void TakeLine(QStringView Line);
    void StoreLine(QStringView Line);
    TPass TakeChunkBytes(int Count);
    TPass TakeLastByteLine();
    void TakeByteLine(const char *Begin, const char *End);
    void StoreBytes(const char *Begin, const char *End);
    void StoreDecoded(const char *Begin, const char *End);
    void AddRow();
    template <typename TExactBytes> uchar *RoomFor(qint64 Most, TExactBytes ExactBytes);
    void StartBlock(qint64 Room);

    const QChar Separator;
    const bool FileHasHeader;
    const TLimits Bounds;
    QByteArray Buffer;
    std::unique_ptr<QTextDecoder> Decoder;
    bool CheckUtf8 = false; // the UTF-8 reading may still turn out to be wrong
    // A UTF-8 file is stored from its bytes, which already are the table's text for the usual lines: the
    // decoder only checks them. Off for the second reading of a file and for a device that cannot seek.
    bool ByBytes = false;
    bool MayReadByBytes = true;
    QByteArray PendingBytes; // the bytes read but not yet stored, when reading by bytes
    TUtf8Check Utf8;         // what checks them instead of the decoder
    qint64 SizeHint = 0;

    TTableText Table;
    int Used = 0;     // the last block's text holds its stored rows up to here, then room for more
    QString Pending;  // the text read but not yet stored: the line not yet ended
    int ScanFrom = 0; // Pending holds no line end before this
    qint64 LineNumber = 0;
    bool SawLineFeed = false;
    // A line longer than any allowed and without a line feed so far: only a file that ends its lines
    // with CR alone can still be read, and from here on it is split at CR.
    bool SplitAtCr = false;
    TResult Failure = TResult::Read; // what stopped the reading, if anything did
};
