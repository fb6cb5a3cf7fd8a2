// What only the Windows build does: the wide command line, the registry, the application-data folder, the
// console's output, the tables' code page and the memory query. Run under Wine with a Russian locale
// (scripts/windows/wine-test.sh), where the ANSI code page is Windows-1251.
#include "TConsoleOutput.h"
#include "TKeysRunner.h"
#include "TTestSupport.h"
#include "core/base/TDevicePort.h"
#include "core/base/TSystemMemory.h"
#include "core/base/TorvikVersion.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/params/TParamsStore.h"
#include "core/store/TKeyDataUtil.h"
#include "core/store/TKeyRecord.h"
#include "core/table/TTableReader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

const QString KeysProgram = QStringLiteral(TORVIK_KEYS);
const QString ArgsProgram = QStringLiteral(TORVIK_ARGS_ECHO);
const QString WindowProgram = QStringLiteral(TORVIK_PREPARE);
const QString Examples = QStringLiteral(TORVIK_EXAMPLES);
const QString Fixtures = QStringLiteral(TORVIK_FIXTURES);

// The Windows programs run in the environment the suite was given (its prefix and locale under Wine).
TKeysRunner::TOptions AsGiven()
{
    TKeysRunner::TOptions options;
    options.OwnHome = false;
    options.FinishMs = 120000;
    return options;
}

TKeysRun RunKeys(const QStringList &Args, const QString &OutFile = QString())
{
    TKeysRunner::TOptions options = AsGiven();
    options.OutFile = OutFile;
    return TKeysRunner(KeysProgram).Run(Args, options);
}

// Every line ends with CR LF: no bare LF, no CR CR LF.
bool CrLfExact(const QByteArray &Bytes)
{
    if (Bytes.isEmpty() || !Bytes.endsWith("\r\n") || Bytes.contains("\r\r"))
        return false;
    for (int at = 0; (at = Bytes.indexOf('\n', at)) >= 0; ++at)
        if (at == 0 || Bytes[at - 1] != '\r')
            return false;
    return true;
}

bool WriteBytes(const QString &Name, const QByteArray &Bytes)
{
    QFile file(Name);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// The first visible window of a process (a message box) and the text of its message.
struct TShownBox {
    DWORD Process = 0;
    HWND Window = nullptr;
};

BOOL CALLBACK FindBox(HWND Window, LPARAM Found)
{
    auto *box = reinterpret_cast<TShownBox *>(Found);
    DWORD process = 0;
    GetWindowThreadProcessId(Window, &process);
    if (process != box->Process || !IsWindowVisible(Window))
        return TRUE;
    box->Window = Window;
    return FALSE;
}

QString BoxMessage(HWND Box)
{
    HWND message = GetDlgItem(Box, 0xFFFF); // a message box's text is its static control
    wchar_t text[4096] = {};
    const int size = message ? GetWindowTextW(message, text, 4096) : 0;
    return QString::fromWCharArray(text, size);
}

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
    void messagesShowNativeSeparators_data();
    void messagesShowNativeSeparators();
    void networkShareSavesAreAtomic_data();
    void networkShareSavesAreAtomic();
    void redirectedOutputIsUtf8();
    void consoleGetsWideText();
    void tableEncoding_data();
    void tableEncoding();
    void systemMemory();
    void windowAnswersIntoAPipe_data();
    void windowAnswersIntoAPipe();
    void windowHelpInABox();
    void portNamesKnowNoCase_data();
    void portNamesKnowNoCase();

private:
    QTemporaryDir Dir;
};

void TestWindows::initTestCase()
{
    QCoreApplication::setOrganizationName(QLatin1String(TParamsStore::Organization));
    QCoreApplication::setApplicationName(QLatin1String(TParamsStore::Application));
    QVERIFY(Dir.isValid());
    QVERIFY(QFileInfo(KeysProgram).isExecutable());
}

// The command line as a user's shell or Explorer gives it, and the arguments the window must see.
void TestWindows::arguments_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Cyrillic name, -fo=") << QStringLiteral("-fo=C:\\Таблицы\\ключи.csv")
                                         << QStringList{QStringLiteral("-fo=C:\\Таблицы\\ключи.csv")};
    QTest::newRow("name outside Windows-1251")
        << QStringLiteral("-fo=C:\\data\\ключи-ąę-日本.csv")
        << QStringList{QStringLiteral("-fo=C:\\data\\ключи-ąę-日本.csv")};
    QTest::newRow("plain file argument (Open with)")
        << QStringLiteral("\"C:\\Мои таблицы\\дом 5.csv\"")
        << QStringList{QStringLiteral("C:\\Мои таблицы\\дом 5.csv")};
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
    QFile::remove(out);
    TKeysRunner::TOptions options = AsGiven();
    options.Environment.insert(QStringLiteral("TORVIK_ARGS_OUT"), QDir::toNativeSeparators(out));
    options.CommandLine = commandLine; // as CreateProcessW gets it, not split by Qt
    QCOMPARE(TKeysRunner(ArgsProgram).Run({}, options).Exit, 0);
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
    QFile::remove(table);
    QVERIFY(QFile::copy(Examples + QStringLiteral("/keys.csv"), table));
    const QString list = Dir.filePath(name + QStringLiteral(".txt"));
    const TKeysRun run = RunKeys({QStringLiteral("build"), table, QStringLiteral("--txt"), list});
    QVERIFY2(run.Exit == 0, qPrintable(run.Err));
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
        QSettings store(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application));
        QCOMPARE(store.format(), QSettings::NativeFormat);
        TParamsStore::Write(store, params);
    }
    QSettings registry(QStringLiteral("HKEY_CURRENT_USER\\Software\\Corvane\\TorvikPrepare"),
                       QSettings::NativeFormat);
    QCOMPARE(registry.value(QStringLiteral("LastDir")).toString(), params.LastDir);
    QCOMPARE(registry.value(QStringLiteral("Separator")).toInt(), int(','));
    QCOMPARE(registry.value(QStringLiteral("KeyColumn")).toInt(), -2);

    TImportParams back;
    TParamsStore::Read(registry, back);
    QCOMPARE(back.LastDir, params.LastDir);
    QCOMPARE(back.Separator, params.Separator);
    QCOMPARE(back.FileHasHeader, false);
    QCOMPARE(back.KeyColumn, -2);
    QCOMPARE(back.KeyType, 3);
    registry.clear();
}

void TestWindows::historyInAppData()
{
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
    const TKeysRun build = RunKeys(
        {QStringLiteral("build"), Examples + QStringLiteral("/keys.csv"), QStringLiteral("--txt"), list});
    QCOMPARE(build.Exit, 0);
    QVERIFY(CrLfExact(ReadAll(list)));

    QVector<TKeyRecord> records;
    records.append(TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("abc")));
    records.append(TKeyDataUtil::MakeKey(ktDigits, QStringLiteral("79161234567")));
    // Kept in the real data folder, where the console tool looks: removed again if it was new.
    const bool hadHistory = QFileInfo::exists(TWriteHistory::DefaultFolder());
    auto removeNewHistory = qScopeGuard([&] {
        if (!hadHistory)
            QDir(TWriteHistory::DefaultFolder()).removeRecursively();
    });
    TWriteHistory history;
    QCOMPARE(history.Keep(records, QStringLiteral("#Torvik 1.0"), QStringLiteral("keys.csv")), QString());
    const int newest = history.Entries().size();
    const QString shown = Dir.filePath(QStringLiteral("shown.txt"));
    const TKeysRun show =
        RunKeys({QStringLiteral("history"), QStringLiteral("--show"), QString::number(newest)}, shown);
    QCOMPARE(show.Exit, 0);
    const QByteArray bytes = ReadAll(shown);
    QVERIFY2(CrLfExact(bytes), bytes.toHex(' ').constData());
    QCOMPARE(RunKeys({QStringLiteral("inspect"), shown}).Exit, 0);

    // The same through cmd.exe's own redirection, as an operator types it.
    const QString typed = Dir.filePath(QStringLiteral("typed.txt"));
    TKeysRunner::TOptions typing = AsGiven();
    typing.CommandLine = QStringLiteral("/c \"\"%1\" history --show %2 > \"%3\"\"")
                             .arg(QDir::toNativeSeparators(KeysProgram), QString::number(newest),
                                  QDir::toNativeSeparators(typed));
    QCOMPARE(TKeysRunner(QStringLiteral("cmd.exe")).Run({}, typing).Exit, 0);
    QCOMPARE(ReadAll(typed), bytes);
}

// A name given with "/" is shown as Windows writes it, in what was saved and in what failed.
void TestWindows::messagesShowNativeSeparators_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString saved = Dir.filePath(QStringLiteral("списки/list.txt"));
    const QString missing = Dir.filePath(QStringLiteral("нет/такой/папки/list.txt"));
    QTest::newRow("saved") << saved << 0
                           << QStringLiteral("Сохранен файл ") + QDir::toNativeSeparators(saved);
    QTest::newRow("failed") << missing << 1
                            << QStringLiteral("Ошибка открытия файла ") + QDir::toNativeSeparators(missing);
}

void TestWindows::messagesShowNativeSeparators()
{
    QFETCH(QString, list);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(Dir.filePath(QStringLiteral("списки"))));
    const TKeysRun run = RunKeys(
        {QStringLiteral("build"), Examples + QStringLiteral("/keys.csv"), QStringLiteral("--txt"), list});
    QCOMPARE(run.Exit, exitCode);
    const QString shown = run.Out + run.Err;
    QVERIFY2(shown.contains(message + QLatin1Char('\n')), qPrintable(shown));
    QVERIFY(message.contains(QLatin1Char('\\')) && !message.contains(QLatin1Char('/')));
}

// The identity of the file a name leads to: a save that replaces the file gives a new one.
QString FileIdentity(const QString &Name)
{
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(Name).utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return QString();
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return known ? QStringLiteral("%1:%2:%3")
                       .arg(info.dwVolumeSerialNumber)
                       .arg(info.nFileIndexHigh)
                       .arg(info.nFileIndexLow)
                 : QString();
}

// A save to a network share named in Windows' own form, over a file that is there: the new content comes
// through a temporary file beside the target (a new file takes the old one's place), nothing is left
// beside it, and nothing lands under the current folder. Wine serves \\torvik-host\share from the
// prefix's dosdevices/unc folder.
void TestWindows::networkShareSavesAreAtomic_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("option"); // empty: the window's save (-fs=)
    QTest::newRow("text list") << QStringLiteral("\\\\torvik-host\\share") << QStringLiteral("--txt");
    QTest::newRow("key file") << QStringLiteral("\\\\torvik-host\\share") << QStringLiteral("--tvk");
    QTest::newRow("window's save") << QStringLiteral("\\\\torvik-host\\share") << QString();
    QTest::newRow("long UNC form") << QStringLiteral("\\\\?\\UNC\\torvik-host\\share")
                                   << QStringLiteral("--txt");
    QTest::newRow("long drive form") << QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(Dir.path())
                                     << QStringLiteral("--tvk");
}

void TestWindows::networkShareSavesAreAtomic()
{
    QFETCH(QString, prefix);
    QFETCH(QString, option);
    const QString winePrefix = qEnvironmentVariable("WINEPREFIX");
    if (winePrefix.isEmpty())
        QSKIP("no Wine prefix to serve the share from (run under Wine)");
    const QString share =
        QStringLiteral("Z:") + winePrefix + QStringLiteral("/dosdevices/unc/torvik-host/share");
    const QString folderName = QStringLiteral("Склад ") + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(share + QLatin1Char('/') + folderName));
    QVERIFY(QDir().mkpath(Dir.filePath(folderName)));
    auto removeShare = qScopeGuard([&] { QDir(share).removeRecursively(); });
    const QString local = (prefix.contains(QStringLiteral("torvik-host")) ? share : Dir.path()) +
                          QLatin1Char('/') + folderName + QStringLiteral("/new");
    const QString target = prefix + QLatin1Char('\\') + folderName + QStringLiteral("\\new");
    QVERIFY(WriteBytes(local, "the old content\n"));
    const QString before = FileIdentity(local);
    QVERIFY(!before.isEmpty());

    const QString work = Dir.filePath(QStringLiteral("work ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(work));
    if (option.isEmpty()) {
        TKeyDataUtil store;
        store.AssignKeys({TKeyDataUtil::MakeKey(ktOneWire, QStringLiteral("abc"))});
        const QString current = QDir::currentPath();
        QDir::setCurrent(work);
        const QString error = TKeyListWriter::SaveKeyFile(store, target, true);
        QDir::setCurrent(current);
        QCOMPARE(error, QString());
    } else {
        TKeysRunner::TOptions options = AsGiven();
        options.Folder = work;
        // The table by its whole name, drive and all: the current folder is another one.
        const QString table = QFileInfo(Examples + QStringLiteral("/keys.csv")).absoluteFilePath();
        const TKeysRun run =
            TKeysRunner(KeysProgram).Run({QStringLiteral("build"), table, option, target}, options);
        QVERIFY2(run.Exit == 0, qPrintable(run.Err));
    }
    const QByteArray saved = ReadAll(local);
    QVERIFY(!saved.isEmpty() && saved != "the old content\n");
    QVERIFY2(FileIdentity(local) != before, "the file was written in place, not replaced");
    QCOMPARE(QDir(QFileInfo(local).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("new")});
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A pipe or a file gets UTF-8 with the line ends as on Linux.
void TestWindows::redirectedOutputIsUtf8()
{
    const TKeysRun help = RunKeys({QStringLiteral("--help")});
    QCOMPARE(help.Exit, 0);
    QVERIFY(IsUtf8(help.OutBytes));
    QVERIFY(help.Out.startsWith(QStringLiteral("Использование: torvik-keys КОМАНДА")));
    QVERIFY(!help.Out.contains(QLatin1Char('\r')));
    // and says how another console program at the pipe's end shows it
    QVERIFY(help.Out.contains(QStringLiteral("выполните chcp 65001")));
    const TKeysRun failed =
        RunKeys({QStringLiteral("build"), Dir.filePath(QStringLiteral("нет-такого.csv"))});
    QCOMPARE(failed.Exit, 1);
    QVERIFY(IsUtf8(failed.ErrBytes));
    QVERIFY(failed.Err.contains(QStringLiteral("нет-такого.csv")));
}

// A console shows the letters themselves, whatever its code page (866 in a Russian cmd.exe).
void TestWindows::consoleGetsWideText()
{
    FreeConsole();
    if (!AllocConsole())
        QSKIP("no console can be made here");
    SetConsoleOutputCP(866);
    // Read access too: the test reads back what the console shows.
    HANDLE handle =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    FILE *console = _fdopen(_open_osfhandle(intptr_t(handle), 0), "w");
    QVERIFY(console);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle, &info)) {
        // Wine's console without a terminal keeps no screen to read back; tst_winecom checks the console
        // output on a terminal instead.
        fclose(console);
        FreeConsole();
        QSKIP("this console cannot be read back");
    }
    const QString text = QStringLiteral("Ключи ąę 日本 записаны");
    {
        TConsoleOutput output(console);
        QVERIFY(output.IsConsole());
        QTextStream stream(&output);
        stream.setCodec("UTF-8");
        stream << text << '\n';
        stream.flush();
        QCOMPARE(stream.status(), QTextStream::Ok);
    }
    wchar_t shown[64] = {};
    DWORD read = 0;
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
    QTest::newRow("UTF-16 with mark") << QString();
}

void TestWindows::tableEncoding()
{
    QFETCH(QString, file);
    if (GetACP() != 1251)
        QSKIP("the ANSI code page here is not Windows-1251 (run under a Russian locale)");
    QString path = Fixtures + QLatin1Char('/') + file;
    if (file.isEmpty())
        path = WriteFixture(Dir, QStringLiteral("utf16.csv"),
                            WithByteOrderMark("UTF-16LE", QStringLiteral("ФИО;Ключ\r\nИванов;L1\r\n")));
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    TTableReader reader(QLatin1Char(';'), true);
    QCOMPARE(reader.Read(in), TTableReader::TResult::Read);
    const TTableText table = reader.TakeTable();
    QCOMPARE(table.Header.value(0), QStringLiteral("ФИО"));
}

void TestWindows::systemMemory()
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    QVERIFY(GlobalMemoryStatusEx(&status));
    const qint64 available = TSystemMemory::Available();
    QVERIFY(available > 0);
    QVERIFY(quint64(available) <= status.ullTotalPhys);
}

// Windows port names know no case, and the device path is the same port: one name, shown plainly.
void TestWindows::portNamesKnowNoCase_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("case") << QStringLiteral("com12") << QStringLiteral("COM12") << true;
    QTest::newRow("device path") << QStringLiteral("\\\\.\\COM12") << QStringLiteral("com12") << true;
    QTest::newRow("device path, small letters")
        << QStringLiteral("\\\\.\\com7") << QStringLiteral("COM7") << true;
    QTest::newRow("other number") << QStringLiteral("COM1") << QStringLiteral("COM12") << false;
}

void TestWindows::portNamesKnowNoCase()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    QCOMPARE(TDevicePort::SameName(one, other), same);
    QVERIFY(TDevicePort::PlainName(one).startsWith(QStringLiteral("COM")));
    QCOMPARE(TDevicePort::PlainName(other), other.toUpper());
    QCOMPARE((TDevicePort{one, {}, -1, -1}).SameAs(TDevicePort{other, {}, -1, -1}), same);
    QCOMPARE((TDevicePort{one, {}, -1, -1}).Text(), QStringLiteral("порт ") + TDevicePort::PlainName(one));
}

// Into a pipe the window program's answers are the UTF-8 bytes with LF, as every other output.
void TestWindows::windowAnswersIntoAPipe_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("start");
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("TorvikPrepare " TORVIK_VERSION "\n");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringLiteral("Использование: TorvikPrepare [ТАБЛИЦА.csv]");
}

void TestWindows::windowAnswersIntoAPipe()
{
    QFETCH(QString, option);
    QFETCH(QString, start);
    const TKeysRun run = TKeysRunner(WindowProgram).Run({option}, AsGiven());
    QCOMPARE(run.Exit, 0);
    QVERIFY(IsUtf8(run.OutBytes));
    QVERIFY2(run.Out.startsWith(start), qPrintable(run.Out));
    QVERIFY(run.Out.endsWith(QLatin1Char('\n')));
    QVERIFY(!run.Out.contains(QLatin1Char('\r')));
}

// Started without a console and without a redirected output (from Explorer, a shortcut), --help shows
// its text in a message box; the program ends when the box is closed.
void TestWindows::windowHelpInABox()
{
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe)
        QSKIP("no window can be made here (Wine without a display)");
    DestroyWindow(probe);
    FreeConsole(); // a console of ours would be the one it writes to
    std::wstring commandLine =
        (QLatin1Char('"') + QDir::toNativeSeparators(WindowProgram) + QStringLiteral("\" --help"))
            .toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    QVERIFY(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                           nullptr, &startup, &started));
    auto closeHandles = qScopeGuard([&] {
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    });
    TShownBox box;
    box.Process = started.dwProcessId;
    QTRY_VERIFY_WITH_TIMEOUT((EnumWindows(FindBox, LPARAM(&box)), box.Window != nullptr), 30000);
    QTRY_VERIFY(BoxMessage(box.Window).startsWith(QStringLiteral("Использование: TorvikPrepare")));
    QVERIFY(BoxMessage(box.Window).contains(QStringLiteral("--version")));
    PostMessageW(box.Window, WM_COMMAND, IDOK, 0);
    QCOMPARE(WaitForSingleObject(started.hProcess, 30000), DWORD(WAIT_OBJECT_0));
    DWORD exitCode = 1;
    QVERIFY(GetExitCodeProcess(started.hProcess, &exitCode));
    QCOMPARE(exitCode, DWORD(0));
}

QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
