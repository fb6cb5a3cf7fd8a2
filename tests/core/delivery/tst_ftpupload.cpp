// The key file's upload by FTP against a real server on the loopback address: what lands on the server,
// each way it fails, what stays of the device's old file, and what the history keeps.
#include "TFtpServer.h"
#include "TTestSupport.h"
#include "core/delivery/TFtpDelivery.h"
#include "core/delivery/TFtpTarget.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Put on the server before an upload and compared byte for byte after one that should fail, so a
// partial overwrite shows as well as a lost file.
const QByteArray OldFile = "the device's old key file";

// Writes straight into the server's folder on disk, without FTP. A failed QVERIFY in here marks
// the test as failed but returns from this function only, so the caller carries on.
void PutFile(const QString &Path, const QByteArray &Bytes)
{
    // QFile::open does not create folders, so the path has to exist first; a folder like
    // /ключи/Новые needs both levels made.
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

} // namespace

class TstFtpUpload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void address_data();
    void address();
    void folder_data();
    void folder();
    void uploadsTheSavedFile_data();
    void uploadsTheSavedFile();
    void unreachable_data();
    void unreachable();
    void failures_data();
    void failures();
    void connectionCutKeepsOldFile();
    void cancelRemovesTemporaryFile();

private:
    // The two texts SignFinished carries, in its order. An empty Error means the upload succeeded.
    struct TOutcome {
        QString Error;
        QString Warning;
    };
    TFtpTarget TargetOf(const TFtpServer &Server, const QString &Folder = QStringLiteral("/")) const;
    TOutcome Upload(TFtpDelivery &Delivery, const TFtpTarget &Target);
    // Reads the history folder anew on each call, so it sees what a delivery wrote there since the
    // last one.
    QVector<TWriteHistory::TEntry> Kept() const { return TWriteHistory(History->path()).Entries(); }

    TKeyDataUtil Keys;
    // The folder is deleted along with its object, so replacing it in init() also removes the
    // previous run's entries.
    std::unique_ptr<QTemporaryDir> History;
};

// QtTest calls this before each test function and again before each data row. An empty history
// lets the tests check exact entry counts.
void TstFtpUpload::init()
{
    History = std::make_unique<QTemporaryDir>();
    // Keys is a member that outlives a row; without this, the second row would upload 600 keys
    // instead of 300.
    Keys.Clear();
    // Odd numbers pass 1 and even ones 4, so both occur in the file: i = 1 adds "7919" with 1, i =
    // 2 adds "15838" with 4. The texts are all different.
    for (int i = 1; i <= 300; ++i)
        Keys.AddKey(i % 2 ? 1 : 4, QString::number(i * 7919));
}

// A target the test server accepts as it is. Passive and Ftps keep their defaults, and tests that
// need other values change the returned copy before the upload.
TFtpTarget TstFtpUpload::TargetOf(const TFtpServer &Server, const QString &Folder) const
{
    TFtpTarget target;
    target.Host = Server.Host();
    target.Port = Server.Port();
    target.User = TFtpServer::User();
    target.Password = TFtpServer::Password();
    target.SetFolder(Folder);
    // Both limits are far below the 60 seconds the tests wait for SignFinished, so a server that
    // stops answering should end as a reported failure and not as a test timeout.
    target.ConnectTimeoutSec = 10;
    target.IdleTimeoutSec = 10;
    return target;
}

// Runs one upload to its end: Prepare takes the keys, Start sends them, and the event loop turns
// until SignFinished. Tests that must act in the middle of a transfer make these calls themselves.
TstFtpUpload::TOutcome TstFtpUpload::Upload(TFtpDelivery &Delivery, const TFtpTarget &Target)
{
    const QString prepared = Delivery.Prepare(Keys);
    // When Prepare fails, nothing is started and no signal would come, so its text is returned as
    // the outcome's error.
    if (!prepared.isEmpty())
        return {prepared, QString()};
    QSignalSpy finished(&Delivery, &TFtpDelivery::SignFinished);
    Delivery.Start(Target, QStringLiteral("/tables/keys.csv"), History->path());
    // wait() counts signals that arrive while it runs, so SignFinished has to come through the
    // event loop and not from inside Start. The text returned on a timeout matches no expected
    // message, so the calling test fails.
    if (!finished.wait(60000))
        return {QStringLiteral("(no end)"), QString()};
    return {finished[0][0].toString(), finished[0][1].toString()};
}

// Refused rows expect an empty host and port 21, the values of an untouched target. The shown
// address leaves out port 21 and names any other port.
void TstFtpUpload::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name") << "device.local" << true << "device.local" << 21 << "device.local";
    // The spaces around the text are dropped before it is split at the colon.
    QTest::newRow("ipv4 with port") << " 10.0.0.7:2121 " << true << "10.0.0.7" << 2121 << "10.0.0.7:2121";
    // With several colons and no brackets the whole text is the host; the final 1 is not taken for
    // a port.
    QTest::newRow("bare ipv6") << "fe80::1" << true << "fe80::1" << 21 << "fe80::1";
    QTest::newRow("ipv6 with port") << "[::1]:990" << true << "::1" << 990 << "[::1]:990";
    QTest::newRow("port zero") << "host:0" << false << "" << 21 << "";
    // 65535 is the highest port a 16-bit number can hold, so this is the first value past the
    // range.
    QTest::newRow("port too large") << "host:65536" << false << "" << 21 << "";
    QTest::newRow("empty") << "" << false << "" << 21 << "";
    // FTP commands end at a line break, so a name holding one could carry a second command.
    QTest::newRow("command in the name") << "host\r\nDELE x" << false << "" << 21 << "";
    QTest::newRow("user in the address") << "user@host" << false << "" << 21 << "";
    QTest::newRow("brackets around ipv4") << "[10.0.0.1]" << false << "" << 21 << "";
}

// The fields are checked after refused texts too: "host:0" must not leave "host" behind in the
// target.
void TstFtpUpload::address()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, shown);
    TFtpTarget target;
    QCOMPARE(target.SetAddress(text), valid);
    QCOMPARE(target.Host, host);
    QCOMPARE(target.Port, port);
    QCOMPARE(target.Address(), shown);
}

// An accepted folder starts with one slash and has none at its end, except for the root itself.
// The location adds the closing slash and names the port even when it is 21, unlike Address().
void TstFtpUpload::folder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("location");
    QTest::newRow("root") << "/" << true << "/"
                          << "ftp://h:21/";
    QTest::newRow("empty is the root") << "" << true << "/"
                                       << "ftp://h:21/";
    QTest::newRow("relative, trailing slash") << "keys/new/" << true << "/keys/new"
                                              << "ftp://h:21/keys/new/";
    QTest::newRow("doubled slashes") << "//a//b" << true << "/a/b"
                                     << "ftp://h:21/a/b/";
    // "." is dropped and ".." takes away the "b" before it, which leaves a and c.
    QTest::newRow("dot segments") << "a/./b/../c/" << true << "/a/c"
                                  << "ftp://h:21/a/c/";
    // The two leading ".." have nothing to remove and are ignored; the last one removes x, so the
    // root remains.
    QTest::newRow("nothing above the root") << "/../../x/.." << true << "/"
                                            << "ftp://h:21/";
    // A segment is special only when it is exactly "." or "..", so longer runs of dots and names
    // ending in dots stay.
    QTest::newRow("dots in a name") << "/.../a.." << true << "/.../a.."
                                    << "ftp://h:21/.../a../";
    QTest::newRow("cyrillic") << "/ключи" << true << "/ключи"
                              << "ftp://h:21/ключи/";
    QTest::newRow("a line end would end the command") << "/a\r\nDELE Torvik.tvk" << false << "/"
                                                      << "ftp://h:21/";
}

// The port is not set here, so the 21 in each expected location is the target's default.
void TstFtpUpload::folder()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, folder);
    QFETCH(QString, location);
    TFtpTarget target;
    target.Host = QStringLiteral("h");
    QCOMPARE(target.SetFolder(text), valid);
    QCOMPARE(target.Folder, folder);
    QCOMPARE(target.Location(), location);
}

// The file on the server is the one "Сохранить файл для FTP..." saves, but for the time it was made;
// nothing else is left in the folder, and the history keeps it as a write to the folder's address.
void TstFtpUpload::uploadsTheSavedFile_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("passive");
    QTest::newRow("root, passive") << "127.0.0.1"
                                   << "/" << false << true;
    QTest::newRow("cyrillic folder") << "127.0.0.1"
                                     << "/ключи/Новые" << false << true;
    QTest::newRow("ipv6 loopback") << "::1"
                                   << "/keys" << false << true;
    // In active mode the server opens the data connection back to the client, the reverse of the
    // passive rows.
    QTest::newRow("active mode") << "127.0.0.1"
                                 << "/keys" << false << false;
    QTest::newRow("ftps, certificate trusted") << "127.0.0.1"
                                               << "/" << true << true;
}

void TstFtpUpload::uploadsTheSavedFile()
{
    QFETCH(QString, host);
    QFETCH(QString, folder);
    QFETCH(bool, tls);
    QFETCH(bool, passive);
    TFtpServer server(tls ? QStringList{QStringLiteral("--tls")} : QStringList(), host);
    QVERIFY(server.Started());
    // Root() is a local folder, so what the client calls "/keys" is found on disk under it.
    const QString device = server.Root() + folder;
    // The upload must replace an existing file, not just create one. This also makes the folder,
    // since an upload to a missing folder fails.
    PutFile(device + QStringLiteral("/Torvik.tvk"), OldFile);
    TFtpTarget target = TargetOf(server, folder);
    target.Passive = passive;
    target.Ftps = tls;
    // The server's own certificate has to be trusted explicitly; without this the upload ends as
    // in the "self-signed certificate" row of failures().
    if (tls)
        target.TrustedCertificate = server.Certificate();
    TFtpDelivery delivery;
    const TOutcome outcome = Upload(delivery, target);
    QCOMPARE(outcome.Error, QString());
    QCOMPARE(outcome.Warning, QString());

    QTemporaryDir saved;
    QCOMPARE(TKeyListWriter::SaveKeyFile(Keys, saved.filePath(QStringLiteral("Torvik.tvk")), false),
             QString());
    // The two files are made at different moments, so the time is taken out of both before they
    // are compared.
    QCOMPARE(KeyFileWithoutTime(ReadAll(device + QStringLiteral("/Torvik.tvk"))),
             KeyFileWithoutTime(ReadAll(saved.filePath(QStringLiteral("Torvik.tvk")))));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the test.
    QCOMPARE(QDir(device).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Torvik.tvk")});

    const QVector<TWriteHistory::TEntry> kept = Kept();
    QCOMPARE(kept.size(), 1);
    QVERIFY(!kept[0].Failed);
    QCOMPARE(kept[0].Identity, TFtpDelivery::Identity());
    QCOMPARE(kept[0].Port.Name, target.Location());
    QCOMPARE(kept[0].Count, Keys.GetKeys().size());
    // The kept copy must match the uploaded file byte for byte after the header; differences
    // within the first HeaderSize bytes are allowed.
    QCOMPARE(ReadAll(TWriteHistory(History->path()).FilePath(kept[0])).mid(TKeyListFormat::HeaderSize),
             ReadAll(device + QStringLiteral("/Torvik.tvk")).mid(TKeyListFormat::HeaderSize));
}

void TstFtpUpload::unreachable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("told");
    // .invalid never resolves; nothing listens on port 1 of the loopback address.
    QTest::newRow("no such name") << "no-such-host.invalid"
                                  << "Нет связи с FTP-сервером no-such-host.invalid: имя сервера не найдено, "
                                     "проверьте адрес";
    // Only the start of the message is compared, so the detail after the semicolon may differ
    // between systems.
    QTest::newRow("nothing listens") << "127.0.0.1:1"
                                     << "Нет связи с FTP-сервером 127.0.0.1:1; ";
}

// A server never reached: the name that has no address is told apart from a server that is not there.
void TstFtpUpload::unreachable()
{
    QFETCH(QString, address);
    QFETCH(QString, told);
    TFtpTarget target;
    QVERIFY(target.SetAddress(address));
    TFtpDelivery delivery;
    const TOutcome outcome = Upload(delivery, target);
    // A name server that stays silent gives a timeout instead of "not found". That depends on the
    // machine's network, so the row is skipped and not failed.
    if (outcome.Error.contains(QStringLiteral("не ответил вовремя")))
        QSKIP("this machine's name server does not answer");
    QVERIFY2(outcome.Error.startsWith(told), qPrintable(outcome.Error));
    QVERIFY(Kept().isEmpty()); // nothing reached a device
}

// Each failure is told as such with the server's own reply, the device's old file stays as it was and
// no temporary file is left; a failure once the file went out is kept as failed, one before not at all.
void TstFtpUpload::failures_data()
{
    // Command line options for the test server, which make it misbehave in the way the row needs.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("ftps"); // 0 no, 1 untrusted, 2 asked of a plain server
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("keptFailed");
    const QString pw = TFtpServer::Password();
    QTest::newRow("wrong password") << QStringList() << "wrong"
                                    << "/" << 0 << "не принял имя пользователя или пароль" << false;
    // The test puts the old file in the root only, so this folder does not exist on the server.
    QTest::newRow("missing folder") << QStringList() << pw << "/нет/такой" << 0 << "нет папки /нет/такой"
                                    << false;
    // The rename comes after the data has been sent under another name, so this failure is kept in
    // the history, unlike a refused login.
    QTest::newRow("rename refused") << QStringList{"--refuse-rename"} << pw << "/" << 0
                                    << "не дал переименовать загруженный файл в Torvik.tvk" << true;
    QTest::newRow("out of room") << QStringList{"--room 1000"} << pw << "/" << 0 << "нет места" << true;
    QTest::newRow("self-signed certificate")
        << QStringList{"--tls"} << pw << "/" << 1 << "Сертификат" << false;
    QTest::newRow("no ftps on the server")
        << QStringList() << pw << "/" << 2 << "не поддерживает FTPS" << false;
}

void TstFtpUpload::failures()
{
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(int, ftps);
    QFETCH(QString, told);
    QFETCH(bool, keptFailed);
    TFtpServer server(options);
    QVERIFY(server.Started());
    PutFile(server.Root() + QStringLiteral("/Torvik.tvk"), OldFile);
    TFtpTarget target = TargetOf(server, folder);
    target.Password = password;
    // Both 1 and 2 ask for FTPS; they differ in whether the server offers it. No certificate is
    // trusted here, so row 1 stops at the handshake.
    target.Ftps = ftps != 0;
    TFtpDelivery delivery;
    const TOutcome outcome = Upload(delivery, target);
    QVERIFY2(outcome.Error.contains(told), qPrintable(outcome.Error));
    QVERIFY2(outcome.Error.contains(QStringLiteral("прежний файл Torvik.tvk на устройстве не тронут")),
             qPrintable(outcome.Error));
    if (ftps != 1) // a TLS handshake refused by this side leaves the server nothing to say
        QVERIFY2(outcome.Error.contains(QStringLiteral("Ответ сервера: ")), qPrintable(outcome.Error));
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    // The old file must be the only name left, even in the rows where a temporary file had already
    // been sent.
    QCOMPARE(server.Names(), QStringList{QStringLiteral("Torvik.tvk")});
    const QVector<TWriteHistory::TEntry> kept = Kept();
    QCOMPARE(kept.size(), keptFailed ? 1 : 0);
    if (keptFailed)
        QVERIFY(kept[0].Failed && !kept[0].Interrupted);
    // The entry's port name is built from the target's address, and the password must not get into
    // the history with it.
    for (const TWriteHistory::TEntry &entry : kept)
        QVERIFY(!entry.Port.Name.contains(password));
}

// A server that goes away in the middle (power lost): the old file stays, the failure is told and kept.
void TstFtpUpload::connectionCutKeepsOldFile()
{
    // The slowed transfer leaves time to stop the server while the file is still on its way.
    TFtpServer server({QStringLiteral("--throttle 2000")});
    QVERIFY(server.Started());
    PutFile(server.Root() + QStringLiteral("/Torvik.tvk"), OldFile);
    TFtpDelivery delivery;
    QCOMPARE(delivery.Prepare(Keys), QString());
    QSignalSpy finished(&delivery, &TFtpDelivery::SignFinished);
    delivery.Start(TargetOf(server), QString(), History->path());
    // STOR is the FTP command that starts an upload, so from here on the server has been asked to
    // take the file. The pause after it lets some of the data through before the kill.
    QVERIFY(server.WaitForLine(QStringLiteral("STOR")));
    QTest::qWait(300);
    server.Kill();
    QVERIFY(finished.wait(60000));
    const QString error = finished[0][0].toString();
    QVERIFY2(error.contains(QStringLiteral("прервалась")), qPrintable(error));
    // The server's folder can still be read from disk after its process is gone.
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    const QVector<TWriteHistory::TEntry> kept = Kept();
    QCOMPARE(kept.size(), 1);
    // The delivery saw the connection break and ended the write itself, so the entry counts as
    // failed and not as interrupted.
    QVERIFY(kept[0].Failed && !kept[0].Interrupted);
}

void TstFtpUpload::cancelRemovesTemporaryFile()
{
    TFtpServer server({QStringLiteral("--throttle 2000")});
    QVERIFY(server.Started());
    PutFile(server.Root() + QStringLiteral("/Torvik.tvk"), OldFile);
    TFtpDelivery delivery;
    QCOMPARE(delivery.Prepare(Keys), QString());
    QSignalSpy finished(&delivery, &TFtpDelivery::SignFinished);
    // Created before Start so that no early report is missed; the test cancels once the first one
    // has arrived.
    QSignalSpy progress(&delivery, &TFtpDelivery::SignSetProgressState);
    delivery.Start(TargetOf(server), QString(), History->path());
    QVERIFY(server.WaitForLine(QStringLiteral("STOR")));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
    delivery.Cancel();
    QVERIFY(finished.wait(60000));
    QVERIFY2(finished[0][0].toString().contains(QStringLiteral("отменена")),
             qPrintable(finished[0][0].toString()));
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    // Polled for up to 10 seconds, because the server may remove the temporary file slightly after
    // SignFinished. The old file is compared at once, as it must not change at any point.
    QTRY_COMPARE_WITH_TIMEOUT(server.Names(), QStringList{QStringLiteral("Torvik.tvk")}, 10000);
}

// Provides a QCoreApplication, whose event loop the signal spies need, without requiring a
// display.
QTEST_GUILESS_MAIN(TstFtpUpload)
#include "tst_ftpupload.moc"
