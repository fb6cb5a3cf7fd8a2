// The kept writes: their files and index, the bounds of the folder, the lock, and an index rebuilt
// from the files.
#include "THistorySupport.h"
#include "TTestSupport.h"
#include "keydata/TKeyDataUtil.h"
#include "keydata/TWriteHistory.h"

#include <QLockFile>
#include <QtTest>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace THistorySupport;

class TstHistoryKept : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { THistoryFolders::NameApplication(); }
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void keepAndList();
    void boundOfHundred();
    void boundOfBytes();
    void folderNotWritable();
    void indexNotWritable();
    void lockFailures_data();
    void lockFailures();
    void damagedIndexRebuilt();
    void nameTimeIsUtc();

private:
    THistoryFolders Folders;
};

void TstHistoryKept::keepAndList()
{
    TWriteHistory history(Folders.Dir().filePath("h"));
    QVERIFY(history.Entries().isEmpty());
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QCOMPARE(history.Keep(SomeKeys().mid(0, 2), "#Torvik 1.0", Folders.Fixture("x", "first.csv")), QString());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 2.0", QString()), QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].Identity, QStringLiteral("#Torvik 2.0")); // newest first
    QCOMPARE(entries[0].Count, 4);
    QCOMPARE(entries[0].Source, QString());
    QCOMPARE(entries[1].Source, Folders.Dir().filePath("first.csv"));
    QCOMPARE(entries[1].Count, 2);
    QVERIFY(entries[1].Time >= before && entries[1].Time <= entries[0].Time);
    QVERIFY(entries[0].FileName != entries[1].FileName);
    // The kept set is the key file the writer makes, byte for byte but for its time field.
    QByteArray kept = ReadAll(history.FilePath(entries[0]));
    QByteArray made = KeyFileOf(SomeKeys());
    QCOMPARE(kept.size(), made.size());
    QCOMPARE(kept.mid(148), made.mid(148));
    QCOMPARE(kept.left(16), made.left(16));
}

void TstHistoryKept::boundOfHundred()
{
    TWriteHistory history(Folders.Dir().filePath("h"));
    QString firstFile;
    for (int i = 0; i < TWriteHistory::MaxEntries + 5; ++i) {
        QCOMPARE(history.Keep({TKeyDataUtil::MakeKey(ktOneWire, QString::number(i + 1))}, "#Torvik 1.0",
                              QString::number(i)),
                 QString());
        if (i == 0)
            firstFile = history.Entries()[0].FileName;
    }
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), TWriteHistory::MaxEntries);
    QCOMPARE(QFileInfo(entries[0].Source).fileName(), QStringLiteral("104"));
    QCOMPARE(QFileInfo(entries.last().Source).fileName(), QStringLiteral("5"));
    QStringList files = QDir(history.Folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), TWriteHistory::MaxEntries + 1); // and the index
    QVERIFY(!files.contains(firstFile));
}

// The kept files take at most the bound together: the oldest go first, the newest write is always kept.
void TstHistoryKept::boundOfBytes()
{
    const qint64 bound = 1 << 20;
    const int records = 10000; // 160148 bytes a kept file: six take the bound
    auto keys = [](int Count, int First) {
        QVector<TKeyRecord> list;
        for (int i = 0; i < Count; ++i)
            list.append(TKeyDataUtil::MakeKey(ktOneWire, QString::number(First + i, 16)));
        return list;
    };
    TWriteHistory history(Folders.Dir().filePath("h"), bound);
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(history.Keep(keys(records, i), "#Torvik 1.0", QString::number(i)), QString());
    auto sources = [&history] {
        QStringList names;
        for (const TWriteHistory::TEntry &entry : history.Entries())
            names.append(QFileInfo(entry.Source).fileName());
        return names;
    };
    QCOMPARE(sources(), (QStringList{"8", "7", "6", "5", "4", "3"}));
    QCOMPARE(QDir(history.Folder()).entryList(QDir::Files).size(), 6 + 1); // and the index
    // A big write takes the place of as many older ones as it needs.
    QCOMPARE(history.Keep(keys(3 * records, 1), "#Torvik 1.0", "big"), QString());
    QCOMPARE(sources(), (QStringList{"big", "8", "7", "6"}));
    // A set beyond the whole bound is not kept; the write itself is done, and the history stays.
    QCOMPARE(history.Keep(keys(7 * records, 1), "#Torvik 1.0", "huge"),
             QStringLiteral("Набор ключей записан, но не сохранён в истории записей: набор из 70000 записей "
                            "больше, чем вмещает история (1 МБ)"));
    QCOMPARE(sources(), (QStringList{"big", "8", "7", "6"}));
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(history.Folder()).entryInfoList({"*.tvk"}, QDir::Files))
        bytes += file.size();
    QVERIFY(bytes <= bound);
}

void TstHistoryKept::folderNotWritable()
{
    const QString blocker = Folders.Fixture("a file where the folder should be", "h");
    TWriteHistory history(blocker + "/history");
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()),
             "Набор ключей записан, но не сохранён в истории записей: не создана папка " + blocker +
                 "/history");
    QVERIFY(history.Entries().isEmpty());
}

void TstHistoryKept::indexNotWritable()
{
    TWriteHistory history(Folders.Dir().filePath("h"));
    QVERIFY(QDir().mkpath(Folders.Dir().filePath("h/index.json")));
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()),
             "Набор ключей записан, но не сохранён в истории записей: Ошибка записи файла " +
                 Folders.Dir().filePath("h/index.json"));
    QCOMPARE(QDir(history.Folder()).entryList(QDir::Files), QStringList()); // no kept file without index
}

void TstHistoryKept::lockFailures_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason"); // %1: the folder
    QTest::newRow("held by another program") << "held"
                                             << "папку %1 занимает другая программа";
    QTest::newRow("no file can be made")
        << "no files"
        << "не удалось создать файл в папке %1 (диск полон или папка недоступна)";
    QTest::newRow("no right to write") << "read-only"
                                       << "нет права записи в папку %1";
}

// Only a lock that is held means another program: a folder that takes no file is told as such.
void TstHistoryKept::lockFailures()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    const QString folder = Folders.Dir().filePath("h");
    QVERIFY(QDir().mkpath(folder));
    TWriteHistory history(folder);
    QLockFile holder(folder + "/index.lock");
    rlimit files{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &files), 0);
    QString error;
    if (cause == "held") {
        QVERIFY(holder.tryLock());
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
    } else if (cause == "no files") {
        const int lowestFree = dup(0); // every open needs a number below the limit: none is left
        QVERIFY(lowestFree >= 0);
        close(lowestFree);
        rlimit none = files;
        none.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &files), 0);
    } else {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        error = history.Keep(SomeKeys(), "#Torvik 1.0", QString());
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    }
    QCOMPARE(error, "Набор ключей записан, но не сохранён в истории записей: " + reason.arg(folder));
    holder.unlock();
    QVERIFY(history.Entries().isEmpty());
}

void TstHistoryKept::damagedIndexRebuilt()
{
    TWriteHistory history(Folders.Dir().filePath("h"));
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Keep(SomeKeys().mid(1), "#Torvik 1.0", QString()), QString());
    const QVector<TWriteHistory::TEntry> good = history.Entries();
    WriteFixture(Folders.Dir(), "h/index.json", "{\"writes\": [{\"file\": \"../../etc/passwd\"}]}");
    const QVector<TWriteHistory::TEntry> rebuilt = history.Entries();
    QCOMPARE(rebuilt.size(), 2);
    QCOMPARE(rebuilt[0].FileName, good[0].FileName);
    QCOMPARE(rebuilt[0].Count, 3);
    QCOMPARE(rebuilt[1].Count, 4);
    QCOMPARE(rebuilt[1].Time.toMSecsSinceEpoch(), good[1].Time.toMSecsSinceEpoch());
    QVERIFY(rebuilt[1].Identity.isEmpty());
    // The next write goes on from the rebuilt list and keeps both older sets.
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 3);
}

// A rebuilt index takes each write's time from its file name, which is UTC: also a time that does not
// exist on the local clock (the hour skipped when daylight-saving time begins there).
void TstHistoryKept::nameTimeIsUtc()
{
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const QString folder = Folders.Dir().filePath("gap");
    QVERIFY(QDir().mkpath(folder));
    TKeyDataUtil keys;
    keys.AddKey(ktOneWire, QStringLiteral("1"));
    QCOMPARE(keys.SaveKeyFile(folder + "/20260308-023000-000.tvk", false), QString());
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory(folder).Entries();
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Time, QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC));
}

QTEST_MAIN(TstHistoryKept)
#include "tst_history_kept.moc"
