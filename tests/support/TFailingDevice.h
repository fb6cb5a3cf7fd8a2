#pragma once

#include <QByteArray>
#include <QIODevice>

// Gives the bytes of a table up to FailAt and then fails, as a disk with a bad sector does. It cannot
// seek back, as a pipe cannot.
class TFailingDevice : public QIODevice
{
public:
    TFailingDevice(const QByteArray &Bytes, qint64 FailAt);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *Out, qint64 Max) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray Bytes;
    qint64 FailAt;
    qint64 At = 0;
};
