#pragma once

#include "keydata/TKeyRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Checks a finished key file: the FTP key file "Torvik.tvk" or a text key list.
class TKeyFileInspector
{
public:
    enum TFormat { KeyFile, TextList };

    struct THeader {
        quint32 Signature = 0;
        quint32 RecordSize = 0;
        quint32 Version = 0;
        quint32 Count = 0;
        quint32 Time = 0;
    };

    // A key file is known by its signature or by the suffix .tvk; everything else is read as a text list.
    void Inspect(const QString &FileName, const QByteArray &Bytes);

    TFormat Format() const { return FileFormat; }
    const THeader &Header() const { return FileHeader; }
    const QVector<TKeyRecord> &Records() const { return Keys; }
    const QStringList &Defects() const { return Problems; }

    QStringList Summary(const QString &FileName) const;
    QJsonObject ToJson(const QString &FileName) const;

private:
    void InspectKeyFile(const QByteArray &Bytes);
    void InspectTextList(const QByteArray &Bytes);
    void CheckRecord(int Number, const TKeyRecord &Record);
    void CheckOrder(const QString &Unit);

    TFormat FileFormat = TextList;
    THeader FileHeader;
    QVector<TKeyRecord> Keys;
    QStringList Problems;
};
