#pragma once

#include "keydata/TKeyRecord.h"

#include <QObject>
#include <QString>
#include <QVector>

class QIODevice;

// The key list: 16-byte key records in ascending order without equal records, and the operations
// that fill it from key texts and deliver it to a key list file or to the device.
class TKeyDataUtil : public QObject
{
    Q_OBJECT
public:
    // A record dropped because an equal one came earlier: both as positions in the offered sequence.
    struct TDuplicate {
        int Index;
        int FirstIndex;
    };

    TKeyDataUtil();
    ~TKeyDataUtil() override;

    void Clear();
    // Ordered insertion of one record; a record equal to one already held is dropped.
    void InsertKey(const TKeyRecord &Key);
    void AddKey(int Type, const QString &Text);
    // Replaces the list with Records in order, keeping the first of equal records; the same result as
    // Clear() and InsertKey() for each, in O(n log n).
    void AssignKeys(const QVector<TKeyRecord> &Records, QVector<TDuplicate> *Duplicates = nullptr);
    const QVector<TKeyRecord> &GetKeys() const { return Keys; }

    // Builds the record of a key text. Readable, when given, tells whether the text was a number of its
    // type (an unreadable hexadecimal text gives the value 0; a digit text without digits is unreadable).
    static TKeyRecord MakeKey(int Type, const QString &Text, bool *Readable = nullptr);

    QString SaveKeyFile(const QString &FileName, bool TextList);
    QString WriteToDevice();

    // The record's line of the text key list, CR LF included.
    static QByteArray TextLine(const TKeyRecord &Key);
    static QByteArray KeyFileHeader(int Count, quint32 Time);
    // Seconds since 1970 UTC, low 32 bits, as the key file header stores them.
    static quint32 KeyFileTime();
    // Writes the list in one of the two formats, letting events run before each record; false as soon
    // as Out takes fewer bytes than given.
    bool WriteKeys(QIODevice &Out, bool TextList);

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    void EndProgress();

    QVector<TKeyRecord> Keys;
};
