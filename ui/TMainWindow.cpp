#include "ui/TMainWindow.h"

#include "core/base/TOutsideText.h"
#include "core/base/TResultText.h"
#include "core/check/TKeyListModel.h"
#include "core/check/TKeyListReader.h"
#include "core/check/TTableDamage.h"
#include "core/delivery/TDeviceDelivery.h"
#include "core/delivery/TFtpDelivery.h"
#include "core/delivery/TMultiDelivery.h"
#include "core/device/TDeviceSearch.h"
#include "core/device/TSearchReasons.h"
#include "core/device/TTorvikDvc.h"
#include "core/history/TTableReport.h"
#include "core/history/TWriteHistory.h"
#include "core/keylist/TKeyListFormat.h"
#include "core/keylist/TKeyListWriter.h"
#include "core/params/TParamsStore.h"
#include "core/store/TKeyDataUtil.h"
#include "core/table/TInputFile.h"
#include "core/table/TKeyDataModel.h"
#include "ui/TCheckWindow.h"
#include "ui/TDeviceProgressWindow.h"
#include "ui/TFtpPasswords.h"
#include "ui/TFtpUploadDialog.h"
#include "ui/TQtDialogs.h"
#include "ui/TReportButton.h"
#include "ui/TSetupDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <utility>

namespace {

const QString ErrorTitle = QStringLiteral("Ошибка");
const QString DoneTitle = QStringLiteral("Операция завершена");
const QString AllFilesFilter = QStringLiteral("Все файлы (*.*)");
// A workbook is told by its content; this filter only shows the usual names.
const QString WorkbookFilter = QStringLiteral(";;Книга электронной таблицы (*.xlsx *.ods)");
const QSize DefaultSize(800, 600);
const int SampledRows = 1000; // measured for the width of the table's columns
QSettings OpenStore()
{
    return QSettings(QLatin1String(TParamsStore::Organization), QLatin1String(TParamsStore::Application));
}

// The pale yellow behind the table, with a dark text on it in every colour group: a dark or high-contrast
// theme's light text would be unreadable there. The selection keeps the theme's colours, which go
// together.
QPalette TablePalette(QPalette Palette)
{
    const QBrush paleYellow(QColor(255, 255, 230));
    Palette.setBrush(QPalette::All, QPalette::Window, paleYellow);
    Palette.setBrush(QPalette::All, QPalette::Base, paleYellow);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        Palette.setColor(QPalette::All, role, Qt::black);
        Palette.setColor(QPalette::Disabled, role, QColor(96, 96, 96));
    }
    return Palette;
}

QAction *AddMenuItem(QMenu *Menu, const QString &Text)
{
    QAction *action = Menu->addAction(Text);
    action->setShortcut(QKeySequence());
    return action;
}

} // namespace

// While one lives, a command runs: a close or "Выход" asked for meanwhile waits until the outermost
// command, its result box included, has ended, and no other command can start from the events the
// command lets run.
class TMainWindow::TCommandScope
{
public:
    explicit TCommandScope(TMainWindow &Window) : Window(Window)
    {
        if (Window.RunningCommands++ == 0) {
            Window.SetWarning(QString()); // the last command's warning has been seen
            Window.UpdateActions();
        }
    }
    ~TCommandScope()
    {
        if (--Window.RunningCommands == 0) {
            Window.UpdateActions();
            Window.LeaveIfRequested();
        }
    }
    TCommandScope(const TCommandScope &) = delete;
    TCommandScope &operator=(const TCommandScope &) = delete;

private:
    TMainWindow &Window;
};

TMainWindow::TMainWindow(const TObjects &Objects, const QStringList &arg, QWidget *parent)
    : TMainWindow(Objects, arg, {}, parent)
{
}

TMainWindow::TMainWindow(const TObjects &Objects, const QStringList &arg, const QList<QByteArray> &argBytes,
                         QWidget *parent)
    : QMainWindow(parent), Table(Objects.Table), Keys(Objects.Keys), Device(Objects.Device),
      KeyList(new TKeyListModel(this)), Report(std::make_unique<TTableReport>()),
      Dialogs(std::make_unique<TQtDialogs>()), CmdLineBytes(argBytes)
{
    CreateTableView();
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Подготовка данных для УОО Торвик"));
    CreateMenus();
    CreateStatusBar();
    connect(&Table, &TKeyDataModel::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    connect(&Keys, &TKeyDataUtil::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    connect(this, &TMainWindow::SignCmdLineExec, this, &TMainWindow::OnCmdLineExec, Qt::QueuedConnection);
    RestoreGeometry();
    LoadSettings();
    UpdateActions();
    show();
    emit SignCmdLineExec(arg);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::SetDialogs(std::unique_ptr<TUserDialogs> NewDialogs)
{
    Dialogs = std::move(NewDialogs);
    CheckWindow->SetDialogs(Dialogs.get());
}

void TMainWindow::CreateTableView()
{
    TableView = new QTableView(this);
    TableView->setMinimumWidth(100);
    TableView->setPalette(TablePalette(TableView->palette()));
    TableView->setAutoFillBackground(true);
    TableView->setModel(&Table);
    TableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView->setTabKeyNavigation(false); // Tab goes on to the report field
    TableView->viewport()->installEventFilter(this);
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
    ActSaveKeysToAllDevices = AddMenuItem(deviceMenu, QStringLiteral("Записать во все устройства..."));
    ActUploadToDevice = AddMenuItem(deviceMenu, QStringLiteral("Загрузить на устройство по FTP..."));
    menuBar()->addMenu(deviceMenu)->setText(QStringLiteral("&Торвик"));

    ActSetup = menuBar()->addAction(QStringLiteral("&Параметры"));

    connect(ActLoadFile, &QAction::triggered, this, &TMainWindow::OnLoadFile);
    connect(ActSaveFTPFile, &QAction::triggered, this, &TMainWindow::OnSaveFTPFile);
    connect(ActSaveToFile, &QAction::triggered, this, &TMainWindow::OnSaveToFile);
    connect(actExit, &QAction::triggered, this, &TMainWindow::OnExit);
    connect(ActSaveKeysToDevice, &QAction::triggered, this, &TMainWindow::OnSaveKeysToDevice);
    connect(ActSaveKeysToAllDevices, &QAction::triggered, this, &TMainWindow::OnSaveKeysToAllDevices);
    connect(ActUploadToDevice, &QAction::triggered, this, &TMainWindow::OnUploadToDevice);
    connect(ActSetup, &QAction::triggered, this, &TMainWindow::OnSetup);
}

void TMainWindow::CreateStatusBar()
{
    auto *bar = new QStatusBar(this);
    setStatusBar(bar);
    // The report keeps its whole text while the bar has room for it: a warning takes the room left
    // beside it, and the running operation's name keeps its own, the progress bar the rest.
    StatusLabel = new QLabel(bar);
    StatusLabel->setTextFormat(Qt::PlainText); // a warning names folders
    StatusLabel->setMinimumWidth(1);           // a long warning is cut at the window's edge, not widening it
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, StatusLabel->sizePolicy().verticalPolicy());
    bar->addWidget(StatusLabel, 1);
    ProgressBar = new QProgressBar(bar);
    ProgressBar->setSizePolicy(QSizePolicy::Ignored, ProgressBar->sizePolicy().verticalPolicy());
    ProgressBar->setMinimumWidth(ProgressBar->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) * 2);
    bar->addWidget(ProgressBar, 1);
    ProgressBar->hide();
    ReportButton = new TReportButton(
        QStringLiteral("Показать замечания к таблице, ключи, как они будут записаны, и что изменит запись"),
        bar);
    ReportButton->setObjectName(QStringLiteral("ReportButton"));
    ReportButton->setAutoRaise(true);
    ReportButton->setCursor(Qt::PointingHandCursor);
    QFont linkFont = ReportButton->font();
    linkFont.setUnderline(true);
    ReportButton->setFont(linkFont);
    QPalette linkColours = ReportButton->palette();
    linkColours.setBrush(QPalette::ButtonText, linkColours.link());
    ReportButton->setPalette(linkColours);
    ReportButton->hide();
    bar->addPermanentWidget(ReportButton);
    CheckWindow = new TCheckWindow(*Report, this);
    CheckWindow->SetDialogs(Dialogs.get());
    connect(CheckWindow, &TCheckWindow::SignShowRow, this, &TMainWindow::OnShowRow);
    // A command looks at the history when it ends: only a change between commands calls for a look now.
    connect(&Report->HistoryWatcher(), &THistoryWatcher::SignChanged, this, [this] {
        if (RunningCommands == 0)
            FollowHistory();
    });
    connect(ReportButton, &QToolButton::clicked, this, &TMainWindow::ShowCheckWindow);
    connect(Report.get(), &TTableReport::SignChecked, this, &TMainWindow::ShowCheck);
}

void TMainWindow::ShowCheckWindow()
{
    if (ShowsKeyList)
        return;
    if (!std::exchange(CheckWindowPlaced, true))
        PlaceCheckWindow();
    CheckWindow->show();
    CheckWindow->raise();
    CheckWindow->activateWindow();
}

// On the main window's screen, hiding as little of the table as it can. Its frame is not known before
// it is shown: it gets the frame the main window has.
void TMainWindow::PlaceCheckWindow()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QMargins frame = FrameMargins();
    const QRect place = TCheckWindow::Placement(frameGeometry(), CheckWindow->size().grownBy(frame),
                                                screen->availableGeometry());
    CheckWindow->setGeometry(place.marginsRemoved(frame));
}

void TMainWindow::RestoreGeometry()
{
    const QSettings store = OpenStore();
    const QByteArray stored = store.value(QStringLiteral("MainWinGeometry")).toByteArray();
    // The window manager places a window that has nothing stored. Qt rejects a geometry stored on a
    // screen of a much other width; as one that does not fit, it is replaced, or the first start after a
    // move to a small screen would show the status bar below it.
    if (stored.isEmpty())
        resize(DefaultSize.boundedTo(WindowRoom().size()));
    else if (!restoreGeometry(stored) ||
             !FitsScreens(normalGeometry().marginsAdded(FrameMargins()), AvailableAreas()))
        PlaceCentred();
    restoreState(store.value(QStringLiteral("MainWinState")).toByteArray(), 0);
}

// A stored geometry from another screen layout can be larger than any screen, reach past its edges or
// have its title bar where no screen is: the status bar or the title bar, by which the operator moves
// the window, would then be out of reach. A frame inside the screens has its title bar on one.
bool TMainWindow::FitsScreens(const QRect &Frame, const QList<QRect> &Areas)
{
    QRegion screens;
    for (const QRect &area : Areas)
        screens += area;
    return !Frame.isEmpty() && QRegion(Frame).subtracted(screens).isEmpty();
}

QList<QRect> TMainWindow::AvailableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// The window manager tells the frame only once the window is shown. Before, the title bar is taken as
// high as Qt's own restore takes it: a guess too high would move a window dragged to the top edge.
QMargins TMainWindow::FrameMargins(const QWidget &Window)
{
    const QWindow *handle = Window.windowHandle();
    if (handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return QMargins(0, 20, 0, 0);
}

// What the window, without its frame, may cover of the screen it is on.
QRect TMainWindow::WindowRoom() const
{
    const QScreen *screen = QGuiApplication::screenAt(normalGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), DefaultSize);
    return area.marginsRemoved(FrameMargins());
}

void TMainWindow::PlaceCentred()
{
    const QRect room = WindowRoom();
    QRect geometry(QPoint(), DefaultSize.boundedTo(room.size()));
    geometry.moveCenter(room.center());
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    setGeometry(geometry);
}

void TMainWindow::LoadSettings() { TParamsStore::Read(OpenStore(), Params); }

void TMainWindow::SaveSettings()
{
    QSettings store = OpenStore();
    store.setValue(QStringLiteral("MainWinGeometry"), saveGeometry());
    store.setValue(QStringLiteral("MainWinState"), saveState(0));
    TParamsStore::Write(store, Params);
}

// A command lets events run (the progress display, the device's replies): a dialog opened from them
// would stop the command for as long as it stays open, a device half written meanwhile.
bool TMainWindow::Busy() const { return InProgress || RunningCommands > 0; }

void TMainWindow::UpdateActions()
{
    const bool hasRows = ShownRows() != 0;
    const bool busy = Busy();
    ActLoadFile->setEnabled(!busy);
    ActSaveToFile->setEnabled(hasRows && !busy);
    ActSaveFTPFile->setEnabled(hasRows && !busy);
    ActSaveKeysToDevice->setEnabled(hasRows && !busy);
    ActSaveKeysToAllDevices->setEnabled(hasRows && !busy);
    ActUploadToDevice->setEnabled(hasRows && !busy);
    ActSetup->setEnabled(!busy);
    CheckWindow->SetBusy(busy);
    // A scroll bar's own menu runs an event loop of its own until it closes.
    for (QScrollBar *bar : findChildren<QScrollBar *>())
        bar->setContextMenuPolicy(busy ? Qt::PreventContextMenu : Qt::DefaultContextMenu);
}

// A save reports every 16 records: the display changes only where what it shows would.
void TMainWindow::OnSetProgressState(QString Txt, int MaxVal, int CurVal)
{
    if (InProgress && ShowsProgress(Txt, MaxVal, CurVal))
        return;
    InProgress = !Txt.isEmpty();
    if (Txt.isEmpty()) {
        ProgressBar->hide();
        StatusLabel->setText(Warning);
    } else {
        StatusLabel->setText(Txt + QStringLiteral(": "));
        ProgressBar->setMaximum(MaxVal);
        ProgressBar->setValue(CurVal);
        ProgressBar->show();
    }
    // The operation's name is never cut; a warning is, where the report needs the room.
    StatusLabel->setSizePolicy(InProgress ? QSizePolicy::Fixed : QSizePolicy::Ignored,
                               StatusLabel->sizePolicy().verticalPolicy());
    StatusLabel->setMinimumWidth(1); // a label's size hint is never below its minimum
    if (InProgress)
        StatusLabel->setMinimumWidth(StatusLabel->sizeHint().width());
    UpdateActions();
}

// The same text and maximum, and a value that gives the bar the same length and the same percentage.
bool TMainWindow::ShowsProgress(const QString &Txt, int MaxVal, int CurVal) const
{
    const QString shown = StatusLabel->text();
    if (Txt.isEmpty() || MaxVal != ProgressBar->maximum() || ProgressBar->isHidden() ||
        shown.size() != Txt.size() + 2 || !shown.startsWith(Txt))
        return false;
    auto share = [MaxVal](int Value, qint64 Steps) {
        return MaxVal <= 0 ? 0 : qint64(Value) * Steps / MaxVal;
    };
    const int shownValue = ProgressBar->value();
    return share(CurVal, 100) == share(shownValue, 100) &&
           share(CurVal, ProgressBar->width()) == share(shownValue, ProgressBar->width());
}

void TMainWindow::closeEvent(QCloseEvent *event)
{
    if (RunningCommands > 0) {
        RequestLeave(TLeave::Close); // the command and its result box come first
        event->ignore();
        return;
    }
    LeaveAsked = true;
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void TMainWindow::OnExit()
{
    if (RunningCommands > 0) {
        RequestLeave(TLeave::Quit);
        return;
    }
    LeaveAsked = true;
    QCoreApplication::exit(0); // not quit(): Qt 6 would close the window first, and that saves the settings
}

void TMainWindow::RequestLeave(TLeave How)
{
    LeaveAsked = true;
    if (PendingLeave == TLeave::Stay)
        PendingLeave = How;
}

void TMainWindow::LeaveIfRequested()
{
    switch (std::exchange(PendingLeave, TLeave::Stay)) {
    case TLeave::Close:
        close();
        break;
    case TLeave::Quit:
        QCoreApplication::exit(0);
        break;
    case TLeave::Stay:
        break;
    }
}

void TMainWindow::OnLoadFile()
{
    const TUserDialogs::TFileChoice choice =
        Dialogs->OpenFile(this, QStringLiteral("Выбор файла БД"), Params.DialogFolder(),
                          QStringLiteral("Таблица значений (*.csv);;") + AllFilesFilter + WorkbookFilter);
    if (!choice.Accepted)
        return;
    Params.LastDir = choice.Directory;
    LoadFile(choice.FileName);
}

// One local file, while no command runs; anything else is refused at the window's edge.
QString TMainWindow::DroppedFile(const QDropEvent &Event) const
{
    const QList<QUrl> urls = Event.mimeData()->urls();
    if (Busy() || urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

void TMainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(*event).isEmpty())
        event->acceptProposedAction();
}

// Opened once the drop has ended: the program that dragged the file does not wait for the open and its
// box.
void TMainWindow::dropEvent(QDropEvent *event)
{
    const QString fileName = DroppedFile(*event);
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this, [this, fileName] { OpenDroppedFile(fileName); }, Qt::QueuedConnection);
}

// As "Открыть файл..." opens the file chosen.
void TMainWindow::OpenDroppedFile(const QString &FileName)
{
    if (Busy())
        return;
    Params.LastDir = QFileInfo(FileName).path();
    LoadFile(FileName);
}

void TMainWindow::LoadFile(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    const TCommandScope command(*this);
    if (TKeyListReader::Sniff(FileName) != TKeyListReader::Table) {
        OpenKeyList(FileName);
        return;
    }
    const bool historyChanged = Report->LookAtHistory(); // a newer kept write is read while the table is
    const QString error = Table.LoadFromFile(FileName, Params);
    if (error.isEmpty())
        ShowKeyList(false);
    if (error.isEmpty() || historyChanged) // a refused table leaves the table and its figures as they were
        UpdateReport();
    if (!error.isEmpty()) {
        Dialogs->Critical(this, ErrorTitle, error);
    } else {
        setWindowFilePath(FileName); // the table shown, named in the history of writes
        FitColumns();
    }
    UpdateActions();
}

// A key file or text key list is shown as it is and goes out record by record, as "torvik-keys write"
// sends it: so a kept write is put back. One that is not exactly what the program writes is refused,
// and what was open stays.
void TMainWindow::OpenKeyList(const QString &FileName)
{
    const QString error = KeyList->Open(FileName);
    if (!error.isEmpty()) {
        Dialogs->Critical(this, ErrorTitle, error);
        UpdateActions();
        return;
    }
    ShowKeyList(true);
    setWindowFilePath(FileName);
    Report->LookAtHistory();
    FitColumns();
    ShowCheckFigures();
    UpdateActions();
}

void TMainWindow::ShowKeyList(bool Shown)
{
    if (ShowsKeyList == Shown)
        return;
    ShowsKeyList = Shown;
    TableView->setModel(Shown ? static_cast<QAbstractItemModel *>(KeyList) : &Table);
    if (Shown)
        CheckWindow->hide(); // it tells of a table
}

int TMainWindow::ShownRows() const { return ShowsKeyList ? KeyList->rowCount() : Table.rowCount(); }

int TMainWindow::ShownKeyColumn() const
{
    return ShowsKeyList ? int(TKeyListModel::KeyColumn) : Params.KeyColumn;
}

// Each column as wide as its header and the widest of a sample of its rows (the visible ones and some
// around them: a million rows open as fast as before); a column of long texts leaves room for the others.
// The key column is never cut: it also holds the longest key a table can give.
void TMainWindow::FitColumns()
{
    QHeaderView *header = TableView->horizontalHeader();
    header->setResizeContentsPrecision(SampledRows);
    TableView->doItemsLayout(); // the scroll bars of the new rows first: they narrow the room
    TableView->resizeColumnsToContents();
    ContentWidths.clear();
    for (int column = 0; column < header->count(); ++column)
        ContentWidths.append(column == Params.KeyColumn
                                 ? qMax(TableView->columnWidth(column), LongestKeyWidth())
                                 : TableView->columnWidth(column));
    FittedWidths = QVector<int>(ContentWidths.size(), -1);
    ShareColumnRoom();
}

// The room of the table, shared again when it changes: a column cut for a narrow window gets its whole
// width in a wider one. A column whose width the operator changed keeps it.
void TMainWindow::ShareColumnRoom()
{
    const QHeaderView *header = TableView->horizontalHeader();
    if (ContentWidths.size() != header->count())
        return; // another table, not fitted yet
    const int widest = qMax(TableView->viewport()->width() / 2, header->defaultSectionSize());
    for (int column = 0; column < ContentWidths.size(); ++column) {
        if (FittedWidths[column] >= 0 && TableView->columnWidth(column) != FittedWidths[column])
            continue;
        const int width =
            column == ShownKeyColumn() ? ContentWidths[column] : qMin(ContentWidths[column], widest);
        TableView->setColumnWidth(column, width);
        FittedWidths[column] = width;
    }
}

bool TMainWindow::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == TableView->viewport() && Event->type() == QEvent::Resize)
        ShareColumnRoom();
    return QMainWindow::eventFilter(Watched, Event);
}

// A type letter, then 16 hexadecimal digits after "0x", or a decimal number of 20 digits.
int TMainWindow::LongestKeyWidth() const
{
    int width = 0;
    for (const QString &key :
         {QStringLiteral("L0xDDDDDDDDDDDDDDDD"), QStringLiteral("W18446744073709551615")}) {
        QStyleOptionViewItem option;
        option.initFrom(TableView);
        option.font = TableView->font();
        option.fontMetrics = TableView->fontMetrics();
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = key;
        const QSize size =
            TableView->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), TableView);
        width = qMax(width, size.width() + (TableView->showGrid() ? 1 : 0));
    }
    return width;
}

void TMainWindow::OnSaveToFile()
{
    const TUserDialogs::TFileChoice choice = Dialogs->SaveFile(
        this, QStringLiteral("Выбор файла для сохранения ключей"), Params.DialogFolder(),
        QStringLiteral("Текстовой список ключей (*.txt);;") + AllFilesFilter, QStringLiteral("txt"));
    if (!choice.Accepted)
        return;
    Params.LastDir = choice.Directory;
    SaveToFile(choice.FileName, true);
}

void TMainWindow::OnSaveFTPFile()
{
    QString folder = Dialogs->ExistingDirectory(this, QStringLiteral("Выбор папки для сохранения ключей"),
                                                Params.DialogFolder());
    if (folder.isEmpty())
        return;
    Params.LastDir = folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    SaveToFile(folder + TKeyListFormat::KeyFileName(), false);
}

void TMainWindow::SaveToFile(const QString &FileName, bool TextList)
{
    if (FileName.isEmpty())
        return;
    const TCommandScope command(*this);
    BuildKeyList();
    const QString error = TKeyListWriter::SaveKeyFile(Keys, FileName, TextList);
    FollowHistory();
    UpdateActions();
    ShowResult(error, TResultText::FileSaved(FileName));
}

// The list is built again from the table and the parameters as they are now, unless the last check is
// of this very table (the load it came from, hence its separator) with the same key column and default
// type: its list is the one a building would give, and a check of it that still runs is waited for.
void TMainWindow::BuildKeyList()
{
    if (ShowsKeyList) {
        Keys.SetOrderedKeys(KeyList->Records()); // in the program's order, as the open checked
        return;
    }
    if (Report->Follows(Table, Params)) {
        Report->Finish();
        Table.UseKeyList(Keys, Report->KeyList());
        ShowCheckFigures();
        return;
    }
    TKeyBuildReport report;
    Table.BuildKeyList(Params, Keys, &report);
    ShowReport(report.Rows, report.Records, report.Duplicates.size(), report.Unreadable.size());
}

// The figures of the list a save or a write would build now, computed beside it on a thread of its own:
// the list the save uses, the progress display and the commands stay as they are. Compared with the kept
// write the command looked at.
void TMainWindow::UpdateReport()
{
    if (Report->Update(Table, Params))
        CheckWindow->ShowReport(); // the last check is gone
    else if (CheckWindow->isVisible())
        CheckWindow->ShowChanges(); // the same check, against a newer kept write
    ShowCheckFigures();
}

void TMainWindow::ShowCheck()
{
    CheckWindow->ShowReport();
    ShowCheckFigures();
}

void TMainWindow::ShowCheckFigures()
{
    if (ShowsKeyList) {
        ReportButton->SetReport(KeyList->Summary());
        ReportButton->setVisible(true);
        return;
    }
    if (Report->Running()) {
        ReportButton->SetReport(TTableReport::RunningText());
        ReportButton->setVisible(Table.rowCount() != 0);
        return;
    }
    const TKeyCheck &check = Report->LastCheck();
    ShowReport(check.Rows, check.Records, check.Duplicates, check.Unreadable);
}

// A write keeps a new set to compare with (and another program may have written meanwhile); the
// table and the parameters are those of the last check, so a newer kept write only counts again.
void TMainWindow::FollowHistory()
{
    if (Report->LookAtHistory())
        UpdateReport();
}

// The comparison with the last write comes from the last check, of the same table and parameters.
void TMainWindow::ShowReport(int Rows, int Records, int Duplicates, int Unreadable)
{
    if (ShowsKeyList)
        return; // the list's own figures stay
    ReportButton->SetReport(Report->Text(Rows, Records, Duplicates, Unreadable));
    ReportButton->setVisible(Rows != 0);
}

void TMainWindow::OnShowRow(int Row)
{
    if (ShowsKeyList)
        return; // the row is one of the table, not shown now
    const QModelIndex cell = Table.index(Row, 0);
    if (!cell.isValid())
        return;
    TableView->setCurrentIndex(cell);
    TableView->selectRow(Row);
    TableView->scrollTo(cell, QAbstractItemView::PositionAtCenter);
    KeepRowInSight(Row);
}

// The check window may cover part of the table: the row moves into the larger part left free above or
// below it. Where scrolling cannot bring it there (the first and last rows), the table comes to the front.
void TMainWindow::KeepRowInSight(int Row)
{
    if (!CheckWindow->isVisible())
        return;
    const QWidget *viewport = TableView->viewport();
    const QRect cover = CheckWindow->frameGeometry().translated(-viewport->mapToGlobal(QPoint()));
    auto rowRect = [&] {
        return QRect(0, TableView->rowViewportPosition(Row), viewport->width(), TableView->rowHeight(Row));
    };
    if (!cover.intersects(rowRect()))
        return;
    const int freeAbove = cover.top();
    const int freeBelow = viewport->height() - 1 - cover.bottom();
    const int target =
        freeAbove >= freeBelow ? freeAbove / 2 : cover.bottom() + 1 + freeBelow / 2; // the row's centre
    const int shift = rowRect().center().y() - target;
    QScrollBar *bar = TableView->verticalScrollBar();
    const bool perItem = TableView->verticalScrollMode() == QAbstractItemView::ScrollPerItem;
    bar->setValue(bar->value() + (perItem ? shift / qMax(1, TableView->rowHeight(Row)) : shift));
    if (cover.intersects(rowRect())) {
        raise();
        activateWindow();
    }
}

void TMainWindow::OnSaveKeysToDevice()
{
    if (ReplaceSetAsked())
        SaveKeysToDevice();
}

bool TMainWindow::ReplaceSetAsked()
{
    const QMessageBox::StandardButton answer = Dialogs->Question(
        this, QStringLiteral("Предупреждение"),
        QStringLiteral(
            "Набор ключей УОО Торвик будет стерт и заменен новым, из открытого файла. Продолжить?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes;
}

// The address, user and folder of the last upload are offered again; the password comes from the keychain,
// and goes only there.
void TMainWindow::OnUploadToDevice()
{
    TFtpTarget target = TFtpUploadDialog::Stored(OpenStore());
    target.Password = TFtpPasswords::Read(target);
    if (!Dialogs->AskFtpTarget(this, target))
        return;
    QSettings store = OpenStore();
    TFtpUploadDialog::Store(store, target);
    TFtpPasswords::Write(target);
    if (ReplaceSetAsked())
        UploadToDevice(target);
}

// The file is the one "Сохранить файл для FTP..." saves; the window stays live and busy meanwhile, a close
// asked for waits for the result. A damaged table is asked about as for a device write.
void TMainWindow::UploadToDevice(const TFtpTarget &Target)
{
    UploadCommand = std::make_unique<TCommandScope>(*this);
    if (!TableDamageAccepted())
        return UploadCommand.reset();
    BuildKeyList();
    Upload = std::make_unique<TFtpDelivery>();
    connect(Upload.get(), &TFtpDelivery::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    connect(
        Upload.get(), &TFtpDelivery::SignFinished, this,
        [this, Target](const QString &Error, const QString &Warning) { EndUpload(Target, Error, Warning); });
    const QString prepared = Upload->Prepare(Keys);
    if (!prepared.isEmpty())
        return EndUpload(Target, prepared, QString());
    Upload->Start(Target, windowFilePath());
}

void TMainWindow::EndUpload(const TFtpTarget &Target, const QString &Error, const QString &Warning)
{
    SetWarning(Warning);
    // The comparisons follow the device uploaded to, as they follow the one written to.
    const TWriteHistory::TTarget kept = TFtpDelivery::HistoryTarget(Target, QString());
    Report->LastWrite().SetDevice(kept.Identity, kept.Port);
    FollowHistory();
    UpdateActions();
    ShowResult(Error, TResultText::Uploaded(Target.Address()));
    UploadCommand.reset(); // the command ends after its result box, as every command does
}

// The write runs on a thread of its own; the window goes on meanwhile as while any command runs: its
// commands disabled, a close or "Выход" waiting for the write and its box.
void TMainWindow::SaveKeysToDevice()
{
    const TCommandScope command(*this);
    if (!TableDamageAccepted())
        return;
    BuildKeyList();
    TDeviceDelivery delivery;
    connect(&delivery, &TDeviceDelivery::SignSetProgressState, this, &TMainWindow::OnSetProgressState);
    connect(&delivery, &TDeviceDelivery::SignKeepingProgress, this, &TMainWindow::OnSetProgressState);
    const TDeviceDelivery::TResult result =
        delivery.Run({Keys.GetKeys(), Device.PortSource(), windowFilePath(), TWriteHistory::DefaultFolder()});
    SetWarning(result.HistoryWarning);
    if (!result.Identity.isEmpty()) // the comparisons follow the device written to
        Report->LastWrite().SetDevice(result.Identity, result.Port);
    FollowHistory();
    UpdateActions();
    ShowResult(result.Done() ? QString() : result.Text, result.Text); // a missing device: each port's answer
}

// A table whose check found damage would replace the device's whole set with wrong keys: after the
// usual question (none from the command line) a second one names the damage, «Нет» by default.
bool TMainWindow::TableDamageAccepted()
{
    if (ShowsKeyList)
        return true; // a list is sent as it stands, and was checked when it was opened
    if (Report->Follows(Table, Params))
        Report->Finish();
    else
        Report->Check(Table, Params);
    const TTableDamage damage(Report->LastCheck());
    return !damage.Any() ||
           Dialogs->Question(this, QStringLiteral("Предупреждение"), damage.Question(),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TMainWindow::OnSaveKeysToAllDevices() { SaveKeysToDevices(); }

// The search, the choice, the question and the table's damage come first, once: nothing is written before
// the operator has said which devices, and the list is built once for all of them.
void TMainWindow::SaveKeysToDevices()
{
    const TCommandScope command(*this);
    QStringList shown;
    QString notFound;
    const QStringList ports = FindDevices(&shown, &notFound);
    if (PendingLeave != TLeave::Stay)
        return; // the operator asked to leave during the search: nothing was written
    if (ports.isEmpty()) {
        Dialogs->Critical(this, ErrorTitle, notFound);
        return;
    }
    const TUserDialogs::TChoice choice =
        Dialogs->Choose(this, QStringLiteral("Устройства"),
                        QStringLiteral("Найдены устройства. Записать в отмеченные:"), shown);
    if (!choice.Accepted || choice.Ticked.isEmpty())
        return;
    QStringList ticked, tickedShown;
    for (int i : choice.Ticked) {
        ticked.append(ports.value(i));
        tickedShown.append(shown.value(i));
    }
    const QMessageBox::StandardButton answer = Dialogs->Question(
        this, QStringLiteral("Предупреждение"), TMultiDelivery::Question(int(ticked.size())),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes && TableDamageAccepted())
        WriteDevices(ticked, tickedShown);
}

// Every port asked at once, on a worker: the window goes on meanwhile. Shown: each device for the operator;
// NotFound: where there is none, the message with each port's answer, as the write to one device tells it.
QStringList TMainWindow::FindDevices(QStringList *Shown, QString *NotFound)
{
    QList<TDeviceSearch::TPortProbe> search;
    const TTorvikDvc::TPortSource source = Device.PortSource();
    OnSetProgressState(QStringLiteral("Поиск устройств"), 0, 0);
    std::unique_ptr<QThread> worker(
        QThread::create([&search, source] { search = TDeviceSearch(source).Run(); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait(); // where the application left meanwhile, the loop ended early
    OnSetProgressState(QString(), 0, 0);
    QStringList ports;
    *NotFound = TSearchReasons::Explained(TResultText::DeviceNotFound(), search);
    for (const TDeviceSearch::TPortProbe &device : TDeviceSearch::Devices(search)) {
        ports.append(device.Port);
        const QString usb = device.Device.UsbText();
        Shown->append(TOutsideText::Shown(device.Port) + QStringLiteral(": ") +
                      TOutsideText::Shown(device.Reply) +
                      (usb.isEmpty() ? QString() : QStringLiteral(" (") + TOutsideText::Shown(usb) + ')'));
    }
    return ports;
}

// Side by side, each device with its own row; a close or "Выход" meanwhile waits for every device's
// write and for the table of results.
void TMainWindow::WriteDevices(const QStringList &Ports, const QStringList &Shown)
{
    BuildKeyList();
    TDeviceProgressWindow rows(this, Shown);
    TMultiDelivery delivery;
    connect(&delivery, &TMultiDelivery::SignDeviceProgress, &rows, &TDeviceProgressWindow::SetProgress);
    connect(&delivery, &TMultiDelivery::SignDeviceFinished, &rows, [&rows, &delivery](int Device) {
        rows.SetOutcome(Device,
                        TOutsideText::ShownMessage(TMultiDelivery::Outcome(delivery.Results().at(Device))));
    });
    rows.show();
    OnSetProgressState(QStringLiteral("Запись в устройства"), 0, 0);
    const QList<TMultiDelivery::TResult> results =
        delivery.Run({Keys.GetKeys(), Ports, windowFilePath(), TWriteHistory::DefaultFolder()});
    OnSetProgressState(QString(), 0, 0);
    rows.hide();
    QList<QStringList> table;
    bool followed = false;
    for (int i = 0; i < results.size(); ++i) {
        const TMultiDelivery::TResult &result = results[i];
        QString outcome = TOutsideText::ShownMessage(TMultiDelivery::Outcome(result));
        if (!result.HistoryWarning.isEmpty())
            outcome += QStringLiteral("; история: ") + TOutsideText::ShownMessage(result.HistoryWarning);
        table.append({TOutsideText::Shown(Ports[i]), TOutsideText::Shown(result.Identity), outcome});
        // The comparisons follow the first device written to.
        if (result.Done() && !std::exchange(followed, true))
            Report->LastWrite().SetDevice(result.Identity, result.Port);
    }
    const QString summary = TMultiDelivery::Summary(delivery.Written(), int(Ports.size()));
    SetWarning(summary);
    FollowHistory();
    UpdateActions();
    Dialogs->ResultTable(this, delivery.Written() == Ports.size() ? DoneTitle : ErrorTitle, summary,
                         {QStringLiteral("Порт"), QStringLiteral("Устройство"), QStringLiteral("Итог")},
                         table);
}

// Shown in the status bar until the next command starts; a report that ends gives it back the place.
void TMainWindow::SetWarning(const QString &Text)
{
    Warning = Text;
    // Whole, also where the status bar has no room for it; a folder's name with a tag shows as it is.
    StatusLabel->setToolTip(Text.isEmpty() ? QString() : TOutsideText::AsRichText(Text));
    if (!InProgress)
        StatusLabel->setText(Text);
}

void TMainWindow::ShowResult(const QString &Error, const QString &Success)
{
    if (!Error.isEmpty())
        Dialogs->Critical(this, ErrorTitle, Error);
    else
        Dialogs->Information(this, DoneTitle, Success);
}

void TMainWindow::OnSetup()
{
    TSetupDialog dialog(this, &Params, Dialogs.get());
    if (dialog.exec() == QDialog::Accepted) {
        SaveSettings();
        Report->LookAtHistory();
        UpdateReport(); // the key column and the default type change the list
        FitColumns();
    }
    UpdateActions();
}

// Prefix tests, case-sensitive; a value runs from the first "=" to the next; later entries win. An entry
// after the program's own that does not begin with "-" is a table's name, whole (as a file manager gives it).
TMainWindow::TCmdLineRequest TMainWindow::ParseCmdLine(const QStringList &arg,
                                                       const QList<QByteArray> &argBytes)
{
    TCmdLineRequest request;
    for (int i = 0; i < arg.size(); ++i) {
        const QString &entry = arg[i];
        const bool noBytes = i >= argBytes.size(); // the text is all there is: taken as intact
        const QByteArray bytes = argBytes.value(i);
        const bool intact = noBytes || TInputFile::NameSurvives(bytes.split('=').value(1));
        if (i > 0 && !entry.startsWith(QLatin1Char('-'))) {
            request.OpenName = entry;
            request.OpenNameIntact = noBytes || TInputFile::NameSurvives(bytes);
        }
        if (entry.startsWith(QLatin1String("-fo"))) {
            request.OpenName = entry.section(QLatin1Char('='), 1, 1);
            request.OpenNameIntact = intact;
        }
        if (entry.startsWith(QLatin1String("-fs"))) {
            request.SaveName = entry.section(QLatin1Char('='), 1, 1);
            request.SaveNameIntact = intact;
        }
        if (entry.startsWith(QLatin1String("-ds")))
            request.WriteDevice = true;
    }
    return request;
}

// Always open, save, write in this order; a step whose command is disabled (no rows) is skipped, and
// none starts once the operator asked to leave.
void TMainWindow::OnCmdLineExec(QStringList arg)
{
    const TCommandScope command(*this);
    const TCmdLineRequest request = ParseCmdLine(arg, std::exchange(CmdLineBytes, {}));
    if (!request.OpenName.isEmpty()) {
        if (request.OpenNameIntact)
            LoadFile(request.OpenName);
        else
            RefuseFileName(request.OpenName);
    }
    const auto hasRows = [this] { return ShownRows() != 0; };
    if (!LeaveAsked && !request.SaveName.isEmpty() && hasRows()) {
        if (request.SaveNameIntact)
            SaveToFile(request.SaveName, true);
        else
            RefuseFileName(request.SaveName);
    }
    if (!LeaveAsked && request.WriteDevice && hasRows())
        SaveKeysToDevice();
}

// The name as text stands for another file than the one the caller meant: it is not opened at all.
void TMainWindow::RefuseFileName(const QString &FileName)
{
    Dialogs->Critical(this, ErrorTitle, TResultText::OpenFailed(FileName));
    UpdateActions();
}
