// The text key list and the FTP key file.
#include "TFailingDevice.h"
#include "TShortDevice.h"
#include "TTestSupport.h"
#include "core/base/TSafeFile.h"
#include "core/keylist/TKeyListLines.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the store the type 1 hex codes 1 to Count, so i = 15 adds "10". The codes all differ, so
// the tests that reckon a file's size from Count can take one record for each.
void Fill(TKeyDataUtil &Store, int Count)
{
    for (int i = 0; i < Count; ++i)
        Store.AddKey(1, QString::number(i + 1, 16));
}

// A Unix socket bound at Name, left there after its descriptor is closed.
bool MakeSocket(const QString &Name)
{
    // The path goes into a fixed array in the address, so its encoded bytes are counted and not
    // its QString characters, which can be fewer.
    const QByteArray path = QFile::encodeName(Name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills the array exactly is refused too: the address starts out all zero, and one
    // byte left over keeps the copied path zero-terminated.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // The descriptor is closed even when bind failed. Closing does not remove the bound name,
    // which is why the node stays on disk for the test.
    return (fd < 0 || close(fd) == 0) && bound;
}

// The kind of file at Name (S_IFREG, S_IFCHR, ...), not following a link; 0 where there is none.
mode_t FileKind(const QString &Name)
{
    struct stat info = {};
    // lstat looks at the name itself, where stat would report on a link's target. S_IFMT strips
    // the permission bits, so two results can be compared as kinds alone.
    return lstat(QFile::encodeName(Name).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A tiny filesystem of its own, filled up but for an old file, so that a save really meets a full disk.
class TFullDisk
{
public:
    explicit TFullDisk(const QString &Path) : Path(Path)
    {
        // Mounting needs privileges that an ordinary user lacks. A failure is only remembered
        // here, and the tests ask IsMounted() and skip.
        Mounted = mount("tmpfs", QFile::encodeName(Path).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TFullDisk()
    {
        // Unmounting drops the filesystem with everything in it, filler included. Where the mount
        // failed, Path is still an ordinary folder and is left alone.
        if (Mounted)
            umount(QFile::encodeName(Path).constData());
    }
    bool IsMounted() const { return Mounted; }
    // Takes every free block with a filler file.
    void Fill() const
    {
        QFile filler(Path + QStringLiteral("/filler"));
        // Unbuffered, so each write reaches the filesystem at once. With a buffer, write() could
        // report success for bytes that have no room on the disk.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(512, 'f');
        // The first write that is cut short or fails ends the loop. The filler stays behind when
        // this returns, so the disk remains full for the save that follows.
        while (filler.write(block) == block.size()) {
        }
    }

private:
    QString Path;
    bool Mounted = false;
};

// Lets files grow to at most Bytes (with SIGXFSZ ignored, so a write fails with EFBIG instead of
// ending the process) while it lives.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        // The signal is ignored before the limit is lowered and, in the destructor, restored after
        // the limit is raised, so at no moment does the low limit meet the default action that
        // ends the process.
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Old);
        rlimit limit = Old;
        // Only the soft limit changes. The hard one keeps its old value, so the destructor can
        // raise the soft limit again without privileges.
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }

private:
    rlimit Old{};
    void (*OldHandler)(int) = nullptr;
};

// Runs Check in a child process as the unprivileged user "nobody" (root ignores file permissions, so a
// read-only folder can only be shown to someone else); true when the check passed there.
bool PassesAsNobody(const std::function<bool()> &Check)
{
    const passwd *const nobody = getpwnam("nobody");
    if (!nobody)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. If either call fails, Check is not run and the child reports failure.
        const bool dropped = setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent. Only this status gets back: whatever Check changes in memory is lost with
        // the child.
        _exit(dropped && Check() ? 0 : 1);
    }
    int status = 0;
    // A failed fork gives -1 and stops at the first condition. A child ended by a signal has no
    // exit status, so WIFEXITED makes a crash count as not passed.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test the rows of the slot
// named like it with _data added. The tests save keys through TKeyListWriter, then compare the
// returned message, the bytes on disk and what else lies in the folder; an empty message means
// success.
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
    void unfinishedWriteKeepsOldFile();
    void failedFlushKeepsOldFile_data();
    void failedFlushKeepsOldFile();
    void failedCommitKeepsTarget();
    void writableFileInReadOnlyFolder_data();
    void writableFileInReadOnlyFolder();
    void shortWriteIsDetected_data();
    void shortWriteIsDetected();
    void textListReadErrorIsNoEnd_data();
    void textListReadErrorIsNoEnd();

private:
    // One folder serves all tests and rows, so each test uses file names of its own, and a check
    // of the folder's listing must filter out what other tests left there.
    QTemporaryDir Dir;
};

void TstKeyFiles::textList()
{
    // The keys go in as types 1, 4, 4, 3 and must come out ordered by type, with the empty number
    // before "123". A hex code is padded to 16 digits, "1-2-3" loses its hyphens, and an empty
    // number leaves just the type and the blank.
    TKeyDataUtil store;
    store.AddKey(1, QStringLiteral("abc"));
    store.AddKey(4, QStringLiteral("1-2-3"));
    store.AddKey(4, QString());
    store.AddKey(3, QStringLiteral("ffffffffffffffff"));
    const QString name = Dir.filePath(QStringLiteral("keys.txt"));
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, name, true), QString());
    QCOMPARE(ReadAll(name), QByteArray("1 0000000000000abc\r\n3 ffffffffffffffff\r\n4 \r\n4 123\r\n"));
}

void TstKeyFiles::keyFile()
{
    TKeyDataUtil store;
    store.AddKey(1, QStringLiteral("abc"));
    store.AddKey(4, QStringLiteral("123"));
    const QString name = Dir.filePath(QStringLiteral("Torvik.tvk"));
    // The header holds the time of saving, which no fixed value can match. Reading the clock
    // before and after the save gives a range that holds even if the second changes in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, name, false), QString());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QByteArray file = ReadAll(name);
    // A header of 148 bytes and two records of 16 make 180. Bytes 0 to 15 hold the signature,
    // record size, version and count, 16 to 19 the time, and 20 to 147 are zero.
    QCOMPARE(file.size(), 148 + 2 * 16);
    QCOMPARE(file.left(16).toHex(' '), QByteArray("23 08 34 7a 10 00 00 00 01 00 00 00 02 00 00 00"));
    const quint32 time = qFromLittleEndian<quint32>(file.constData() + 16);
    QVERIFY2(time >= quint32(before) && time <= quint32(after), qPrintable(QString::number(time)));
    QCOMPARE(file.mid(20, 128), QByteArray(128, '\0'));
    // In each record the type comes first and a code follows lowest byte first, so abc becomes bc
    // 0a. Byte 14 is the checksum: 01 + bc + 0a = c7, and c7 + 55 = 11c, of which 1c is kept.
    QCOMPARE(file.mid(148).toHex(' '), QByteArray("01 bc 0a 00 00 00 00 00 00 00 00 00 00 00 1c 00 "
                                                  "04 31 32 33 00 00 00 00 00 00 00 00 00 00 ef 00"));
}

void TstKeyFiles::emptyList()
{
    TKeyDataUtil store;
    QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
    const QString tvk = Dir.filePath(QStringLiteral("empty.tvk"));
    const QString txt = Dir.filePath(QStringLiteral("empty.txt"));
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, tvk, false), QString());
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, txt, true), QString());
    QCOMPARE(ReadAll(tvk).size(), 148);
    // The count sits at offset 12, after three fields of four bytes. A key file without keys is
    // thus a bare header, while an empty text list has no bytes at all.
    QCOMPARE(ReadAll(tvk).mid(12, 4), QByteArray(4, '\0'));
    // Checked apart from the content, since an empty result from ReadAll would not tell an empty
    // file from a missing one.
    QVERIFY(QFile::exists(txt));
    QCOMPARE(ReadAll(txt), QByteArray());
    // Two saves, two end reports: even a save with nothing to write tells listeners that it is
    // over, and it reports no progress before that.
    QCOMPARE(Reports(spy), (QList<QVariantList>{EndReport, EndReport}));
}

void TstKeyFiles::progress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("values");
    // Progress is reported for record indexes 0, 16, 32 and so on. The counts 17 and 33 are the
    // smallest that reach the second and third report, since 17 keys have the indexes 0 to 16.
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
        // The spy is made after the store is filled, so it holds the reports of the save alone.
        QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
        // Both rounds save under the same name, so the second replaces the file of the first.
        QCOMPARE(TKeyListWriter::SaveKeyFile(store, Dir.filePath(QStringLiteral("p")), textList), QString());
        QList<QVariantList> expected;
        for (int value : values)
            expected.append({QStringLiteral("Сохранение"), count, value});
        // The end report comes once and last. With a count of 0 it is the only one.
        expected.append(EndReport);
        QCOMPARE(Reports(spy), expected);
    }
}

void TstKeyFiles::truncatesLongerFile()
{
    // The new list is one line of 20 bytes, against 5000 before. Writing over the old bytes
    // without cutting the file would leave 4980 of them behind the line.
    const QString name = WriteFixture(Dir, QStringLiteral("long.txt"), QByteArray(5000, 'x'));
    TKeyDataUtil store;
    store.AddKey(5, QStringLiteral("1"));
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, name, true), QString());
    QCOMPARE(ReadAll(name), QByteArray("5 0000000000000001\r\n"));
}

void TstKeyFiles::unopenableTargetKeepsOldFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("a FIFO: refused without blocking") << "fifo";
    // Made in the test's own folder: a save that went wrong would replace this node, never the machine's.
    QTest::newRow("a device node such as /dev/full") << "device";
    QTest::newRow("a socket") << "socket";
}

void TstKeyFiles::unopenableTargetKeepsOldFile()
{
    QFETCH(QString, target);
    QString name;
    QByteArray old;
    if (target == "read-only") {
        // Root passes over the permission bits, so the save would succeed and the row would show
        // nothing.
        if (geteuid() == 0)
            QSKIP("root may write a read-only file");
        old = "old content";
        name = WriteFixture(Dir, QStringLiteral("ro.tvk"), old);
        QFile::setPermissions(name, QFile::ReadOwner);
    } else if (target == "missing") {
        name = Dir.filePath(QStringLiteral("no/such/folder/Torvik.tvk"));
    } else if (target == "folder") {
        name = Dir.filePath(QStringLiteral("sub.tvk"));
        QVERIFY(QDir().mkpath(name));
    } else if (target == "fifo") {
        name = Dir.filePath(QStringLiteral("pipe.txt"));
        // Opening a FIFO for writing normally waits until someone reads. Nobody reads this one, so
        // a save that simply opened it would hang the test instead of failing it.
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (target == "device") {
        if (geteuid() != 0)
            QSKIP("only root makes a device node");
        name = Dir.filePath(QStringLiteral("full.tvk"));
        QCOMPARE(mknod(QFile::encodeName(name).constData(), S_IFCHR | 0600, makedev(1, 7)), 0);
    } else {
        name = Dir.filePath(QStringLiteral("socket.tvk"));
        QVERIFY(MakeSocket(name));
    }
    // Taken before the save, to compare with afterwards. For the missing folder it is 0, and must
    // still be 0 then: the save creates neither folder nor file.
    const mode_t kind = FileKind(name);
    TKeyDataUtil store;
    Fill(store, 3);
    QSignalSpy spy(&store, &TKeyDataUtil::SignSetProgressState);
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, name, false),
             QStringLiteral("Ошибка открытия файла ") + name);
    // A target that cannot be opened brings no progress report, as no record is written, but the
    // end report still comes.
    QCOMPARE(Reports(spy), QList<QVariantList>{EndReport});
    QCOMPARE(FileKind(name), kind); // still what it was, not replaced by a file
    // Only a regular file or a missing one is read: opening the FIFO to read it could block. For
    // the missing target old is empty, as nothing was put there.
    if (kind == S_IFREG || kind == 0)
        QCOMPARE(ReadAll(name), old);
}

// What a failure in the middle of a save amounts to: the new data never replaces the old file.
void TstKeyFiles::unfinishedWriteKeepsOldFile()
{
    // The inner block ends without a commit, so destroying the TSafeFile must throw the new bytes
    // away. The listing is filtered by "keep" because the folder is shared, and a leftover with
    // that in its name would show up beside keep.tvk.
    const QString name = WriteFixture(Dir, QStringLiteral("keep.tvk"), "old content");
    {
        TSafeFile file(name);
        QVERIFY(file.Open());
        QCOMPARE(file.Device()->write("new"), qint64(3));
    }
    QCOMPARE(ReadAll(name), QByteArray("old content"));
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files).filter(QStringLiteral("keep")),
             QStringList{QStringLiteral("keep.tvk")});
}

void TstKeyFiles::shortWriteIsDetected_data()
{
    QTest::addColumn<bool>("textList");
    QTest::addColumn<int>("limit");
    // Each limit falls inside an item: 100 is within the 148-byte header, 168 is the header, one
    // record and 4 bytes of the next, and 30 is one 20-byte line and half of another. Five keys
    // need 228 bytes as a key file and 100 as text.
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
    QVERIFY(!TKeyListWriter::WriteKeys(store, device, textList));
    // The same keys with room to spare must succeed, which shows that the failure above came from
    // the limit and not from the store or the format.
    TShortDevice roomy(100000);
    QVERIFY(TKeyListWriter::WriteKeys(store, roomy, textList));
}

void TstKeyFiles::failedFlushKeepsOldFile_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("textList");
    QTest::addColumn<int>("count");
    // Under 16 KB the whole list is still in the write buffer when the save ends: only the last flush
    // meets the full disk.
    for (const char *limit : {"full disk", "file size limit"}) {
        // A text line of a type 1 key takes 20 bytes, so 599 keys make 11980 bytes and 20000 make
        // 400000. As key files they take 9732 and 320148. The large ones overflow the buffer, so
        // there the failure comes during the writing.
        QTest::newRow(qPrintable(QStringLiteral("%1, small text list").arg(limit))) << limit << true << 599;
        QTest::newRow(qPrintable(QStringLiteral("%1, large text list").arg(limit))) << limit << true << 20000;
        QTest::newRow(qPrintable(QStringLiteral("%1, small key file").arg(limit))) << limit << false << 599;
        QTest::newRow(qPrintable(QStringLiteral("%1, large key file").arg(limit))) << limit << false << 20000;
    }
}

void TstKeyFiles::failedFlushKeepsOldFile()
{
    QFETCH(QString, limit);
    QFETCH(bool, textList);
    QFETCH(int, count);
    const QByteArray old = "old content\r\n";
    const bool fullDisk = limit == "full disk";
    const QString folder = Dir.filePath(fullDisk ? QStringLiteral("disk") : QStringLiteral("limited"));
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<TFullDisk> disk;
    if (fullDisk) {
        // Mounted before the old file is written: a mount hides what the folder held, so a file
        // put there earlier would not be seen by the save.
        disk = std::make_unique<TFullDisk>(folder);
        if (!disk->IsMounted())
            QSKIP("no small filesystem can be mounted here");
    }
    const QString name = WriteFixture(Dir, QFileInfo(folder).fileName() + QStringLiteral("/old.txt"), old);
    TKeyDataUtil store;
    Fill(store, count);
    QString result;
    if (fullDisk) {
        // The disk is filled only after the old file is on it, as there would be no room for that
        // file later.
        disk->Fill();
        result = TKeyListWriter::SaveKeyFile(store, name, textList);
    } else {
        // The limit holds for the whole process, so it lives just as long as the save. It is gone
        // before the comparisons, which may have output of their own to write.
        TFileSizeLimit sizeLimit(1024);
        result = TKeyListWriter::SaveKeyFile(store, name, textList);
    }
    QCOMPARE(result, QStringLiteral("Ошибка записи файла ") + name);
    QCOMPARE(ReadAll(name), old);
    QStringList expected{QStringLiteral("old.txt")};
    // The listing is sorted by name, so "filler" stands before "old.txt".
    if (fullDisk)
        expected.prepend(QStringLiteral("filler"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), expected); // no temporary file left behind
    // A mount point in use cannot be removed itself, so on the full disk this empties the folder
    // and returns false. The folder goes only after the TFullDisk has unmounted it.
    QVERIFY(QDir(folder).removeRecursively() || fullDisk);
}

// The rename at the end can fail too (here the target became a folder while the save ran): reported, and
// what stands there now is left alone.
void TstKeyFiles::failedCommitKeepsTarget()
{
    const QString name = Dir.filePath(QStringLiteral("moved.txt"));
    TKeyDataUtil store;
    // With 40 keys the save reports at 0, 16 and 32. The first report runs the slot below in the
    // midst of the save, after the target was accepted but before the rename. A folder there from
    // the start would be refused as a file that cannot be opened.
    Fill(store, 40);
    bool replaced = false;
    connect(&store, &TKeyDataUtil::SignSetProgressState, this, [&](const QString &Text) {
        // The end report carries another text and is passed over, and the flag keeps the later
        // progress reports from making the folder again.
        if (Text != QStringLiteral("Сохранение") || replaced)
            return;
        replaced =
            QDir().mkpath(name) && !WriteFixture(Dir, QStringLiteral("moved.txt/inside"), "x").isEmpty();
    });
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, name, true), QStringLiteral("Ошибка записи файла ") + name);
    QVERIFY(replaced);
    QCOMPARE(ReadAll(name + QStringLiteral("/inside")), QByteArray("x"));
    // Only files are listed, so the folder moved.txt does not count, and anything found would be a
    // leftover of the save.
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files).filter(QStringLiteral("moved")), QStringList());
}

// No temporary file can be made beside it, but the file itself may be written: it is saved in place.
void TstKeyFiles::writableFileInReadOnlyFolder_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("count");
    QTest::newRow("room enough: saved in place") << "none" << 1;
    QTest::newRow("full disk: the old content comes back") << "full disk" << 599;
    // The 599 lines take 11980 bytes and break the limit of 8192, while the old 5000 bytes fit
    // below it, so putting the old content back is possible under the same limit.
    QTest::newRow("file size limit: the old content comes back") << "file size limit" << 599;
}

// No temporary file can be made beside it, but the file itself may be written: it is saved in place, and
// a save that cannot be written whole leaves the old content.
void TstKeyFiles::writableFileInReadOnlyFolder()
{
    QFETCH(QString, limit);
    QFETCH(int, count);
    // Each row gets a folder of its own, named after a hash of its tag, so no row meets the locked
    // folder or the mount of another.
    const QString disk =
        Dir.filePath(QStringLiteral("disk-") + QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    QVERIFY(QDir().mkpath(disk));
    std::unique_ptr<TFullDisk> fullDisk;
    if (limit == "full disk") {
        fullDisk = std::make_unique<TFullDisk>(disk);
        if (!fullDisk->IsMounted())
            QSKIP("no small filesystem can be mounted here");
    }
    const QString folder = disk + QStringLiteral("/locked");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old(5000, 'x');
    const QString name = folder + QStringLiteral("/keys.txt");
    QVERIFY(
        !WriteFixture(Dir, QFileInfo(disk).fileName() + QStringLiteral("/locked/keys.txt"), old).isEmpty());
    if (fullDisk)
        fullDisk->Fill();
    // Returns a bool instead of using QCOMPARE because it may run in a forked child, where only
    // the exit status reaches the parent. The captures are copies, and the store is built inside.
    const auto save = [name, count, limit, old] {
        TKeyDataUtil store;
        Fill(store, count);
        std::unique_ptr<TFileSizeLimit> sizeLimit;
        if (limit == "file size limit")
            sizeLimit = std::make_unique<TFileSizeLimit>(8192);
        const QString result = TKeyListWriter::SaveKeyFile(store, name, true);
        // The limit is lifted before the result is judged, so it bears on the save alone.
        sizeLimit.reset();
        if (limit == "none")
            return result.isEmpty() && ReadAll(name) == "1 0000000000000001\r\n";
        return result == QStringLiteral("Ошибка записи файла ") + name && ReadAll(name) == old;
    };
    const QFile::Permissions readOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup;
    if (geteuid() != 0) {
        QVERIFY(QFile::setPermissions(folder, readOnlyFolder));
        const bool passed = save();
        // Write permission comes back before QVERIFY, which leaves the function when it fails. A
        // folder left read-only could not be emptied when the temporary folder is cleaned up.
        QFile::setPermissions(folder, readOnlyFolder | QFile::WriteOwner);
        QVERIFY(passed);
        return;
    }
    const passwd *const nobody = getpwnam("nobody");
    if (!nobody)
        QSKIP("no unprivileged user to show a read-only folder to");
    // QTemporaryDir makes its folder for the owner alone. Mode 0711 lets others pass through to a
    // known name without listing the folder; without it the other user could not even reach the
    // file.
    for (const QString &path : {Dir.path(), disk})
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0711) == 0);
    // The folder and the file now belong to the user who saves. The file can be written by its
    // owner, while the folder, locked next, takes no new entries even from its owner.
    QVERIFY(chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(QFile::setPermissions(folder, readOnlyFolder));
    QVERIFY(PassesAsNobody(save));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("keys.txt")});
}

void TstKeyFiles::textListReadErrorIsNoEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines"); // the whole lines before the failure
    QTest::newRow("after a whole line") << QByteArray("1 0000000000000001\r\n") << 1;
    QTest::newRow("inside a line") << QByteArray("1 0000000000000001\r\n1 00000") << 1;
    QTest::newRow("before any line") << QByteArray() << 0;
}

// A read that fails is no end of the list: taken as one, a device write would send part of a set.
void TstKeyFiles::textListReadErrorIsNoEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    // The device hands out all the given bytes and then fails, where an ordinary file would report
    // its end.
    TFailingDevice device(bytes, bytes.size());
    TKeyListLines reader(device, 100);
    TKeyListLines::TLine line;
    // Lines complete before the failure are still delivered. In the row "inside a line" the 7
    // bytes after the first line must not come out as a second one.
    for (int i = 0; i < lines; ++i)
        QCOMPARE(reader.Next(line), TKeyListLines::Line);
    QCOMPARE(reader.Next(line), TKeyListLines::ReadFailed);
}

// Expands to a main() without a GUI application, so the test runs without a display. The .moc file
// has to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstKeyFiles)
#include "tst_keyfiles.moc"
