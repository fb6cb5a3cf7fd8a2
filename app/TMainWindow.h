#pragma once

#include "settings/TImportParams.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QTableView;
class QToolButton;
class TCheckWindow;
class TUserDialogs;
struct TKeyBuildReport;

// The program's only window: the key table, the commands in the menu bar and the progress display.
class TMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainWindow(const QStringList &arg, QWidget *parent = nullptr);
    ~TMainWindow() override;

    void UpdateActions();
    void LoadFile(const QString &FileName);
    void SaveToFile(const QString &FileName, bool TextList);
    void SaveKeysToDevice();
    void LoadSettings();
    void SaveSettings();

    // What a command line asks for: -fo=<table>, -fs=<text key list>, -ds.
    struct TCmdLineRequest {
        QString OpenName;
        QString SaveName;
        bool WriteDevice = false;
    };
    static TCmdLineRequest ParseCmdLine(const QStringList &arg);

    const TImportParams &GetParams() const { return Params; }
    // Replaces the boxes and dialogs the window asks (tests answer them themselves).
    void SetDialogs(std::unique_ptr<TUserDialogs> NewDialogs);

signals:
    void SignCmdLineExec(QStringList arg);

private slots:
    void OnCmdLineExec(QStringList arg);
    void OnLoadFile();
    void OnSaveToFile();
    void OnSaveFTPFile();
    void OnSaveKeysToDevice();
    void OnSetup();
    void OnSetProgressState(QString Txt, int MaxVal, int CurVal);
    void OnShowRow(int Row);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateTableView();
    void CreateMenus();
    void CreateStatusBar();
    void RestoreGeometry();
    void ShowResult(const QString &Error, const QString &Success);
    void BuildKeyList();
    void UpdateReport();
    void ShowReport(int Rows, int Records, int Duplicates, int Unreadable);

    QTableView *TableView = nullptr;
    QAction *ActLoadFile = nullptr;
    QAction *ActSaveToFile = nullptr;
    QAction *ActSaveFTPFile = nullptr;
    QAction *ActSaveKeysToDevice = nullptr;
    QAction *ActSetup = nullptr;
    TImportParams Params;
    bool InProgress = false;
    QProgressBar *ProgressBar = nullptr;
    QLabel *StatusLabel = nullptr;
    // The figures of the table's key list at the right of the status bar; a click opens the check window.
    QToolButton *ReportButton = nullptr;
    TCheckWindow *CheckWindow = nullptr;
    std::unique_ptr<TUserDialogs> Dialogs;
};
