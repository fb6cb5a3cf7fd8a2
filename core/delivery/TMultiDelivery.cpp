/*
 * Runs one TDeviceDelivery for each port and gathers their results by the port's index. Start
 * creates and connects them all before it starts the first, OnEnded stores each result and counts
 * Left down, and SignFinished goes out when Left reaches 0. Run wraps this in an event loop for
 * callers that want to wait.
 */
#include "core/delivery/TMultiDelivery.h"

#include <QEventLoop>

TMultiDelivery::TMultiDelivery(QObject *Parent) : QObject(Parent) {}

TMultiDelivery::~TMultiDelivery() = default;

void TMultiDelivery::Start(const TRequest &Request)
{
    Q_ASSERT(!Running());
    Deliveries.clear();
    Ports = Request.Ports;
    Ended = QList<TResult>();
    // One empty result for each port, so that OnEnded can store by index in whatever order the
    // writes end.
    for (int i = 0; i < Ports.size(); ++i)
        Ended.append(TResult());
    // Counts every port before the first write starts; a write that ends early cannot bring it to
    // 0 while others have yet to start.
    Left = Ports.size();
    for (int i = 0; i < Ports.size(); ++i) {
        Deliveries.push_back(std::make_unique<TDeviceDelivery>());
        TDeviceDelivery *delivery = Deliveries.back().get();
        const auto relay = [this, i](const QString &Txt, int MaxVal, int CurVal) {
            emit SignDeviceProgress(i, Txt, MaxVal, CurVal);
        };
        connect(delivery, &TDeviceDelivery::SignSetProgressState, this, relay);
        connect(delivery, &TDeviceDelivery::SignKeepingProgress, this, relay);
        connect(delivery, &TDeviceDelivery::SignFinished, this, [this, i] { OnEnded(i); });
    }
    if (Left == 0) {
        emit SignFinished();
        return;
    }
    for (int i = 0; i < Ports.size(); ++i) {
        const QString port = Ports[i];
        Deliveries[size_t(i)]->Start(
            {Request.Keys, [port] { return QStringList{port}; }, Request.Source, Request.HistoryFolder});
    }
}

QList<TMultiDelivery::TResult> TMultiDelivery::Run(const TRequest &Request)
{
    QEventLoop loop;
    connect(this, &TMultiDelivery::SignFinished, &loop, &QEventLoop::quit);
    Start(Request);
    // With no ports SignFinished has already gone out inside Start; entering the loop then would
    // wait for a quit that never comes.
    if (Running())
        loop.exec();
    for (const std::unique_ptr<TDeviceDelivery> &delivery : Deliveries)
        delivery->Wait(); // the application is leaving: each write still ends, its result taken here
    return Ended;
}

bool TMultiDelivery::Running() const { return Left > 0; }

int TMultiDelivery::Written() const
{
    return int(std::count_if(Ended.begin(), Ended.end(), [](const TResult &R) { return R.Done(); }));
}

void TMultiDelivery::OnEnded(int Device)
{
    // Stored before the signals, so a slot can read this device's result; Running() is already
    // false when SignFinished goes out.
    Ended[Device] = Deliveries[size_t(Device)]->Result();
    emit SignDeviceFinished(Device);
    if (--Left == 0)
        emit SignFinished();
}

QString TMultiDelivery::Outcome(const TResult &Result)
{
    if (Result.Done())
        return QStringLiteral("записан");
    if (Result.Identity.isEmpty())
        return Result.Error; // no device answered: nothing was sent
    return QStringLiteral("%1 (подтверждено блоков: %2 из %3)")
        .arg(Result.Error)
        .arg(Result.Acknowledged)
        .arg(Result.Blocks);
}

namespace {

// Russian takes the singular after 1, 21, 31..., never after 11.
bool TakesSingular(int Count) { return Count % 10 == 1 && Count % 100 != 11; }

} // namespace

// The noun agrees with Devices, not with Written: 21 takes "устройства", while 4 and 11 take
// "устройств".
QString TMultiDelivery::Summary(int Written, int Devices)
{
    return QStringLiteral("Записано в %1 из %2 %3")
        .arg(Written)
        .arg(Devices)
        .arg(TakesSingular(Devices) ? QStringLiteral("устройства") : QStringLiteral("устройств"));
}

QString TMultiDelivery::Question(int Devices)
{
    return QStringLiteral("Набор ключей будет стерт и заменен новым в %1 %2. Продолжить?")
        .arg(Devices)
        .arg(TakesSingular(Devices) ? QStringLiteral("устройстве") : QStringLiteral("устройствах"));
}
