/*
 * Writes a key set to the device block by block, each waiting for the result of the one before.
 * The first error ends the loop and becomes the result; FinishKeyWrite is called only if no block
 * failed, and the device is closed either way.
 */
#include "core/device/TKeyBlockWriter.h"

#include "core/device/TTorvikDvc.h"

#include <algorithm>

TKeyBlockWriter::TKeyBlockWriter(TTorvikDvc &Device) : QObject(nullptr), Device(Device) {}

QString TKeyBlockWriter::WriteToDevice(const QVector<TKeyRecord> &Keys)
{
    QString result;
    const int count = Keys.size();
    // Rounds up, so a partly filled last block counts: if BlockRecords were 10, 25 keys would give
    // 34 / 10 = 3.
    Written = {0, (count + BlockRecords - 1) / BlockRecords};
    for (int first = 0; first < count && result.isEmpty(); first += BlockRecords) {
        emit SignSetProgressState(QStringLiteral("Запись"), count, first);
        const int inBlock = std::min(BlockRecords, count - first);
        const QByteArray block(reinterpret_cast<const char *>(Keys.constData() + first),
                               inBlock * KeyRecordSize);
        result = Device.WriteKeyBlock(uint(first + 1), QString::fromLatin1(block.toHex()),
                                      first + inBlock >= count);
        Written.Acknowledged += result.isEmpty() ? 1 : 0;
    }
    // "#S" that did not go out leaves the set unconfirmed: a failed write, as a block without its answer.
    if (result.isEmpty() && !Device.FinishKeyWrite())
        result = TTorvikDvc::BlockResult(QString());
    Device.Close();
    emit SignSetProgressState(QString(), 0, 0);
    return result;
}
