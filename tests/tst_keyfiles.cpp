// The text key list and the FTP key file.
#include "TTestSupport.h"
#include "keydata/TKeyDataUtil.h"
#include "keydata/TSafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <unistd.h>

namespace {

// Takes only the first Limit bytes and then reports a short count, as a full disk does.
class TShortDevice : public QIODevice
{
public:
    // Opens itself at once, because QIODevice::write() refuses a device that is not open and would
    // never reach writeData. In the initialiser the outer Limit is the member and the inner one
    // the parameter.
    explicit TShortDevice(qint64 Limit) : Limit(Limit) { open(QIODevice::WriteOnly); }
    QByteArray Data;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // The limit covers all calls together, since Data keeps what was taken so far. With a limit of
    // 100, a single write of 148 bytes returns 100 and the next one returns 0. A full device never
    // returns a negative number, so a caller has to compare the count with the size it asked for.
    qint64 writeData(const char *Bytes, qint64 Size) override
    {
        const qint64 taken = qMin(Size, Limit - Data.size());
        Data.append(Bytes, int(taken));
        return taken;
    }

private:
    qint64 Limit;
};

// Adds Count different keys of type 1, the hexadecimal numbers from 1 up: the 17th key is "11".
void Fill(TKeyDataUtil &Store, int Count)
{
    for (int i = 0; i < Count; ++i)
        Store.AddKey(1, QString::number(i + 1, 16));
}

} // namespace

class TstKeyFiles : public QObject
{
    Q_OBJECT
private slots:
    void textList();
    void keyFile();
    void emptyList();
    void progress_data();
    void progress();
    void truncatesLongerFile();
    void unopenableTargetKeepsOldFile_data();
    void unopenableTargetKeepsOldFile();
    void fullDeviceIsReported();
    void unfinishedWriteKeepsOldFile();
    void shortWriteIsDetected_data();
    void shortWriteIsDetected();

private:
    // Shared by all tests of the class, so tests that must not see each other's files use
    // different names.
    QTemporaryDir Dir;
};

void TstKeyFiles::textList()
{
    TKeyDataUtil store;
    store.AddKey(1, QStringLiteral("abc"));
    store.AddKey(4, QStringLiteral("1-2-3"));
    // A key without digits is still written: its line is the type, a space and the line end.
    store.AddKey(4, QString());
    store.AddKey(3, QStringLiteral("ffffffffffffffff"));
    const QString name = Dir.filePath(QStringLiteral("keys.txt"));
    QCOMPARE(store.SaveKeyFile(name, true), QString());
    // The list is ordered by type, then by key, not by order of adding: type 3 was added last but
    // comes before both keys of type 4. "abc" is padded with zeros to 16 digits, while "1-2-3"
    // loses its dashes and gets no padding.
    QCOMPARE(ReadAll(name), QByteArray("1 0000000000000abc\r\n3 ffffffffffffffff\r\n4 \r\n4 123\r\n"));
}

void TstKeyFiles::keyFile()
{
    TKeyDataUtil store;
    store.AddKey(1, QStringLiteral("abc"));
    store.AddKey(4, QStringLiteral("123"));
    const QString name = Dir.filePath(QStringLiteral("Torvik.tvk"));
    // The file holds the moment of saving, so the clock is read on both sides of the save and the
    // stored time must lie between the two.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(store.SaveKeyFile(name, false), QString());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QByteArray file = ReadAll(name);
    // A header of 148 bytes, then 16 bytes for each key: 180 for two keys.
    QCOMPARE(file.size(), 148 + 2 * 16);
    // The last four bytes are the number of keys, low byte first: 2 here, and 0 in emptyList().
    QCOMPARE(file.left(16).toHex(' '), QByteArray("23 08 34 7a 10 00 00 00 01 00 00 00 02 00 00 00"));
    const quint32 time = qFromLittleEndian<quint32>(file.constData() + 16);
    QVERIFY2(time >= quint32(before) && time <= quint32(after), qPrintable(QString::number(time)));
    QCOMPARE(file.mid(20, 128), QByteArray(128, '\0'));
    // A key of type 1 is stored as a number with its low byte first, so "abc" gives bc 0a. A key
    // of type 4 is stored as characters, so "123" gives 31 32 33.
    QCOMPARE(file.mid(148).toHex(' '), QByteArray("01 bc 0a 00 00 00 00 00 00 00 00 00 00 00 1c 00 "
                                                  "04 31 32 33 00 00 00 00 00 00 00 00 00 00 ef 00"));
}

void TstKeyFiles::emptyList()
{
    TKeyDataUtil store;
    QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
    const QString tvk = Dir.filePath(QStringLiteral("empty.tvk"));
    const QString txt = Dir.filePath(QStringLiteral("empty.txt"));
    QCOMPARE(store.SaveKeyFile(tvk, false), QString());
    QCOMPARE(store.SaveKeyFile(txt, true), QString());
    QCOMPARE(ReadAll(tvk).size(), 148);
    QCOMPARE(ReadAll(tvk).mid(12, 4), QByteArray(4, '\0'));
    // Reading a missing file also gives empty bytes (the "missing folder" case below relies on
    // it), so the comparison of contents alone would not prove that the file was made.
    QVERIFY(QFile::exists(txt));
    QCOMPARE(ReadAll(txt), QByteArray());
    QCOMPARE(Reports(spy), (QList<QVariantList>{EndReport, EndReport}));
}

void TstKeyFiles::progress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("values");
    // A step is reported for key 0 and then for every 16th key, with the key's index as value. The
    // counts 17 and 33 are the smallest that reach the steps 16 and 32.
    QTest::newRow("0") << 0 << QList<int>();
    QTest::newRow("1") << 1 << QList<int>{0};
    QTest::newRow("17") << 17 << QList<int>{0, 16};
    QTest::newRow("33") << 33 << QList<int>{0, 16, 32};
}

void TstKeyFiles::progress()
{
    QFETCH(int, count);
    QFETCH(QList<int>, values);
    for (const bool textList : {true, false}) {
        TKeyDataUtil store;
        Fill(store, count);
        // Attached after Fill(), so that it records the save alone.
        QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
        QCOMPARE(store.SaveKeyFile(Dir.filePath(QStringLiteral("p")), textList), QString());
        QList<QVariantList> expected;
        for (int value : values)
            expected.append({QStringLiteral("Сохранение"), count, value});
        expected.append(EndReport);
        QCOMPARE(Reports(spy), expected);
    }
}

void TstKeyFiles::truncatesLongerFile()
{
    const QString name = WriteFixture(Dir, QStringLiteral("long.txt"), QByteArray(5000, 'x'));
    TKeyDataUtil store;
    store.AddKey(5, QStringLiteral("1"));
    QCOMPARE(store.SaveKeyFile(name, true), QString());
    // The new text is 20 bytes long; anything left of the 5000 old bytes would show up behind it.
    QCOMPARE(ReadAll(name), QByteArray("5 0000000000000001\r\n"));
}

void TstKeyFiles::unopenableTargetKeepsOldFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a folder of that name") << "folder";
}

void TstKeyFiles::unopenableTargetKeepsOldFile()
{
    QFETCH(QString, target);
    QString name;
    QByteArray old;
    if (target == "read-only") {
        if (geteuid() == 0)
            QSKIP("root may write a read-only file");
        old = "old content";
        name = WriteFixture(Dir, QStringLiteral("ro.tvk"), old);
        // Comes after the fixture is written, and leaves the owner's read permission so that the
        // old content can be compared at the end.
        QFile::setPermissions(name, QFile::ReadOwner);
    } else if (target == "missing") {
        name = Dir.filePath(QStringLiteral("no/such/folder/Torvik.tvk"));
    } else {
        name = Dir.filePath(QStringLiteral("sub.tvk"));
        QVERIFY(QDir().mkpath(name));
    }
    TKeyDataUtil store;
    Fill(store, 3);
    QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
    QCOMPARE(store.SaveKeyFile(name, false), QStringLiteral("Ошибка открытия файла ") + name);
    // Three keys are waiting, yet no step is reported: the save stops before the first key but
    // still sends the end report.
    QCOMPARE(Reports(spy), QList<QVariantList>{EndReport});
    QCOMPARE(ReadAll(name), old);
}

void TstKeyFiles::fullDeviceIsReported()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    TKeyDataUtil store;
    Fill(store, 40);
    QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
    const QString name = QStringLiteral("/dev/full");
    // The device opens normally and refuses the data, so the message is the one for writing, not
    // for opening. The 40 lines make only 800 bytes, which may sit in a buffer, so the error may
    // first appear when that is flushed.
    QCOMPARE(store.SaveKeyFile(name, true), QStringLiteral("Ошибка записи файла ") + name);
    QCOMPARE(Reports(spy).constLast(), EndReport);
    QVERIFY(!QFileInfo(name).isFile()); // still the device, not replaced by a file
}

// What a failure in the middle of a save amounts to: the new data never replaces the old file.
void TstKeyFiles::unfinishedWriteKeepsOldFile()
{
    const QString name = WriteFixture(Dir, QStringLiteral("keep.tvk"), "old content");
    {
        // The inner block destroys the object after a successful write but before anything
        // confirms the save. That alone must drop the new data.
        TSafeFile file(name);
        QVERIFY(file.Open());
        QCOMPARE(file.Device()->write("new"), qint64(3));
    }
    QCOMPARE(ReadAll(name), QByteArray("old content"));
    // No temporary file with "keep" in its name may stay behind. The filter is needed because the
    // folder also holds the files of other tests.
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files).filter(QStringLiteral("keep")),
             QStringList{QStringLiteral("keep.tvk")});
}

void TstKeyFiles::shortWriteIsDetected_data()
{
    QTest::addColumn<bool>("textList");
    QTest::addColumn<int>("limit");
    // The limits cut at different places: 100 lies inside the 148-byte header, 148 + 20 leaves one
    // whole record and 4 bytes of the second, and 30 leaves one 20-byte line and half of the next.
    QTest::newRow("key file, header cut") << false << 100;
    QTest::newRow("key file, record cut") << false << 148 + 20;
    QTest::newRow("text list, line cut") << true << 30;
}

void TstKeyFiles::shortWriteIsDetected()
{
    QFETCH(bool, textList);
    QFETCH(int, limit);
    TKeyDataUtil store;
    Fill(store, 5);
    TShortDevice device(limit);
    QVERIFY(!store.WriteKeys(device, textList));
    // The counter-check: with room for everything the same keys must be written, so the failure
    // above comes from the limit alone.
    TShortDevice roomy(100000);
    QVERIFY(store.WriteKeys(roomy, textList));
}

QTEST_GUILESS_MAIN(TstKeyFiles)
#include "tst_keyfiles.moc"
