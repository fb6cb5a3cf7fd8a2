#pragma once

#include "core/keylist/TKeyList.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/params/TImportParams.h"
#include "core/table/workbook/TWorkbookSheet.h"

#include <QString>

class QFile;
class TKeyDataModel;

// Reads a key set from a file for comparing and writing back: a key file (Torvik.tvk) or a text key list
// record by record as it stands, or a table built into keys as the list building does. A key list is
// taken only when it is exactly what the program writes (the rules of TKeyListFormat, which inspect
// checks too), only from a regular file, and only up to the records a write can hold.
class TKeyListReader : public TKeyListKind
{
public:
    // How many records a key list may have: as many as a table may give a write, and no more than the
    // memory available holds while a set is compared or written.
    struct TLimits {
        qint64 MaxRecords = 0;
        static TLimits ForThisMachine();
    };
    // A record of a key list in memory: its place (20 bytes), the records of the write or of a count
    // (16), and for a list out of order its sort keys, sorted records and ordered list (52).
    static constexpr qint64 MemoryPerRecord = 88;

    explicit TKeyListReader(const TLimits &Limits = TLimits::ForThisMachine());

    // What a file holds, judged from its first bytes as TKeyListFormat::Sniff does; anything else is a
    // table, except under the key file's name. A file that cannot be read counts as a table, whose
    // reading then reports why.
    static TFormat Sniff(const QString &FileName);

    // Reads a file of any of the formats; the result is empty on success, else the message.
    QString Read(const QString &FileName, const TImportParams &Params);
    // Reads a key file or text key list; every record must be one the program writes.
    QString ReadList(const QString &FileName);
    // Reads a key file or text key list that may go to the device as it stands: ReadList, and its records
    // in the order the program writes them (OrderError).
    QString ReadWritable(const QString &FileName);
    // The keys of a loaded table, each with its file line, in row order.
    void ReadTable(const TKeyDataModel &Model, const TImportParams &Params);

    TFormat Format() const { return ListFormat; }
    // The sheet a table was read from, when it was a workbook.
    const TWorkbookSheet &Sheet() const { return FromSheet; }
    // The records in the order of the file.
    const QVector<TListedKey> &Entries() const { return Keys; }
    // The key set: ascending, the first of equal keys kept. A list already in order is given as it is.
    TKeyList Ordered() const { return TKeyLists::Ordered(Keys); }
    // Empty when the records are ascending without equal ones, as every list the program writes is;
    // otherwise the message naming the first record out of place.
    QString OrderError() const;
    // Where a key stands, for messages: "строка 12" or, in a key file, "запись 3".
    static QString Place(TFormat Format, int Line);
    QString Where(int Line) const { return Place(ListFormat, Line); }

private:
    QString ReadKeyFile(QFile &File);
    QString ReadTextList(QFile &File);
    QString TooManyRecords() const;

    TLimits Limits;
    QString FileName;
    TFormat ListFormat = Table;
    TWorkbookSheet FromSheet;
    QVector<TListedKey> Keys;
};
