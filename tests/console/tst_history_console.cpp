// torvik-keys' diff and history, and its write of a kept set, which keeps every write.
#include "THistorySupport.h"
#include "TPtyDevice.h"
#include "TTestSupport.h"
#include "core/history/TLastWrite.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/store/TKeyDataUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

using namespace THistorySupport;
using TReply = TPtyDevice::TReply;

// Runs torvik-keys as a process against emulated devices and checks its exit code, both output
// streams, the lines the device received and what the history folder then holds. That folder is
// read back by the history command and by TWriteHistory, newest entry first in both, so number 1
// on the command line is index 0 in Entries(). Exit 0 means done, or equal sets for diff; 1 a
// failed write, an unavailable set or differing sets; 2 bad arguments or a file diff cannot read.
// The test functions share Folders, renewed before each.
class TstHistoryConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { THistoryFolders::NameApplication(); }
    // Qt Test calls this before each test function and before each row of a data-driven one. The
    // checks that count history lines from nothing, or want no history folder yet, depend on that.
    void init() { Folders.Renew(); }
    void cleanup() { Folders.Clear(); }

    void consoleWriteKeepsHistory();
    void consoleFailedWriteListed();
    void consoleFolderNotWritable();
    void consoleDiskFull();
    void consoleStoppedWriteListed();
    void consoleFinishLost();
    void damagedIndexAfterFailure_data();
    void damagedIndexAfterFailure();
    void unreadableFolder_data();
    void unreadableFolder();
    void keptSetWritesSameLines();
    void consoleWriteRefusesBadLists_data();
    void consoleWriteRefusesBadLists();
    void diff_data();
    void diff();
    void diffJson();
    void diffBadUsage_data();
    void diffBadUsage();
    void historyShowBadNumber();
    void historyKeepsNumbersOfMissingFiles();
    void historyOutsideTextEscaped();
    void diffOutsideTextEscaped_data();
    void diffOutsideTextEscaped();

private:
    // For a run of torvik-keys started by the test itself: the folders its runner gives.

    THistoryFolders Folders;
};

void TstHistoryConsole::consoleWriteKeepsHistory()
{
    TPtyDevice emulated;
    emulated.SetIdentity(TReply::Line("#Torvik 3.1 SN 77"));
    const QString first = Folders.Fixture(Table(3), "first.csv");
    QCOMPARE(Folders.Keys().Run({"write", first, "--port", emulated.PortName()}).Exit, 0);
    // The first table holds L1, L2 and L3, this one L1, L2 and L10: three keys again, one new and
    // one gone, hence the "+1 −1" expected of the newer line.
    const QString second = Folders.Fixture(Table(2, "9;L10\n"), "second.csv");
    const TKeysRun run = Folders.Keys().Run({"write", second, "--port", emulated.PortName()});
    QCOMPARE(run.Exit, 0);
    QCOMPARE(run.Err, QStringLiteral("Запись: 0 из 3\n")); // no warning
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));

    const TKeysRun list = Folders.Keys().Run({"history"});
    QCOMPARE(list.Exit, 0);
    QCOMPARE(list.Err, "Папка истории: " + Folders.ConsoleHistoryFolder() + "\n");
    const QStringList lines = list.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The moment of the write is unknown here, so the pattern fixes just the number and the shape
    // of the time; the rest of the line is compared exactly by its ending.
    const QRegularExpression when(QStringLiteral("^1  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "));
    QVERIFY2(when.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    const QString device = "  #Torvik 3.1 SN 77, порт " + emulated.PortName() + "  ";
    QVERIFY2(lines[0].endsWith(device + second + "  записей: 3  +1 \u22121 к предыдущей"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(device + first + "  записей: 3  первая в истории"), qPrintable(lines[1]));
    QVERIFY(lines[1].startsWith("2  "));

    const TKeysRun show = Folders.Keys().Run({"history", "--show", "2"});
    QCOMPARE(show.Exit, 0);
    // Number 2 is the older write, so L3 is here and L10 is not. Standard output carries the bare
    // text list, a type and a key on each line with CRLF ends, so it can be saved and written back
    // as it is.
    QCOMPARE(show.Out, QStringLiteral("1 0000000000000001\r\n1 0000000000000002\r\n1 0000000000000003\r\n"));
}

// A write the device refused midway is listed, failed, with the blocks it took: the device's set is unknown
// since, and nothing of it can be written back. A write that found no device changed none: not listed.
void TstHistoryConsole::consoleFailedWriteListed()
{
    TPtyDevice refusing, silent;
    // Fifteen keys go out as blocks of ten and five. The first is acknowledged and the second
    // refused, which gives "1 из 2" in the history line.
    refusing.SetBlockReplies({TReply::Line("#OK"), TReply::Line("#ERR")});
    silent.SetIdentity(TReply::Silent());
    const QString table = Folders.Fixture(Table(15), "t.csv");
    QCOMPARE(Folders.Keys().Run({"write", table, "--port", refusing.PortName()}).Exit, 1);
    QCOMPARE(Folders.Keys().Run({"write", table, "--port", silent.PortName()}).Exit, 1);
    QCOMPARE(refusing.BlockCount(), 2);
    // The failed write leaves no key file, so its entry in the list is the one trace of it in the
    // history.
    QCOMPARE(QDir(Folders.ConsoleHistoryFolder()).entryList({"*.tvk"}, QDir::Files), QStringList());
    const QString device = "  #Torvik 1.0, порт " + refusing.PortName() + "  ";
    const QString failed = device + table +
                           "  записей: 15  не завершена: подтверждено блоков 1 из 2, набор "
                           "ключей в устройстве неизвестен";
    QStringList lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    // Two writes failed, but one line is listed: the silent port was never found to be a device,
    // so no set was put in doubt.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("1  ") && lines[0].endsWith(failed), qPrintable(lines[0]));
    // Exit 1, not the 2 of a number that is not in the history: entry 1 exists, but has no set to
    // show.
    const TKeysRun show = Folders.Keys().Run({"history", "--show", "1"});
    QCOMPARE(show.Exit, 1);
    QCOMPARE(show.Out, QString());
    QCOMPARE(show.Err,
             QStringLiteral("Запись 1 не завершена (подтверждено блоков 1 из 2): её набор ключей не "
                            "сохранён, вернуть его в устройство нельзя\n"));

    // The next write to that device has nothing known to count against.
    QCOMPARE(Folders.Keys().Run({"write", table, "--port", refusing.PortName()}).Exit, 0);
    // The two scripted replies were spent on the failed write, so this one went through. It
    // becomes number 1, and with an unknown set before it no "+" and "−" can be counted.
    lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith(device + table +
                               "  записей: 15  изменения неизвестны: предыдущая запись в это устройство не "
                               "завершена"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("2  ") && lines[1].endsWith(failed), qPrintable(lines[1]));
}

void TstHistoryConsole::consoleFolderNotWritable()
{
    TPtyDevice device;
    // A plain file stands where the data folder should be, so the history folder cannot be created
    // below it. Unlike a folder without rights, this also stops root.
    const QString blocker = Folders.Fixture("not a folder", "data");
    const TKeysRun run =
        Folders.Keys().Run({"write", Folders.Fixture(Table(2), "t.csv"), "--port", device.PortName()},
                           TKeysRunner::TOptions::InData(blocker));
    // Losing the history copy does not fail the write: the device has its new set, so the exit
    // code stays 0 and the loss is told as a warning on standard error.
    QCOMPARE(run.Exit, 0);
    QVERIFY(run.Out.endsWith("Набор ключей сохранен в УОО Торвик\n"));
    QCOMPARE(run.Err,
             "Запись: 0 из 2\nПредупреждение: Набор ключей записан, но не сохранён в истории записей: "
             "не создана папка " +
                 blocker + "/Corvane/TorvikPrepare/history\n");
    // The three lines are "#V", the single block with both keys, and "#S".
    QCOMPARE(device.Lines().size(), 3); // the write itself went through
}

// A write whose set finds no room on the disk is still a write done; the warning names the full disk. The
// disk: a small file system of the run's own, nearly full.
void TstHistoryConsole::consoleDiskFull()
{
    // Tries the same unshare options on a command that does nothing. Where user or mount
    // namespaces are not allowed, the test is skipped instead of failing for a reason that has
    // nothing to do with the history.
    if (TKeysRunner(QStringLiteral("unshare")).Run({"-rm", "true"}).Exit != 0)
        QSKIP("no mount namespace of its own can be had here");
    TPtyDevice device;
    // A record takes 16 bytes and the header 148: 2000 * 16 + 148 = 32148. The 64 KiB disk less
    // the filler leaves at most 65536 - 40000 = 25536 bytes, too few for the set.
    const QString table = Folders.Fixture(Table(2000), "t.csv"); // a kept set of 32148 bytes
    const QString data = Folders.Dir().filePath("data");
    QVERIFY(QDir().mkpath(data));
    TKeysRunner::TOptions options = TKeysRunner::TOptions::InData(data);
    // The shell runs inside the new namespace, and the mounted disk is gone when it ends. The
    // history must therefore be listed by the same script, not by a second run. In the script "$0"
    // is torvik-keys, and "$1" to "$3" are the data folder, the table and the port.
    options.Wrapper = QStringList{"unshare", "-rm"};
    // The write, then the history as it stands on that disk.
    const QString script =
        "mount -t tmpfs -o size=64k none \"$1\" && head -c 40000 /dev/zero > \"$1/filler\" && "
        "\"$0\" write \"$2\" --port \"$3\" && \"$0\" history";
    const TKeysRun run = Folders.Keys().RunInShell(script, {data, table, device.PortName()}, options);
    const QString &out = run.Out;
    const QString &err = run.Err;
    // The script's steps are joined by "&&", so 0 here means that the mount, the filler, the write
    // and the listing all succeeded.
    QCOMPARE(run.Exit, 0);
    QVERIFY2(out.contains("Набор ключей сохранен в УОО Торвик\n"), qPrintable(out));
    // Listed without its set: no older set passes for the device's.
    QVERIFY2(out.endsWith(table + "  записей: 2000  файл записи отсутствует\n"), qPrintable(out));
    // The text stops before the number of free bytes, which depends on how the file system
    // accounts for its pages and on what was already written.
    const QString warning =
        "Предупреждение: Набор ключей записан, но не сохранён в истории записей: диск полон (в "
        "папке " +
        data + "/Corvane/TorvikPrepare/history свободно байт: ";
    QVERIFY2(err.contains(warning), qPrintable(err));
    QCOMPARE(device.BlockCount(), 200);
}

// A write stopped midway (the program killed) tells nothing of its end: it stays listed as interrupted,
// the device's set unknown.
void TstHistoryConsole::consoleStoppedWriteListed()
{
    TPtyDevice device;
    device.BabbleAfterBlock(2); // the exchange of block 2 lasts until it times out
    const QString table = Folders.Fixture(Table(25), "t.csv");
    TKeysRunner::TOptions options = TKeysRunner::TOptions::InData(Folders.Data().path());
    // Twenty-five keys make three blocks, so waiting for the second puts the kill after the set
    // began to change and before it is complete. QProcess::kill() sends SIGKILL on POSIX, which no
    // program can catch: the entry found afterwards must have been on the disk before the kill.
    options.WhileRunning = [&device](QProcess &Run) {
        QTRY_VERIFY(device.BlockCount() == 2);
        Run.kill();
    };
    // The runner gives -1 as the exit code of a program that a signal ended.
    QCOMPARE(Folders.Keys().Run({"write", table, "--port", device.PortName()}, options).Exit, -1);
    const QStringList lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // The entry holds what was known when the write began, the table and its 25 records. There is
    // neither a device name nor a count of acknowledged blocks in it, unlike in the entry of a
    // write that failed by itself.
    QVERIFY2(lines[0].endsWith(
                 "  устройство неизвестно  " + table +
                 "  записей: 25  не завершена: прервана или ещё идёт, набор ключей в устройстве неизвестен"),
             qPrintable(lines[0]));
    QCOMPARE(Folders.Keys().Run({"history", "--show", "1"}).Exit, 1);
}

// Unplugged right after it acknowledged the last block, the device never got "#S": a failed write, every
// block acknowledged.
void TstHistoryConsole::consoleFinishLost()
{
    TPtyDevice device;
    device.HangUpAfterBlock(2);
    const QString table = Folders.Fixture(Table(15), "t.csv");
    const TKeysRun run = Folders.Keys().Run({"write", table, "--port", device.PortName()});
    QVERIFY2(run.Exit == 1, qPrintable(run.Err + run.Out + device.Lines().join('|')));
    // The two spaces are expected: the device's reply stands between them in this message, as in
    // "Ошибка #ERR при записи", and here there was none.
    QVERIFY2(run.Err.endsWith("\nОшибка  при записи в Торвик\n"), qPrintable(run.Err));
    QVERIFY2(!run.Out.contains("Набор ключей сохранен"), qPrintable(run.Out));
    QVERIFY(!device.Lines().contains("#S"));
    const QStringList lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // "2 из 2" together with "не завершена" shows that the block count alone does not decide
    // success: a write is complete when its end got through too.
    QVERIFY2(lines[0].endsWith(table +
                               "  записей: 15  не завершена: подтверждено блоков 2 из 2, набор ключей в "
                               "устройстве неизвестен"),
             qPrintable(lines[0]));
}

// The damaged index is one that no longer parses, one that parses but is too large, and one that
// never was JSON. All three must lead to the same rebuilt history.
void TstHistoryConsole::damagedIndexAfterFailure_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("two bytes cut off") << "cut";
    QTest::newRow("over 1 MiB") << "big";
    QTest::newRow("not JSON") << "garbage";
}

// A good write, then a failed one, then the index damaged: the good write must not pass for the device's
// set. Until the next write the device's set is unknown, in the list, for "--show" and for the window.
void TstHistoryConsole::damagedIndexAfterFailure()
{
    QFETCH(QString, damage);
    TPtyDevice device;
    const QString table = Folders.Fixture(Table(3), "t.csv");
    const QStringList write{"write", table, "--port", device.PortName()};
    QCOMPARE(Folders.Keys().Run(write).Exit, 0);
    // The failed write comes after the good one because it leaves no key file. Once the index is
    // damaged, the folder's files show just the good write, which would then look like the
    // device's present set.
    device.SetDefaultBlockReply(TReply::Line("#ERR"));
    QCOMPARE(Folders.Keys().Run(write).Exit, 1);
    const QString folder = Folders.ConsoleHistoryFolder();
    QByteArray index = ReadAll(folder + "/index.json");
    if (damage == "cut")
        index.chop(2);
    else if (damage == "big")
        index += QByteArray(1 << 20, ' '); // still JSON
    else
        index = "writes: none";
    // WriteFixture takes a name relative to its folder, so the absolute path of the index is
    // turned into one below the data folder.
    WriteFixture(Folders.Data(), QDir(Folders.Data().path()).relativeFilePath(folder + "/index.json"), index);

    const QString mark =
        "  индекс истории восстановлен без последних записей: набор ключей в устройстве неизвестен";
    QStringList lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    // The rebuilt list has a mark on top, standing for whatever the index knew and the files do
    // not, and below it the good write recovered from its file.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("1  ") && lines[0].endsWith(mark), qPrintable(lines[0]));
    // Rebuilt from its file: neither device nor source is known any more.
    QVERIFY2(lines[1].endsWith("  устройство неизвестно  источник неизвестен  записей: 3  первая в истории"),
             qPrintable(lines[1]));
    const TKeysRun show = Folders.Keys().Run({"history", "--show", "1"});
    QCOMPARE(show.Exit, 1);
    QCOMPARE(show.Out, QString());
    // The same folder read inside the test, without the program: the last write must count as
    // unfinished, and its set as not known.
    TLastWrite last(folder);
    last.Refresh();
    QVERIFY(last.Unfinished() && !last.Known());

    device.SetDefaultBlockReply(TReply::Line("#OK"));
    QCOMPARE(Folders.Keys().Run(write).Exit, 0);
    // The new write is on top, but the mark keeps its place below it. The change since the
    // previous write cannot be counted, because the mark has no set to compare with.
    lines = Folders.Keys().Run({"history"}).Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith("записей: 3  изменения неизвестны: индекс истории восстановлен, предыдущая "
                               "запись неизвестна"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(mark), qPrintable(lines[1]));
    // The object was made before this write, so it has to notice the change on the disk: Refresh()
    // must return true, and the device's set is known again.
    QVERIFY(last.Refresh() && last.Known());
    const QStringList copies = QDir(folder).entryList({"index-damaged-*.json"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    // The damaged index is set aside once, though several runs read the folder, and at most its
    // first 1048576 bytes are kept. The cut and garbage cases fit whole; the big one loses as many
    // of its trailing spaces as the real index had bytes.
    QCOMPARE(ReadAll(folder + '/' + copies[0]), index.left(1 << 20));
}

void TstHistoryConsole::unreadableFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the history folder
    QTest::newRow("a file as the folder") << "file"
                                          << "История записей не прочитана: %1 \u2014 не папка\n";
    QTest::newRow("no right to read it")
        << "no rights"
        << "История записей не прочитана: папка истории %1 недоступна: нет прав\n";
}

// Nothing could be read: told as such, not as an empty history.
void TstHistoryConsole::unreadableFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString folder = Folders.ConsoleHistoryFolder();
    if (kind == "file") {
        // Just the parent is created, so that a plain file can take the history folder's own name.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        WriteFixture(Folders.Data(), QDir(Folders.Data().path()).relativeFilePath(folder), "not a folder");
    } else {
        // Permission bits do not hold root back, so as root the folder would be read and the
        // expected message would never come.
        if (geteuid() == 0)
            QSKIP("root reads every folder");
        // Keeps a real entry first, so the missing right is the one thing that can stop the
        // reading.
        TWriteHistory history(folder);
        QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
        QVERIFY(QFile::setPermissions(folder, QFileDevice::WriteOwner));
    }
    const TKeysRun list = Folders.Keys().Run({"history"});
    const TKeysRun show = Folders.Keys().Run({"history", "--show", "1"});
    // The rights come back before the first check, since a failing QCOMPARE returns from the
    // function at once and would leave a folder that cannot be emptied. In the "file" case this
    // merely changes the plain file's mode.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(list.Exit, 1);
    QCOMPARE(list.Out, QString());
    // The history command names its folder on standard error before it reads it; with "--show"
    // that line is absent, and the message stands alone.
    QCOMPARE(list.Err, "Папка истории: " + folder + '\n' + message.arg(folder));
    QCOMPARE(show.Exit, 1);
    QCOMPARE(show.Err, message.arg(folder));
}

// Undoing a write: the kept set, as key file or as text list, goes out exactly as it did the first time.
void TstHistoryConsole::keptSetWritesSameLines()
{
    // A device for each write, so that the lines of each hold one exchange and can be compared
    // whole.
    TPtyDevice original, fromKeyFile, fromText, fromNamed;
    QCOMPARE(Folders.Keys()
                 .Run({"write", Folders.Fixture(Table(25, "x;+79161234567\ny;R1f\n"), "t.csv"), "--port",
                       original.PortName()})
                 .Exit,
             0);
    // "#V", three blocks and "#S". The table's 25 keys and the two added make 27, sent as 10, 10
    // and 7, so the last block mixes key types.
    QCOMPARE(original.Lines().size(), 1 + 3 + 1);
    const QVector<TWriteHistory::TEntry> entries = TWriteHistory(Folders.ConsoleHistoryFolder()).Entries();
    QCOMPARE(entries.size(), 1);
    const QString kept = TWriteHistory(Folders.ConsoleHistoryFolder()).FilePath(entries[0]);

    const TKeysRun again = Folders.Keys().Run({"write", kept, "--port", fromKeyFile.PortName()});
    QCOMPARE(again.Exit, 0);
    QVERIFY(again.Out.startsWith("Записей в списке: 27\n"));
    QCOMPARE(fromKeyFile.Lines(), original.Lines());

    // The text list is made of digits, hex letters, spaces and CRLF, so toLatin1() loses nothing,
    // and the saved file equals what was printed.
    const QString text =
        Folders.Fixture(Folders.Keys().Run({"history", "--show", "1"}).Out.toLatin1(), "kept.txt");
    QCOMPARE(Folders.Keys().Run({"write", text, "--port", fromText.PortName()}).Exit, 0);
    QCOMPARE(fromText.Lines(), original.Lines());
    // Saved under the key file's name the text list is still one, for the writing as for inspect.
    const QString named = Folders.Fixture(ReadAll(text), "before.tvk");
    QCOMPARE(Folders.Keys().Run({"inspect", named}).Exit, 0);
    const TKeysRun asNamed = Folders.Keys().Run({"write", named, "--port", fromNamed.PortName()});
    QVERIFY2(asNamed.Exit == 0, qPrintable(asNamed.Err));
    QCOMPARE(fromNamed.Lines(), original.Lines());
    // Both writes back are kept in turn, naming the file they came from.
    const QVector<TWriteHistory::TEntry> after = TWriteHistory(Folders.ConsoleHistoryFolder()).Entries();
    // Newest first: the text list named as a key file, the text list, the kept key file, and at
    // index 3 the original table.
    QCOMPARE(after.size(), 4);
    QCOMPARE(after[0].Source, named);
    QCOMPARE(after[1].Source, text);
    QCOMPARE(after[2].Source, kept);
    QCOMPARE(after[1].Count, 27);
}

void TstHistoryConsole::consoleWriteRefusesBadLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("unsorted") << "k.txt" << QByteArray("3 0000000000000001\r\n1 0000000000000001\r\n")
                              << "не по порядку, как их записывает программа: строка 2: ключ меньше";
    // With its last byte gone, the final 16-byte record has 15. The next row's file is a whole
    // header with no records: well formed, yet refused, as there is nothing to write.
    QTest::newRow("damaged") << "k.tvk" << KeyFileOf(SomeKeys()).chopped(1) << "последняя запись неполная";
    QTest::newRow("empty key file")
        << "k.tvk" << KeyFileOf({})
        << "нет ни одного ключа: набор ключей в УОО Торвик не изменён, ничего не отправлено";
}

void TstHistoryConsole::consoleWriteRefusesBadLists()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TPtyDevice device;
    const TKeysRun run =
        Folders.Keys().Run({"write", Folders.Fixture(bytes, name), "--port", device.PortName()});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QCOMPARE(device.Lines(), QList<QByteArray>()); // not even the device search
    // The list is checked before the history is touched: a refused one must leave no entry that
    // looks like an interrupted write.
    QVERIFY(!QFileInfo::exists(Folders.ConsoleHistoryFolder()));
}

// In the "equal" row the table has four lines but three keys: L01 is L1 again, and the spaces and
// dashes of the phone number do not count. Repeats and spelling therefore make no difference
// between sets.
void TstHistoryConsole::diff_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // The key file holds L1, L2, +79161234567 (from the write of Table(2) plus the number).
    QTest::newRow("equal") << QByteArray("N;K\n1;+7 916 123-45-67\n2;L2\n3;L1\n4;L01\n") << 0
                           << "Только в A (удалены): 0, только в B (добавлены): 0, в обоих: 3\n";
    QTest::newRow("added and removed") << QByteArray("N;K\n1;L1\n\n2;W255\n3;+79161234567\n4;R5\n") << 1
                                       << "- 1 0000000000000002\tзапись 2\n"
                                          "+ 3 00000000000000ff\tстрока 4\n"
                                          "+ 5 0000000000000005\tстрока 6\n"
                                          "Только в A (удалены): 1, только в B (добавлены): 2, в обоих: 2\n";
    // A table with a header alone is an empty set to diff, not an error, so every key of A is
    // listed as removed.
    QTest::newRow("all removed") << QByteArray("N;K\n") << 1
                                 << "- 1 0000000000000001\tзапись 1\n"
                                    "- 1 0000000000000002\tзапись 2\n"
                                    "- 4 79161234567\tзапись 3\n"
                                    "Только в A (удалены): 3, только в B (добавлены): 0, в обоих: 0\n";
}

void TstHistoryConsole::diff()
{
    QFETCH(QByteArray, table);
    QFETCH(int, exit);
    QFETCH(QString, out);
    TKeyDataUtil store;
    store.AssignKeys(Records({{ktOneWire, "1"}, {ktOneWire, "2"}, {ktDigits, "79161234567"}}));
    const QString tvk = Folders.Dir().filePath("Torvik.tvk");
    QCOMPARE(TKeyListWriter::SaveKeyFile(store, tvk, false), QString());
    const TKeysRun run = Folders.Keys().Run({"diff", tvk, Folders.Fixture(table, "t.csv")});
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.Out, out);
    QCOMPARE(run.Exit, exit);
    // The other way round the same keys change sides; a text list compares as the key file does.
    QCOMPARE(Folders.Keys().Run({"diff", Folders.Dir().filePath("t.csv"), tvk}).Exit, exit);
    // The text list has no header and one key a line, so record n of the key file is line n here.
    // The output expected is the same but for that word, which the replacement below swaps.
    const QString text = Folders.Fixture(TextListOf(store.GetKeys()), "keys.txt");
    const TKeysRun asText = Folders.Keys().Run({"diff", text, Folders.Dir().filePath("t.csv")});
    QCOMPARE(asText.Exit, exit);
    QCOMPARE(asText.Out, QString(out).replace("запись", "строка"));
}

void TstHistoryConsole::diffJson()
{
    const QString a = Folders.Fixture("1 0000000000000001\r\n1 0000000000000002\r\n", "a.txt");
    const QString b = Folders.Fixture("x,y\n1,L2\n2,L3\n", "b.csv");
    // Columns count from 0, so column 1 is the one with y, L2 and L3. The table options apply to b
    // alone, as a is recognised as a text list and needs none.
    const TKeysRun run =
        Folders.Keys().Run({"diff", "--json", a, b, "--sep", ",", "--no-header", "--column", "1"});
    QCOMPARE(run.Exit, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    QCOMPARE(json["a"].toObject()["format"].toString(), QStringLiteral("text"));
    QCOMPARE(json["b"].toObject()["format"].toString(), QStringLiteral("table"));
    QCOMPARE(json["b"].toObject()["count"].toInt(), 3); // the header line read as a key
    QCOMPARE(json["same"].toInt(), 1);
    const QJsonArray removed = json["removed"].toArray();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].toObject()["key"].toString(), QStringLiteral("0000000000000001"));
    QCOMPARE(removed[0].toObject()["line"].toInt(), 1);
    const QJsonArray added = json["added"].toArray();
    // L2 is in both files, leaving L3 and "y" as added. They come in order of type, not of line:
    // L3 is one-wire, type 1, and precedes the Wiegand "y", type 3, though "y" stands on the first
    // line.
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[1].toObject()["typeName"].toString(), QStringLiteral("Wiegand")); // "y" as default type
    QCOMPARE(added[1].toObject()["line"].toInt(), 1);
}

// %1 is a good table, %2 a damaged key file and %3 a file of x's. The rows with plain names such
// as "a" and "b" name files that are not there: their usage errors must be told before any file is
// opened.
void TstHistoryConsole::diffBadUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("one file") << QStringList{"diff", "a.csv"} << "Не задан файл";
    QTest::newRow("unknown option") << QStringList{"diff", "a", "b", "--colour"}
                                    << "Неизвестный параметр: colour";
    QTest::newRow("bad separator") << QStringList{"diff", "%1", "%1", "--sep", ";;"}
                                   << "Недопустимый разделитель: ;;";
    QTest::newRow("missing file") << QStringList{"diff", "%1", "no-such.csv"}
                                  << "Ошибка открытия файла no-such.csv";
    // The bytes after the first four are all "x", so the record size is read as 0x78787878, which
    // is 2021161080.
    QTest::newRow("damaged key file")
        << QStringList{"diff", "%1", "%2"} << "размер записи в заголовке 2021161080, ожидался 16";
    QTest::newRow("no key file, named as one")
        << QStringList{"diff", "%1", "%3"} << "не является ни файлом ключей, ни текстовым списком ключей";
    QTest::newRow("history takes no file") << QStringList{"history", "x"} << "Лишние аргументы: x";
}

void TstHistoryConsole::diffBadUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString table = Folders.Fixture("N;K\n1;L1\n", "t.csv");
    const QString damaged = Folders.Fixture(QByteArray("\x23\x08\x34\x7a") + QByteArray(196, 'x'), "d.tvk");
    args.replaceInStrings("%1", table);
    args.replaceInStrings("%2", damaged);
    // Both bad files are 200 bytes long, more than the 148 of a header, and differ in their first
    // four bytes alone. Those decide whether the file is reported as a damaged key file or as no
    // key list at all.
    args.replaceInStrings("%3", Folders.Fixture(QByteArray(200, 'x'), "x.tvk"));
    const TKeysRun run = Folders.Keys().Run(args);
    // Never 1 here, which diff gives for sets that differ: a script can tell a difference from a
    // comparison that did not take place.
    QCOMPARE(run.Exit, 2);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QVERIFY(run.Out.isEmpty());
}

void TstHistoryConsole::historyShowBadNumber()
{
    TWriteHistory history(Folders.ConsoleHistoryFolder());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    // With one entry, 0 and 2 are the nearest numbers on either side of the valid range, and "x"
    // is no number.
    for (const QString number : {"0", "2", "x"}) {
        const TKeysRun run = Folders.Keys().Run({"history", "--show", number});
        QCOMPARE(run.Exit, 2);
        QVERIFY2(run.Err.contains("В истории нет записи с номером " + number + " (записей: 1)"),
                 qPrintable(run.Err));
    }
    QVERIFY(Folders.Keys().Run({"diff", "--help"}).Out.startsWith("Использование: torvik-keys diff A B"));
    QVERIFY(Folders.Keys().Run({"history", "--help"}).Out.startsWith("Использование: torvik-keys history"));
}

// A kept file removed by hand leaves its entry in place: "history --show 2" stays the write before the last.
void TstHistoryConsole::historyKeepsNumbersOfMissingFiles()
{
    TWriteHistory history(Folders.ConsoleHistoryFolder());
    // Write i holds keys 1 and i + 1, so the sets all differ and the one shown tells which write
    // it came from.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(history.Keep(Records({{ktOneWire, "1"}, {ktOneWire, QByteArray::number(i + 1).constData()}}),
                              "#Torvik 1.0", Folders.Fixture("x", QStringLiteral("w%1.csv").arg(i))),
                 QString());
    const QVector<TWriteHistory::TEntry> entries = history.Entries();
    // Newest first, index 1 is w3 and index 3 is w1, so a missing file lies below each one that
    // remains.
    QVERIFY(QFile::remove(history.FilePath(entries[1])));
    QVERIFY(QFile::remove(history.FilePath(entries[3])));
    QCOMPARE(history.Entries().size(), 4);
    QVERIFY(history.Entries()[1].Missing && history.Entries()[3].Missing && !history.Entries()[2].Missing);

    const TKeysRun list = Folders.Keys().Run({"history"});
    QCOMPARE(list.Exit, 0);
    const QStringList lines = list.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // w4 and w2 still have their files but not those of the writes before them, w3 and w1, so
    // their changes are unknown. Had the missing entries been skipped, w4 would have been compared
    // with w2.
    const QStringList ends{"w4.csv  записей: 2  изменения неизвестны: файл предыдущей записи отсутствует",
                           "w3.csv  записей: 2  файл записи отсутствует",
                           "w2.csv  записей: 2  изменения неизвестны: файл предыдущей записи отсутствует",
                           "w1.csv  записей: 2  файл записи отсутствует"};
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].startsWith(QString::number(i + 1) + "  "), qPrintable(lines[i]));
        QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
    }

    const TKeysRun missing = Folders.Keys().Run({"history", "--show", "2"});
    QCOMPARE(missing.Exit, 1);
    QCOMPARE(missing.Out, QString());
    QCOMPARE(missing.Err,
             "Файл записи 2 отсутствует (удалён из папки истории): " + history.FilePath(entries[1]) + '\n');
    const TKeysRun third = Folders.Keys().Run({"history", "--show", "3"});
    QCOMPARE(third.Exit, 0);
    // Keys 1 and 3 are the set of w2, which keeps number 3 although the file of number 2 is gone.
    QCOMPARE(third.Out, QStringLiteral("1 0000000000000001\r\n1 0000000000000003\r\n"));

    // The next write still numbers from the top; the missing entries keep their places below it.
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0", QString()), QString());
    QCOMPARE(history.Entries().size(), 5);
    // Everything moved down by one: w3, missing, is now index 2, so number 3, which showed a set
    // just before, has none to show.
    QVERIFY(history.Entries()[2].Missing);
    QCOMPARE(Folders.Keys().Run({"history", "--show", "3"}).Exit, 1);
}

// Device replies and file names reach the terminal escaped; JSON keeps them exact.
void TstHistoryConsole::historyOutsideTextEscaped()
{
    // The control sequence is in the folder's own name, as the history command prints that too, on
    // standard error.
    const QString dataHome = Folders.Dir().filePath("data\x1b[2J");
    QVERIFY(QDir().mkpath(dataHome));
    const QString folder = dataHome + "/Corvane/TorvikPrepare/history";
    TWriteHistory history(folder);
    // A raw line feed in the name would split the entry in two; the count of two lines below would
    // catch it.
    const QString source = Folders.Dir().filePath("s\x1b[31m\nx.csv");
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik \x1b[2J\x1b]0;x\x07", source), QString());
    QCOMPARE(history.Keep(SomeKeys(), "#Torvik 1.0\r\n", source), QString());
    const TKeysRun run = Folders.Keys().Run({"history"}, TKeysRunner::TOptions::InData(dataHome));
    QCOMPARE(run.Exit, 0);
    QVERIFY(!run.Out.contains('\x1b') && !run.Err.contains('\x1b'));
    QCOMPARE(run.Err,
             "Папка истории: " + Folders.Dir().filePath("data\\x1b[2J") + "/Corvane/TorvikPrepare/history\n");
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QString shownSource = Folders.Dir().filePath("s\\x1b[31m\\x0ax.csv");
    // Newest first: the second reply, with its CR and LF shown as \x0d\x0a, is on the upper line.
    // Printable text between the escapes stays readable.
    QVERIFY2(lines[0].contains("  #Torvik 1.0\\x0d\\x0a  " + shownSource + "  записей: 4  "),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains("  #Torvik \\x1b[2J\\x1b]0;x\\x07  " + shownSource + "  записей: 4  "),
             qPrintable(lines[1]));
}

void TstHistoryConsole::diffOutsideTextEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is missing
    QTest::addColumn<QString>("message");  // %1: the file's name as shown
    QTest::newRow("missing file") << "m\x1b[2J\n.csv" << QByteArray() << "Ошибка открытия файла %1\n";
    // The control byte is both in the file's name and in the line quoted from it, so the message
    // has two places to escape.
    QTest::newRow("bad list line") << "l\x1b[2J.txt" << QByteArray("1 0000000000000001\r\n1 \x1b[2J\r\n")
                                   << "Файл %1 не прочитан: строка 2: неверный формат «1 \\x1b[2J»\n";
    // Four bytes and six make 10, fewer than the 148 of the header, so the length is reported
    // before any field is read.
    QTest::newRow("damaged key file") << "k\x07.tvk" << QByteArray("\x23\x08\x34\x7a") + QByteArray(6, 'x')
                                      << "Файл %1 не прочитан: файл короче заголовка: 10 байт из 148\n";
}

void TstHistoryConsole::diffOutsideTextEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString file = bytes.isEmpty() ? Folders.Dir().filePath(name) : Folders.Fixture(bytes, name);
    // Spells out the expected escapes for the three control characters used in the rows. The
    // replacements bring in none of these characters, so their order does not matter.
    const QString shown = Folders.Dir().filePath(
        QString(name).replace('\x1b', "\\x1b").replace('\n', "\\x0a").replace('\x07', "\\x07"));
    const TKeysRun run = Folders.Keys().Run({"diff", Folders.Fixture("N;K\n1;L1\n", "t.csv"), file});
    QCOMPARE(run.Exit, 2);
    QCOMPARE(run.Out, QString());
    QCOMPARE(run.Err, message.arg(shown));
}

QTEST_MAIN(TstHistoryConsole)
#include "tst_history_console.moc"
