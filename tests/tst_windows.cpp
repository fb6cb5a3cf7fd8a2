// What only the Windows build does: the wide command line, the registry, the application-data folder, the
// console's output, the tables' code page and the memory query. Run under Wine with a Russian locale
// (scripts/windows/wine-test.sh), where the ANSI code page is Windows-1251.
#include "TConsoleOutput.h"
#include "TTestSupport.h"
#include "core/base/TSystemMemory.h"
#include "core/history/TWriteHistory.h"
#include "core/params/TParamsStore.h"
#include "core/store/TKeyDataUtil.h"
#include "core/store/TKeyRecord.h"
#include "core/table/TTableReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// The four paths are macros that the build must define as string literals.
const QString KeysProgram = QStringLiteral(TORVIK_KEYS);
const QString ArgsProgram = QStringLiteral(TORVIK_ARGS_ECHO);
const QString Examples = QStringLiteral(TORVIK_EXAMPLES);
const QString Fixtures = QStringLiteral(TORVIK_FIXTURES);

struct TRun {
    // Stays -1 when the program did not start, did not finish in time or crashed, so a comparison
    // with a real exit code fails in all these cases.
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the console program and waits for it. With OutFile the standard output goes straight into
// that file and Out stays empty; Err is collected either way.
TRun RunKeys(const QStringList &Args, const QString &OutFile = QString())
{
    QProcess process;
    if (!OutFile.isEmpty())
        process.setStandardOutputFile(OutFile);
    process.start(KeysProgram, Args);
    TRun run;
    if (!process.waitForFinished(120000))
        return run;
    // exitCode() means something only after a normal exit.
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// Every line ends with CR LF: no bare LF, no CR CR LF.
bool CrLfExact(const QByteArray &Bytes)
{
    // Empty output counts as wrong. The search for CR CR finds a CR LF that was translated a
    // second time on its way out, which turns it into CR CR LF.
    if (Bytes.isEmpty() || !Bytes.endsWith("\r\n") || Bytes.contains("\r\r"))
        return false;
    // Looks at the byte before each LF. In "a\nb\r\n" the first LF follows "a", so the result is
    // false although the text ends correctly.
    for (int at = 0; (at = Bytes.indexOf('\n', at)) >= 0; ++at)
        if (at == 0 || Bytes[at - 1] != '\r')
            return false;
    return true;
}

// Decoding replaces invalid bytes with U+FFFD, so they do not survive the way back: a lone byte FF
// returns as EF BF BD and the comparison fails.
bool IsUtf8(const QByteArray &Bytes) { return QString::fromUtf8(Bytes).toUtf8() == Bytes; }

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void consoleOpensEveryName_data();
    void consoleOpensEveryName();
    void settingsInRegistry();
    void historyInAppData();
    void textListCrLf();
    void redirectedOutputIsUtf8();
    void consoleGetsWideText();
    void tableEncoding_data();
    void tableEncoding();
    void systemMemory();

private:
    QTemporaryDir Dir;
};

void TestWindows::initTestCase()
{
    // Set before any test runs, because Qt builds its standard data folder from these two names,
    // and historyInAppData() expects both in the path.
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QVERIFY(Dir.isValid());
    // Stops the run at the start when the console program is missing, instead of letting each test
    // that launches it fail.
    QVERIFY(QFileInfo(KeysProgram).isExecutable());
}

// The command line as a user's shell or Explorer gives it, and the arguments the window must see.
void TestWindows::arguments_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Cyrillic name, -fo=") << QStringLiteral("-fo=C:\\Таблицы\\ключи.csv")
                                         << QStringList{QStringLiteral("-fo=C:\\Таблицы\\ключи.csv")};
    // These letters have no code in Windows-1251, so they survive only if the arguments never pass
    // through the ANSI code page.
    QTest::newRow("name outside Windows-1251")
        << QStringLiteral("-fo=C:\\data\\ключи-ąę-日本.csv")
        << QStringList{QStringLiteral("-fo=C:\\data\\ключи-ąę-日本.csv")};
    QTest::newRow("plain file argument (Open with)")
        << QStringLiteral("\"C:\\Мои таблицы\\дом 5.csv\"")
        << QStringList{QStringLiteral("C:\\Мои таблицы\\дом 5.csv")};
    // The quotes open in the middle of the argument. They must vanish while the space between them
    // stays, giving one argument and not two.
    QTest::newRow("-fo= with quotes") << QStringLiteral("-fo=\"C:\\Мои таблицы\\ключи 日本.csv\"")
                                      << QStringList{QStringLiteral("-fo=C:\\Мои таблицы\\ключи 日本.csv")};
    QTest::newRow("two arguments") << QStringLiteral("-fo=\"a b.csv\" -fo=ё.csv")
                                   << QStringList{QStringLiteral("-fo=a b.csv"), QStringLiteral("-fo=ё.csv")};
}

void TestWindows::arguments()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, expected);
    const QString out = Dir.filePath(QStringLiteral("args.txt"));
    // All rows use the same output file, so the old one goes first; otherwise a program that wrote
    // nothing could pass on the previous row's result.
    QFile::remove(out);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tells the helper program where to write the arguments it received. Its standard output is
    // not used.
    env.insert(QStringLiteral("TORVIK_ARGS_OUT"), QDir::toNativeSeparators(out));
    process.setProcessEnvironment(env);
    process.setProgram(ArgsProgram);
    process.setNativeArguments(commandLine); // as CreateProcessW gets it, not split by Qt
    process.start();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // The file holds one argument per line in UTF-8. A line end after the last one would add an
    // empty entry to the split list and fail the comparison.
    QCOMPARE(QString::fromUtf8(ReadAll(out)).split(QLatin1Char('\n')), expected);
}

void TestWindows::consoleOpensEveryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Cyrillic") << QStringLiteral("ключи.csv");
    QTest::newRow("outside Windows-1251") << QStringLiteral("ключи-ąę-日本.csv");
    QTest::newRow("spaces") << QStringLiteral("дом 5 ключи.csv");
}

void TestWindows::consoleOpensEveryName()
{
    QFETCH(QString, name);
    const QString table = Dir.filePath(name);
    // QFile::copy() does not overwrite an existing file, so an old copy has to go first.
    QFile::remove(table);
    QVERIFY(QFile::copy(Examples + QStringLiteral("/keys.csv"), table));
    // The output carries the difficult name too, for example "ключи.csv.txt", so the program has
    // to open such names both for reading and for writing.
    const QString list = Dir.filePath(name + QStringLiteral(".txt"));
    const TRun run = RunKeys({QStringLiteral("build"), table, QStringLiteral("--txt"), list});
    // On failure the program's own error text becomes the test message.
    QVERIFY2(run.Exit == 0, run.Err.constData());
    QVERIFY(QFileInfo(list).size() > 0);
}

// The native store is the registry key of the organisation and program.
void TestWindows::settingsInRegistry()
{
    TImportParams params;
    params.LastDir = QStringLiteral("C:\\Таблицы 日本");
    params.Separator = QLatin1Char(',');
    params.FileHasHeader = false;
    params.KeyColumn = -2;
    params.KeyType = 3;
    {
        // The block ends the writing object before the key is opened again; its destructor writes
        // pending changes to the registry.
        QSettings store(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application));
        QCOMPARE(store.format(), QSettings::NativeFormat);
        TParamsStore::Write(store, params);
    }
    // Opened by its full path and not through the constants, so a change of the organisation or
    // program name, which would lose the users' settings, fails here.
    QSettings registry(QStringLiteral("HKEY_CURRENT_USER\\Software\\Corvane\\TorvikPrepare"),
                       QSettings::NativeFormat);
    QCOMPARE(registry.value(QStringLiteral("LastDir")).toString(), params.LastDir);
    // The separator is stored as the number of its character, 44 for a comma, not as text.
    QCOMPARE(registry.value(QStringLiteral("Separator")).toInt(), int(','));
    QCOMPARE(registry.value(QStringLiteral("KeyColumn")).toInt(), -2);

    // Starts from a fresh object, so the values compared below come from the registry or from the
    // defaults, not from params.
    TImportParams back;
    TParamsStore::Read(registry, back);
    QCOMPARE(back.LastDir, params.LastDir);
    QCOMPARE(back.Separator, params.Separator);
    QCOMPARE(back.FileHasHeader, false);
    QCOMPARE(back.KeyColumn, -2);
    QCOMPARE(back.KeyType, 3);
    // Empties the key, so that the test's values do not remain for a later run.
    registry.clear();
}

void TestWindows::historyInAppData()
{
    // APPDATA comes with backslashes, while Qt's paths use forward slashes. Both sides then go
    // through absolutePath() to be compared in one form.
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY(!appData.isEmpty());
    QCOMPARE(QDir(TWriteHistory::DefaultFolder()).absolutePath(),
             QDir(appData + QStringLiteral("/Corvane/TorvikPrepare/history")).absolutePath());
}

// The text list as a file and as the history's --show into a redirected output: CR LF exactly, and the
// shown list is one that the console tool reads back.
void TestWindows::textListCrLf()
{
    const QString list = Dir.filePath(QStringLiteral("list.txt"));
    const TRun build = RunKeys(
        {QStringLiteral("build"), Examples + QStringLiteral("/keys.csv"), QStringLiteral("--txt"), list});
    QCOMPARE(build.Exit, 0);
    QVERIFY(CrLfExact(ReadAll(list)));

    QVector<TKeyRecord> records;
    records.append(TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("abc")));
    records.append(TKeyDataUtil::MakeKey(ktDigits, QStringLiteral("79161234567")));
    // Kept in the real data folder, where the console tool looks: removed again if it was new.
    const bool hadHistory = QFileInfo::exists(TWriteHistory::DefaultFolder());
    // A failed QCOMPARE returns from the test at once. The guard runs on that way out too, so a
    // history folder made by this test does not stay behind.
    auto removeNewHistory = qScopeGuard([&] {
        if (!hadHistory)
            QDir(TWriteHistory::DefaultFolder()).removeRecursively();
    });
    TWriteHistory history;
    QCOMPARE(history.Keep(records, QStringLiteral("#Torvik 1.0"), QStringLiteral("keys.csv")), QString());
    // The number of entries after Keep() serves as the number of the entry just kept: with three
    // entries, --show 3.
    const int newest = history.Entries().size();
    const QString shown = Dir.filePath(QStringLiteral("shown.txt"));
    const TRun show =
        RunKeys({QStringLiteral("history"), QStringLiteral("--show"), QString::number(newest)}, shown);
    QCOMPARE(show.Exit, 0);
    const QByteArray bytes = ReadAll(shown);
    // Line ends cannot be seen in a text message, so a failure prints the bytes in hexadecimal.
    QVERIFY2(CrLfExact(bytes), bytes.toHex(' ').constData());
    // Reads the shown list back with the same program; exit code 0 means that it was accepted as a
    // key list.
    QCOMPARE(RunKeys({QStringLiteral("inspect"), shown}).Exit, 0);

    // The same through cmd.exe's own redirection, as an operator types it.
    const QString typed = Dir.filePath(QStringLiteral("typed.txt"));
    QProcess cmd;
    cmd.setProgram(QStringLiteral("cmd.exe"));
    // With more than two quotes after /c, cmd.exe strips the first and the last one and runs the
    // rest. The extra outer pair is there to be stripped, which keeps the quotes around both
    // paths. Native arguments stop QProcess from adding its own quoting. The three values go into
    // one arg() call, so a "%2" inside a path is not replaced.
    cmd.setNativeArguments(QStringLiteral("/c \"\"%1\" history --show %2 > \"%3\"\"")
                               .arg(QDir::toNativeSeparators(KeysProgram), QString::number(newest),
                                    QDir::toNativeSeparators(typed)));
    cmd.start();
    QVERIFY(cmd.waitForFinished(60000));
    QCOMPARE(cmd.exitCode(), 0);
    // Who sets up the redirection must make no difference, down to the last byte.
    QCOMPARE(ReadAll(typed), bytes);
}

// A pipe or a file gets UTF-8 with the line ends as on Linux.
void TestWindows::redirectedOutputIsUtf8()
{
    const TRun help = RunKeys({QStringLiteral("--help")});
    QCOMPARE(help.Exit, 0);
    QVERIFY(IsUtf8(help.Out));
    QVERIFY(QString::fromUtf8(help.Out).startsWith(QStringLiteral("Использование: torvik-keys КОМАНДА")));
    // Plain messages end their lines with LF alone, unlike the key list in textListCrLf(), which
    // has CR LF everywhere.
    QVERIFY(!help.Out.contains('\r'));
    // A table that does not exist makes the program name the file on its error output, so the
    // Cyrillic name tests the encoding of that stream as well.
    const TRun failed = RunKeys({QStringLiteral("build"), Dir.filePath(QStringLiteral("нет-такого.csv"))});
    QCOMPARE(failed.Exit, 1);
    QVERIFY(IsUtf8(failed.Err));
    QVERIFY(QString::fromUtf8(failed.Err).contains(QStringLiteral("нет-такого.csv")));
}

// A console shows the letters themselves, whatever its code page (866 in a Russian cmd.exe).
void TestWindows::consoleGetsWideText()
{
    // A process can have only one console, so AllocConsole() fails while an inherited one is still
    // attached.
    FreeConsole();
    if (!AllocConsole())
        QSKIP("no console can be made here");
    // Code page 866 has neither "ą" nor "日", so text sent through it as bytes would lose them.
    // Only wide output can pass the comparison below.
    SetConsoleOutputCP(866);
    // Read access too: the test reads back what the console shows.
    HANDLE handle =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    // The descriptor takes over the handle and the FILE takes over the descriptor. That is why
    // fclose() releases all three and CloseHandle() is never called.
    FILE *console = _fdopen(_open_osfhandle(intptr_t(handle), 0), "w");
    QVERIFY(console);
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Has to run before anything is written: the cursor row it stores is where the text will be
    // looked for.
    if (!GetConsoleScreenBufferInfo(handle, &info)) {
        // Wine's console without a terminal keeps no screen to read back; tst_winecom checks the console
        // output on a terminal instead.
        fclose(console);
        FreeConsole();
        QSKIP("this console cannot be read back");
    }
    const QString text = QStringLiteral("Ключи ąę 日本 записаны");
    {
        // The block destroys the stream and the output device before fclose() closes the FILE they
        // write to.
        TConsoleOutput output(console);
        QVERIFY(output.IsConsole());
        QTextStream stream(&output);
        // The stream hands over UTF-8 bytes, and the device has to turn them back into wide
        // characters for the console.
        stream.setCodec("UTF-8");
        stream << text << '\n';
        // The text waits in the stream's buffer until here, so the status checked next covers the
        // real output.
        stream.flush();
        QCOMPARE(stream.status(), QTextStream::Ok);
    }
    wchar_t shown[64] = {};
    DWORD read = 0;
    // Reads from the first column of the row where the cursor stood, as many characters as the
    // text has, so the line end is left out.
    COORD start = {0, info.dwCursorPosition.Y};
    QVERIFY(ReadConsoleOutputCharacterW(handle, shown, DWORD(text.size()), start, &read));
    QCOMPARE(QString::fromWCharArray(shown, int(read)), text);
    fclose(console);
    FreeConsole();
}

// The same decision as on Linux: a byte-order mark, else valid UTF-8, else the ANSI code page.
void TestWindows::tableEncoding_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("UTF-8") << QStringLiteral("libreoffice-source-utf8.csv");
    QTest::newRow("Windows-1251") << QStringLiteral("libreoffice-export-cp1251.csv");
    // An empty name stands for a table that the test writes itself, since this row has no fixture
    // file.
    QTest::newRow("UTF-16 with mark") << QString();
}

void TestWindows::tableEncoding()
{
    QFETCH(QString, file);
    // The Windows-1251 row can be decoded correctly only when that is the system's ANSI code page.
    // The check comes first and skips the other rows as well.
    if (GetACP() != 1251)
        QSKIP("the ANSI code page here is not Windows-1251 (run under a Russian locale)");
    QString path = Fixtures + QLatin1Char('/') + file;
    if (file.isEmpty())
        path = WriteFixture(Dir, QStringLiteral("utf16.csv"),
                            WithByteOrderMark("UTF-16LE", QStringLiteral("ФИО;Ключ\r\nИванов;L1\r\n")));
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    TTableReader reader(QLatin1Char(';'), true);
    // Read() fills the reader, and TakeTable() then hands over the result, so the order matters.
    QCOMPARE(reader.Read(in), TTableReader::TResult::Read);
    const TTableText table = reader.TakeTable();
    // The first header cell is Cyrillic, so it comes out right only if the encoding was
    // recognised.
    QCOMPARE(table.Header.value(0), QStringLiteral("ФИО"));
}

void TestWindows::systemMemory()
{
    MEMORYSTATUSEX status;
    // Windows requires the size to be filled in before the call, which fails otherwise.
    status.dwLength = sizeof status;
    QVERIFY(GlobalMemoryStatusEx(&status));
    const qint64 available = TSystemMemory::Available();
    // Checked before the cast below, which would turn a negative number into a huge one. Free
    // memory changes from moment to moment, so the test only asks for a value above zero and not
    // above the physical total.
    QVERIFY(available > 0);
    QVERIFY(quint64(available) <= status.ullTotalPhys);
}

// No window is opened here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
