// Command-line operation: which options are understood, and a whole run against the emulated device.
#include "TPtyDevice.h"
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "core/device/TTorvikDvc.h"
#include "core/table/TInputFile.h"
#include "core/table/TKeyDataModel.h"
#include "objects/TAppGlobals.h"
#include "ui/TMainWindow.h"

#include <QDir>
#include <QtTest>

namespace {

// The program's arguments with the placeholders of Options (%name) replaced by paths.
QStringList Arguments(const QStringList &Options, const QHash<QString, QString> &Paths)
{
    // The program name goes in first because the parser is given the whole argument list and
    // treats entry 0 differently: it is not taken as a table name.
    QStringList args{QStringLiteral("TorvikPrepare")};
    // Each option is taken by value, so replacing placeholders changes the copy and leaves the
    // caller's list alone.
    for (QString option : Options) {
        // The hash is walked in no fixed order, so no key may be the beginning of another: with
        // "list" and "list2", "%list2" could become the path of "list" followed by a 2.
        for (auto path = Paths.cbegin(); path != Paths.cend(); ++path)
            option.replace(QLatin1Char('%') + path.key(), path.value());
        args.append(option);
    }
    return args;
}

// The arguments as text, the way the program's start turns the system's bytes into text.
QStringList AsText(const QList<QByteArray> &ArgBytes)
{
    // Bytes that the local encoding cannot decode come out as U+FFFD, so under UTF-8 "a\xfe.csv"
    // turns into "a", U+FFFD, ".csv" and the original byte can no longer be told from the text.
    QStringList args;
    for (const QByteArray &arg : ArgBytes)
        args.append(QString::fromLocal8Bit(arg));
    return args;
}

// Plugs a recorder into the window and returns it (the window owns it).
TRecordingDialogs *Recorder(TMainWindow &Window)
{
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr empty. It
    // may be used only while the window still holds the recorder.
    auto recorder = std::make_unique<TRecordingDialogs>();
    TRecordingDialogs *boxes = recorder.get();
    Window.SetDialogs(std::move(recorder));
    return boxes;
}

} // namespace

// Two kinds of tests share this class: the parse ones call the static ParseCmdLine and compare its
// result, the others build a TMainWindow with arguments and let the event loop carry them out. Qt
// Test finds the rows of a slot by its name with "_data" added, so the two must be renamed
// together.
class TstCmdLine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test function, so it is already in force when the
    // first window is made.
    void initTestCase() { UseTemporarySettings(); }
    void parse_data();
    void parse();
    void parsePlainName_data();
    // A slot of its own gives the same checks a second set of rows. QFETCH inside parse() reads
    // the row of the running test, so parsePlainName_data must declare the same columns, names and
    // types alike.
    void parsePlainName() { parse(); }
    void parseNameBytes_data();
    void parseNameBytes();
    void damagedNamesRefused_data();
    void damagedNamesRefused();
    void plainNameOpensWholeFile();
    void wholeRun_data();
    void wholeRun();
    void saveOrWriteAloneDoNothing_data();
    void saveOrWriteAloneDoNothing();
    void damagedTableAsksBeforeWriting_data();
    void damagedTableAsksBeforeWriting();
};

// Rows for arguments that start with a dash. The expected values are the name to open, the name to
// save and whether to write to the device; an option that is not given leaves an empty name or
// false.
void TstCmdLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("write");

    const QString prog = QStringLiteral("C:/Program Files/TorvikPrepare.exe");
    QTest::newRow("no arguments") << QStringList{prog} << ""
                                  << "" << false;
    QTest::newRow("all three") << QStringList{prog, "-fo=C:/keys/a.csv", "-fs=C:/keys/a.txt", "-ds"}
                               << "C:/keys/a.csv"
                               << "C:/keys/a.txt" << true;
    QTest::newRow("any order") << QStringList{prog, "-ds", "-fs=b.txt", "-fo=a.csv"} << "a.csv"
                               << "b.txt" << true;
    QTest::newRow("-fo alone") << QStringList{prog, "-fo"} << ""
                               << "" << false;
    QTest::newRow("-fo= alone") << QStringList{prog, "-fo="} << ""
                                << "" << false;
    // The last -fo decides even when it has no value: "-fo=a.csv" followed by "-fo" ends with no
    // table to open.
    QTest::newRow("later empty value wins") << QStringList{prog, "-fo=a.csv", "-fo"} << ""
                                            << "" << false;
    QTest::newRow("later value wins") << QStringList{prog, "-fs=a.txt", "-fs=b.txt"} << ""
                                      << "b.txt" << false;
    // The value is what lies between the first and the second "=", so "b.csv" is dropped here. A
    // plain name, without the option, is kept whole.
    QTest::newRow("value ends at second =") << QStringList{prog, "-fo=C:/data/a=b.csv"} << "C:/data/a"
                                            << "" << false;
    // An option is known by how it begins, while its value starts after the "=". Cutting off a
    // fixed four characters would give "=a.csv" here.
    QTest::newRow("prefix match -foo") << QStringList{prog, "-foo=a.csv"} << "a.csv"
                                       << "" << false;
    QTest::newRow("prefix match -dsx") << QStringList{prog, "-dsx"} << ""
                                       << "" << true;
    // The match is case-sensitive. An unmatched argument with a leading dash is not taken for a
    // plain table name either, so the open name stays empty.
    QTest::newRow("upper case ignored") << QStringList{prog, "-FO=a.csv", "-DS"} << ""
                                        << "" << false;
    QTest::newRow("unknown options ignored") << QStringList{prog, "--fo=x", "-x=a.csv", "-", "-f"} << ""
                                             << "" << false;
    QTest::newRow("blanks and backslashes")
        << QStringList{prog, "-fo=C:\\My keys\\a.csv"} << "C:\\My keys\\a.csv"
        << "" << false;
    // Entry 0 is searched for options like the others, so a program path beginning with "-ds"
    // turns writing on.
    QTest::newRow("program path is tested too") << QStringList{"-dsprogram"} << ""
                                                << "" << true;
}

// Rows for arguments without a leading dash: such an argument is the table name as a whole, with
// no cut at "=".
void TstCmdLine::parsePlainName_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("write");

    const QString prog = QStringLiteral("/usr/bin/TorvikPrepare");
    QTest::newRow("name with =") << QStringList{prog, "/data/ключи=2.csv"} << "/data/ключи=2.csv"
                                 << "" << false;
    QTest::newRow("name with two =") << QStringList{prog, "a=b=c.csv"} << "a=b=c.csv"
                                     << "" << false;
    QTest::newRow("blanks and backslashes")
        << QStringList{prog, "C:\\My keys\\a=1.csv"} << "C:\\My keys\\a=1.csv"
        << "" << false;
    // The dash alone makes an option; without it "fo=y.csv" is a file name.
    QTest::newRow("name that reads like an option") << QStringList{prog, "fo=y.csv"} << "fo=y.csv"
                                                    << "" << false;
    QTest::newRow("with -fs and -ds") << QStringList{prog, "-ds", "a.csv", "-fs=b.txt"} << "a.csv"
                                      << "b.txt" << true;
    // A plain name and -fo set the same OpenName, so whichever comes last wins. The next row shows
    // it the other way round.
    QTest::newRow("later -fo wins") << QStringList{prog, "a.csv", "-fo=b.csv"} << "b.csv"
                                    << "" << false;
    QTest::newRow("later name wins") << QStringList{prog, "-fo=a.csv", "b.csv"} << "b.csv"
                                     << "" << false;
    // An empty argument has no dash and therefore counts as a plain name, which clears the name
    // given before it.
    QTest::newRow("later empty name wins, as -fo=") << QStringList{prog, "a.csv", ""} << ""
                                                    << "" << false;
    QTest::newRow("program path is no table") << QStringList{"TorvikPrepare"} << ""
                                              << "" << false;
}

void TstCmdLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, open);
    QFETCH(QString, save);
    QFETCH(bool, write);
    const TMainWindow::TCmdLineRequest request = TMainWindow::ParseCmdLine(args);
    QCOMPARE(request.OpenName, open);
    QCOMPARE(request.SaveName, save);
    QCOMPARE(request.WriteDevice, write);
}

// Each name comes with a flag telling whether its bytes survived the conversion to text. The flag
// is true as well for a name that was not given.
void TstCmdLine::parseNameBytes_data()
{
    QTest::addColumn<QList<QByteArray>>("argBytes");
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("openIntact");
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("saveIntact");

    // The character that decoding puts in place of bytes it cannot read. In the literals below a
    // hex escape swallows every hex digit that follows it, so "\xfe" must be followed by something
    // else, such as the dot in "\xfe.csv".
    const QString lost(QChar::ReplacementCharacter);
    using L = QList<QByteArray>;
    QTest::newRow("plain names") << L{"p", "-fo=a.csv", "-fs=b.txt"} << "a.csv" << true << "b.txt" << true;
    QTest::newRow("Cyrillic in UTF-8") << L{"p", "-fo=ключи.csv"} << "ключи.csv" << true << "" << true;
    QTest::newRow("open name not UTF-8")
        << L{"p", "-fo=a\xfe.csv"} << "a" + lost + ".csv" << false << "" << true;
    // 0xC3 opens a two-byte UTF-8 sequence; with nothing after it the whole name becomes one
    // replacement character.
    QTest::newRow("save name not UTF-8") << L{"p", "-fs=\xc3"} << "" << true << lost << false;
    // Only the part used as the name is judged: the bad byte lies behind the second "=", so
    // "a.csv" is intact. In the plain name "a.csv=\xfe" below the same byte belongs to the name
    // and spoils it.
    QTest::newRow("after the second = it is no name")
        << L{"p", "-fo=a.csv=\xfe"} << "a.csv" << true << "" << true;
    QTest::newRow("plain name not UTF-8")
        << L{"p", "a=\xfe.csv"} << "a=" + lost + ".csv" << false << "" << true;
    QTest::newRow("plain name: all of it is the name")
        << L{"p", "a.csv=\xfe"} << "a.csv=" + lost << false << "" << true;
    QTest::newRow("in another entry") << L{"p\xfe", "-fo=a.csv"} << "a.csv" << true << "" << true;
    // The flag belongs to the name that wins, so a damaged name that was replaced leaves no trace.
    QTest::newRow("later intact name wins")
        << L{"p", "-fo=\xfe", "-fo=b.csv"} << "b.csv" << true << "" << true;
    QTest::newRow("later damaged name wins")
        << L{"p", "-fs=b.txt", "-fs=\xfe"} << "" << true << lost << false;
}

void TstCmdLine::parseNameBytes()
{
    QFETCH(QList<QByteArray>, argBytes);
    QFETCH(QString, open);
    QFETCH(bool, openIntact);
    QFETCH(QString, save);
    QFETCH(bool, saveIntact);
    // The rows expect U+FFFD, which appears only if 0xFE cannot be decoded. In a single-byte code
    // page such as Windows-1251 it is an ordinary letter and the expected texts would not come
    // out.
    if (TInputFile::NameSurvives("\xfe"))
        QSKIP("every byte survives this system's code page");
    // Both lists hold the same arguments in the same order, once as text and once as bytes.
    const TMainWindow::TCmdLineRequest request = TMainWindow::ParseCmdLine(AsText(argBytes), argBytes);
    QCOMPARE(request.OpenName, open);
    QCOMPARE(request.OpenNameIntact, openIntact);
    QCOMPARE(request.SaveName, save);
    QCOMPARE(request.SaveNameIntact, saveIntact);
    QCOMPARE(TMainWindow::ParseCmdLine(AsText(argBytes)).OpenNameIntact, true); // without bytes: as given
}

void TstCmdLine::damagedNamesRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("options"); // %dir stands for the test's folder
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("rows");

    const QString lost(QChar::ReplacementCharacter);
    QTest::newRow("table") << QList<QByteArray>{"-fo=%dir/a\xfe.csv"}
                           << "Ошибка открытия файла %dir/a" + lost + ".csv" << 0;
    QTest::newRow("plain table name")
        << QList<QByteArray>{"%dir/a\xfe.csv"} << "Ошибка открытия файла %dir/a" + lost + ".csv" << 0;
    // The table opens first, hence one row in the model; the single box is then about the name to
    // save to, with the same wording as for a failed open.
    QTest::newRow("text list") << QList<QByteArray>{"-fo=%dir/good.csv", "-fs=%dir/a\xfe.csv"}
                               << "Ошибка открытия файла %dir/a" + lost + ".csv" << 1;
}

// A name whose bytes do not survive the conversion to text stands, as text, for another file: here one
// that exists. It is neither read nor overwritten.
void TstCmdLine::damagedNamesRefused()
{
    QFETCH(QList<QByteArray>, options);
    QFETCH(QString, box);
    QFETCH(int, rows);
    if (TInputFile::NameSurvives("\xfe"))
        QSKIP("every byte survives this system's code page");
    // Declared before the window, so that it is destroyed after it: the window is built on
    // references to the global objects.
    TGlobalsFixture globals;
    QTemporaryDir dir;
    const QByteArray other = "N;Key\n1;L1\n2;L2\n";
    // On disk this name holds a real, encoded U+FFFD, while the argument holds the raw byte 0xFE.
    // They are two different names that read the same as text. Reading this file by mistake would
    // show as two rows, a count that no data row expects.
    const QString otherFile = WriteFixture(dir, "a" + QString(QChar::ReplacementCharacter) + ".csv", other);
    WriteFixture(dir, QStringLiteral("good.csv"), "N;Key\n1;L7\n");
    QList<QByteArray> argBytes{"TorvikPrepare"};
    // Replacing works in place, hence the copy of the option. The folder is put in as file-system
    // bytes, so that the damage stays limited to the file name.
    for (const QByteArray &option : options)
        argBytes.append(QByteArray(option).replace("%dir", QFile::encodeName(dir.path())));
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc}, AsText(argBytes), argBytes);
    // The recorder can be plugged in after construction because the arguments are acted on only
    // once the event loop runs, which the waiting check below makes happen.
    TRecordingDialogs *boxes = Recorder(window);
    QTRY_COMPARE(boxes->Boxes.size(), 1);
    QCOMPARE(boxes->Boxes[0].Kind, QStringLiteral("critical"));
    QCOMPARE(boxes->Boxes[0].Text, QDir::toNativeSeparators(QString(box).replace("%dir", dir.path())));
    QCOMPARE(KeyDataModel->rowCount(), rows);
    QCOMPARE(ReadAll(otherFile), other);
    // These are the two files written above; a refused save must not add a third.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// What a file manager starts from the menu entry: the name as the only argument, "=" and all. The name
// cut at its "=" is a table too, so that opening the wrong one shows.
void TstCmdLine::plainNameOpensWholeFile()
{
    TGlobalsFixture globals;
    QTemporaryDir dir;
    // Two keys here against one in the file with the cut name, so the row count tells which of
    // them was opened.
    const QString table = WriteFixture(dir, QStringLiteral("ключи=2.csv"), "N;Key\n1;L1\n2;L2\n");
    WriteFixture(dir, QStringLiteral("ключи"), "N;Key\n1;L7\n");
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       QStringList{QStringLiteral("TorvikPrepare"), table},
                       QList<QByteArray>{"TorvikPrepare", QFile::encodeName(table)});
    TRecordingDialogs *boxes = Recorder(window);
    // The wait has to come first: before the event loop has run, the model is empty and there are
    // no boxes whatever the arguments were.
    QTRY_COMPARE(window.windowFilePath(), table);
    QCOMPARE(KeyDataModel->rowCount(), 2);
    QVERIFY(boxes->Boxes.isEmpty());
}

void TstCmdLine::wholeRun_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("open, save, write") << QStringList{"-fo=%table", "-fs=%list", "-ds"};
    QTest::newRow("write, save, open") << QStringList{"-ds", "-fs=%list", "-fo=%table"};
}

// The three steps run in the fixed order, each with its box, and the window stays open afterwards.
void TstCmdLine::wholeRun()
{
    TORVIK_NEEDS_PTY();
    QFETCH(QStringList, options);
    ClearSettings();
    TGlobalsFixture globals;
    TPtyDevice device;
    // The emulated port is the only one offered. The lambda holds the device by reference, so the
    // ports may be asked for only while the device exists.
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    QTemporaryDir dir;
    // L1 stands in the table twice but gives one line in the saved list. The blanks in both file
    // names check that a name is not split at them.
    const QString table = WriteFixture(dir, QStringLiteral("ключи a.csv"), "N;Key\n1;L1\n2;+123\n3;L1\n");
    const QString list = dir.filePath(QStringLiteral("out list.txt"));
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       Arguments(options, {{"table", table}, {"list", list}}));
    TRecordingDialogs *boxes = Recorder(window);
    QStringList events;
    // Called for each box, this notes the box and the state of file and device at that moment.
    // That proves the order: at the first box the list exists and the device has received 0 lines,
    // at the second it has received 3.
    boxes->OnBox = [&] {
        events.append(boxes->Boxes.constLast().Kind + " " + boxes->Boxes.constLast().Text);
        events.append(QStringLiteral("file %1, device lines %2")
                          .arg(QFile::exists(list) ? "written" : "missing")
                          .arg(device.Lines().size()));
    };
    QCOMPARE(KeyDataModel->rowCount(), 0); // nothing runs before the event loop
    QTRY_COMPARE(boxes->Boxes.size(), 2);
    QCOMPARE(events,
             (QStringList{"information Сохранен файл " + QDir::toNativeSeparators(list),
                          "file written, device lines 0", "information Набор ключей сохранен в УОО Торвик",
                          "file written, device lines 3"}));
    QCOMPARE(ReadAll(list), QByteArray("1 0000000000000001\r\n4 123\r\n"));
    QCOMPARE(device.Lines().constFirst(), QByteArray("#V"));
    // Only the start of the key line is compared; the rest of it is left unchecked.
    QVERIFY(device.Lines()[1].startsWith("#K Y 1 "));
    QCOMPARE(device.Lines().constLast(), QByteArray("#S"));
    // The test does not call show(), so the window must have shown itself.
    QVERIFY(window.isVisible());
    // Opening and saving by command line must not be remembered as the last folder used.
    QCOMPARE(window.GetParams().LastDir, QString());
}

void TstCmdLine::saveOrWriteAloneDoNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-fs alone") << QStringList{"-fs=%list"};
    QTest::newRow("-ds alone") << QStringList{"-ds"};
    // The list and the device get nothing unless a table was opened, so a failed open stops the
    // two steps after it and gives the only box.
    QTest::newRow("failed open, then save and write") << QStringList{"-fo=%missing", "-fs=%list", "-ds"};
}

void TstCmdLine::saveOrWriteAloneDoNothing()
{
    TORVIK_NEEDS_PTY();
    QFETCH(QStringList, options);
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("out.txt"));
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       Arguments(options, {{"list", list}, {"missing", missing}}));
    TRecordingDialogs *boxes = Recorder(window);
    // Two of the rows expect nothing at all to happen, which leaves no condition to wait for. A
    // fixed time gives unwanted steps the chance to show.
    QTest::qWait(200);
    QStringList texts;
    for (const auto &box : boxes->Boxes)
        texts.append(box.Text);
    // The row is recognised by its number of options: the one with three has the failing open. A
    // new row with three options would be held to the same message.
    QCOMPARE(texts, options.size() == 3
                        ? QStringList{"Ошибка открытия файла " + QDir::toNativeSeparators(missing)}
                        : QStringList());
    QVERIFY(!QFile::exists(list));
    QVERIFY(device.Lines().isEmpty());
}

void TstCmdLine::damagedTableAsksBeforeWriting_data()
{
    // The button is kept as an int and turned back into a StandardButton when the recorder's
    // answer is set.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("linesOnWire");
    QTest::newRow("no: nothing sent") << int(QMessageBox::No) << 0;
    QTest::newRow("yes: written") << int(QMessageBox::Yes) << 3;
}

// -ds asks nothing of a sound table; one whose keys were not all read needs the operator's yes.
void TstCmdLine::damagedTableAsksBeforeWriting()
{
    TORVIK_NEEDS_PTY();
    QFETCH(int, answer);
    QFETCH(int, linesOnWire);
    TGlobalsFixture globals;
    TPtyDevice device;
    TorvikDvc->SetPortSource([&] { return QStringList{device.PortName()}; });
    QTemporaryDir dir;
    // "L1" can be read and "Lxyz" cannot, which gives the count of 1 in the question.
    const QString table = WriteFixture(dir, QStringLiteral("a.csv"), "N;Key\n1;L1\n2;Lxyz\n");
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       Arguments({"-fo=%table", "-ds"}, {{"table", table}}));
    TRecordingDialogs *boxes = Recorder(window);
    // This must be set before the event loop runs, since the question is asked from there.
    boxes->Answer = QMessageBox::StandardButton(answer);
    QTRY_VERIFY(!boxes->Boxes.isEmpty());
    // After a yes, the second box is something to wait for. After a no, nothing more should come,
    // so the test allows 200 ms for a wrong write or box to turn up.
    QTest::qWait(answer == QMessageBox::Yes ? 0 : 200);
    QTRY_COMPARE(boxes->Boxes.size(), answer == QMessageBox::Yes ? 2 : 1);
    QCOMPARE(boxes->Boxes[0].Kind, QStringLiteral("question"));
    QVERIFY(boxes->Boxes[0].Text.startsWith("В таблице 1 нечитаемый ключ: он будет записан как 0."));
    // No is the default button, so confirming the box without choosing does not write a damaged
    // table.
    QCOMPARE(boxes->LastDefault, QMessageBox::No);
    QCOMPARE(device.Lines().size(), linesOnWire);
}

// This supplies main() with an application object and runs the slots. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCmdLine)
#include "tst_cmdline.moc"
