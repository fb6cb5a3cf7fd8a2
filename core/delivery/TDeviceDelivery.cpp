#include "core/delivery/TDeviceDelivery.h"

#include "core/base/TResultText.h"
#include "core/device/TKeyBlockWriter.h"
#include "core/device/TSearchReasons.h"
#include "core/history/TWriteHistory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

TDeviceDelivery::TDeviceDelivery(QObject *Parent) : QObject(Parent) {}

TDeviceDelivery::~TDeviceDelivery()
{
    if (Worker) {
        Worker->wait();
        delete Worker;
    }
}

void TDeviceDelivery::Start(TRequest Request)
{
    Q_ASSERT(!Worker);
    // The worker reaches this object only through queued calls; the destructor waits for the worker.
    Worker = QThread::create([this, Request = std::move(Request)] {
        const TResult result = Deliver(Request, Relay(&TDeviceDelivery::SignSetProgressState),
                                       Relay(&TDeviceDelivery::SignKeepingProgress));
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    });
    Worker->start();
}

TDeviceDelivery::TResult TDeviceDelivery::Run(TRequest Request)
{
    QEventLoop loop;
    connect(this, &TDeviceDelivery::SignFinished, &loop, &QEventLoop::quit);
    Start(std::move(Request));
    if (Running())
        loop.exec();
    Wait(); // the application is leaving: the write still ends, its result taken here
    return Last;
}

void TDeviceDelivery::Wait()
{
    if (!Running())
        return;
    Worker->wait();
    QCoreApplication::sendPostedEvents(this);
}

// Called on the worker thread; the signal is emitted on this object's.
TDeviceDelivery::TProgress TDeviceDelivery::Relay(void (TDeviceDelivery::*Signal)(QString, int, int))
{
    return [this, Signal](const QString &Txt, int MaxVal, int CurVal) {
        QMetaObject::invokeMethod(
            this, [this, Signal, Txt, MaxVal, CurVal] { (this->*Signal)(Txt, MaxVal, CurVal); },
            Qt::QueuedConnection);
    };
}

void TDeviceDelivery::Finish(const TResult &Result)
{
    Worker->wait(); // it has only to return
    delete Worker;
    Worker = nullptr;
    Last = Result;
    emit SignFinished();
}

// On the worker thread: the link, its port and the history are made here and go here.
TDeviceDelivery::TResult TDeviceDelivery::Deliver(const TRequest &Request, const TProgress &Writing,
                                                  const TProgress &Keeping)
{
    TTorvikDvc device;
    device.SetPortSource(Request.Ports);
    TWriteHistory history(Request.HistoryFolder);
    QObject::connect(&history, &TWriteHistory::SignSetProgressState, Keeping);
    // A program stopped midway leaves the write listed as interrupted.
    history.BeginDeviceWrite(Request.Source, Request.Keys.size());
    TKeyBlockWriter writer(device);
    QObject::connect(&writer, &TKeyBlockWriter::SignSetProgressState, Writing);
    TResult result;
    result.Error = writer.WriteToDevice(Request.Keys);
    result.Identity = device.IdentityReply();
    result.Port = device.FoundPort();
    result.Search = device.LastSearch();
    result.Acknowledged = writer.BlocksWritten().Acknowledged;
    result.Blocks = writer.BlocksWritten().Total;
    // A write not kept is still done; a failed one is listed, the device's set being unknown since.
    result.HistoryWarning =
        history.KeepDeviceWrite(Request.Keys, {result.Identity, result.Port, Request.Source},
                                {result.Done(), result.Acknowledged, result.Blocks});
    result.Text =
        result.Done() ? TResultText::DeviceWritten() : TSearchReasons::Explained(result.Error, result.Search);
    return result;
}
