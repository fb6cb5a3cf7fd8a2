#pragma once

#include "core/store/TKeyRecord.h"

#include <QObject>
#include <QString>
#include <QVector>

class TTorvikDvc;

// The device write procedure: sends a key list through a device link in blocks of BlockRecords records,
// in list order, stops at the first block the device does not acknowledge, sends "#S" after a fully
// acknowledged list and closes the port. It blocks on the link's exchanges: it runs on the thread that
// owns the link.
class TKeyBlockWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int BlockRecords = 10;
    // The key blocks the device acknowledged, of all the blocks of the set.
    struct TBlocksWritten {
        int Acknowledged = 0;
        int Total = 0;
    };

    explicit TKeyBlockWriter(TTorvikDvc &Device);

    // Empty when the device took every block, else the message why not.
    QString WriteToDevice(const QVector<TKeyRecord> &Keys);
    TBlocksWritten BlocksWritten() const { return Written; }

signals:
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);

private:
    TTorvikDvc &Device;
    TBlocksWritten Written;
};
