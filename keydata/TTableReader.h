#pragma once

#include "keydata/TTableText.h"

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
    enum class TResult { Read, ReadError, TooLarge };
    // A table file holds at most this many bytes: its text must fit one string of the toolkit (about
    // 1 G characters) while it is read, and the bound keeps a table's memory well within reach (usually
    // about a byte per file byte).
    static const qint64 MaxTableBytes;

    TTableReader(QChar Separator, bool FileHasHeader, qint64 MaxBytes = MaxTableBytes);
    ~TTableReader();
    TTableReader(const TTableReader &) = delete;
    TTableReader &operator=(const TTableReader &) = delete;

    // Reads In from its current position to its end. A file that is not UTF-8 after all is read again
    // from its start, so In must be able to seek back then.
    TResult Read(QIODevice &In);
    // The table read; complete only after Read() gave TResult::Read.
    TTableText TakeTable() { return std::move(Table); }

private:
    enum class TPass { Done, NotUtf8, ReadError, TooLarge };

    TPass Pass(QIODevice &In);
    qint64 FillBuffer(QIODevice &In);
    void ChooseDecoder(qint64 HeadBytes);
    void Reset(qint64 SizeHint);
    void TakeCompleteLines();
    void TakeLastLines();
    void TakeLine(QStringView Line);
    bool MakeRoom(int Bytes);

    const QChar Separator;
    const bool FileHasHeader;
    const qint64 MaxBytes;
    QByteArray Buffer;
    std::unique_ptr<QTextDecoder> Decoder;
    bool CheckUtf8 = false; // the UTF-8 reading may still turn out to be wrong
    qint64 SizeHint = 0;

    TTableText Table;
    int Used = 0;          // Table.Text holds the stored rows up to here, then room for more
    QString Pending;       // the text read but not yet stored: the line not yet ended
    int ScanFrom = 0;      // Pending holds no LF before this
    bool TextFull = false; // a line did not fit into the table's text
    qint64 LineNumber = 0;
    bool SawLineFeed = false;
};
