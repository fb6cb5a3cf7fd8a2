#pragma once

#include "TRecordingDialogs.h"
#include "TTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QLabel;
class QToolButton;
class TMainWindow;

// A widget's tooltip as the operator reads it: rich text where Qt takes it for rich text, as Qt decides.
QString ShownToolTip(const QString &ToolTip);

// One main window for one test function, as the program starts it: no stored settings, fresh key data
// objects, boxes that are recorded instead of shown, a folder for the test's files and a per-user data
// folder of its own, with an empty history of writes.
class TWindowFixture
{
public:
    TWindowFixture();
    ~TWindowFixture();
    TWindowFixture(const TWindowFixture &) = delete;
    TWindowFixture &operator=(const TWindowFixture &) = delete;

    // Made at the first use, after its command line (the program's name alone) has run.
    TMainWindow &Window();
    // Ends the window as the program's end does; the next Window() starts a new one.
    void EndWindow();
    TRecordingDialogs &Dialogs();
    const QTemporaryDir &Dir() const { return Files; }

    // Opens Csv, written into a file Name of Dir(), as the open command does, and waits for its check.
    void LoadTable(const QByteArray &Csv, const QString &Name = QStringLiteral("table.csv"));
    // Waits until the table's check, which runs on a thread of its own, has ended and been shown.
    void WaitForCheck();
    // The figures of the table's key list in the status bar.
    QToolButton *Report();
    // The text of the running operation in the status bar, or the warning a command left.
    QLabel *StatusLabel();

private:
    TGlobalsFixture Globals;
    QTemporaryDir Files;
    QTemporaryDir Data;
    std::unique_ptr<TMainWindow> Win; // ends before the globals it shows
    TRecordingDialogs *Recorded = nullptr;
};
