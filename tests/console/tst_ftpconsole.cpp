// torvik-keys upload against a real FTP server on the loopback address: what it sends from each kind of
// source, its refusals, a server that goes away midway, and that the password is kept nowhere.
#include "TFtpServer.h"
#include "THistorySupport.h"
#include "TTestSupport.h"
#include "core/keylist/TKeyListFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <csignal>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/wait.h>
#endif

using namespace THistorySupport;

namespace {

const QByteArray OldFile = "the device's old key file";

// Every file under Folder that holds Text, as UTF-8 or as UTF-16.
QStringList FilesHolding(const QString &Folder, const QString &Text)
{
    QStringList found;
    QDirIterator files(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = ReadAll(path);
        if (bytes.contains(Text.toUtf8()) ||
            bytes.contains(QByteArray(reinterpret_cast<const char *>(Text.utf16()), int(Text.size()) * 2)))
            found.append(path);
    }
    return found;
}

} // namespace

class TstFtpConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendsEachSource_data();
    void sendsEachSource();
    void refusals_data();
    void refusals();
    void serverGoneMidway();
    void stoppedMidway_data();
    void stoppedMidway();
    void passwordOnTerminal_data();
    void passwordOnTerminal();

private:
    QStringList UploadArgs(const TFtpServer &Server, const QString &Source) const;
    THistoryFolders Folders;
};

void TstFtpConsole::initTestCase()
{
    THistoryFolders::NameApplication();
    qputenv("TORVIK_FTP_PASSWORD", TFtpServer::Password().toUtf8());
}

void TstFtpConsole::init() { Folders.Renew(); }

void TstFtpConsole::cleanup() { Folders.Clear(); }

QStringList TstFtpConsole::UploadArgs(const TFtpServer &Server, const QString &Source) const
{
    return {QStringLiteral("upload"), Source,
            QStringLiteral("--host"), Server.Address(),
            QStringLiteral("--user"), TFtpServer::User()};
}

// A table is built as "build --tvk" builds it, a key file or text key list goes as it stands; each lands
// whole as Torvik.tvk, is kept in the history as a write to the server's folder, and the password is in
// no file of the program's settings or data.
void TstFtpConsole::sendsEachSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("table") << "table" << QStringList();
    QTest::newRow("key file, cyrillic folder") << "keyfile" << QStringList{"--folder", "/устройство"};
    QTest::newRow("text list, ipv6 address") << "textlist" << QStringList{"ipv6"};
    QTest::newRow("table over ftps, certificate trusted") << "table" << QStringList{"--ftps"};
}

void TstFtpConsole::sendsEachSource()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, extra);
    const bool ipv6 = extra.removeAll(QStringLiteral("ipv6")) > 0;
    const bool tls = extra.contains(QStringLiteral("--ftps"));
    TFtpServer server(tls ? QStringList{QStringLiteral("--tls")} : QStringList(),
                      ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
    QVERIFY(server.Started());
    if (tls)
        extra << QStringLiteral("--cacert") << server.Certificate();
    const QString folder = extra.contains(QStringLiteral("--folder")) ? extra.last() : QString();
    QVERIFY(QDir().mkpath(server.Root() + folder));

    const QString table = Folders.Fixture(Table(40), QStringLiteral("keys.csv"));
    const QString built = Folders.Dir().filePath(QStringLiteral("built.tvk"));
    QCOMPARE(Folders.Keys().Run({QStringLiteral("build"), table, QStringLiteral("--tvk"), built}).Exit, 0);
    QString source = table;
    if (kind == QLatin1String("keyfile"))
        source = built;
    if (kind == QLatin1String("textlist"))
        source = Folders.Fixture(TextListOf(SomeKeys()), QStringLiteral("keys.txt"));
    const TKeysRun run = Folders.Keys().Run(UploadArgs(server, source) + extra);
    QVERIFY2(run.Exit == 0, qPrintable(run.Err));
    QVERIFY2(run.Out.endsWith(QStringLiteral("Файл Torvik.tvk загружен на ") + server.Address() + '\n'),
             qPrintable(run.Out));
    const QByteArray uploaded = ReadAll(server.Root() + folder + QStringLiteral("/Torvik.tvk"));
    const QByteArray expected = kind == QLatin1String("textlist") ? KeyFileOf(SomeKeys()) : ReadAll(built);
    QCOMPARE(KeyFileWithoutTime(uploaded), KeyFileWithoutTime(expected));

    const TKeysRun history = Folders.Keys().Run({QStringLiteral("history")});
    QVERIFY2(history.Out.contains(QStringLiteral("FTP, адрес ftp://")), qPrintable(history.Out));
    QVERIFY2(history.Out.contains(folder + QStringLiteral("/  ")), qPrintable(history.Out));
    QCOMPARE(FilesHolding(Folders.Data().path(), TFtpServer::Password()), QStringList());
    QCOMPARE(FilesHolding(Folders.Keys().ConfigHome(), TFtpServer::Password()), QStringList());
}

// Refused before anything goes out, or failed at the server: exit code, the words, the old file as it was.
void TstFtpConsole::refusals_data()
{
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QStringList>("args"); // after the table; "HOST" stands for the server's address
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("told");
    const QByteArray damaged = Table(5, "6;LXYZ\n");
    QTest::newRow("no host") << QStringList() << QStringList() << Table(5) << 2
                             << "Не задан адрес FTP-сервера";
    QTest::newRow("bad port") << QStringList() << QStringList{"--host", "HOST", "--port", "70000"} << Table(5)
                              << 2 << "Неверный порт FTP-сервера: 70000";
    QTest::newRow("line end in the folder")
        << QStringList() << QStringList{"--host", "HOST", "--folder", "/a\r\nDELE Torvik.tvk"} << Table(5)
        << 2 << "Неверное имя папки";
    QTest::newRow("certificate file missing")
        << QStringList{"--tls"} << QStringList{"--host", "HOST", "--ftps", "--cacert", "/nowhere/ca.pem"}
        << Table(5) << 2 << "Файл сертификата не прочитать: /nowhere/ca.pem";
    QTest::newRow("damaged table") << QStringList() << QStringList{"--host", "HOST"} << damaged << 1
                                   << "Записать её всё равно: --force";
    QTest::newRow("strict, repeats") << QStringList() << QStringList{"--host", "HOST", "--strict", "--force"}
                                     << Table(5, "7;L1\n") << 1 << "";
    QTest::newRow("wrong user") << QStringList() << QStringList{"--host", "HOST", "--user", "nobody"}
                                << Table(5) << 1 << "не принял имя пользователя или пароль";
    QTest::newRow("rename refused") << QStringList{"--refuse-rename"} << QStringList{"--host", "HOST"}
                                    << Table(5) << 1 << "не дал переименовать";
    QTest::newRow("self-signed certificate not trusted")
        << QStringList{"--tls"} << QStringList{"--host", "HOST", "--ftps"} << Table(5) << 1
        << "Сертификат FTP-сервера";
}

void TstFtpConsole::refusals()
{
    QFETCH(QStringList, serverOptions);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, table);
    QFETCH(int, exit);
    QFETCH(QString, told);
    TFtpServer server(serverOptions);
    QVERIFY(server.Started());
    QFile old(server.Root() + QStringLiteral("/Torvik.tvk"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(OldFile) == OldFile.size());
    old.close();
    args.replaceInStrings(QStringLiteral("HOST"), server.Address());
    if (!args.contains(QStringLiteral("--user")))
        args << QStringLiteral("--user") << TFtpServer::User();
    const TKeysRun run = Folders.Keys().Run(
        QStringList{QStringLiteral("upload"), Folders.Fixture(table, QStringLiteral("keys.csv"))} + args);
    QCOMPARE(run.Exit, exit);
    QVERIFY2(run.Err.contains(told), qPrintable(run.Err));
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    QCOMPARE(server.Names(), QStringList{QStringLiteral("Torvik.tvk")});
}

// A throttled server killed in the middle of the transfer: the device's old file stays, the run fails and
// the history keeps the upload as failed.
void TstFtpConsole::serverGoneMidway()
{
    TFtpServer server({QStringLiteral("--throttle 2000")});
    QVERIFY(server.Started());
    QFile old(server.Root() + QStringLiteral("/Torvik.tvk"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(OldFile) == OldFile.size());
    old.close();
    const TKeysRun run = Folders.Keys().RunWhile(
        UploadArgs(server, Folders.Fixture(Table(1000), QStringLiteral("keys.csv"))), [&server] {
            QVERIFY(server.WaitForLine(QStringLiteral("STOR")));
            QTest::qWait(500);
            server.Kill();
        });
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.contains(QStringLiteral("прервалась во время загрузки")), qPrintable(run.Err));
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    const TKeysRun history = Folders.Keys().Run({QStringLiteral("history")});
    QVERIFY2(history.Out.contains(QStringLiteral("FTP, адрес ftp://")), qPrintable(history.Out));
    QVERIFY2(history.Out.contains(QStringLiteral(
                 "не завершена: передача файла прервана, набор ключей в устройстве неизвестен\n")),
             qPrintable(history.Out));
}

void TstFtpConsole::stoppedMidway_data()
{
    QTest::addColumn<int>("signal");
#ifndef Q_OS_WIN
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("kill") << int(SIGTERM);
#endif
}

// Stopped by the operator in the middle of a throttled transfer: the upload is cancelled, its temporary file
// taken off the server, the old file left, the history told of a broken-off upload (not of one that may
// still run), and the program still ends by the signal, so that a script's loop stops too.
void TstFtpConsole::stoppedMidway()
{
#ifdef Q_OS_WIN
    QSKIP("a signal to a process is a POSIX one");
#else
    QFETCH(int, signal);
    TFtpServer server({QStringLiteral("--throttle 2000")});
    QVERIFY(server.Started());
    QFile old(server.Root() + QStringLiteral("/Torvik.tvk"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(OldFile) == OldFile.size());
    old.close();
    TKeysRunner::TOptions options;
    options.WhileRunning = [&server, signal](QProcess &Process) {
        QVERIFY(server.WaitForLine(QStringLiteral("STOR")));
        QTest::qWait(500);
        ::kill(pid_t(Process.processId()), signal);
    };
    const TKeysRun run = Folders.Keys().Run(
        UploadArgs(server, Folders.Fixture(Table(1000), QStringLiteral("keys.csv"))), options);
    QCOMPARE(run.Exit, -1);
    QVERIFY2(run.Err.contains(QStringLiteral(" отменена; прежний файл Torvik.tvk на устройстве не тронут")),
             qPrintable(run.Err));
    QCOMPARE(ReadAll(server.Root() + QStringLiteral("/Torvik.tvk")), OldFile);
    QCOMPARE(server.Names(), QStringList{QStringLiteral("Torvik.tvk")});
    const TKeysRun history = Folders.Keys().Run({QStringLiteral("history")});
    QVERIFY2(history.Out.contains(QStringLiteral("не завершена: передача файла прервана")),
             qPrintable(history.Out));
#endif
}

void TstFtpConsole::passwordOnTerminal_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("signal"); // the one that ended the program; 0: it exited
    QTest::addColumn<QString>("told");
    QTest::newRow("typed") << TFtpServer::Password().toUtf8() + '\n'
                           << 0 << QStringLiteral("Файл Torvik.tvk загружен");
    QTest::newRow("Ctrl-C") << QByteArray("s3c\x03") << int(SIGINT) << QString();
    QTest::newRow("Ctrl-D") << QByteArray("\x04") << 0
                            << QStringLiteral(
                                   "Пароль не введён: набор ключей в УОО Торвик не изменён, ничего "
                                   "не отправлено");
}

// Without TORVIK_FTP_PASSWORD the password is asked on the terminal without echo: typed (Cyrillic, as
// UTF-8) it logs in and never shows; Ctrl-C at the prompt ends the program as it always does, but with the
// terminal's echo back on, or the operator's shell would show nothing typed from then on; Ctrl-D says why
// nothing was sent.
void TstFtpConsole::passwordOnTerminal()
{
#ifdef Q_OS_WIN
    QSKIP("a pseudo-terminal is a POSIX one");
#else
    QFETCH(QByteArray, typed);
    QFETCH(int, signal);
    QFETCH(QString, told);
    TFtpServer server;
    QVERIFY(server.Started());
    TKeysRunner::TOptions options;
    options.Unset = QStringList{QStringLiteral("TORVIK_FTP_PASSWORD")};
    const TKeysRunner::TTerminalRun run = Folders.Keys().RunOnTerminal(
        UploadArgs(server, Folders.Fixture(Table(5), QStringLiteral("keys.csv"))), "Пароль для", typed,
        options);
    QVERIFY2(!run.EchoBefore, run.Shown.constData());
    QVERIFY2(run.EchoAfter, run.Shown.constData());
    QVERIFY2(!run.Shown.contains(typed.left(3)), run.Shown.constData());
    if (signal == 0) {
        const bool typedWhole = typed.endsWith('\n');
        QVERIFY2(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == (typedWhole ? 0 : 1),
                 run.Shown.constData());
        QVERIFY2(QString::fromUtf8(run.Shown).contains(told), run.Shown.constData());
        QCOMPARE(server.Names(), typedWhole ? QStringList{QStringLiteral("Torvik.tvk")} : QStringList());
    } else {
        QVERIFY2(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == signal, run.Shown.constData());
        QCOMPARE(server.Names(), QStringList());
    }
#endif
}

QTEST_GUILESS_MAIN(TstFtpConsole)
#include "tst_ftpconsole.moc"
