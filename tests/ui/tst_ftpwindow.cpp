// "Загрузить на устройство по FTP..." in the window, against a real FTP server on the loopback address.
#include "TFtpServer.h"
#include "TWindowFixture.h"
#include "core/delivery/TFtpTarget.h"
#include "core/history/TWriteHistory.h"
#include "core/params/TParamsStore.h"
#include "ui/TCheckWindow.h"
#include "ui/TFtpPasswords.h"
#include "ui/TFtpUploadDialog.h"
#include "ui/TMainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

const QByteArray Table = "N;K\n1;L1\n2;L2a\n3;LFF00\n4;W123\n";

void Trigger(TMainWindow &Window, const QString &Text)
{
    for (QAction *action : Window.findChildren<QAction *>())
        if (action->text() == Text) {
            QVERIFY(action->isEnabled());
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + Text));
}

} // namespace

class TstFtpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TFtpPasswords::SetUsable(false); }
    void uploadsWhatTheSaveSaves();
    void failureShownAndAskedAgain();
    void brokenUploadKeptAsSuch();
    void dialogRefusesWhatCannotServe_data();
    void dialogRefusesWhatCannotServe();
    void damagedTableAsksAgain_data();
    void damagedTableAsksAgain();

private:
    TFtpTarget TargetOf(const TFtpServer &Server) const;

    QTemporaryDir Dir;
};

TFtpTarget TstFtpWindow::TargetOf(const TFtpServer &Server) const
{
    TFtpTarget target;
    target.SetAddress(Server.Address());
    target.User = TFtpServer::User();
    target.Password = TFtpServer::Password();
    target.SetFolder(QStringLiteral("/ключи"));
    return target;
}

// The window stays live while the file goes out (a timer keeps firing), is busy meanwhile, and tells
// the result in a box; the file is the one "Сохранить файл для FTP..." saves, the address, user and
// folder are remembered, the password neither in the settings nor in the history.
void TstFtpWindow::uploadsWhatTheSaveSaves()
{
    TFtpServer server;
    QVERIFY(server.Started());
    QVERIFY(QDir().mkpath(server.Root() + QStringLiteral("/ключи")));
    TWindowFixture fixture;
    fixture.LoadTable(Table);
    TMainWindow &window = fixture.Window();
    fixture.Dialogs().FtpTargets.enqueue(TargetOf(server));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    Trigger(window, QStringLiteral("Загрузить на устройство по FTP..."));
    QVERIFY(window.Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    QVERIFY(ticks > 0);
    QCOMPARE(fixture.Dialogs().Boxes.size(), 2); // the question, then the result
    QCOMPARE(fixture.Dialogs().Boxes[0].Kind, QStringLiteral("question"));
    QCOMPARE(fixture.Dialogs().Boxes[1].Kind, QStringLiteral("information"));
    QCOMPARE(fixture.Dialogs().Boxes[1].Text,
             QStringLiteral("Файл Torvik.tvk загружен на ") + server.Address());

    fixture.Dialogs().Folders.enqueue(fixture.Dir().path());
    Trigger(window, QStringLiteral("Сохранить файл для FTP..."));
    QCOMPARE(KeyFileWithoutTime(ReadAll(server.Root() + QStringLiteral("/ключи/Torvik.tvk"))),
             KeyFileWithoutTime(ReadAll(fixture.Dir().filePath(QStringLiteral("Torvik.tvk")))));

    const QVector<TWriteHistory::TEntry> kept = TWriteHistory().Entries();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].Port.Name, TargetOf(server).Location());
    const QString settings =
        QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application))
            .fileName();
    const QByteArray stored = ReadAll(settings);
    QVERIFY2(stored.contains(server.Address().toUtf8()), stored.constData());
    QVERIFY(!stored.contains(TFtpServer::Password().toUtf8()));
    const QString historyFolder = TWriteHistory().Folder();
    for (const QString &name : QDir(historyFolder).entryList(QDir::Files))
        QVERIFY(!ReadAll(historyFolder + '/' + name).contains(TFtpServer::Password().toUtf8()));
}

// A refused login is told with the server's reply; the next upload's dialog offers the remembered address,
// user and folder, and asks for the password again (no keychain here).
void TstFtpWindow::failureShownAndAskedAgain()
{
    TFtpServer server;
    QVERIFY(server.Started());
    TWindowFixture fixture;
    fixture.LoadTable(Table);
    TMainWindow &window = fixture.Window();
    TFtpTarget wrong = TargetOf(server);
    wrong.Password = QStringLiteral("wrong");
    wrong.SetFolder(QStringLiteral("/"));
    fixture.Dialogs().FtpTargets.enqueue(wrong);
    Trigger(window, QStringLiteral("Загрузить на устройство по FTP..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    QCOMPARE(fixture.Dialogs().Boxes.last().Kind, QStringLiteral("critical"));
    QVERIFY2(fixture.Dialogs().Boxes.last().Text.contains(QStringLiteral("530")),
             qPrintable(fixture.Dialogs().Boxes.last().Text));
    QVERIFY(TWriteHistory().Entries().isEmpty()); // nothing reached the device

    Trigger(window, QStringLiteral("Загрузить на устройство по FTP...")); // cancelled this time
    const TFtpTarget offered = fixture.Dialogs().FtpAsks.last();
    QCOMPARE(offered.Address(), server.Address());
    QCOMPARE(offered.User, TFtpServer::User());
    QCOMPARE(offered.Folder, QStringLiteral("/"));
    QCOMPARE(offered.Password, QString());
}

// An upload that went out but was not put in place (the rename refused) leaves the device's set unknown;
// the check window tells it as a transfer broken off, not in blocks an upload never had.
void TstFtpWindow::brokenUploadKeptAsSuch()
{
    TFtpServer server({QStringLiteral("--refuse-rename")});
    QVERIFY(server.Started());
    TWindowFixture fixture;
    fixture.LoadTable(Table);
    TMainWindow &window = fixture.Window();
    TFtpTarget target = TargetOf(server);
    target.SetFolder(QStringLiteral("/"));
    fixture.Dialogs().FtpTargets.enqueue(target);
    Trigger(window, QStringLiteral("Загрузить на устройство по FTP..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    QCOMPARE(fixture.Dialogs().Boxes.last().Kind, QStringLiteral("critical"));
    QVERIFY(TWriteHistory().Entries().value(0).Failed);
    QTest::mouseClick(fixture.Report(), Qt::LeftButton);
    const TCheckWindow *check = window.findChild<TCheckWindow *>();
    QVERIFY(check);
    const QString told = check->ChangesLabel()->text();
    QVERIFY2(told.startsWith(
                 QStringLiteral("Последняя запись не завершена: набор ключей в устройстве неизвестен")) &&
                 told.endsWith(QStringLiteral(", передача файла прервана).")),
             qPrintable(told));
}

void TstFtpWindow::dialogRefusesWhatCannotServe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("fault"); // empty: accepted
    const QString pem = Dir.filePath(QStringLiteral("ca.pem"));
    QFile file(pem);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("-----BEGIN CERTIFICATE-----\n") > 0);
    QTest::newRow("fine") << "192.0.2.7:2121" << pem << QString();
    QTest::newRow("bad port")
        << "192.0.2.7:70000" << pem
        << "Неверный адрес: нужно имя или IP-адрес сервера, можно с портом (адрес:порт)";
    QTest::newRow("no certificate file") << "192.0.2.7"
                                         << "/nowhere/ca.pem"
                                         << "Файл сертификата не прочитать: /nowhere/ca.pem";
    QTest::newRow("a folder as the certificate")
        << "192.0.2.7" << Dir.path() << "Файл сертификата не прочитать: " + Dir.path();
}

// The dialog keeps what cannot serve, and says why in its own line: a certificate that cannot be read
// would else be told by the server's side as unconfirmed.
void TstFtpWindow::dialogRefusesWhatCannotServe()
{
    QFETCH(QString, address);
    QFETCH(QString, certificate);
    QFETCH(QString, fault);
    TFtpTarget target;
    target.Ftps = true;
    target.TrustedCertificate = certificate;
    TFtpUploadDialog dialog(target);
    dialog.findChildren<QLineEdit *>().first()->setText(address); // the address comes first
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, fault.isEmpty());
    QStringList shown;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        if (!label->isHidden())
            shown.append(label->text());
    QVERIFY2(fault.isEmpty() || shown.contains(fault), qPrintable(shown.join('|')));
}

void TstFtpWindow::damagedTableAsksAgain_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

// A table with unreadable keys: after the usual question a second one names the damage, «Нет» by
// default, as before a device write; only a yes to both uploads.
void TstFtpWindow::damagedTableAsksAgain()
{
    QFETCH(int, answer);
    TFtpServer server;
    QVERIFY(server.Started());
    QVERIFY(QDir().mkpath(server.Root() + QStringLiteral("/ключи")));
    TWindowFixture fixture;
    fixture.LoadTable("N;Key\n1;L1\n2;Lxyz\n3;Lqq\n");
    TMainWindow &window = fixture.Window();
    fixture.Dialogs().FtpTargets.enqueue(TargetOf(server));
    fixture.Dialogs().OnBox = [&] {
        fixture.Dialogs().Answer =
            fixture.Dialogs().Boxes.size() == 1 ? QMessageBox::Yes : QMessageBox::StandardButton(answer);
    };
    Trigger(window, QStringLiteral("Загрузить на устройство по FTP..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 30000);
    const QList<TRecordingDialogs::TBox> &boxes = fixture.Dialogs().Boxes;
    QVERIFY(boxes.size() >= 2);
    QCOMPARE(boxes[1].Kind, QStringLiteral("question"));
    QVERIFY2(boxes[1].Text.startsWith(QStringLiteral("В таблице 2 нечитаемых ключа")),
             qPrintable(boxes[1].Text));
    QCOMPARE(fixture.Dialogs().LastDefault, QMessageBox::No);
    const bool sent = answer == QMessageBox::Yes;
    QCOMPARE(QFile::exists(server.Root() + QStringLiteral("/ключи/Torvik.tvk")), sent);
    QCOMPARE(TWriteHistory().Entries().size(), sent ? 1 : 0);
    QCOMPARE(boxes.size(), sent ? 3 : 2); // a result box only for what went out
}

QTEST_MAIN(TstFtpWindow)
#include "tst_ftpwindow.moc"
