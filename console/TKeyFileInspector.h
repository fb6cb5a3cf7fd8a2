#pragma once

#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListLines.h"
#include "core/store/TKeyRecord.h"

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// Checks a finished key file: the FTP key file "Torvik.tvk" or a text key list, by the rules of
// TKeyListFormat that the program's own reading of key lists follows. The records pass
// through one at a time and only the first defects are kept, so a file of any size is checked in the
// same small memory. Records are checked against the one before them, which finds every disorder
// and, in an ordered file, every repeated record.
class TKeyFileInspector : public TKeyListKind
{
public:
    enum TResult { Finished, Stopped, ReadFailed };

    using THeader = TKeyListFormat::THeader;

    // Defects past this number are only counted.
    static const int MaxListedDefects = 100;

    // Gets each record in file order; false stops the reading (the records' output failed).
    using TRecordSink = std::function<bool(const TKeyRecord &)>;

    // Decides the format from the start of the open File as TKeyListFormat::Sniff does, and reads a key
    // file's header.
    TFormat Open(const QString &FileName, QIODevice &File);
    // Reads the records to the end of the file, checking each; Open must have found a key list.
    TResult ReadRecords(const TRecordSink &Sink);

    TFormat Format() const { return FileFormat; }
    const THeader &Header() const { return FileHeader; }
    // A key file shorter than its header: the header's fields are unknown.
    bool HeaderCut() const { return HeaderBytes >= 0; }
    qint64 RecordCount() const { return Records; }
    // The first MaxListedDefects defects; DefectCount() counts them all.
    const QStringList &Defects() const { return Problems; }
    qint64 DefectCount() const { return ProblemCount; }

    QStringList Summary(const QString &FileName) const;

private:
    void ReadHeader();
    void CheckLength(qint64 Body);
    TResult ReadKeyFile(const TRecordSink &Sink);
    TResult ReadTextList(const TRecordSink &Sink);
    bool TakeTextLine(const TKeyListLines::TLine &Line, const TRecordSink &Sink);
    void CheckRecord(const TKeyRecord &Record);
    bool PassOn(const TKeyRecord &Record, const TRecordSink &Sink);
    // Counts a defect; its text is made only while the list has room (a damaged file may have millions).
    template <typename TMakeText> void AddDefect(TMakeText MakeText)
    {
        if (++ProblemCount <= MaxListedDefects)
            Problems << MakeText();
    }

    QIODevice *File = nullptr;
    TFormat FileFormat = NoKeyList;
    THeader FileHeader;
    bool HeaderUnread = false;
    qint64 HeaderBytes = -1; // the size of a file shorter than the header
    qint64 Expected = 0;     // a key file's whole records, as its size says
    qint64 Position = 0;     // the number of the record or line being checked, from 1
    qint64 Records = 0;
    TKeyRecord Previous; // the last record passed on, for the order check
    qint64 RunStart = 0; // the number of the first of the records equal to Previous
    QStringList Problems;
    qint64 ProblemCount = 0;
};
