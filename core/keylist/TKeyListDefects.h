#pragma once

#include "core/keylist/TKeyListFormat.h"

#include <QString>

// The words for what a key file or text key list holds beyond what the program writes, found by the
// checks of TKeyListFormat: one text a defect for every reader of key lists (the file check of the
// console, and the reading of a list to compare or write back in the console and the window).
class TKeyListDefects
{
public:
    // Of a line that is no record's line, this many bytes are kept to be shown.
    static const int KeptLineBytes = 4 * (200 + 1);

    // A key file of Size bytes, shorter than its header.
    static QString HeaderCut(qint64 Size);
    // One TKeyListFormat::THeaderFault.
    static QString HeaderFault(int Fault, const TKeyListFormat::THeader &Header);
    // One TKeyListFormat::TLengthFault of the Body bytes after the header.
    static QString LengthFault(int Fault, qint64 Body, quint32 Count);
    // One TKeyListFormat::TRecordFault of the record numbered Number, from 1.
    static QString RecordFault(int Fault, const TKeyRecord &Record, qint64 Number);
    // A line of a text key list, numbered from 1: not a record's line (Text: its start), of an unknown
    // type, or without CR LF at its end.
    static QString BadLine(qint64 Number, const QByteArray &Text);
    static QString UnknownLineType(qint64 Number, quint8 Type);
    static QString NoCrLf(qint64 Number);
    // A list that is not read because of Defect.
    static QString NotRead(const QString &FileName, const QString &Defect);
};
