// The real message boxes and file dialogs behind the window: kind, title, plain text, buttons, answers.
#include "ui/TQtDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Runs Check on the modal dialog as soon as it is open; Check closes it. A dialog that a failed check
// left open is closed here, so that a failure never hangs the test.
template <typename T> void WhenOpen(std::function<void(T *)> Check)
{
    // A zero-delay timer fires once an event loop runs, and here that is the loop inside the
    // blocking dialog call. WhenOpen must therefore come before that call. Check is copied into
    // the lambda because this function returns before the timer fires, and locals that Check holds
    // by reference must outlive the dialog call.
    QTimer::singleShot(0, [Check] {
        QWidget *modal = QApplication::activeModalWidget();
        // With no modal widget, or one of another type, the cast gives null and Check is skipped
        // without a failure. Tests that must notice this set a flag inside Check and verify it
        // afterwards.
        if (auto *dialog = qobject_cast<T *>(modal))
            Check(dialog);
        // A failed QCOMPARE or QVERIFY inside Check returns from Check alone, so control still
        // arrives here. After a normal close the dialog is no longer visible and nothing more
        // happens.
        if (auto *open = qobject_cast<QDialog *>(modal); open && open->isVisible())
            open->done(QDialog::Rejected);
    });
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test itself: it fills the table whose rows the slot of the same name is run with, once per
// row.
class TstQtDialogs : public QObject
{
    Q_OBJECT
private slots:
    void boxes_data();
    void boxes();
    void questionAnswers();
    void openFile();
    void saveFile();
    void allFilesShowsEveryName();
    void quotedName_data();
    void quotedName();
    void folder();
    void resultTableShowsWholeOutcomes();
};

void TstQtDialogs::boxes_data()
{
    // One row per kind of box. The body picks both the expected icon and the method to call from
    // this flag.
    QTest::addColumn<bool>("critical");
    QTest::newRow("critical") << true;
    QTest::newRow("information") << false;
}

// Texts carry file names and device replies: markup in them must stay text.
void TstQtDialogs::boxes()
{
    QFETCH(bool, critical);
    TQtDialogs dialogs;
    const QString text = QStringLiteral("Ошибка <b>#ERR</b><img src=\"/etc/passwd\"> при записи в Торвик");
    // If no message box appeared, the checks below would not run and the test could pass without
    // having compared anything. This flag rules that out.
    bool seen = false;
    WhenOpen<QMessageBox>([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->icon(), critical ? QMessageBox::Critical : QMessageBox::Information);
        QCOMPARE(box->windowTitle(), QStringLiteral("Заголовок"));
        QCOMPARE(box->text(), text);
        // text() gives back the string as it was set, whatever the format, so the comparison above
        // would hold even if the tags were rendered. The format check is what proves that they
        // show as text.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // The click ends the box's event loop, which lets the blocking Critical or Information
        // call return.
        box->button(QMessageBox::Ok)->click();
    });
    if (critical)
        dialogs.Critical(nullptr, QStringLiteral("Заголовок"), text);
    else
        dialogs.Information(nullptr, QStringLiteral("Заголовок"), text);
    QVERIFY(seen);
}

void TstQtDialogs::questionAnswers()
{
    TQtDialogs dialogs;
    // Yes is also the default button, so the Yes pass alone could not tell a real answer from a
    // returned default. The No pass can.
    for (const QMessageBox::StandardButton press : {QMessageBox::Yes, QMessageBox::No}) {
        WhenOpen<QMessageBox>([press](QMessageBox *box) {
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            box->button(press)->click();
        });
        // Question is called while QCOMPARE evaluates its arguments. It blocks there until the
        // queued check clicks the button, and its return value is then compared with the button
        // pressed.
        QCOMPARE(dialogs.Question(nullptr, QStringLiteral("Предупреждение"), QStringLiteral("Продолжить?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 press);
    }
}

void TstQtDialogs::openFile()
{
    QTemporaryDir dir;
    TQtDialogs dialogs;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор файла БД"));
        QCOMPARE(dialog->directory().path(), dir.path());
        // The single filter string is split at ";;" into two entries, and the first one is
        // selected when the dialog opens.
        QCOMPARE(dialog->nameFilters(), (QStringList{"Таблица значений (*.csv)", "Все файлы (*.*)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Таблица значений (*.csv)"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // Rejecting stands for the operator's Cancel, which has to come back as Accepted being
        // false.
        dialog->reject();
    });
    const TUserDialogs::TFileChoice cancelled = dialogs.OpenFile(
        nullptr, QStringLiteral("Выбор файла БД"), dir.path(), "Таблица значений (*.csv);;Все файлы (*.*)");
    QVERIFY(!cancelled.Accepted);
}

void TstQtDialogs::saveFile()
{
    QTemporaryDir dir;
    TQtDialogs dialogs;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
        // With this option unset, the file dialog asks before it replaces an existing file. The
        // last row of quotedName relies on that question.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // The line edit is found by the object name it has in Qt's own widget dialog; a native
        // dialog has no such child. The name is entered without a suffix, so "ключи" has to come
        // back as "ключи.txt".
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("ключи"));
        static_cast<QDialog *>(dialog)->accept(); // public in QDialog, runs the file dialog's own
    });
    const TUserDialogs::TFileChoice choice =
        dialogs.SaveFile(nullptr, QStringLiteral("Выбор файла для сохранения ключей"), dir.path(),
                         "Текстовой список ключей (*.txt);;Все файлы (*.*)", QStringLiteral("txt"));
    QVERIFY(choice.Accepted);
    // Directory is the folder alone, while FileName is the full path including that folder.
    QCOMPARE(choice.Directory, dir.path());
    QCOMPARE(choice.FileName, dir.filePath(QStringLiteral("ключи.txt"))); // the suffix is added
}

// "*.*" would hide a name without a dot outside Windows; the filter's text stays as it is.
void TstQtDialogs::allFilesShowsEveryName()
{
    QTemporaryDir dir;
    // One name without a dot and one for each of two suffixes: the CSV filter must leave one of
    // the three, the second filter all of them.
    for (const char *name : {"keys", "keys.csv", "keys.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TQtDialogs dialogs;
    bool seen = false;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        // Both are inner children of Qt's widget dialog, looked up by type or object name. If
        // either is missing, QVERIFY leaves the lambda before a null pointer is used.
        auto *names = dialog->findChild<QFileSystemModel *>();
        auto *filters = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(names && filters);
        const auto shown = [&] {
            // The folder's index is looked up again on each call, because the model fills in while
            // the test waits. The names are sorted below so that the comparison does not depend on
            // the model's row order.
            const QModelIndex folder = names->index(dir.path());
            QStringList files;
            for (int row = 0; row < names->rowCount(folder); ++row)
                files << names->index(row, 0, folder).data().toString();
            files.sort();
            return files;
        };
        // QFileSystemModel reads folders in the background, so the list may be empty or unfiltered
        // at first. QTRY_COMPARE keeps processing events and calls shown() again until the values
        // match or the time runs out.
        QTRY_COMPARE(shown(), QStringList{"keys.csv"});
        QTest::keyClick(filters, Qt::Key_Down); // as the operator picks it
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Все файлы (*.*)"));
        QTRY_COMPARE(shown(), (QStringList{"keys", "keys.csv", "keys.txt"}));
        // Set after the last check, so a failure in an earlier one leaves it false as well.
        seen = true;
        dialog->reject();
    });
    dialogs.OpenFile(nullptr, QStringLiteral("Выбор файла БД"), dir.path(),
                     "Таблица значений (*.csv);;Все файлы (*.*)");
    QVERIFY(seen);
}

void TstQtDialogs::quotedName_data()
{
    QTest::addColumn<QString>("kind"); // of the dialog
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen"); // in the dialog's folder
    QTest::addColumn<QString>("asked");  // the question before a file is replaced

    // The folder holds quo"te's.csv, te's.csv, quo"te's.txt and the folders fol"der and der; Qt would read
    // the quotes as a list.
    QTest::newRow("open, a quote inside") << "open"
                                          << "quo\"te's.csv"
                                          << "quo\"te's.csv" << QString();
    // A file te's.csv does exist, so a dialog that stripped the quotes would return it and look
    // successful. The expected result keeps the quotes as part of the name, and the choice is
    // accepted although no such file exists.
    QTest::newRow("open, quoted: no such file") << "open"
                                                << "\"te's.csv\""
                                                << "\"te's.csv\"" << QString();
    QTest::newRow("open, no quote") << "open"
                                    << "te's.csv"
                                    << "te's.csv" << QString();
    // The typed new"name becomes new"name.txt. No file of that name is in the folder, so no
    // question is expected.
    QTest::newRow("save, new name gets the suffix") << "save"
                                                    << "new\"name"
                                                    << "new\"name.txt" << QString();
    QTest::newRow("folder, a quote inside") << "folder"
                                            << "fol\"der"
                                            << "fol\"der" << QString();
    // The typed name gets .txt first and then matches an existing file, so the question must name
    // the completed file. The expected wording is Qt's untranslated English text.
    QTest::newRow("save, replaces after the question")
        << "save"
        << "quo\"te's"
        << "quo\"te's.txt"
        << "quo\"te's.txt already exists.\nDo you want to replace it?";
}

// A typed name is the name chosen, whatever quotes it holds.
void TstQtDialogs::quotedName()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, asked);
#ifdef Q_OS_WIN
    QSKIP("Windows allows no quote in a file name");
#endif
    QTemporaryDir dir;
    // Opening for writing creates each file empty, and the QFile closes it at the end of the pass.
    for (const char *name : {"quo\"te's.csv", "te's.csv", "quo\"te's.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("fol\"der")) &&
            QDir(dir.path()).mkdir(QStringLiteral("der")));
    TQtDialogs dialogs;
    QString question;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // A line edit gets keyboard focus only in an active window, and activation may take a few
        // events, hence the retry on the next line.
        dialog->activateWindow();
        QTRY_VERIFY(dialog->isActiveWindow());
        edit->setFocus();
        QVERIFY(edit->hasFocus()); // else the dialog would replace the text by the files it selects
        edit->clear();
        QTest::keyClicks(edit, typed);
        // Makes sure that nothing completed or altered the name while it was typed key by key.
        QCOMPARE(edit->text(), typed);
        // Queued before accept(), because accept() blocks in the question's own event loop if the
        // file exists. If no question comes, the cast gives null and the string stays empty, which
        // equals the null QString in the table.
        QTimer::singleShot(0, [&question] { // the question about replacing, if one comes
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                QCOMPARE(box->textFormat(), Qt::PlainText);
                box->button(QMessageBox::Yes)->click();
            }
        });
        static_cast<QDialog *>(dialog)->accept();
    });
    QString file;
    // ExistingDirectory returns a plain path without an Accepted flag. A refused folder would give
    // an empty string and fail the path comparison below.
    if (kind == QLatin1String("folder")) {
        file = dialogs.ExistingDirectory(nullptr, QStringLiteral("Папка"), dir.path());
    } else {
        const TUserDialogs::TFileChoice choice =
            kind == QLatin1String("save")
                ? dialogs.SaveFile(nullptr, QStringLiteral("Сохранение"), dir.path(), "Список (*.txt)",
                                   QStringLiteral("txt"))
                : dialogs.OpenFile(nullptr, QStringLiteral("Открытие"), dir.path(), "Таблица (*.csv)");
        QVERIFY(choice.Accepted);
        file = choice.FileName;
    }
    QCOMPARE(file, dir.filePath(chosen));
    QCOMPARE(question, asked);
}

void TstQtDialogs::folder()
{
    QTemporaryDir dir;
    TQtDialogs dialogs;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор папки для сохранения ключей"));
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(dialog->testOption(QFileDialog::DontResolveSymlinks));
        dialog->reject();
    });
    // A cancelled folder choice is reported as an empty string.
    QCOMPARE(
        dialogs.ExistingDirectory(nullptr, QStringLiteral("Выбор папки для сохранения ключей"), dir.path()),
        QString());
}

// A long outcome is not cut: the dialog is as wide as its columns; each cell's tooltip tells it whole, and a
// device's reply that looks like markup shows as it is there too.
void TstQtDialogs::resultTableShowsWholeOutcomes()
{
    const QString reply = QStringLiteral("#Torvik <b>1.0</b> <img src=x> зав. номер 0123456789");
    const QString outcome = QStringLiteral("Ошибка #ERR при записи в Торвик (подтверждено блоков: 1 из 3)");
    bool checked = false;
    WhenOpen<QDialog>([&](QDialog *Dialog) {
        const auto *table = Dialog->findChild<QTableWidget *>();
        QVERIFY(table);
        QCOMPARE(table->item(0, 2)->text(), outcome);
        // Cut only where the screen has no more room.
        const int room = Dialog->screen()->availableGeometry().width();
        // Either the columns fit into the visible part of the table, or the dialog already takes
        // at least 80% of the available screen width. On a screen 1920 wide that is 1920 * 8 / 10
        // = 1536.
        QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width() ||
                     Dialog->width() >= room * 8 / 10,
                 qPrintable(QStringLiteral("columns %1, shown %2, dialog %3 of %4")
                                .arg(table->horizontalHeader()->length())
                                .arg(table->viewport()->width())
                                .arg(Dialog->width())
                                .arg(room)));
        for (int column = 0; column < 3; ++column) {
            QTextDocument shown;
            // The tooltip is rendered as HTML and read back as plain text. If the reply had been
            // put in unescaped, its <b> and <img> tags would vanish here and the result would
            // differ from the cell's text.
            shown.setHtml(table->item(0, column)->toolTip());
            QCOMPARE(shown.toPlainText(), table->item(0, column)->text());
        }
        checked = true;
    });
    // The temporary object lives until the end of the full expression, so it outlasts the blocking
    // call. The single row has one value per heading, with the outcome in column 2.
    TQtDialogs().ResultTable(
        nullptr, QStringLiteral("Ошибка"), QStringLiteral("Записано в 0 из 1 устройства"),
        {QStringLiteral("Порт"), QStringLiteral("Устройство"), QStringLiteral("Итог")},
        {{QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"), reply, outcome}});
    QVERIFY(checked);
}

// QTEST_MAIN creates the QApplication that the widgets need. The .moc include follows because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TstQtDialogs)
#include "tst_qtdialogs.moc"
