/*
 * Uploads a key list as one file and records the outcome in the write history. Prepare must
 * succeed before Start, since it fills the folder's file and the record list that Run reads on the
 * worker thread. Run begins the history entry, sends the file, settles the entry and then emits
 * SignFinished. The cancel flag is the one member meant to be changed from outside while that
 * thread runs.
 */
#include "core/delivery/TFtpDelivery.h"

#include "core/base/TResultText.h"
#include "core/delivery/TFtpUpload.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QThread>
#include <climits>

namespace {

const int ProgressShares = 200; // the status bar moves by half a percent at most this often

} // namespace

TWriteHistory::TTarget TFtpDelivery::HistoryTarget(const TFtpTarget &Target, const QString &Source)
{
    TDevicePort port;
    port.Name = Target.Location();
    return TWriteHistory::TTarget{Identity(), port, Source};
}

TFtpDelivery::TFtpDelivery(QObject *Parent) : QObject(Parent) {}

TFtpDelivery::~TFtpDelivery()
{
    // Cancelling first keeps the wait short; the thread uses this object's members until Run
    // returns.
    Cancel();
    if (Worker)
        Worker->wait();
}

QString TFtpDelivery::KeyFile() const { return Folder.filePath(TKeyListFormat::KeyFileName()); }

QString TFtpDelivery::Prepare(TKeyDataUtil &Keys)
{
    if (!Folder.isValid())
        return TResultText::WriteFailed(KeyFile());
    Records = Keys.GetKeys();
    return TKeyListWriter::SaveKeyFile(Keys, KeyFile(), false);
}

bool TFtpDelivery::Running() const { return Worker && !Worker->isFinished(); }

void TFtpDelivery::Start(const TFtpTarget &Target, const QString &Source, const QString &HistoryFolder)
{
    // An earlier upload is waited for, not cancelled: it still reads the flag and share reset
    // below, and a QThread must not be destroyed while running.
    if (Worker)
        Worker->wait();
    Cancelled = false;
    ShownShare = -1;
    Worker.reset(
        QThread::create([this, Target, Source, HistoryFolder] { Run(Target, Source, HistoryFolder); }));
    Worker->start();
}

// A failure before any byte went out left the device as it was: the begun write goes from the history,
// as a device write that found no device does.
void TFtpDelivery::Run(const TFtpTarget &Target, const QString &Source, const QString &HistoryFolder)
{
    TWriteHistory history(HistoryFolder);
    const TWriteHistory::TTarget kept = HistoryTarget(Target, Source);
    history.BeginWrite(kept, Records.size());
    TFtpUpload upload(Target);
    const QString error = upload.Send(
        KeyFile(), [this](qint64 Sent, qint64 Total) { ShowProgress(Sent, Total); }, &Cancelled);
    QString warning;
    if (error.isEmpty())
        warning = history.Keep(Records, kept);
    else if (upload.Started())
        warning = history.KeepFailed(kept, Records.size(), 0, 1);
    else
        warning = history.DropBegun();
    emit SignSetProgressState(QString(), 0, 0);
    emit SignFinished(error, warning);
}

void TFtpDelivery::ShowProgress(qint64 Sent, qint64 Total)
{
    if (Total <= 0)
        return;
    // With a Total of 1000, 4 bytes sent give share 0 and 5 give share 1, so the signal goes out
    // only when the share changes.
    const int share = int(Sent * ProgressShares / Total);
    if (share == ShownShare)
        return;
    ShownShare = share;
    // The signal carries int values: a Total of 3221225472 gives scale 2 and a maximum of
    // 1610612736.
    const qint64 scale = Total > INT_MAX ? Total / INT_MAX + 1 : 1;
    emit SignSetProgressState(QStringLiteral("Загрузка"), int(Total / scale), int(Sent / scale));
}
