#pragma once

#include "core/delivery/TDeviceDelivery.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

// One key set into several devices side by side: a TDeviceDelivery for each port, each asking only its
// own port, so that a device that fails, hangs up or refuses a block ends its own write only, and each
// write is kept in the history with its own outcome.
class TMultiDelivery : public QObject
{
    Q_OBJECT
public:
    struct TRequest {
        QVector<TKeyRecord> Keys; // as for one device
        QStringList Ports;        // one device on each
        QString Source;
        QString HistoryFolder;
    };
    using TResult = TDeviceDelivery::TResult;

    explicit TMultiDelivery(QObject *Parent = nullptr);
    // Waits for every write that still runs.
    ~TMultiDelivery() override;

    void Start(const TRequest &Request);
    // Starts the writes and runs an event loop of its own until all have ended; when the application
    // leaves meanwhile, each write still ends its block, "#S" and its keeping.
    QList<TResult> Run(const TRequest &Request);
    bool Running() const;
    // In the order of the request's ports; a write that has not ended yet has an empty result.
    const QList<TResult> &Results() const { return Ended; }
    // The port a result is of, also where no device answered there.
    QString PortOf(int Device) const { return Ports.value(Device); }
    int Written() const;

    // "записан", or the failure with the blocks the device acknowledged (none where no device answered).
    static QString Outcome(const TResult &Result);
    // "Записано в 3 из 4 устройств".
    static QString Summary(int Written, int Devices);
    // "Набор ключей будет стерт и заменен новым в N устройствах. Продолжить?"
    static QString Question(int Devices);

signals:
    void SignDeviceProgress(int Device, QString Txt, int MaxVal, int CurVal);
    void SignDeviceFinished(int Device);
    void SignFinished();

private:
    void OnEnded(int Device);

    std::vector<std::unique_ptr<TDeviceDelivery>> Deliveries;
    QStringList Ports;
    QList<TResult> Ended;
    int Left = 0;
};
