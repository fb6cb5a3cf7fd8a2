#pragma once

#include "core/check/TKeyChangesModel.h"
#include "core/check/TKeyFindings.h"
#include "core/check/TKeyListReader.h"
#include "core/check/TKeyPreview.h"
#include "core/history/TWriteHistory.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TTableReport;
class TUserDialogs;

// "Проверка таблицы": every doubtful row of the table ("Замечания"), the records exactly as a save or
// a write delivers them ("Ключи"), and what the next write changes in the device against the last kept
// write or a key file the operator chooses ("Изменения"). Not modal; activating a line (double click,
// Enter) asks the main window to show that row of the table. It shows the table's report, which the main
// window keeps and checks.
class TCheckWindow : public QWidget
{
    Q_OBJECT
public:
    // Report: the caller keeps it alive as long as the window.
    explicit TCheckWindow(TTableReport &Report, QWidget *parent = nullptr);
    ~TCheckWindow() override;

    // Where a frame of FrameSize goes on Area so that it hides as little of the main window's frame
    // Main as it can: beside it (right, left, below, above) where there is room, else beside it made
    // narrower (or lower) where half of it fits there, else over the main window's lower part, at the
    // screen's edge on the side with more room. Always inside Area.
    static QRect Placement(const QRect &Main, const QSize &FrameSize, const QRect &Area);

    // The boxes and the file dialog of the window; the caller keeps them alive.
    void SetDialogs(TUserDialogs *NewDialogs) { Dialogs = NewDialogs; }
    // While a command of the main window runs, the window opens no dialog and starts no work: its
    // buttons and column headers are disabled, and what it has yet to show waits for the command's end.
    void SetBusy(bool Busy);

    // Shows the report's last check; the records only while their tab is shown, the changes while the
    // window is.
    void ShowReport();
    // Shows the changes against the last kept write (or the chosen file) again: a newer write came.
    void ShowChanges();

    TKeyFindings &FindingsModel() { return Findings; }
    TKeyPreview &PreviewModel() { return Preview; }
    TKeyChangesModel &ChangesModel() { return Changes; }
    QTabWidget *Tabs() const { return TabWidget; }
    QTableView *FindingsView() const { return FindingsTable; }
    QTableView *PreviewView() const { return PreviewTable; }
    QTableView *ChangesView() const { return ChangesTable; }
    QLabel *ChangesLabel() const { return ChangesText; }
    QPushButton *CompareFileButton() const { return FileButton; }
    QPushButton *LastWriteButton() const { return BackButton; }

signals:
    void SignShowRow(int Row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTableView *CreateView(QAbstractItemModel *Model, const QList<int> &Widths);
    void SetUpKeyboard();
    QWidget *CreateChangesTab(const QList<int> &Widths);
    void ShowWhatIsChecked();
    bool ShowsRecords() const;
    QString BaseText();
    static QString DeviceText(const TWriteHistory::TEntry &Entry);
    void OnCompareWithFile();
    void OnCompareWithLastWrite();
    void OnChangeActivated(const QModelIndex &Index);

    TKeyFindings Findings;
    TKeyPreview Preview;
    TKeyChangesModel Changes;
    TTableReport &Report;
    bool CommandRuns = false;
    bool ShownWhileBusy = false; // and so not filled
    // The key file the operator compares with instead of the last write; empty: the last write.
    QString ChosenFile;
    TKeyList ChosenKeys;
    TKeyListReader::TFormat ChosenFormat = TKeyListReader::KeyFile;
    TUserDialogs *Dialogs = nullptr;
    QTabWidget *TabWidget = nullptr;
    QTableView *FindingsTable = nullptr;
    QTableView *PreviewTable = nullptr;
    QTableView *ChangesTable = nullptr;
    QLabel *ChangesText = nullptr;
    QPushButton *FileButton = nullptr;
    QPushButton *BackButton = nullptr;
};
