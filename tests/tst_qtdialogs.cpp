// The real message boxes and file dialogs behind the window: kind, title, plain text, buttons, answers.
#include "ui/TQtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Runs Check on the modal dialog as soon as it is open; Check closes it. A dialog that a failed check
// left open is closed here, so that a failure never hangs the test.
template <typename T> void WhenOpen(std::function<void(T *)> Check)
{
    // The dialog calls block, so WhenOpen has to be called before them. The zero timer fires only
    // once an event loop runs, which is the dialog's own. Check is captured by copy because the
    // parameter is gone by then.
    QTimer::singleShot(0, [Check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<T *>(modal))
            Check(dialog);
        // A failed QCOMPARE inside Check only returns from Check, leaving the dialog open and its
        // caller blocked. A dialog of another type than T skips Check and is closed here too.
        if (auto *open = qobject_cast<QDialog *>(modal); open && open->isVisible())
            open->done(QDialog::Rejected);
    });
}

} // namespace

class TstQtDialogs : public QObject
{
    Q_OBJECT
private slots:
    void boxes_data();
    void boxes();
    void questionAnswers();
    void openFile();
    void saveFile();
    void folder();
};

void TstQtDialogs::boxes_data()
{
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
    // Set only inside the callback. Without it the test would pass even if no message box had
    // opened, because none of the checks would have run.
    bool seen = false;
    WhenOpen<QMessageBox>([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->icon(), critical ? QMessageBox::Critical : QMessageBox::Information);
        QCOMPARE(box->windowTitle(), QStringLiteral("Заголовок"));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // The click ends the box's event loop and lets the blocked call below return.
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
    // Yes is the default button in both rounds, so the round with No shows that the answer is the
    // button pressed and not the default.
    for (const QMessageBox::StandardButton press : {QMessageBox::Yes, QMessageBox::No}) {
        WhenOpen<QMessageBox>([press](QMessageBox *box) {
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            box->button(press)->click();
        });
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
        // The filters are passed as one string separated by ";;" and must arrive as two entries,
        // with the first one selected.
        QCOMPARE(dialog->nameFilters(), (QStringList{"Таблица значений (*.csv)", "Все файлы (*.*)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Таблица значений (*.csv)"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->reject();
    });
    const TUserDialogs::TFileChoice cancelled = dialogs.OpenFile(
        nullptr, QStringLiteral("Выбор файла БД"), dir.path(), "Таблица значений (*.csv);;Все файлы (*.*)");
    // A rejected dialog must be reported through Accepted.
    QVERIFY(!cancelled.Accepted);
}

void TstQtDialogs::saveFile()
{
    QTemporaryDir dir;
    TQtDialogs dialogs;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
        // The dialog's own question before overwriting a file must stay switched on.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // "fileNameEdit" is the object name inside Qt's own widget dialog. A native system dialog
        // has no such child, so this works only while the dialog under test is Qt's. The name is
        // typed without a suffix on purpose: "ключи" has to come back as "ключи.txt".
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("ключи"));
        static_cast<QDialog *>(dialog)->accept(); // public in QDialog, runs the file dialog's own
    });
    const TUserDialogs::TFileChoice choice =
        dialogs.SaveFile(nullptr, QStringLiteral("Выбор файла для сохранения ключей"), dir.path(),
                         "Текстовой список ключей (*.txt);;Все файлы (*.*)", QStringLiteral("txt"));
    QVERIFY(choice.Accepted);
    // The folder is returned beside the full file name.
    QCOMPARE(choice.Directory, dir.path());
    QCOMPARE(choice.FileName, dir.filePath(QStringLiteral("ключи.txt"))); // the suffix is added
}

void TstQtDialogs::folder()
{
    QTemporaryDir dir;
    TQtDialogs dialogs;
    WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор папки для сохранения ключей"));
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // The folder is to be returned as the user chose it, with symbolic links left in the path.
        QVERIFY(dialog->testOption(QFileDialog::DontResolveSymlinks));
        dialog->reject();
    });
    // Cancelling has no flag here, unlike the file dialogs: an empty string is the whole answer.
    QCOMPARE(
        dialogs.ExistingDirectory(nullptr, QStringLiteral("Выбор папки для сохранения ключей"), dir.path()),
        QString());
}

// Widgets need a QApplication, which this macro creates; the GUILESS variant would not be enough.
QTEST_MAIN(TstQtDialogs)
#include "tst_qtdialogs.moc"
