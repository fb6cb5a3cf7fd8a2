/*
 * Uploads a key file by FTP in separate libcurl connections, one TStep each: Store sends it under
 * TempName, CheckAndRename compares the size the server holds and then renames it, and
 * RemoveTemporary tries to delete the temporary file after a failure. Send runs them in that
 * order, and an error text from Store skips the rename. UploadStarted decides whether a failed
 * Send tries the deletion, Renaming whether Failure may still say that the old file is kept. The
 * callbacks run inside Perform.
 */
#include "core/delivery/TFtpUpload.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/keylist/TKeyListFormat.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {

using TFailure = TResultText::TUploadFailure;

const int CleanUpTimeoutSec = 10;

// curl_global_init is not thread-safe in every libcurl build, so call_once lets one thread do it
// while others wait.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The folder's URL from the server's root ("%2F": curl goes there by an absolute CWD), each name
// percent-encoded as UTF-8; Name is the file in it.
QByteArray UrlOf(const TFtpTarget &Target, const QString &Name)
{
    const QString host = Target.Host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + Target.Host + QLatin1Char(']')
                             : Target.Host;
    QByteArray url = "ftp://" + QUrl::toAce(host).toLower();
    if (url == "ftp://") // an address in brackets or a literal IPv6 one, which has no ACE form
        url = "ftp://" + host.toUtf8();
    url += ':' + QByteArray::number(Target.Port) + "/%2F";
    // Empty parts are skipped, so leading, trailing and doubled slashes do not matter: the folder
    // "/a b//c/" becomes "%2Fa%20b/c/" before the name. Encoding part by part keeps the slashes
    // between folders as separators.
    const QStringList parts = Target.Folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        url += QUrl::toPercentEncoding(part) + '/';
    return url + QUrl::toPercentEncoding(Name);
}

} // namespace

// One connection to the server for one step of the upload, and what the server said last in it.
struct TFtpUpload::TStep {
    CURL *Curl = curl_easy_init();
    // libcurl does not copy this list, so it must outlive Perform; the destructor frees it after
    // the handle.
    curl_slist *PostQuote = nullptr;
    QByteArray Reply; // the last reply line
    int ReplyCode = 0;
    char Error[CURL_ERROR_SIZE] = {};

    TStep(const TFtpTarget &Target, const QString &Name, int TimeoutSec)
    {
        curl_easy_setopt(Curl, CURLOPT_URL, UrlOf(Target, Name).constData());
        curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(Curl, CURLOPT_USERNAME,
                         Target.User.isEmpty() ? "anonymous" : Target.User.toUtf8().constData());
        curl_easy_setopt(Curl, CURLOPT_PASSWORD, Target.Password.toUtf8().constData());
        curl_easy_setopt(Curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, long(Target.ConnectTimeoutSec));
        curl_easy_setopt(Curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(TimeoutSec));
        // Less than 1 byte a second for TimeoutSec seconds ends the step as a timeout; an upload
        // that keeps moving has no limit on its total time.
        curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, long(TimeoutSec));
        curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L); // the program's own signals stay as they are
        curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, Error);
        if (!Target.Passive)
            curl_easy_setopt(Curl, CURLOPT_FTPPORT, "-");
        if (Target.Ftps) {
            // Demands TLS for both the control and the data connection; a server without it fails
            // the step with CURLE_USE_SSL_FAILED instead of going on in plain text.
            curl_easy_setopt(Curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            if (!Target.TrustedCertificate.isEmpty())
                curl_easy_setopt(Curl, CURLOPT_CAINFO,
                                 QFile::encodeName(Target.TrustedCertificate).constData());
        }
        curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &TStep::Discard); // what a size check tells as a body
        curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, &TStep::TakeReply);
        curl_easy_setopt(Curl, CURLOPT_HEADERDATA, this);
    }
    ~TStep()
    {
        curl_easy_cleanup(Curl);
        curl_slist_free_all(PostQuote);
    }
    // The handle holds the addresses of this object and of its Error buffer, and the destructor
    // frees what it owns, so a copy would break both.
    TStep(const TStep &) = delete;
    TStep &operator=(const TStep &) = delete;

    // The commands run at the end of the step, in the folder the URL led to, so they can name
    // files without a path. A refused one makes Perform return CURLE_QUOTE_ERROR.
    void AfterwardsSend(const QStringList &Commands)
    {
        for (const QString &command : Commands)
            PostQuote = curl_slist_append(PostQuote, command.toUtf8().constData());
        curl_easy_setopt(Curl, CURLOPT_POSTQUOTE, PostQuote);
    }
    int Perform() { return int(curl_easy_perform(Curl)); }
    QString ShownReply() const { return TOutsideText::Shown(QString::fromUtf8(Reply).trimmed()); }

    static size_t Discard(char *, size_t Size, size_t Count, void *) { return Size * Count; }
    // The server's replies come here, line by line, as the headers of other protocols do.
    static size_t TakeReply(char *Data, size_t Size, size_t Count, void *Self)
    {
        auto *step = static_cast<TStep *>(Self);
        const QByteArray line = QByteArray(Data, int(Size * Count)).trimmed();
        // Lines without three leading digits, such as the inner text of a multi-line reply, leave
        // the last reply as it was; "552 Disk full" sets ReplyCode to 552.
        if (line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
            std::isdigit(uchar(line[2]))) {
            step->Reply = line;
            step->ReplyCode = line.left(3).toInt();
        }
        return Size * Count;
    }
};

// The random hex part keeps uploads into one folder apart: 0x1a2b gives a name ending in
// ".1a2b.part". Each Send of this object uses the same name.
TFtpUpload::TFtpUpload(const TFtpTarget &Target)
    : Target(Target),
      TempName(TKeyListFormat::KeyFileName() + QLatin1Char('.') +
               QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part"))
{
    InitCurl();
}

TFtpUpload::~TFtpUpload() = default;

QString TFtpUpload::Send(const QString &Path, const TProgress &Progress, const std::atomic_bool *Cancel)
{
    UploadStarted = false;
    Renaming = false;
    QString error = Store(Path, Progress, Cancel);
    if (error.isEmpty())
        error = CheckAndRename(QFile(Path).size(), Cancel);
    // The error text is already made, so the clean-up cannot change it. If the rename went through
    // but its reply was lost, the temporary name is gone and the DELE cannot touch the new file.
    if (!error.isEmpty() && UploadStarted)
        RemoveTemporary();
    return error;
}

namespace {

struct TSource {
    QFile *File;
    bool *Started;
    const TFtpUpload::TProgress *Progress;
    const std::atomic_bool *Cancel;
};

// The first call marks the upload as started before anything is read, so Send then tries to clean
// up after a failure. Returning 0 tells libcurl that the file has ended.
size_t ReadSource(char *Buffer, size_t Size, size_t Count, void *Data)
{
    auto *source = static_cast<TSource *>(Data);
    *source->Started = true;
    const qint64 read = source->File->read(Buffer, qint64(Size * Count));
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

// Total and Now are the upload's; the two values before them count downloads. A non-zero return
// makes Perform end with CURLE_ABORTED_BY_CALLBACK, which Failure tells as cancelled.
int ShowProgress(void *Data, curl_off_t, curl_off_t, curl_off_t Total, curl_off_t Now)
{
    auto *source = static_cast<TSource *>(Data);
    if (source->Cancel && source->Cancel->load())
        return 1;
    if (*source->Progress)
        (*source->Progress)(qint64(Now), qint64(Total));
    return 0;
}

int CancelOnly(void *Data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic_bool *>(Data);
    return cancel && cancel->load() ? 1 : 0;
}

} // namespace

QString TFtpUpload::Store(const QString &Path, const TProgress &Progress, const std::atomic_bool *Cancel)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return TResultText::OpenFailed(Path);
    TStep step(Target, TempName, Target.IdleTimeoutSec);
    TSource source{&file, &UploadStarted, &Progress, Cancel};
    curl_easy_setopt(step.Curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(step.Curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(step.Curl, CURLOPT_READFUNCTION, &ReadSource);
    curl_easy_setopt(step.Curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(step.Curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(step.Curl, CURLOPT_XFERINFOFUNCTION, &ShowProgress);
    curl_easy_setopt(step.Curl, CURLOPT_XFERINFODATA, &source);
    const int code = step.Perform();
    if (code != CURLE_OK)
        return Failure(code, step);
    if (file.error() != QFileDevice::NoError)
        return TResultText::ReadFailed(Path);
    return QString();
}

// The server tells the size of what it holds; only a whole file replaces the device's one.
QString TFtpUpload::CheckAndRename(qint64 Size, const std::atomic_bool *Cancel)
{
    {
        TStep check(Target, TempName, Target.IdleTimeoutSec);
        curl_easy_setopt(check.Curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(check.Curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(check.Curl, CURLOPT_XFERINFOFUNCTION, &CancelOnly);
        curl_easy_setopt(check.Curl, CURLOPT_XFERINFODATA, Cancel);
        const int code = check.Perform();
        if (code != CURLE_OK)
            return Failure(code, check);
        // libcurl gives -1 when the server told no size, and that never equals a file's size, so
        // an unknown size stops the rename just as a wrong one does.
        curl_off_t held = -1;
        curl_easy_getinfo(check.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &held);
        if (held != Size)
            return TResultText::UploadFailed(TFailure::SizeMismatch, Target.Address(),
                                             QStringLiteral("%1 байт из %2").arg(qint64(held)).arg(Size),
                                             check.ShownReply(), true);
    }
    // The last point where Cancel is looked at: the rename below has no progress callback, so it
    // runs until it succeeds, fails or times out.
    if (Cancel && Cancel->load())
        return TResultText::UploadFailed(TFailure::Cancelled, Target.Address(), QString(), QString(), true);
    TStep rename(Target, TempName, Target.IdleTimeoutSec);
    curl_easy_setopt(rename.Curl, CURLOPT_NOBODY, 1L);
    rename.AfterwardsSend(
        {QStringLiteral("RNFR ") + TempName, QStringLiteral("RNTO ") + TKeyListFormat::KeyFileName()});
    // Set before Perform, since a connection lost after RNTO leaves it unknown whether the server
    // renamed the file; Failure must not promise the old one then.
    Renaming = true;
    const int code = rename.Perform();
    return code == CURLE_OK ? QString() : Failure(code, rename);
}

// Best effort: a connection that has gone may refuse this too, and the name is ours alone.
void TFtpUpload::RemoveTemporary()
{
    TStep remove(Target, TempName, CleanUpTimeoutSec);
    curl_easy_setopt(remove.Curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(remove.Curl, CURLOPT_CONNECTTIMEOUT, long(CleanUpTimeoutSec));
    // The step's other limits bound connecting and idling separately; this one holds the whole
    // clean-up to 10 seconds, so a dead server cannot delay Send for longer.
    curl_easy_setopt(remove.Curl, CURLOPT_TIMEOUT, long(CleanUpTimeoutSec));
    remove.AfterwardsSend({QStringLiteral("DELE ") + TempName});
    remove.Perform();
}

QString TFtpUpload::Failure(int Code, const TStep &Step) const
{
    TFailure failure = TFailure::Other;
    // libcurl may leave the buffer empty; its general text for the code is used then.
    QString detail = QString::fromUtf8(Step.Error[0] ? Step.Error : curl_easy_strerror(CURLcode(Code)));
    switch (Code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        failure = TFailure::UnknownHost;
        break;
    case CURLE_COULDNT_CONNECT:
        failure = TFailure::Unreachable;
        break;
    case CURLE_LOGIN_DENIED:
        failure = TFailure::Login;
        break;
    case CURLE_REMOTE_ACCESS_DENIED: // the CWD into the folder was refused
        failure = TFailure::Folder;
        detail = Target.Folder;
        break;
    case CURLE_UPLOAD_FAILED:
        failure = TFailure::Refused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        failure = TFailure::Timeout;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        failure = TFailure::Certificate;
        break;
    case CURLE_USE_SSL_FAILED:
        failure = TFailure::NoTls;
        break;
    // Only the rename and the clean-up send such commands, and the clean-up's result is dropped,
    // so with Renaming set the rename was refused.
    case CURLE_QUOTE_ERROR:
        failure = Renaming ? TFailure::Rename : TFailure::Other;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        failure = TFailure::Cancelled;
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
        failure = TFailure::Lost;
        break;
    default:
        break;
    }
    // Comes after the switch so that the server's own reply, 452 or 552, overrides the kind chosen
    // from libcurl's code.
    if (Step.ReplyCode == 452 || Step.ReplyCode == 552)
        failure = TFailure::NoRoom;
    // Until the rename was asked for, the device's file cannot have changed; a refused rename changed
    // nothing either. Otherwise the operator is told nothing the server did not confirm.
    const bool oldFileKept = !Renaming || failure == TFailure::Rename;
    // A timeout while storing gives oldFileKept as true; the same timeout after the rename was
    // asked for gives false.
    return TResultText::UploadFailed(failure, Target.Address(), detail, Step.ShownReply(), oldFileKept);
}
