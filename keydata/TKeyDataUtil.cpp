/*
 * Keeps the sorted list of key records and writes it to a key file, a text list or the device.
 * Records come from MakeKey(), which fills in the checksum, and enter one at a time through
 * InsertKey() or in bulk through AssignKeys(); both leave the list ascending and free of equal
 * records, and both depend on the record's < and == agreeing. SaveKeyFile() and WriteToDevice()
 * walk the finished list, return an empty string on success and an error text otherwise, and end
 * the progress display either way.
 */
#include "keydata/TKeyDataUtil.h"

#include "device/TTorvikDvc.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TSafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDevice>
#include <QtEndian>
#include <algorithm>

namespace {

const int MaxDigits = 12;
const int KeyFileHeaderSize = 148;
const quint32 KeyFileSignature = 0x7A340823;
const int BlockRecords = 10;
const int ProgressStep = 16;

void AppendLe32(QByteArray &Out, quint32 Value)
{
    char bytes[4];
    qToLittleEndian(Value, bytes);
    Out.append(bytes, 4);
}

QByteArray RecordBytes(const TKeyRecord &Key)
{
    // The record's bytes in memory are the file format, and WriteToDevice() sends the same bytes
    // as hex, so a change to the layout of TKeyRecord changes both.
    return QByteArray(reinterpret_cast<const char *>(&Key), KeyRecordSize);
}

} // namespace

TKeyDataUtil::TKeyDataUtil() : QObject(nullptr) {}

TKeyDataUtil::~TKeyDataUtil() = default;

void TKeyDataUtil::Clear() { Keys.clear(); }

void TKeyDataUtil::InsertKey(const TKeyRecord &Key)
{
    const auto place = std::lower_bound(Keys.begin(), Keys.end(), Key);
    if (place != Keys.end() && *place == Key)
        return;
    Keys.insert(place, Key);
}

void TKeyDataUtil::AddKey(int Type, const QString &Text) { InsertKey(MakeKey(Type, Text)); }

void TKeyDataUtil::AssignKeys(const QVector<TKeyRecord> &Records, QVector<TDuplicate> *Duplicates)
{
    struct TEntry {
        TKeyRecord Key;
        int Index;
    };
    std::vector<TEntry> entries;
    entries.reserve(size_t(Records.size()));
    for (int i = 0; i < Records.size(); ++i)
        entries.push_back({Records[i], i});
    // Stable, so that among equal records the one offered first comes first and is the one kept.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry &A, const TEntry &B) { return A.Key < B.Key; });
    Keys.clear();
    Keys.reserve(int(entries.size()));
    int keptIndex = -1;
    for (const TEntry &entry : entries) {
        // Sorting has put equal records side by side, so comparing with the last one kept is
        // enough. Offered K2, K1, K2, the list becomes K1, K2 and the duplicate is {2, 0}:
        // position 2 repeats position 0.
        if (!Keys.isEmpty() && Keys.constLast() == entry.Key) {
            if (Duplicates)
                Duplicates->append({entry.Index, keptIndex});
            continue;
        }
        Keys.append(entry.Key);
        keptIndex = entry.Index;
    }
    if (Duplicates)
        std::sort(Duplicates->begin(), Duplicates->end(),
                  [](const TDuplicate &A, const TDuplicate &B) { return A.Index < B.Index; });
}

TKeyRecord TKeyDataUtil::MakeKey(int Type, const QString &Text, bool *Readable)
{
    TKeyRecord key;
    key.Type = quint8(Type);
    bool readable = false;
    if (key.Type == ktDigits) {
        int count = 0;
        // Other characters are skipped and not refused, so "12-34" gives 1234; digits after the
        // twelfth are ignored.
        for (const QChar ch : Text) {
            if (count == MaxDigits)
                break;
            // A digit whose low byte is 0 (such as U+A900) would end the digit string early and leave
            // digits behind it, so it is not taken.
            if (ch.isDigit() && (ch.unicode() & 0xFF) != 0)
                key.Digits[count++] = quint8(ch.unicode() & 0xFF);
        }
        readable = count > 0;
    } else {
        key.SetCode(Text.toULongLong(&readable, 16));
    }
    // The checksum is computed from the fields set above, so it has to come after them.
    key.UpdateCheckSum();
    if (Readable)
        *Readable = readable;
    return key;
}

QByteArray TKeyDataUtil::TextLine(const TKeyRecord &Key)
{
    QByteArray line = QByteArray::number(Key.Type) + ' ';
    // A code is written with leading zeros to 16 digits, because the reader takes no other length:
    // 0xFF becomes fourteen zeros and "ff".
    if (Key.Type == ktDigits)
        line.append(reinterpret_cast<const char *>(Key.Digits), Key.DigitCount());
    else
        line.append(QByteArray::number(Key.Code(), 16).rightJustified(16, '0'));
    return line + "\r\n";
}

QByteArray TKeyDataUtil::KeyFileHeader(int Count, quint32 Time)
{
    QByteArray header;
    header.reserve(KeyFileHeaderSize);
    AppendLe32(header, KeyFileSignature);
    AppendLe32(header, KeyRecordSize);
    AppendLe32(header, 1);
    AppendLe32(header, quint32(Count));
    AppendLe32(header, Time);
    // The five words take 20 bytes; 128 zero bytes fill the header up to 148, where the records
    // begin.
    header.append(KeyFileHeaderSize - header.size(), '\0');
    return header;
}

quint32 TKeyDataUtil::KeyFileTime() { return quint32(QDateTime::currentSecsSinceEpoch()); }

QString TKeyDataUtil::SaveKeyFile(const QString &FileName, bool TextList)
{
    TSafeFile file(FileName);
    if (!file.Open()) {
        EndProgress();
        return QStringLiteral("Ошибка открытия файла ") + FileName;
    }
    const bool written = WriteKeys(*file.Device(), TextList) && file.Commit();
    EndProgress();
    if (!written)
        return QStringLiteral("Ошибка записи файла ") + FileName;
    return QString();
}

// Every write is checked: a short count is a failure here even though Qt does not call it an error.
bool TKeyDataUtil::WriteKeys(QIODevice &Out, bool TextList)
{
    auto put = [&Out](const QByteArray &Data) { return Out.write(Data) == Data.size(); };
    if (!TextList && !put(KeyFileHeader(Keys.size(), KeyFileTime())))
        return false;
    for (int i = 0; i < Keys.size(); ++i) {
        QCoreApplication::processEvents();
        if (!put(TextList ? TextLine(Keys[i]) : RecordBytes(Keys[i])))
            return false;
        if (i % ProgressStep == 0)
            emit SignSetProgressState(QStringLiteral("Сохранение"), Keys.size(), i);
    }
    return true;
}

QString TKeyDataUtil::WriteToDevice()
{
    QString result;
    const int count = Keys.size();
    for (int first = 0; first < count && result.isEmpty(); first += BlockRecords) {
        QCoreApplication::processEvents();
        emit SignSetProgressState(QStringLiteral("Запись"), count, first);
        const int inBlock = std::min(BlockRecords, count - first);
        const QByteArray block(reinterpret_cast<const char *>(Keys.constData() + first),
                               inBlock * KeyRecordSize);
        // Record numbers count from 1. With 23 keys the blocks start at 1, 11 and 21 and hold 10,
        // 10 and 3 records; the last is flagged because 20 + 3 reaches 23.
        result = TorvikDvc->WriteKeyBlock(uint(first + 1), QString::fromLatin1(block.toHex()),
                                          first + inBlock >= count);
    }
    // An empty list gets here too: no block is sent, yet FinishKeyWrite() is still called.
    if (result.isEmpty())
        TorvikDvc->FinishKeyWrite();
    TorvikDvc->Close();
    EndProgress();
    return result;
}

void TKeyDataUtil::EndProgress() { emit SignSetProgressState(QString(), 0, 0); }
