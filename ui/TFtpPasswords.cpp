/*
 * Reads and writes FTP passwords through QtKeychain, whose asynchronous jobs RunJob turns into
 * plain calls. Both directions build the same key from user and address, and both stop early while
 * KeychainUsable is false. A build without TORVIK_KEYCHAIN reads empty and writes nothing.
 */
#include "ui/TFtpPasswords.h"

#ifdef TORVIK_KEYCHAIN
#include <QEventLoop>
#if QT_VERSION_MAJOR >= 6
#include <qt6keychain/keychain.h>
#else
#include <qt5keychain/keychain.h>
#endif
#endif

namespace {

bool KeychainUsable = true;

#ifdef TORVIK_KEYCHAIN
const QString Service = QStringLiteral("TorvikPrepare FTP");

QString KeyOf(const TFtpTarget &Target)
{
    // An empty user shares one entry with a typed "anonymous".
    return (Target.User.isEmpty() ? QStringLiteral("anonymous") : Target.User) + QLatin1Char('@') +
           Target.Address();
}

// The keychain's jobs end by a signal: waited for here, as the dialog that needs the answer would be.
bool RunJob(QKeychain::Job &Job)
{
    QEventLoop loop;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    Job.setAutoDelete(false);
    Job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return Job.error() == QKeychain::NoError;
}
#endif

} // namespace

void TFtpPasswords::SetUsable(bool Usable) { KeychainUsable = Usable; }

bool TFtpPasswords::Usable()
{
#ifdef TORVIK_KEYCHAIN
    return KeychainUsable;
#else
    return false;
#endif
}

QString TFtpPasswords::Read(const TFtpTarget &Target)
{
#ifdef TORVIK_KEYCHAIN
    if (!Usable() || Target.Host.isEmpty())
        return QString();
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(KeyOf(Target));
    // A failed job, a missing entry included, reads as an empty password.
    return RunJob(job) ? job.textData() : QString();
#else
    Q_UNUSED(Target)
    return QString();
#endif
}

bool TFtpPasswords::Write(const TFtpTarget &Target)
{
#ifdef TORVIK_KEYCHAIN
    if (!Usable())
        return false;
    QKeychain::WritePasswordJob job(Service);
    job.setKey(KeyOf(Target));
    job.setTextData(Target.Password);
    return RunJob(job);
#else
    Q_UNUSED(Target)
    return false;
#endif
}
