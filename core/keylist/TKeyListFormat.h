#pragma once

#include "core/store/TKeyRecord.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// What a file that a key set is read from holds: one set of names for every reader of key lists, which
// take them in as their own (TKeyListReader::KeyFile is TKeyListFormat::KeyFile). NoKeyList: named as
// a key file but none, or in TKeyListFormat::Sniff no key list at all; Table: read as a key table.
struct TKeyListKind {
    enum TFormat { Table, KeyFile, TextList, NoKeyList };
};

// The two files the key list is written into, as every reader of them takes them: the FTP key file (a
// header, then the 16-byte records) and the text key list (a line a record: the type code, a blank, the
// key, CR LF). A file is sound when it is exactly what the program writes; the checks below name what
// else it holds, and TKeyListDefects words it alike for every reader.
class TKeyListFormat : public TKeyListKind
{
public:
    static constexpr int HeaderSize = 148;
    static constexpr quint32 Signature = 0x7A340823;
    static constexpr quint32 Version = 1;
    // The start of a file that tells its format: more than the longest line of a record.
    static constexpr int SniffBytes = 64;
    static constexpr int MaxDigits = TKeyRecord::MaxDigits;
    // The record's bytes that its checksum covers: all but the reserved byte and the checksum.
    static constexpr int CheckedBytes = 14;
    // The end of a hexadecimal key in its record: the type byte and eight code bytes.
    static constexpr int CodeEnd = 9;

    // The format of a file from its first SniffBytes bytes (all of them when it is shorter). Only the
    // signature makes a key file, whatever the name: read as records, a file of zeros named .tvk would
    // give millions of them. A text key list starts with a record's line; an empty file is an empty list,
    // but not under the key file's name, where it is a key file that was never written.
    static TFormat Sniff(const QByteArray &Start, const QString &FileName);
    // The key file's name when it is saved into a chosen folder.
    static QString KeyFileName() { return QStringLiteral("Torvik.tvk"); }
    static bool HasKeyFileName(const QString &FileName);

    struct THeader {
        quint32 Signature = 0;
        quint32 RecordSize = 0;
        quint32 Version = 0;
        quint32 Count = 0;
        quint32 Time = 0;
        bool ReservedZero = true; // bytes 20-147
    };
    enum THeaderFault { WrongRecordSize = 1, WrongVersion = 2, ReservedSet = 4 };
    enum TLengthFault { ExtraBytes = 1, CutRecord = 2, CountDiffers = 4 };
    enum TRecordFault {
        WrongCheckSum = 1,
        ReservedByteSet = 2,
        UnknownType = 4,
        NotDigits = 8,
        BytesAfterKey = 16
    };

    // The HeaderSize bytes of a key file of Count records written at Time (as TKeyListWriter::KeyFileTime
    // gives it).
    static QByteArray WriteHeader(int Count, quint32 Time);
    // Data: HeaderSize bytes.
    static THeader ReadHeader(const char *Data);
    // THeaderFault flags; the signature is the one that made the file a key file.
    static int HeaderFaults(const THeader &Header);
    // TLengthFault flags of the Body bytes after the header. Bytes past the records the header counts are
    // extra (and nothing else), not the rest of a cut record.
    static int LengthFaults(qint64 Body, quint32 Count);
    // TRecordFault flags: none for exactly the records that the program builds from key texts.
    static int RecordFaults(const TKeyRecord &Record);
    static bool KnownType(quint8 Type);

    // A line of the text key list without its line end, written as the program writes it for a record of
    // some type code below 256 (whether a known one, KnownType tells): the code without leading zeros, a
    // blank, then for type 4 up to 12 digits, for any other type 16 lower-case hexadecimal digits.
    static bool ParseLine(const QByteArray &Line, TKeyRecord *Record);

    enum TRecordsRead { AllRead, TakeStopped, ReadFailed };
    // Reads Count records of a key file's body from In, a chunk at a time, and gives them to Take in file
    // order until it returns false. A short read is a failure: a regular file gives what its size promised.
    static TRecordsRead ReadRecords(QIODevice &In, qint64 Count,
                                    const std::function<bool(const TKeyRecord &)> &Take);
};
