#pragma once

#include "core/params/TImportParams.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QStringList>
#include <QVector>
#include <memory>

class QAction;
class TFtpDelivery;
struct TFtpTarget;
class QLabel;
class QProgressBar;
class QTableView;
class TCheckWindow;
class TKeyDataModel;
class TKeyDataUtil;
class TKeyListModel;
class TTableReport;
class TTorvikDvc;
class TReportButton;
class TUserDialogs;
struct TKeyBuildReport;

// The program's only window: the key table, the commands in the menu bar and the progress display.
class TMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What the window works on: the table, the key store and the device link; they outlive the window.
    struct TObjects {
        TKeyDataModel &Table;
        TKeyDataUtil &Keys;
        TTorvikDvc &Device;
    };

    TMainWindow(const TObjects &Objects, const QStringList &arg, QWidget *parent = nullptr);
    // argBytes: the same arguments as the system gave them, to tell file names that did not survive
    // the conversion to text.
    TMainWindow(const TObjects &Objects, const QStringList &arg, const QList<QByteArray> &argBytes,
                QWidget *parent = nullptr);
    ~TMainWindow() override;

    void UpdateActions();
    // A command runs: no other may start, and no dialog may open.
    bool Busy() const;
    void LoadFile(const QString &FileName);
    void SaveToFile(const QString &FileName, bool TextList);
    void SaveKeysToDevice();
    // Uploads the key file to Target by FTP on a thread of its own; the window stays busy until it ends.
    void UploadToDevice(const TFtpTarget &Target);
    // Every device found, those the operator leaves ticked written side by side.
    void SaveKeysToDevices();
    void LoadSettings();
    void SaveSettings();

    // What a command line asks for: -fo=<table> or a plain <table>, -fs=<text key list>, -ds.
    struct TCmdLineRequest {
        QString OpenName;
        QString SaveName;
        bool WriteDevice = false;
        // False when the name's bytes did not survive the conversion to text: the text names another file.
        bool OpenNameIntact = true;
        bool SaveNameIntact = true;
    };
    // argBytes, when given, holds the entries of arg as bytes, in the same order.
    static TCmdLineRequest ParseCmdLine(const QStringList &arg, const QList<QByteArray> &argBytes = {});

    // True when the window frame lies inside the available areas of the screens (of one, or of
    // several side by side that it spans).
    static bool FitsScreens(const QRect &Frame, const QList<QRect> &Areas);
    static QList<QRect> AvailableAreas();
    // The margins the window frame adds around Window, guessed while it is not shown.
    static QMargins FrameMargins(const QWidget &Window);

    const TImportParams &GetParams() const { return Params; }
    // The table's report, whose check runs on a thread of its own (tests wait for its SignChecked).
    const TTableReport &TableReport() const { return *Report; }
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
    void OnUploadToDevice();
    void OnSaveKeysToAllDevices();
    void OnSetup();
    void OnSetProgressState(QString Txt, int MaxVal, int CurVal);
    void OnShowRow(int Row);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // How the operator asked to leave; a request that comes while a command runs waits for its end.
    enum class TLeave { Stay, Close, Quit };
    class TCommandScope;

    void OnExit();
    void RequestLeave(TLeave How);
    void LeaveIfRequested();
    void CreateTableView();
    void OpenKeyList(const QString &FileName);
    void ShowKeyList(bool Shown);
    int ShownRows() const;
    int ShownKeyColumn() const;
    void FitColumns();
    void ShareColumnRoom();
    int LongestKeyWidth() const;
    void CreateMenus();
    void CreateStatusBar();
    void RestoreGeometry();
    QMargins FrameMargins() const { return FrameMargins(*this); }
    QRect WindowRoom() const;
    void PlaceCentred();
    void ShowCheckWindow();
    void PlaceCheckWindow();
    void KeepRowInSight(int Row);
    bool TableDamageAccepted();
    void SetWarning(const QString &Text);
    void ShowResult(const QString &Error, const QString &Success);
    bool ReplaceSetAsked();
    void EndUpload(const TFtpTarget &Target, const QString &Error, const QString &Warning);
    QStringList FindDevices(QStringList *Shown, QString *NotFound);
    void WriteDevices(const QStringList &Ports, const QStringList &Shown);
    void BuildKeyList();
    void RefuseFileName(const QString &FileName);
    QString DroppedFile(const QDropEvent &Event) const;
    void OpenDroppedFile(const QString &FileName);
    void UpdateReport();
    void ShowCheck();
    void ShowCheckFigures();
    bool ShowsProgress(const QString &Txt, int MaxVal, int CurVal) const;
    void FollowHistory();
    void ShowReport(int Rows, int Records, int Duplicates, int Unreadable);

    TKeyDataModel &Table;
    TKeyDataUtil &Keys;
    TTorvikDvc &Device;
    QTableView *TableView = nullptr;
    // Of the last fit: each column's width for its content, and the width given it then (-1: none yet).
    QVector<int> ContentWidths;
    QVector<int> FittedWidths;
    QAction *ActLoadFile = nullptr;
    QAction *ActSaveToFile = nullptr;
    QAction *ActSaveFTPFile = nullptr;
    QAction *ActSaveKeysToDevice = nullptr;
    QAction *ActUploadToDevice = nullptr;
    QAction *ActSaveKeysToAllDevices = nullptr;
    QAction *ActSetup = nullptr;
    TImportParams Params;
    // A key file or text key list opened as it is; shown instead of the table while ShowsKeyList.
    TKeyListModel *KeyList = nullptr;
    bool ShowsKeyList = false;
    bool InProgress = false;
    QProgressBar *ProgressBar = nullptr;
    QLabel *StatusLabel = nullptr;
    QString Warning; // what the last command left to tell, beside its box
    // The figures of the table's key list at the right of the status bar; a click opens the check window.
    TReportButton *ReportButton = nullptr;
    // The table's last check, which the status field and the check window show.
    std::unique_ptr<TTableReport> Report;
    TCheckWindow *CheckWindow = nullptr;
    bool CheckWindowPlaced = false; // later the operator's own place is kept
    std::unique_ptr<TUserDialogs> Dialogs;
    QList<QByteArray> CmdLineBytes; // until the command line has run
    int RunningCommands = 0;
    bool LeaveAsked = false; // no further command-line step starts
    TLeave PendingLeave = TLeave::Stay;
    std::unique_ptr<TFtpDelivery> Upload;
    std::unique_ptr<TCommandScope> UploadCommand; // while the upload runs
};
