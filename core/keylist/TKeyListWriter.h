#pragma once

#include "core/store/TKeyRecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

class QIODevice;
class TKeyDataUtil;

// Writes a key list into its two files, the text key list and the FTP key file, and is the one place a
// key is put as text: every line, every shown key comes from TextLine.
class TKeyListWriter
{
public:
    // Told "Сохранение", the record count and the records written so far; at the end an empty text.
    using TProgress = std::function<void(const QString &Text, int MaxVal, int CurVal)>;

    // The record's line of the text key list, CR LF included.
    static QByteArray TextLine(const TKeyRecord &Key);
    // The line without its line end: "1 0000000000000abc".
    static QString LineText(const TKeyRecord &Key);
    // The key alone, without the type code and the blank.
    static QString KeyText(const TKeyRecord &Key);
    // Seconds since 1970 UTC, low 32 bits, as the key file header stores them.
    static quint32 KeyFileTime();

    // Writes Keys in one of the two formats through one buffer, reporting progress every 16 records
    // and letting pending events run before the first record and then about every 20 ms; false as soon
    // as Out takes fewer bytes than given.
    static bool WriteKeys(QIODevice &Out, const QVector<TKeyRecord> &Keys, bool TextList,
                          const TProgress &Progress = {});
    // Writes Keys to the file through TSafeFile and ends the progress; the result text, empty on success.
    static QString SaveKeyFile(const QString &FileName, const QVector<TKeyRecord> &Keys, bool TextList,
                               const TProgress &Progress = {});

    // The same for the key store's list, reporting through the store's progress signal.
    static bool WriteKeys(TKeyDataUtil &Store, QIODevice &Out, bool TextList);
    static QString SaveKeyFile(TKeyDataUtil &Store, const QString &FileName, bool TextList);
};
