// The kept writes: their files and index, the bounds of the folder, the lock, and an index rebuilt
// from the files.
#include "THistorySupport.h"
#include "TTestSupport.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QThread>
#include <QtTest>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    void boundOfBytesReachedExactly();
    void folderNotWritable();
    void indexNotWritable();
    void lockFailures_data();
    void lockFailures();
    void damagedIndexes_data();
    void damagedIndexes();
    void countFromTheFile();
    void oneTimeKeepsOrder();
    void sameDevice_data();
    void sameDevice();
    void staleLocks_data();
    void staleLocks();
    void nameTimeIsUtc();
    void fileKinds_data();
    void fileKinds();
    void clockSetBack_data();
    void clockSetBack();
    void damagedCopiesBounded();
    void threadsKeepAtOnce();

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
    // A set beyond the whole bound is not kept; the write itself is done, listed with its file missing so
    // that the set before does not pass for the device's, and the kept sets stay.
    QCOMPARE(history.Keep(keys(7 * records, 1), "#Torvik 1.0", "huge"),
             QStringLiteral("Набор ключей записан, но не сохранён в истории записей: набор из 70000 записей "
                            "больше, чем вмещает история (1 МБ)"));
    QCOMPARE(sources(), (QStringList{"huge", "big", "8", "7", "6"}));
    QVERIFY(history.Entries()[0].Missing && !history.Entries()[1].Missing);
    QCOMPARE(history.Entries()[0].Count, 7 * records);
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(history.Folder()).entryInfoList({"*.tvk"}, QDir::Files))
        bytes += file.size();
    QVERIFY(bytes <= bound);
}

// Files that take exactly the bound together are within it: none goes.
void TstHistoryKept::boundOfBytesReachedExactly()
{
    const qint64 fileBytes = 148 + 16;
    TWriteHistory history(Folders.Dir().filePath("h"), 2 * fileBytes);
    QCOMPARE(history.Keep(Records({{ktOneWire, "1"}}), "#Torvik 1.0", "older"), QString());
    QCOMPARE(history.Keep(Records({{ktOneWire, "2"}}), "#Torvik 1.0", "newer"), QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(QFileInfo(history.FilePath(entries[1])).size(), fileBytes);
    QCOMPARE(QFileInfo(entries[1].Source).fileName(), QStringLiteral("older"));
    // One set as large as the whole bound is kept too.
    TWriteHistory one(Folders.Dir().filePath("one"), fileBytes);
    QCOMPARE(one.Keep(Records({{ktOneWire, "3"}}), "#Torvik 1.0", "alone"), QString());
    QCOMPARE(one.Entries().size(), 1);
    QVERIFY(!one.Entries()[0].Missing);
    QCOMPARE(QFileInfo(one.FilePath(one.Entries()[0])).size(), fileBytes);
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
             "Набор ключей записан, но не сохранён в истории записей: индекс истории " +
                 Folders.Dir().filePath("h/index.json") + " \u2014 папка, а не файл");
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

namespace {

const QDateTime FirstTime(QDate(2026, 5, 4), QTime(10, 20, 30, 400), Qt::UTC);

// The index as the program wrote it, changed by Change.
QByteArray ChangedIndex(const QString &Folder, const std::function<void(QJsonObject &)> &Change)
{
    QJsonObject index = QJsonDocument::fromJson(ReadAll(Folder + "/index.json")).object();
    Change(index);
    return QJsonDocument(index).toJson();
}

// Changes the field Key of the write Number (0: the newest) of the index; an undefined Value removes it.
std::function<void(QJsonObject &)> EntryChange(int Number, const QString &Key, const QJsonValue &Value)
{
    return [=](QJsonObject &Index) {
        QJsonArray writes = Index["writes"].toArray();
        QJsonObject entry = writes[Number].toObject();
        if (Value.isUndefined())
            entry.remove(Key);
        else
            entry[Key] = Value;
        writes[Number] = entry;
        Index["writes"] = writes;
    };
}

} // namespace

void TstHistoryKept::damagedIndexes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("identities"); // what the rebuilt entries still tell
    const QStringList none{"", ""};
    const QStringList both{"#Torvik 2.0", "#Torvik 1.0"};
    QTest::newRow("empty object") << "{}" << none;
    QTest::newRow("writes null") << "null" << none;
    QTest::newRow("writes a number") << "5" << none;
    QTest::newRow("writes a text") << "text" << none;
    QTest::newRow("writes under another case") << "Writes" << none;
    QTest::newRow("not JSON") << "not JSON" << none;
    QTest::newRow("cut short") << "cut" << none;
    QTest::newRow("not text") << "binary" << none;
    QTest::newRow("another field beside writes") << "extra" << both;
    QTest::newRow("a count as text") << "count text" << QStringList{"#Torvik 2.0", ""};
    QTest::newRow("a fractional count") << "count fraction" << QStringList{"", "#Torvik 1.0"};
    QTest::newRow("no count") << "count missing" << QStringList{"#Torvik 2.0", ""};
    QTest::newRow("a time that is none") << "bad time" << QStringList{"", "#Torvik 1.0"};
    QTest::newRow("a file outside the folder") << "outside" << QStringList{"", "#Torvik 1.0"};
    QTest::newRow("an unknown field") << "unknown field" << QStringList{"#Torvik 2.0", ""};
    QTest::newRow("the same file twice") << "twice" << both;
    QTest::newRow("a failed write without its blocks") << "failed" << both;
    QTest::newRow("a port without a name") << "port" << QStringList{"", "#Torvik 1.0"};
}

// An index that is not as the program writes it is rebuilt from the files, with what its whole entries
// tell; no kept file goes for it, and a copy of it stays beside for what no file tells. Where its newest
// entry is not whole (those rows tell no identity of it), a mark of the rebuild comes first.
void TstHistoryKept::damagedIndexes()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, identities);
    const int mark = identities[0].isEmpty() ? 1 : 0;
    const QString folder = Folders.Dir().filePath("h");
    TWriteHistory history(folder);
    QDateTime now = FirstTime;
    history.SetClock([&now] { return now; });
    QCOMPARE(history.Keep(SomeKeys(), {"#Torvik 1.0", {"/dev/ttyA", "A1", 0x403, 0x6001}, "a.csv"}),
             QString());
    now = now.addSecs(60);
    QCOMPARE(history.Keep(SomeKeys().mid(1), "#Torvik 2.0", "b.csv"), QString());
    const QVector<TWriteHistory::TEntry> good = history.Entries();
    const QByteArray written = ReadAll(folder + "/index.json");
    const QMap<QString, QByteArray> damaged{
        {"{}", "{}"},
        {"null", "{\"writes\": null}"},
        {"5", "{\"writes\": 5}"},
        {"text", "{\"writes\": \"[]\"}"},
        {"Writes", QByteArray(written).replace("\"writes\"", "\"Writes\"")},
        {"not JSON", "writes: all of them"},
        {"cut", written.left(written.size() / 2)},
        {"binary", QByteArray("\xff\xfe\x00{\x01", 5)},
        {"extra", ChangedIndex(folder, [](QJsonObject &I) { I["more"] = 1; })},
        {"count text", ChangedIndex(folder, EntryChange(1, "count", "4"))},
        {"count fraction", ChangedIndex(folder, EntryChange(0, "count", 2.5))},
        {"count missing", ChangedIndex(folder, EntryChange(1, "count", QJsonValue::Undefined))},
        {"bad time", ChangedIndex(folder, EntryChange(0, "time", "yesterday"))},
        {"outside", ChangedIndex(folder, EntryChange(0, "file", "../../etc/passwd"))},
        {"unknown field", ChangedIndex(folder, EntryChange(1, "colour", "red"))},
        {"twice", ChangedIndex(folder,
                               [](QJsonObject &I) {
                                   QJsonArray writes = I["writes"].toArray();
                                   writes.append(writes[0]);
                                   I["writes"] = writes;
                               })},
        {"failed", ChangedIndex(folder,
                                [](QJsonObject &I) {
                                    QJsonArray writes = I["writes"].toArray();
                                    writes.append(QJsonObject{{"failed", true},
                                                              {"time", "2026-05-04T10:00:00Z"},
                                                              {"identity", "x"},
                                                              {"source", ""},
                                                              {"count", 1}});
                                    I["writes"] = writes;
                                })},
        {"port", ChangedIndex(folder, EntryChange(0, "port", QJsonObject{{"serial", "A1"}}))},
    };
    QVERIFY(damaged.contains(kind));
    WriteFixture(Folders.Dir(), "h/index.json", damaged[kind]);

    auto check = [&](const QVector<TWriteHistory::TEntry> &Entries) {
        for (int i = 0; i < good.size(); ++i) {
            QCOMPARE(Entries[i].FileName, good[i].FileName);
            QCOMPARE(Entries[i].Time, good[i].Time);
            QCOMPARE(Entries[i].Count, good[i].Count);
            QCOMPARE(Entries[i].Identity, identities[i]);
            QVERIFY(QFileInfo::exists(history.FilePath(good[i])));
        }
    };
    const QVector<TWriteHistory::TEntry> rebuilt = history.Entries();
    QCOMPARE(rebuilt.size(), 2 + mark);
    QCOMPARE(rebuilt[0].Rebuilt, mark == 1);
    check(rebuilt.mid(mark));
    if (identities[1] == "#Torvik 1.0")
        QCOMPARE(rebuilt[1 + mark].Port, (TDevicePort{"/dev/ttyA", "A1", 0x403, 0x6001}));
    // The next writes go on from the rebuilt list and keep both older sets, and the mark.
    now = now.addSecs(60);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 3.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 3 + mark);
    QCOMPARE(history.Entries()[1].Rebuilt, mark == 1);
    check(history.Entries().mid(1 + mark));
    const QStringList copies = QDir(folder).entryList({"index-damaged-*.json"}, QDir::Files);
    QCOMPARE(copies, QStringList{"index-damaged-20260504-102230-400.json"});
    QCOMPARE(ReadAll(folder + '/' + copies[0]), damaged[kind]);
    now = now.addSecs(60);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 4.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 4 + mark);
    check(history.Entries().mid(2 + mark));
}

// The count is the kept file's: an index edited by hand does not change it.
void TstHistoryKept::countFromTheFile()
{
    const QString folder = Folders.Dir().filePath("h");
    TWriteHistory history(folder);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    WriteFixture(Folders.Dir(), "h/index.json", ChangedIndex(folder, EntryChange(0, "count", 999)));
    QCOMPARE(history.Entries().value(0).Count, 4);
    QCOMPARE(history.Entries().value(0).Identity, QStringLiteral("#Torvik 1.0")); // the index is whole
}

// Writes kept in one millisecond stay in their order, also in an index rebuilt from their files (below the
// mark of the rebuild: without the index the newest write is not known).
void TstHistoryKept::oneTimeKeepsOrder()
{
    const QString folder = Folders.Dir().filePath("h");
    TWriteHistory history(folder);
    history.SetClock([] { return FirstTime; });
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(history.Keep(SomeKeys().mid(0, i), "#Torvik 1.0", QString()), QString());
    auto counts = [&history] {
        QList<int> list;
        for (const TWriteHistory::TEntry &entry : history.Entries())
            list.append(entry.Count);
        return list;
    };
    QCOMPARE(counts(), (QList<int>{3, 2, 1}));
    QCOMPARE(history.Entries().value(0).FileName, QStringLiteral("20260504-102030-400-2.tvk"));
    QVERIFY(QFile::remove(folder + "/index.json"));
    QVERIFY(history.Entries().value(0).Rebuilt);
    QCOMPARE(counts().mid(1), (QList<int>{3, 2, 1}));
}

void TstHistoryKept::sameDevice_data()
{
    QTest::addColumn<QString>("identityB");
    QTest::addColumn<QString>("portB");
    QTest::addColumn<QString>("serialB");
    QTest::addColumn<bool>("same");
    // A: "#Torvik 1.0" on /dev/ttyUSB0, USB serial number A1.
    QTest::newRow("the same port and adapter") << "#Torvik 1.0"
                                               << "/dev/ttyUSB0"
                                               << "A1" << true;
    QTest::newRow("the adapter on another port") << "#Torvik 1.0"
                                                 << "/dev/ttyUSB1"
                                                 << "A1" << true;
    QTest::newRow("another adapter on the port") << "#Torvik 1.0"
                                                 << "/dev/ttyUSB0"
                                                 << "B2" << false;
    QTest::newRow("another port, no serial number") << "#Torvik 1.0"
                                                    << "/dev/ttyS0"
                                                    << "" << false;
    QTest::newRow("the port, no serial number") << "#Torvik 1.0"
                                                << "/dev/ttyUSB0"
                                                << "" << true;
    QTest::newRow("another identity") << "#Torvik 2.0"
                                      << "/dev/ttyUSB0"
                                      << "A1" << false;
    QTest::newRow("port unknown") << "#Torvik 1.0"
                                  << ""
                                  << "" << true;
    QTest::newRow("identity unknown") << ""
                                      << "/dev/ttyUSB0"
                                      << "A1" << true;
}

// Where the history cannot tell two devices apart it takes them for one, as before ports were kept.
void TstHistoryKept::sameDevice()
{
    QFETCH(QString, identityB);
    QFETCH(QString, portB);
    QFETCH(QString, serialB);
    QFETCH(bool, same);
    TWriteHistory::TEntry a, b;
    a.Identity = "#Torvik 1.0";
    a.Port = {"/dev/ttyUSB0", "A1", 0x403, 0x6001};
    b.Identity = identityB;
    b.Port = {portB, serialB, 0x403, 0x6001};
    QCOMPARE(TWriteHistory::SameDevice(a, b), same);
    QCOMPARE(TWriteHistory::SameDevice(b, a), same);
}

void TstHistoryKept::staleLocks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty: its maker ended before writing it") << "empty";
    QTest::newRow("not a lock") << "garbage";
    QTest::newRow("of a process that has ended") << "ended";
}

// A lock that names no running process on this host is left behind: the write is kept at once.
void TstHistoryKept::staleLocks()
{
    QFETCH(QString, kind);
    const QString folder = Folders.Dir().filePath("h");
    QVERIFY(QDir().mkpath(folder));
    const QString lockName = folder + "/index.lock";
    QByteArray content;
    if (kind == "garbage") {
        content = "x\n\n";
    } else if (kind == "ended") {
        QLockFile own(lockName);
        QVERIFY(own.tryLock());
        content = ReadAll(lockName);
        own.unlock();
        const TKeysRun ended = TKeysRunner(QStringLiteral("true")).Run({});
        QCOMPARE(ended.Exit, 0);
        content = QByteArray::number(ended.ProcessId) + content.mid(content.indexOf('\n'));
    }
    WriteFixture(Folders.Dir(), "h/index.lock", content);
    TWriteHistory history(folder);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 1);
    QVERIFY(!QFileInfo::exists(lockName));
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
    QCOMPARE(TKeyListWriter::SaveKeyFile(keys, folder + "/20260308-023000-000.tvk", false), QString());
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory(folder).Entries();
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    QCOMPARE(entries.size(), 2); // the mark of the rebuild, then the file
    QCOMPARE(entries[1].Time, QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC));
}

void TstHistoryKept::fileKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // %1: the history folder; empty: the write is kept
    const QString notRegular = QStringLiteral(" не является обычным файлом");
    QTest::newRow("a FIFO as the index") << "fifo index"
                                         << "индекс истории %1/index.json" + notRegular;
    QTest::newRow("the index linked to a FIFO") << "link to fifo"
                                                << "индекс истории %1/index.json" + notRegular;
    QTest::newRow("a FIFO as the lock") << "fifo lock"
                                        << "блокировка %1/index.lock" + notRegular;
    QTest::newRow("the lock linked to /dev/zero") << "zero lock"
                                                  << "блокировка %1/index.lock" + notRegular;
    QTest::newRow("a folder as the lock") << "folder lock"
                                          << "блокировка %1/index.lock \u2014 папка, а не файл";
    QTest::newRow("a file as the history folder") << "file folder"
                                                  << "%1 \u2014 не папка";
    QTest::newRow("a sparse index of 2 GB") << "sparse index" << QString();
}

// The history's own files are opened only when they are regular files: anything else is named, and the
// write goes on unkept, at once. A huge index is read no further than the index's bound, and copied no
// further either.
void TstHistoryKept::fileKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString folder = Folders.Dir().filePath("h");
    TWriteHistory history(folder);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    const QByteArray fifo = QFile::encodeName(Folders.Dir().filePath("fifo"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    const QString index = folder + "/index.json";
    const QString lock = folder + "/index.lock";
    if (kind == "fifo index" || kind == "fifo lock") {
        const QString name = kind == "fifo index" ? index : lock;
        QFile::remove(name);
        QVERIFY(QFile::rename(QFile::decodeName(fifo), name));
    } else if (kind == "link to fifo") {
        QVERIFY(QFile::remove(index));
        QVERIFY(QFile::link(QFile::decodeName(fifo), index));
    } else if (kind == "zero lock") {
        QVERIFY(QFile::link("/dev/zero", lock));
    } else if (kind == "folder lock") {
        QVERIFY(QDir().mkpath(lock));
    } else if (kind == "file folder") {
        QVERIFY(QDir(folder).removeRecursively());
        WriteFixture(Folders.Dir(), "h", "not a folder");
    } else {
        QFile sparse(index);
        QVERIFY(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate) && sparse.resize(2ll << 30));
    }
    QElapsedTimer took;
    took.start();
    const QString kept = history.Keep(SomeKeys(), "#Torvik 2.0", QString());
    const QString failed = history.KeepFailed({"#Torvik 2.0", {}, QString()}, 4, 0, 1);
    const int listed = history.Entries().size();
    QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed()))); // the lock waits 5 s
    if (reason.isEmpty()) {
        QCOMPARE(kept, QString());
        QCOMPARE(failed, QString());
        QCOMPARE(listed, 4); // the failed write, the new set, the mark of the rebuild, the older set
        const QStringList copies = QDir(folder).entryList({"index-damaged-*.json"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(QFileInfo(folder + '/' + copies[0]).size(), 1 << 20);
        return;
    }
    QCOMPARE(kept, "Набор ключей записан, но не сохранён в истории записей: " + reason.arg(folder));
    QCOMPARE(failed, "Сбой записи не отмечен в истории записей: " + reason.arg(folder));
    // Nothing was replaced or removed, and only a file as the folder hides the older set.
    QVERIFY(QFileInfo(index).isSymLink() || QFileInfo::exists(index) || kind == "file folder");
    QVERIFY(QFileInfo(lock).isSymLink() || QFileInfo::exists(lock) || !kind.endsWith("lock"));
    QCOMPARE(listed, kind == "file folder" ? 0 : kind.endsWith("lock") ? 1 : 2);
}

void TstHistoryKept::clockSetBack_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("identities"); // newest first; "mark": the mark of the rebuild
    QTest::newRow("a field beside the writes")
        << "extra" << QStringList{"#Torvik 3.0", "#Torvik 2.0", "#Torvik 1.0"};
    // The oldest write's file goes in by its time, below the newest write that is known.
    QTest::newRow("an unknown field in the oldest entry")
        << "oldest" << QStringList{"#Torvik 3.0", "", "#Torvik 2.0"};
    QTest::newRow("an unknown field in the newest entry")
        << "newest" << QStringList{"mark", "#Torvik 2.0", "#Torvik 1.0", ""};
}

// Writes made while the clock went back a day each time: their times run the wrong way, yet the entries
// read whole keep the order of the writes, and an older set never becomes the newest.
void TstHistoryKept::clockSetBack()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, identities);
    const QString folder = Folders.Dir().filePath("h");
    TWriteHistory history(folder);
    QDateTime now = FirstTime;
    history.SetClock([&now] { return now; });
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(history.Keep(SomeKeys().mid(0, i), QStringLiteral("#Torvik %1.0").arg(i), QString()),
                 QString());
        now = now.addDays(-1);
    }
    if (damage == "extra")
        WriteFixture(Folders.Dir(), "h/index.json",
                     ChangedIndex(folder, [](QJsonObject &I) { I["more"] = 1; }));
    else
        WriteFixture(Folders.Dir(), "h/index.json",
                     ChangedIndex(folder, EntryChange(damage == "newest" ? 0 : 2, "colour", "red")));
    QStringList listed;
    for (const TWriteHistory::TEntry &entry : history.Entries())
        listed.append(entry.Rebuilt ? QStringLiteral("mark") : entry.Identity);
    QCOMPARE(listed, identities);
    // The rebuilt list is what the next write goes on from.
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 4.0", QString()), QString());
    listed.clear();
    for (const TWriteHistory::TEntry &entry : history.Entries())
        listed.append(entry.Rebuilt ? QStringLiteral("mark") : entry.Identity);
    QCOMPARE(listed, QStringList{"#Torvik 4.0"} + identities);
}

// Copies of damaged indexes count in the folder's bound with the kept sets; the oldest go first, and
// never more than ten stay.
void TstHistoryKept::damagedCopiesBounded()
{
    const QString folder = Folders.Dir().filePath("h");
    const qint64 bound = 4000;
    TWriteHistory history(folder, bound);
    QDateTime now = FirstTime;
    history.SetClock([&now] { return now; });
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    const qint64 set = QFileInfo(history.FilePath(history.Entries()[0])).size();
    QStringList older;
    for (int i = 0; i < 12; ++i)
        older.append(
            QFileInfo(WriteFixture(
                          Folders.Dir(),
                          QStringLiteral("h/index-damaged-20260101-000000-%1.json").arg(i, 3, 10, QChar('0')),
                          QByteArray(100, 'x')))
                .fileName());
    auto copies = [&folder] {
        return QDir(folder).entryList({"index-damaged-*.json"}, QDir::Files, QDir::Name | QDir::Reversed);
    };
    WriteFixture(Folders.Dir(), "h/index.json", "damaged");
    now = now.addSecs(1);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 2.0", QString()), QString());
    const QString first = "index-damaged-20260504-102031-400.json";
    std::reverse(older.begin(), older.end());
    QCOMPARE(copies(), QStringList{first} + older.mid(0, 9));

    // A big copy leaves room for only two of the small ones beside three sets and the two new copies.
    const QString big = QFileInfo(WriteFixture(Folders.Dir(), "h/index-damaged-20260102-000000-000.json",
                                               QByteArray(int(bound - 3 * set - 14 - 250), 'x')))
                            .fileName();
    WriteFixture(Folders.Dir(), "h/index.json", "damaged");
    now = now.addSecs(1);
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 3.0", QString()), QString());
    QCOMPARE(copies(), (QStringList{"index-damaged-20260504-102032-400.json", first, big} + older.mid(0, 2)));
    QCOMPARE(history.Entries().size(), 4); // three sets and the mark of the last rebuild
}

// The writes to several devices keep from threads of one program at once: each keep waits its turn, none
// takes another's lock file (made, its name not yet in it) for a nameless one, and none is lost.
void TstHistoryKept::threadsKeepAtOnce()
{
    const QString folder = Folders.Dir().filePath("h");
    static std::mutex guard;
    static QStringList warnings; // told by Qt from the keeping threads
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &Text) {
            const std::lock_guard<std::mutex> lock(guard);
            warnings.append(Text);
        });
    const int threads = 8, keeps = 10;
    std::vector<std::unique_ptr<QThread>> workers;
    QStringList failures[threads];
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([t, &folder, &failures] {
            TWriteHistory history(folder);
            for (int k = 0; k < keeps; ++k) {
                const QString failure =
                    history.Keep(SomeKeys(), QStringLiteral("#Torvik %1.%2").arg(t).arg(k), QString());
                if (!failure.isEmpty())
                    failures[t].append(failure);
            }
        }));
        workers.back()->start();
    }
    for (const std::unique_ptr<QThread> &worker : workers)
        worker->wait();
    qInstallMessageHandler(previous);
    for (const QStringList &failed : failures)
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
    QCOMPARE(warnings, QStringList());
    QCOMPARE(TWriteHistory(folder).Entries().size(), threads * keeps);
}

QTEST_MAIN(TstHistoryKept)
#include "tst_history_kept.moc"
