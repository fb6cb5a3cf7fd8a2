#pragma once

#include "core/store/TKeyRecord.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QVector>
#include <functional>

// The key list: 16-byte key records in ascending order without equal records, and the operations
// that fill it from key texts (its files are TKeyListWriter's, the device write TKeyBlockWriter's).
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
    // The same for Count records that RecordAt gives: asked once each in order 0, 1, ..., and once more
    // for a kept record that its sort key does not rebuild (never one that MakeKey made); it must give
    // the same record every time. Neither the caller nor the sorting needs a list of all records.
    // KeptIndexes, when given, receives the position in 0, 1, ... of each record of the list.
    void AssignKeys(int Count, const std::function<TKeyRecord(int)> &RecordAt,
                    QVector<TDuplicate> *Duplicates = nullptr, QVector<int> *KeptIndexes = nullptr);
    // Takes Records as the list as they stand: they must be ascending without equal records, as a list
    // that AssignKeys built or a key list file in the program's order is. Nothing is sorted or copied.
    void SetOrderedKeys(const QVector<TKeyRecord> &Records);
    const QVector<TKeyRecord> &GetKeys() const { return Keys; }

    // Builds the record of a key text. Readable, when given, tells whether the text was a number of its
    // type (an unreadable hexadecimal text gives the value 0; a digit text without digits is unreadable).
    // A number's digits are stored as ASCII digits, whatever script the text writes them in.
    static TKeyRecord MakeKey(int Type, QStringView Text, bool *Readable = nullptr);
    // A number as QString::toULongLong(Ok, Base) reads it (Base 10 or 16), straight from the characters:
    // blanks around it, one leading '+', in base 16 a "0x" before a digit; anything else, no digit at
    // all, or a value beyond 64 bits gives 0 and false.
    static quint64 ReadNumber(QStringView Text, int Base, bool *Ok = nullptr);

signals:
    // The progress of what is done with the list (TKeyListWriter reports its writing through it).
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    QVector<TKeyRecord> Keys;
};
