#include "TWindowFixture.h"

#include "core/history/TTableReport.h"
#include "objects/TAppGlobals.h"
#include "ui/TMainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

TWindowFixture::TWindowFixture()
{
    ClearSettings();
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
#ifdef Q_OS_WIN
    // Windows takes the data folder from the shell, not from the environment: Qt's test folders stand in
    // for it, emptied for each fixture.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
#endif
}

TWindowFixture::~TWindowFixture() = default;

TMainWindow &TWindowFixture::Window()
{
    if (!Win) {
        Win = std::make_unique<TMainWindow>(TMainWindow::TObjects{*KeyDataModel, *KeyDataUtil, *TorvikDvc},
                                            QStringList{QStringLiteral("TorvikPrepare")});
        auto dialogs = std::make_unique<TRecordingDialogs>();
        Recorded = dialogs.get();
        Win->SetDialogs(std::move(dialogs));
        QCoreApplication::processEvents(); // the queued command-line call runs here
    }
    return *Win;
}

void TWindowFixture::EndWindow()
{
    Win.reset();
    Recorded = nullptr;
}

TRecordingDialogs &TWindowFixture::Dialogs()
{
    Window();
    return *Recorded;
}

void TWindowFixture::LoadTable(const QByteArray &Csv, const QString &Name)
{
    Window().LoadFile(WriteFixture(Files, Name, Csv));
    WaitForCheck();
}

void TWindowFixture::WaitForCheck()
{
    // Polled: a test that quit the application leaves no event loop that could wait for a signal.
    const TTableReport &report = Window().TableReport();
    QTRY_VERIFY_WITH_TIMEOUT(!report.Running(), 20000);
}

QToolButton *TWindowFixture::Report()
{
    return Window().statusBar()->findChild<QToolButton *>(QStringLiteral("ReportButton"));
}

QLabel *TWindowFixture::StatusLabel() { return Window().statusBar()->findChild<QLabel *>(); }

QString ShownToolTip(const QString &ToolTip)
{
    if (!Qt::mightBeRichText(ToolTip))
        return ToolTip;
    QTextDocument shown;
    shown.setHtml(ToolTip);
    return shown.toPlainText();
}
