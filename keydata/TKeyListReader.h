#pragma once

#include "keydata/TKeyList.h"
#include "settings/TImportParams.h"

#include <QString>

class TKeyDataModel;

// Reads a key set from a file for comparing and writing back: a key file (Torvik.tvk) or a text key list
// record by record as it stands, or a table built into keys as the list building does. Key lists are read
// only up to MaxListBytes, and only from regular files.
class TKeyListReader
{
public:
    enum TFormat { Table, KeyFile, TextList };
    static const qint64 MaxListBytes = 64 * 1024 * 1024;

    // What a file holds, judged from its name and first bytes: a key file by its signature or the suffix
    // .tvk, a text key list when its first line is one (or, named .txt, when it has no line at all),
    // otherwise a table. A file that cannot be read counts as a table, whose reading then reports why.
    static TFormat Sniff(const QString &FileName);

    // Reads a file of any of the three formats; the result is empty on success, else the message.
    QString Read(const QString &FileName, const TImportParams &Params);
    // Reads a key file or text key list; every record must be one the program writes.
    QString ReadList(const QString &FileName);
    // The keys of a loaded table, each with its file line, in row order.
    void ReadTable(const TKeyDataModel &Model, const TImportParams &Params);

    TFormat Format() const { return ListFormat; }
    // The records in the order of the file.
    const QVector<TListedKey> &Entries() const { return Keys; }
    // The key set: ascending, the first of equal keys kept.
    TKeyList Ordered() const { return TKeyLists::Ordered(Keys); }
    // Empty when the records are ascending without equal ones, as every list the program writes is;
    // otherwise the message naming the first record out of place.
    QString OrderError() const;
    // Where a key stands, for messages: "строка 12" or, in a key file, "запись 3".
    static QString Place(TFormat Format, int Line);
    QString Where(int Line) const { return Place(ListFormat, Line); }

private:
    QString ParseKeyFile(const QByteArray &Bytes);
    QString ParseTextList(const QByteArray &Bytes);

    QString FileName;
    TFormat ListFormat = Table;
    QVector<TListedKey> Keys;
};
