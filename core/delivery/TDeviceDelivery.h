#pragma once

#include "core/base/TDevicePort.h"
#include "core/device/TTorvikDvc.h"
#include "core/store/TKeyRecord.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QThread;

// One whole write of a key set into a device: the search, the key blocks, "#S", the history's begin and
// keep, and the result text. It runs on a worker thread of its own with a device link (and so a serial
// port) made, used and deleted on that thread, and reports on the thread that made this object, by queued
// signals, so that the caller's event loop keeps turning. Nothing is shared between two of them: several
// write several devices at once, each on its own ports.
class TDeviceDelivery : public QObject
{
    Q_OBJECT
public:
    struct TRequest {
        QVector<TKeyRecord> Keys; // ascending, as the list building gives them; sent as they stand
        // The ports to search, asked on the worker thread: it must be safe to call there.
        TTorvikDvc::TPortSource Ports = &TTorvikDvc::SystemPorts;
        QString Source;        // the file the set came from, named in the history
        QString HistoryFolder; // where the write is kept (TWriteHistory::DefaultFolder() for the user's)
    };
    struct TResult {
        QString Error;          // empty: the device took the whole set
        QString Text;           // for the operator: Error (with what each port said when no device
                                // answered), or the success text
        QString HistoryWarning; // why the history does not hold the write as it ended; empty: it does
        QString Identity;       // the identity reply of the device found; empty: none answered
        TDevicePort Port;       // its port
        int Acknowledged = 0;   // key blocks the device acknowledged
        int Blocks = 0;         // of all the blocks of the set
        QList<TTorvikDvc::TPortProbe> Search; // what each port said in the search, up to the device's
        bool Done() const { return Error.isEmpty(); }
    };

    explicit TDeviceDelivery(QObject *Parent = nullptr);
    // Waits for a write that still runs: its device is never left between two blocks.
    ~TDeviceDelivery() override;

    // Starts the write; one at a time for each object. SignFinished tells its end.
    void Start(TRequest Request);
    // Starts the write and runs an event loop of its own until it has ended: the caller's windows,
    // timers and queued signals go on meanwhile.
    TResult Run(TRequest Request);
    bool Running() const { return Worker != nullptr; }
    // Where the caller's event loop has stopped turning (the application leaves): waits for the write
    // that still runs and takes its result here.
    void Wait();
    // Of the last write that ended.
    const TResult &Result() const { return Last; }

signals:
    // The write's "Запись", maximum and value; an empty text ends a report.
    void SignSetProgressState(QString Txt, int MaxVal, int CurVal);
    // The same for the kept set's save into the history ("Сохранение") after the write.
    void SignKeepingProgress(QString Txt, int MaxVal, int CurVal);
    void SignFinished();

private:
    using TProgress = std::function<void(QString, int, int)>;
    static TResult Deliver(const TRequest &Request, const TProgress &Writing, const TProgress &Keeping);
    TProgress Relay(void (TDeviceDelivery::*Signal)(QString, int, int));
    void Finish(const TResult &Result);

    QThread *Worker = nullptr;
    TResult Last;
};
