// Random bytes as a key file or text key list, under either name: the reading of key lists (for diff,
// write and the check window) and the file check of the console must agree on every file, and a list
// that is read must be exactly what the program writes. The line cutter under random kept lengths.
#include "TFuzzChecks.h"
#include "console/TKeyFileInspector.h"
#include "core/check/TKeyListReader.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListLines.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TInputFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

void CheckLines(const QByteArray &Bytes, int KeptBytes)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    TKeyListLines lines(buffer, KeptBytes);
    TKeyListLines::TLine line;
    int count = 0;
    while (lines.Next(line) == TKeyListLines::Line) {
        ++count;
        FuzzRequire(line.Text.size() <= KeptBytes, "kept bytes bound");
        FuzzRequire(!line.Text.contains('\n'), "a line holds no LF");
        FuzzRequire(!line.EndsWithCrLf || line.Cut || Bytes.contains(line.Text + "\r\n"), "CR LF taken off");
    }
    const int lineFeeds = Bytes.count('\n');
    const bool lastOpen = !Bytes.isEmpty() && !Bytes.endsWith('\n');
    FuzzRequire(count == lineFeeds + (lastOpen ? 1 : 0), "one line a LF, and the last one");
}

// The records of a file the program would write for them, header fields aside.
QByteArray Written(const QVector<TListedKey> &Keys, bool TextList)
{
    QByteArray bytes;
    for (const TListedKey &key : Keys)
        bytes += TextList ? TKeyListWriter::TextLine(key.Record)
                          : QByteArray(reinterpret_cast<const char *>(&key.Record), KeyRecordSize);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static QTemporaryDir dir;
    if (Size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(Data + 1), int(Size - 1));
    CheckLines(bytes, 1 + Data[0] % 64);
    const QString name = dir.filePath(Data[0] & 0x80 ? QStringLiteral("k.tvk") : QStringLiteral("k.txt"));
    QFile out(name);
    FuzzRequire(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size(),
                "fixture written");
    out.close();

    TKeyListReader reader;
    const QString error = reader.ReadList(name);
    const bool taken = error.isEmpty() && reader.OrderError().isEmpty();

    QFile file(name);
    FuzzRequire(TInputFile::OpenRegular(file), "fixture opened");
    TKeyFileInspector inspector;
    QVector<TKeyRecord> records;
    const bool keyList = inspector.Open(name, file) != TKeyFileInspector::NoKeyList;
    if (keyList)
        FuzzRequire(inspector.ReadRecords([&](const TKeyRecord &Record) {
            records.append(Record);
            return true;
        }) == TKeyFileInspector::Finished,
                    "inspected to the end");
    FuzzRequire(taken == (keyList && inspector.DefectCount() == 0), "sound for the reader as for inspect");
    if (!error.isEmpty())
        return 0;
    const bool textList = reader.Format() == TKeyListReader::TextList;
    FuzzRequire(keyList && textList == (inspector.Format() == TKeyFileInspector::TextList), "one format");
    FuzzRequire(records.size() == reader.Entries().size(), "the same records");
    for (int i = 0; i < records.size(); ++i)
        FuzzRequire(records[i] == reader.Entries()[i].Record && reader.Entries()[i].Line == i + 1,
                    "the same records in the same places");
    for (const TListedKey &key : reader.Entries()) {
        CheckRecord(key.Record);
        FuzzRequire(TKeyListFormat::KnownType(key.Record.Type), "known type");
    }
    FuzzRequire(Written(reader.Entries(), textList) ==
                    (textList ? bytes : bytes.mid(TKeyListFormat::HeaderSize)),
                "a list read is what the program writes");
    return 0;
}
