#pragma once

#include "keydata/THistoryWatcher.h"
#include "keydata/TKeyChangesModel.h"
#include "keydata/TKeyFindings.h"
#include "keydata/TKeyPreview.h"
#include "keydata/TLastWrite.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TKeyDataModel;
class TUserDialogs;

// "Проверка таблицы": every doubtful row of the table ("Замечания"), the records exactly as a save or
// a write delivers them ("Ключи"), and what the next write changes in the device against the last kept
// write or a key file the operator chooses ("Изменения"). Not modal; activating a line (double click,
// Enter) asks the main window to show that row of the table.
class TCheckWindow : public QWidget
{
    Q_OBJECT
public:
    // The table's list against the newest kept write: the keys the next write adds and removes.
    struct TLastWriteFigures {
        bool Known = false; // a kept write exists, was read, and the table has rows
        int Added = 0;
        int Removed = 0;
        QDateTime Unfinished; // valid: the newest write failed then, leaving the device's set unknown
    };

    explicit TCheckWindow(QWidget *parent = nullptr);
    ~TCheckWindow() override;

    // Where a frame of FrameSize goes on Area so that it hides as little of the main window's frame
    // Main as it can: beside it (right, left, below, above) where there is room, else over the main
    // window's lower part, at the screen's edge on the side with more room. Always inside Area.
    static QRect Placement(const QRect &Main, const QSize &FrameSize, const QRect &Area);

    // The boxes and the file dialog of the window; the caller keeps them alive.
    void SetDialogs(TUserDialogs *NewDialogs) { Dialogs = NewDialogs; }

    // Checks Table with its own key list (the one a save or a write uses stays untouched), shows the
    // result and returns its figures, against the kept write last looked at. The records' rows and the
    // changes' list are made only while the window is shown.
    TKeyCheck Recheck(const TKeyDataModel &Table, const TImportParams &Params);
    // Starts reading the newest kept write when the history holds another one than before, so that it
    // is read while a table is. True when it changed. Once a command: it reads the history's index.
    bool LookAtHistory();
    // The device the program wrote to last, whose writes count from the next look on.
    void FollowDevice(const QString &Identity, const TDevicePort &Port)
    {
        LastWrite.SetDevice(Identity, Port);
    }
    // Of the last check.
    TLastWriteFigures LastWriteFigures() const { return Figures; }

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
    // The history folder changed, perhaps by another program: a look at it may find another write.
    void SignHistoryChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTableView *CreateView(QAbstractItemModel *Model, const QList<int> &Widths);
    QWidget *CreateChangesTab(const QList<int> &Widths);
    TKeyCheck Fill(bool WithRecords);
    void CountLastWrite(const QVector<TKeyRecord> &TableList);
    void ShowChanges();
    QString BaseText();
    static QString DeviceText(const TWriteHistory::TEntry &Entry);
    void OnCompareWithFile();
    void OnCompareWithLastWrite();
    void OnChangeActivated(const QModelIndex &Index);

    TKeyFindings Findings;
    TKeyPreview Preview;
    TKeyChangesModel Changes;
    QPointer<const TKeyDataModel> Table;
    TImportParams Params;
    bool RecordsPending = false; // the records of the last check are still to be shown
    TLastWrite LastWrite;
    THistoryWatcher HistoryWatcher;
    TLastWriteFigures Figures;
    bool TableHasRows = false;
    TKeyList TableKeys; // the table's list with its file lines, while the window shows it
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
