/*
 * The main window ties the global KeyDataModel and KeyDataUtil to menus, dialogs and the status
 * bar. Menu slots ask for a name or a confirmation and then call LoadFile, SaveToFile or
 * SaveKeysToDevice; the command line calls these three directly and so passes by the questions. A
 * save or a write first builds the key list anew from the table and Params, then hands it on and
 * shows the outcome. Progress signals from both globals lock the commands through InProgress, and
 * UpdateActions turns that and the row count into enabled or disabled menu items.
 */
#include "app/TMainWindow.h"

#include "app/TCheckWindow.h"
#include "app/TQtDialogs.h"
#include "keydata/TAppGlobals.h"
#include "keydata/TKeyDataModel.h"
#include "keydata/TKeyDataUtil.h"
#include "settings/TParamsStore.h"
#include "settings/TSetupDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

namespace {

const QString ErrorTitle = QStringLiteral("Ошибка");
const QString DoneTitle = QStringLiteral("Операция завершена");
const QString AllFilesFilter = QStringLiteral("Все файлы (*.*)");
// QSettings can be neither copied nor moved; returning the unnamed object works because C++17
// builds it directly in the caller. Reading and saving both come through here, so they use the
// same store.
QSettings OpenStore()
{
    return QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application));
}

QAction *AddMenuItem(QMenu *Menu, const QString &Text)
{
    QAction *action = Menu->addAction(Text);
    action->setShortcut(QKeySequence());
    return action;
}

} // namespace

// Both globals must exist before the window is built, as the view and the connections use them at
// once. The order matters here too: UpdateActions touches the actions made by CreateMenus, and the
// saved geometry is applied before show, so the window does not jump.
TMainWindow::TMainWindow(const QStringList &arg, QWidget *parent)
    : QMainWindow(parent), Dialogs(std::make_unique<TQtDialogs>())
{
    CreateTableView();
    setWindowTitle(QStringLiteral("Подготовка данных для УОО Торвик"));
    CreateMenus();
    CreateStatusBar();
    connect(KeyDataModel, &TKeyDataModel::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    connect(KeyDataUtil, &TKeyDataUtil::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    // Queued, so the command line runs only once the event loop does, after the constructor has
    // ended. A long load or an error box then has a finished, visible window behind it.
    connect(this, &TMainWindow::SignCmdLineExec, this, &TMainWindow::OnCmdLineExec, Qt::QueuedConnection);
    RestoreGeometry();
    LoadSettings();
    UpdateActions();
    show();
    emit SignCmdLineExec(arg);
}

// Defined here because deleting the unique_ptr's object needs the full type of TUserDialogs, which
// the header only declares.
TMainWindow::~TMainWindow() = default;

// Takes ownership and destroys the former dialogs. The pointer must not be null, since the slots
// use Dialogs without a test.
void TMainWindow::SetDialogs(std::unique_ptr<TUserDialogs> NewDialogs) { Dialogs = std::move(NewDialogs); }

void TMainWindow::CreateTableView()
{
    TableView = new QTableView(this);
    TableView->setMinimumWidth(100);
    QPalette palette = TableView->palette();
    const QBrush paleYellow(QColor(255, 255, 230));
    palette.setBrush(QPalette::All, QPalette::Window, paleYellow);
    palette.setBrush(QPalette::All, QPalette::Base, paleYellow);
    TableView->setPalette(palette);
    TableView->setAutoFillBackground(true);
    TableView->setModel(KeyDataModel);
    TableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    setCentralWidget(TableView);
}

void TMainWindow::CreateMenus()
{
    auto *fileMenu = new QMenu(menuBar());
    ActLoadFile = AddMenuItem(fileMenu, QStringLiteral("Открыть файл..."));
    ActSaveFTPFile = AddMenuItem(fileMenu, QStringLiteral("Сохранить файл для FTP..."));
    ActSaveToFile = AddMenuItem(fileMenu, QStringLiteral("Сохранить в текстовой файл..."));
    fileMenu->addSeparator();
    QAction *actExit = AddMenuItem(fileMenu, QStringLiteral("Выход"));
    menuBar()->addMenu(fileMenu)->setText(QStringLiteral("&Файл"));

    auto *deviceMenu = new QMenu(menuBar());
    ActSaveKeysToDevice = AddMenuItem(deviceMenu, QStringLiteral("Записать в устройство..."));
    menuBar()->addMenu(deviceMenu)->setText(QStringLiteral("&Торвик"));

    ActSetup = menuBar()->addAction(QStringLiteral("&Параметры"));

    connect(ActLoadFile, &QAction::triggered, this, &TMainWindow::OnLoadFile);
    connect(ActSaveFTPFile, &QAction::triggered, this, &TMainWindow::OnSaveFTPFile);
    connect(ActSaveToFile, &QAction::triggered, this, &TMainWindow::OnSaveToFile);
    connect(actExit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(ActSaveKeysToDevice, &QAction::triggered, this, &TMainWindow::OnSaveKeysToDevice);
    connect(ActSetup, &QAction::triggered, this, &TMainWindow::OnSetup);
}

void TMainWindow::CreateStatusBar()
{
    auto *bar = new QStatusBar(this);
    setStatusBar(bar);
    StatusLabel = new QLabel(bar);
    bar->addWidget(StatusLabel);
    ProgressBar = new QProgressBar(bar);
    bar->addWidget(ProgressBar);
    ProgressBar->hide();
    ReportButton = new QToolButton(bar);
    ReportButton->setObjectName(QStringLiteral("ReportButton"));
    ReportButton->setAutoRaise(true);
    ReportButton->setCursor(Qt::PointingHandCursor);
    ReportButton->setToolTip(QStringLiteral("Показать замечания к таблице и ключи, как они будут записаны"));
    QFont linkFont = ReportButton->font();
    linkFont.setUnderline(true);
    ReportButton->setFont(linkFont);
    QPalette linkColours = ReportButton->palette();
    linkColours.setBrush(QPalette::ButtonText, linkColours.link());
    ReportButton->setPalette(linkColours);
    ReportButton->hide();
    bar->addPermanentWidget(ReportButton);
    // The main window owns it, but it opens as a window of its own. It must exist before the first
    // UpdateReport, which asks it for the figures.
    CheckWindow = new TCheckWindow(this);
    connect(CheckWindow, &TCheckWindow::SignShowRow, this, &TMainWindow::OnShowRow);
    connect(ReportButton, &QToolButton::clicked, CheckWindow, [this] {
        // show alone does nothing for a window that is already open behind others, hence raise and
        // activateWindow. The first show also makes the check window fill in its pending records.
        CheckWindow->show();
        CheckWindow->raise();
        CheckWindow->activateWindow();
    });
}

void TMainWindow::RestoreGeometry()
{
    const QSettings store = OpenStore();
    // Fails when nothing usable is stored, as on a first start; the window then gets a plain
    // default size.
    if (!restoreGeometry(store.value(QStringLiteral("MainWinGeometry")).toByteArray()))
        resize(800, 600);
    // The 0 is the state's version and must equal the one given to saveState in SaveSettings, or
    // Qt refuses the stored state.
    restoreState(store.value(QStringLiteral("MainWinState")).toByteArray(), 0);
}

void TMainWindow::LoadSettings() { TParamsStore::Read(OpenStore(), Params); }

// Runs on closing and after an accepted setup dialog. A directory picked in a file dialog changes
// only Params and reaches the store at the next of these moments.
void TMainWindow::SaveSettings()
{
    QSettings store = OpenStore();
    store.setValue(QStringLiteral("MainWinGeometry"), saveGeometry());
    store.setValue(QStringLiteral("MainWinState"), saveState(0));
    TParamsStore::Write(store, Params);
}

// Call it after whatever may change the row count or InProgress. The enabled state is more than
// looks: OnCmdLineExec reads it to decide whether to save or write.
void TMainWindow::UpdateActions()
{
    const bool hasRows = KeyDataModel->rowCount() != 0;
    ActLoadFile->setEnabled(!InProgress);
    ActSaveToFile->setEnabled(hasRows && !InProgress);
    ActSaveFTPFile->setEnabled(hasRows && !InProgress);
    ActSaveKeysToDevice->setEnabled(hasRows && !InProgress);
    ActSetup->setEnabled(!InProgress);
}

// An empty text means the work has ended: it hides the bar and unlocks the commands, and the two
// numbers are ignored. Any other text locks them, so whoever reports progress must finish with an
// empty one. For example "Load", 200, 50 shows "Load: " and a bar at a quarter.
void TMainWindow::OnSetProgressState(QString Txt, int MaxVal, int CurVal)
{
    InProgress = !Txt.isEmpty();
    if (Txt.isEmpty()) {
        ProgressBar->hide();
        StatusLabel->setText(QString());
    } else {
        StatusLabel->setText(Txt + QStringLiteral(": "));
        ProgressBar->setMaximum(MaxVal);
        ProgressBar->setValue(CurVal);
        ProgressBar->show();
    }
    UpdateActions();
}

void TMainWindow::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void TMainWindow::OnLoadFile()
{
    const TUserDialogs::TFileChoice choice =
        Dialogs->OpenFile(this, QStringLiteral("Выбор файла БД"), Params.LastDir,
                          QStringLiteral("Таблица значений (*.csv);;") + AllFilesFilter);
    // A cancelled dialog leaves LastDir as it was.
    if (!choice.Accepted)
        return;
    Params.LastDir = choice.Directory;
    LoadFile(choice.FileName);
}

void TMainWindow::LoadFile(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    const QString error = KeyDataModel->LoadFromFile(FileName, Params);
    // Done whether or not the load succeeded, and before the box, so that the figures already fit
    // the table while the error is on the screen.
    UpdateReport();
    if (!error.isEmpty())
        Dialogs->Critical(this, ErrorTitle, error);
    UpdateActions();
}

void TMainWindow::OnSaveToFile()
{
    const TUserDialogs::TFileChoice choice = Dialogs->SaveFile(
        this, QStringLiteral("Выбор файла для сохранения ключей"), Params.LastDir,
        QStringLiteral("Текстовой список ключей (*.txt);;") + AllFilesFilter, QStringLiteral("txt"));
    if (!choice.Accepted)
        return;
    Params.LastDir = choice.Directory;
    SaveToFile(choice.FileName, true);
}

// Asks only for a folder, as the file name is fixed. A slash is added where it lacks one: "/data"
// gives "/data/Torvik.tvk", and a root such as "/" does not get a second. LastDir keeps the folder
// as it was chosen.
void TMainWindow::OnSaveFTPFile()
{
    QString folder =
        Dialogs->ExistingDirectory(this, QStringLiteral("Выбор папки для сохранения ключей"), Params.LastDir);
    if (folder.isEmpty())
        return;
    Params.LastDir = folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    SaveToFile(folder + QStringLiteral("Torvik.tvk"), false);
}

void TMainWindow::SaveToFile(const QString &FileName, bool TextList)
{
    if (FileName.isEmpty())
        return;
    // SaveKeyFile gets no table or settings, so the list must be built first. Building it at each
    // save also takes in settings changed since the file was opened.
    BuildKeyList();
    const QString error = KeyDataUtil->SaveKeyFile(FileName, TextList);
    UpdateActions();
    ShowResult(error, QStringLiteral("Сохранен файл ") + FileName);
}

// Fills the list that SaveKeyFile and WriteToDevice use next, so it has to come before either of
// them. The report shows the figures of this very build, replacing those of the last check.
void TMainWindow::BuildKeyList()
{
    TKeyBuildReport report;
    KeyDataModel->BuildKeyList(Params, &report);
    ShowReport(report.Rows, report.Records, report.Duplicates.size(), report.Unreadable.size());
}

// The figures of the list a save or a write would build now, computed beside it: the list itself, the
// progress display and the commands stay as they are.
void TMainWindow::UpdateReport()
{
    const TKeyCheck check = CheckWindow->Recheck(*KeyDataModel, Params);
    ShowReport(check.Rows, check.Records, check.Duplicates, check.Unreadable);
}

// Takes plain numbers because they come from two sources, a real build and a check. With no rows
// the button is hidden and its text emptied, which also closes the way to the check window.
void TMainWindow::ShowReport(int Rows, int Records, int Duplicates, int Unreadable)
{
    ReportButton->setText(Rows == 0
                              ? QString()
                              : QStringLiteral("Записей: %1, повторов отброшено: %2, нечитаемых ключей: %3")
                                    .arg(Records)
                                    .arg(Duplicates)
                                    .arg(Unreadable));
    ReportButton->setVisible(Rows != 0);
}

// The row comes from the check window and is tested against the present table; one out of range
// gives an invalid index and is ignored.
void TMainWindow::OnShowRow(int Row)
{
    const QModelIndex cell = KeyDataModel->index(Row, 0);
    if (!cell.isValid())
        return;
    TableView->setCurrentIndex(cell);
    TableView->selectRow(Row);
    TableView->scrollTo(cell, QAbstractItemView::PositionAtCenter);
}

void TMainWindow::OnSaveKeysToDevice()
{
    const QMessageBox::StandardButton answer = Dialogs->Question(
        this, QStringLiteral("Предупреждение"),
        QStringLiteral(
            "Набор ключей УОО Торвик будет стерт и заменен новым, из открытого файла. Продолжить?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The question stands here and not in SaveKeysToDevice, so that -ds on the command line can
    // write without an answer. A new caller of SaveKeysToDevice has to ask for itself.
    if (answer == QMessageBox::Yes)
        SaveKeysToDevice();
}

// Erases nothing without a fresh list: the list is built from the open table first, then written.
// The outcome is shown in a box in either case, also when started from the command line.
void TMainWindow::SaveKeysToDevice()
{
    BuildKeyList();
    const QString error = KeyDataUtil->WriteToDevice();
    UpdateActions();
    ShowResult(error, QStringLiteral("Набор ключей сохранен в УОО Торвик"));
}

void TMainWindow::ShowResult(const QString &Error, const QString &Success)
{
    // An empty error text is the sign of success throughout this class.
    if (!Error.isEmpty())
        Dialogs->Critical(this, ErrorTitle, Error);
    else
        Dialogs->Information(this, DoneTitle, Success);
}

void TMainWindow::OnSetup()
{
    // The dialog works on Params through the pointer and borrows the dialogs; the window goes on
    // owning both.
    TSetupDialog dialog(this, &Params, Dialogs.get());
    if (dialog.exec() == QDialog::Accepted) {
        SaveSettings();
        UpdateReport(); // the key column and the default type change the list
    }
    UpdateActions();
}

// Prefix tests, case-sensitive; a value runs from the first "=" to the next; later entries win.
TMainWindow::TCmdLineRequest TMainWindow::ParseCmdLine(const QStringList &arg)
{
    // "-fo=a.csv" gives "a.csv", but "-fo=a=b.csv" gives only "a". An entry without "=", such as a
    // bare "-fo", gives an empty name and so cancels an earlier one.
    TCmdLineRequest request;
    for (const QString &entry : arg) {
        if (entry.startsWith(QLatin1String("-fo")))
            request.OpenName = entry.section(QLatin1Char('='), 1, 1);
        if (entry.startsWith(QLatin1String("-fs")))
            request.SaveName = entry.section(QLatin1Char('='), 1, 1);
        if (entry.startsWith(QLatin1String("-ds")))
            request.WriteDevice = true;
    }
    return request;
}

// Always open, save, write in this order; a step whose command is disabled (no rows) is skipped.
void TMainWindow::OnCmdLineExec(QStringList arg)
{
    const TCmdLineRequest request = ParseCmdLine(arg);
    if (!request.OpenName.isEmpty())
        LoadFile(request.OpenName);
    // Tested after the load and not before it: LoadFile ends in UpdateActions, which enables the
    // command only when the table has rows. After a failed load into an empty table both remaining
    // steps are left out.
    if (!request.SaveName.isEmpty() && ActSaveToFile->isEnabled())
        SaveToFile(request.SaveName, true);
    if (request.WriteDevice && ActSaveKeysToDevice->isEnabled())
        SaveKeysToDevice();
}
