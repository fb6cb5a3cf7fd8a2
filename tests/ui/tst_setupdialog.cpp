// The import parameters dialog and the window's parameters command.
#include "TRecordingDialogs.h"
#include "TTestSupport.h"
#include "objects/TAppGlobals.h"
#include "ui/TMainWindow.h"
#include "ui/TSetupDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

// Plain pointers into a dialog that go stale when it is destroyed; nothing here owns the widgets.
struct TDialogParts {
    QLineEdit *Sep;
    QCheckBox *Header;
    QLineEdit *Column;
    QComboBox *Type;
    QPushButton *Ok;
    QPushButton *Cancel;
};

// The widgets are told apart by their order among the dialog's children: separator before column,
// OK before Cancel. Adding or reordering line edits or buttons in the dialog shifts these indexes.
// The layout test would show it, since it compares each part with its label and grid cell.
TDialogParts Parts(QDialog &Dialog)
{
    // Direct children only, so that a line edit nested in another widget, such as an editable
    // combo box, cannot shift the two indexes.
    const QList<QLineEdit *> edits = Dialog.findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    const QList<QPushButton *> buttons = Dialog.findChildren<QPushButton *>();
    return {edits[0],  Dialog.findChild<QCheckBox *>(), edits[1], Dialog.findChild<QComboBox *>(), buttons[0],
            buttons[1]};
}

// QSettings cannot be copied; returning it by value works because the object is built directly in
// the caller's place.
QSettings Store() { return QSettings(QStringLiteral("Corvane"), QStringLiteral("TorvikPrepare")); }

// The key column 4 differs from the 1 that the window has after its settings are cleared, and also
// from the columns entered in the input rows. LastDir keeps its default.
TImportParams Custom()
{
    TImportParams p;
    p.Separator = QLatin1Char('|');
    p.FileHasHeader = false;
    p.KeyColumn = 4;
    p.KeyType = 2;
    return p;
}

// Compares field by field, including LastDir, which has no widget in the dialog. A field added to
// TImportParams has to be added here too, or the "nothing changed" checks would miss it.
bool SameParams(const TImportParams &A, const TImportParams &B)
{
    return A.LastDir == B.LastDir && A.Separator == B.Separator && A.FileHasHeader == B.FileHasHeader &&
           A.KeyColumn == B.KeyColumn && A.KeyType == B.KeyType;
}

} // namespace

class TstSetupDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the other slots, so this runs ahead of any test that
    // touches the settings.
    void initTestCase() { UseTemporarySettings(); }

    void layout();
    void input_data();
    void input();
    void commitsAllValues();
    void setupCommand_data();
    void setupCommand();
};

void TstSetupDialog::layout()
{
    // The dialog gets a pointer to these parameters: it shows their values at the start and writes
    // back through the pointer on OK. They have to outlive it.
    TImportParams params = Custom();
    TRecordingDialogs boxes;
    TSetupDialog dialog(nullptr, &params, &boxes);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры"));
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(10, 6, 10, 6));
    const TDialogParts parts = Parts(dialog);
    const QList<QPair<QString, QWidget *>> rows{{"&Разделитель CSV", parts.Sep},
                                                {"&Есть заголовок", parts.Header},
                                                {"&Колонка с ключом", parts.Column},
                                                {"&Тип ключей по умолчанию", parts.Type}};
    // The & marks the shortcut letter, and the buddy is the widget that gets the focus when it is
    // pressed. A label with the wrong buddy would look right but lead the keyboard elsewhere.
    for (int row = 0; row < rows.size(); ++row) {
        auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), rows[row].first);
        QCOMPARE(label->buddy(), rows[row].second);
        QCOMPARE(grid->itemAtPosition(row, 1)->widget(), rows[row].second);
    }
    QCOMPARE(grid->itemAtPosition(5, 0)->widget(), parts.Ok);
    QCOMPARE(grid->itemAtPosition(5, 1)->widget(), parts.Cancel);
    QCOMPARE(parts.Ok->text(), QStringLiteral("&OK"));
    QCOMPARE(parts.Cancel->text(), QStringLiteral("&Отмена"));
    // Row 4 holds only spacers in its two columns, between the fields in rows 0 to 3 and the
    // buttons in row 5.
    QVERIFY(grid->itemAtPosition(4, 0)->spacerItem() && grid->itemAtPosition(4, 1)->spacerItem());
    QCOMPARE(parts.Sep->text(), QStringLiteral("|"));
    QVERIFY(!parts.Header->isChecked());
    QVERIFY(parts.Header->text().isEmpty());
    QCOMPARE(parts.Column->text(), QStringLiteral("4"));
    QCOMPARE(parts.Type->count(), 3);
    QCOMPARE(parts.Type->itemText(0), QStringLiteral("1-Wire"));
    QCOMPARE(parts.Type->itemText(1), QStringLiteral("Wiegand"));
    QCOMPARE(parts.Type->itemText(2), QStringLiteral("Брелок"));
    QCOMPARE(parts.Type->currentIndex(), 2);
    // Keyboard order follows the rows.
    QList<QWidget *> order;
    // The focus chain is a ring that also holds widgets Tab does not stop at, such as labels, so
    // those are skipped. The loop ends even if fewer than six widgets qualify: it comes round to
    // the separator again, and the repeated entry then fails the comparison.
    for (QWidget *w = parts.Sep; order.size() < 6; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.append(w);
    QCOMPARE(order,
             (QList<QWidget *>{parts.Sep, parts.Header, parts.Column, parts.Type, parts.Ok, parts.Cancel}));
}

void TstSetupDialog::input_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("separator");
    // The marker cannot clash with a real result, because a negative column is itself rejected.
    QTest::addColumn<int>("storedColumn"); // -1: rejected
    QTest::addColumn<QChar>("storedSeparator");

    QTest::newRow("column 0") << "0"
                              << ";" << 0 << QChar(';');
    QTest::newRow("column with blanks") << " 7 "
                                        << ";" << 7 << QChar(';');
    // The largest value a signed 32-bit int holds is accepted; the row "above 32 bits" is one more
    // and must be refused, not wrapped.
    QTest::newRow("largest column") << "2147483647"
                                    << ";" << 2147483647 << QChar(';');
    QTest::newRow("negative column") << "-1"
                                     << ";" << -1 << QChar();
    QTest::newRow("empty column") << ""
                                  << ";" << -1 << QChar();
    QTest::newRow("letters") << "abc"
                             << ";" << -1 << QChar();
    QTest::newRow("fraction") << "1.5"
                              << ";" << -1 << QChar();
    QTest::newRow("above 32 bits") << "2147483648"
                                   << ";" << -1 << QChar();
    QTest::newRow("comma") << "1"
                           << "," << 1 << QChar(',');
    QTest::newRow("comma with blanks") << "1"
                                       << " , " << 1 << QChar(',');
    QTest::newRow("empty separator") << "1"
                                     << "" << -1 << QChar();
    // Blanks around a separator are dropped, so a single blank leaves nothing and is refused like
    // an empty field.
    QTest::newRow("lone blank") << "1"
                                << " " << -1 << QChar();
    QTest::newRow("two characters") << "1"
                                    << ";;" << -1 << QChar();
    // This is a single character too, so the length is not the only rule for a separator.
    QTest::newRow("Cyrillic letter") << "1"
                                     << "ж" << -1 << QChar();
    // Two bad fields still give a single message, as the size check in input() demands.
    QTest::newRow("bad column and separator") << "x"
                                              << "" << -1 << QChar();
}

void TstSetupDialog::input()
{
    QFETCH(QString, column);
    QFETCH(QString, separator);
    QFETCH(int, storedColumn);
    QFETCH(QChar, storedSeparator);
    TImportParams params = Custom();
    TRecordingDialogs boxes;
    TSetupDialog dialog(nullptr, &params, &boxes);
    // The dialog is shown without a nested event loop, so the test goes on at once and can read
    // its visibility after the click.
    dialog.show();
    const TDialogParts parts = Parts(dialog);
    parts.Column->setText(column);
    parts.Sep->setText(separator);
    QTest::mouseClick(parts.Ok, Qt::LeftButton);
    if (storedColumn < 0) {
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes[0].Kind, QStringLiteral("critical"));
        QCOMPARE(boxes.Boxes[0].Title, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Недопустимое значение"));
        QVERIFY(dialog.isVisible());
        // The rejected entry stays in the fields, so the operator can correct it.
        QCOMPARE(parts.Column->text(), column);
        QCOMPARE(parts.Sep->text(), separator);
        // With column "1" and separator ";;" the column alone would be valid, yet KeyColumn must
        // still be 4. Both fields have to be checked before either is stored.
        QVERIFY(SameParams(params, Custom())); // nothing taken, not even a valid key column
    } else {
        QVERIFY(boxes.Boxes.isEmpty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(params.KeyColumn, storedColumn);
        QCOMPARE(params.Separator, storedSeparator);
    }
}

void TstSetupDialog::commitsAllValues()
{
    TImportParams params = Custom();
    TRecordingDialogs boxes;
    TSetupDialog dialog(nullptr, &params, &boxes);
    dialog.show();
    const TDialogParts parts = Parts(dialog);
    parts.Header->setChecked(true);
    parts.Type->setCurrentIndex(0);
    QTest::mouseClick(parts.Cancel, Qt::LeftButton);
    QVERIFY(SameParams(params, Custom()));
    // The same dialog is shown again without touching its widgets. They keep the edits made before
    // Cancel, so OK now stores the checked header and type 0, while column and separator still
    // hold the values from Custom().
    dialog.show();
    QTest::mouseClick(parts.Ok, Qt::LeftButton);
    QCOMPARE(params.FileHasHeader, true);
    QCOMPARE(params.KeyType, 0);
    QCOMPARE(params.KeyColumn, 4);
    QCOMPARE(params.Separator, QLatin1Char('|'));
}

void TstSetupDialog::setupCommand_data()
{
    QTest::addColumn<QString>("column");
    // The texts must match the buttons exactly, including the & of the shortcut.
    QTest::addColumn<QStringList>("clicks"); // buttons clicked in the open dialog, in turn
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("errorBoxes");

    // OK writes the settings even when no value differs from the current one.
    QTest::newRow("OK without changes") << "1" << QStringList{"&OK"} << true << 0;
    QTest::newRow("Cancel") << "3" << QStringList{"&Отмена"} << false << 0;
    // The rejected OK leaves the dialog open, which is why a second click is needed to end it.
    QTest::newRow("error, then Cancel") << "x" << QStringList{"&OK", "&Отмена"} << false << 1;
    QTest::newRow("new column, OK") << "3" << QStringList{"&OK"} << true << 0;
}

void TstSetupDialog::setupCommand()
{
    QFETCH(QString, column);
    QFETCH(QStringList, clicks);
    QFETCH(bool, saved);
    QFETCH(int, errorBoxes);
    // The number of stored keys is checked at the end, so the test has to start from an empty
    // store.
    ClearSettings();
    // Declared before the window, so it is destroyed after it.
    TGlobalsFixture globals;
    TMainWindow window({*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                       QStringList{QStringLiteral("TorvikPrepare")});
    auto recorder = std::make_unique<TRecordingDialogs>();
    // Ownership moves to the window below; this pointer stays behind to read the recorded boxes.
    TRecordingDialogs *boxes = recorder.get();
    window.SetDialogs(std::move(recorder));
    bool dialogSeen = false;
    // Queued before the action is triggered, because trigger() does not return until the modal
    // dialog is closed.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TSetupDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialogSeen = true;
        Parts(*dialog).Column->setText(column);
        // Clicks are made in the order given, and the buttons are looked up again for each one.
        for (const QString &text : clicks)
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == text)
                    QTest::mouseClick(button, Qt::LeftButton);
    });
    window.menuBar()->actions()[2]->trigger();
    QVERIFY(dialogSeen);
    QCOMPARE(boxes->Boxes.size(), errorBoxes);
    QStringList keys = Store().allKeys();
    // An accepted dialog leaves seven keys in the store, a cancelled one none.
    QCOMPARE(keys.size(), saved ? 7 : 0);
    // After Cancel the column is still 1, although the field held "3" or "x" by then.
    QCOMPARE(window.GetParams().KeyColumn, saved ? column.toInt() : 1);
    // The command must be usable again once the dialog has closed, whichever way it ended.
    QVERIFY(window.menuBar()->actions()[2]->isEnabled());
}

QTEST_MAIN(TstSetupDialog)
#include "tst_setupdialog.moc"
