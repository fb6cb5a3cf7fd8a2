#pragma once

#include <QByteArray>
#include <QIODevice>

// Takes only the first Limit bytes and then reports a short count, as a full disk does.
class TShortDevice : public QIODevice
{
public:
    explicit TShortDevice(qint64 Limit) : Limit(Limit) { open(QIODevice::WriteOnly); }
    QByteArray Data;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Bytes, qint64 Size) override;

private:
    qint64 Limit;
};
