#include "ui/TCheckWindow.h"

#include "core/base/TOutsideText.h"
#include "core/history/TTableReport.h"
#include "core/table/TKeyDataModel.h"
#include "ui/TListSortProxy.h"
#include "ui/TUserDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Rows stand in the order of their file lines.
int RowOfLine(const TKeyDataModel &Table, int Line)
{
    int first = 0;
    int count = Table.rowCount();
    while (count > 0) {
        const int half = count / 2;
        if (Table.SourceLine(first + half) < Line) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first < Table.rowCount() && Table.SourceLine(first) == Line ? first : -1;
}

// The line of the list behind a line of its view, which the operator may have sorted.
int ListRow(const QModelIndex &Index)
{
    const auto *order = qobject_cast<const QSortFilterProxyModel *>(Index.model());
    return order ? order->mapToSource(Index).row() : Index.row();
}

} // namespace

TCheckWindow::TCheckWindow(TTableReport &Report, QWidget *parent)
    : QWidget(parent, Qt::Window), Report(Report)
{
    setWindowTitle(QStringLiteral("Проверка таблицы"));
    const QFontMetrics metrics = fontMetrics();
    auto chars = [&metrics](int Count) { return metrics.averageCharWidth() * Count + 16; };
    FindingsTable = CreateView(&Findings, {chars(8)});
    FindingsTable->setColumnWidth(TKeyFindings::FieldColumn, chars(22));
    // The long text of a finding last, where it has the room that is left.
    FindingsTable->horizontalHeader()->moveSection(TKeyFindings::FieldColumn, TKeyFindings::KindColumn);
    PreviewTable = CreateView(&Preview, {chars(14), chars(22)});
    connect(FindingsTable, &QAbstractItemView::activated, this,
            [this](const QModelIndex &Index) { emit SignShowRow(Findings.RowOf(ListRow(Index))); });
    connect(PreviewTable, &QAbstractItemView::activated, this,
            [this](const QModelIndex &Index) { emit SignShowRow(Preview.RowOf(ListRow(Index))); });
    TabWidget = new QTabWidget(this);
    TabWidget->addTab(FindingsTable, QStringLiteral("Замечания"));
    TabWidget->addTab(PreviewTable, QStringLiteral("Ключи"));
    TabWidget->addTab(CreateChangesTab({chars(12), chars(10), chars(22)}), QStringLiteral("Изменения"));
    connect(TabWidget, &QTabWidget::currentChanged, this, [this] {
        if (CommandRuns)
            ShownWhileBusy = true;
        else
            ShowWhatIsChecked();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabWidget);
    resize(chars(130), 420);
    SetUpKeyboard();
}

// Tab goes from the tab bar to the list and the buttons of the tab shown (the hidden ones are passed
// over); Ctrl+Tab and Ctrl+Shift+Tab, which the tab widget handles, reach it from all of them.
void TCheckWindow::SetUpKeyboard()
{
    setTabOrder(TabWidget, FindingsTable);
    setTabOrder(FindingsTable, PreviewTable);
    setTabOrder(PreviewTable, FileButton);
    setTabOrder(FileButton, BackButton);
    setTabOrder(BackButton, ChangesTable);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        close();
        if (parentWidget())
            parentWidget()->window()->activateWindow(); // back where the operator came from
    });
}

TCheckWindow::~TCheckWindow() = default;

QRect TCheckWindow::Placement(const QRect &Main, const QSize &FrameSize, const QRect &Area)
{
    const QSize size = FrameSize.boundedTo(Area.size());
    auto inArea = [&](const QPoint &TopLeft) {
        QRect place(TopLeft, size);
        place.moveLeft(qBound(Area.left(), place.left(), Area.right() + 1 - size.width()));
        place.moveTop(qBound(Area.top(), place.top(), Area.bottom() + 1 - size.height()));
        return place;
    };
    const QRect beside[] = {
        inArea({Main.right() + 1, Main.top()}), inArea({Main.left() - size.width(), Main.top()}),
        inArea({Main.left(), Main.bottom() + 1}), inArea({Main.left(), Main.top() - size.height()})};
    for (const QRect &place : beside)
        if (!place.intersects(Main))
            return place;
    // Narrowed (or lowered) to the room beside the main window, where that is at least half of it.
    const QSize half = size / 2;
    const int right = Area.right() - Main.right();
    const int left = Main.left() - Area.left();
    const int below = Area.bottom() - Main.bottom();
    const int above = Main.top() - Area.top();
    if (qMax(right, left) >= half.width()) {
        const int width = qMin(size.width(), qMax(right, left));
        const int x = right >= left ? Main.right() + 1 : Main.left() - width;
        const int y = qBound(Area.top(), Main.top(), Area.bottom() + 1 - size.height());
        return QRect(x, y, width, size.height());
    }
    if (qMax(below, above) >= half.height()) {
        const int height = qMin(size.height(), qMax(below, above));
        const int x = qBound(Area.left(), Main.left(), Area.right() + 1 - size.width());
        return QRect(x, below >= above ? Main.bottom() + 1 : Main.top() - height, size.width(), height);
    }
    // The menu bar and the table's first rows stay free.
    const bool moreRoomRight = Area.right() - Main.right() >= Main.left() - Area.left();
    return inArea(
        {moreRoomRight ? Area.right() + 1 - size.width() : Area.left(), Area.bottom() + 1 - size.height()});
}

// Column widths are set, not measured: measuring a million rows would take far too long. The list stays
// in its own order until a click on a column's header sorts it.
QTableView *TCheckWindow::CreateView(QAbstractItemModel *Model, const QList<int> &Widths)
{
    auto *view = new QTableView(this);
    view->setModel(new TListSortProxy(Model, view));
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    view->setTabKeyNavigation(false); // Tab leaves the list
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < Widths.size(); ++column)
        view->setColumnWidth(column, Widths[column]);
    return view;
}

QWidget *TCheckWindow::CreateChangesTab(const QList<int> &Widths)
{
    auto *tab = new QWidget(this);
    ChangesText = new QLabel(tab);
    ChangesText->setTextFormat(Qt::PlainText); // it names files and a device reply
    ChangesText->setWordWrap(true);
    FileButton = new QPushButton(QStringLiteral("Сравнить с файлом..."), tab);
    FileButton->setToolTip(QStringLiteral("Сравнить таблицу с файлом ключей или текстовым списком ключей"));
    BackButton = new QPushButton(QStringLiteral("С последней записью"), tab);
    BackButton->setToolTip(QStringLiteral("Сравнить таблицу с последней записью в устройство"));
    connect(FileButton, &QPushButton::clicked, this, &TCheckWindow::OnCompareWithFile);
    connect(BackButton, &QPushButton::clicked, this, &TCheckWindow::OnCompareWithLastWrite);
    ChangesTable = CreateView(&Changes, Widths);
    connect(ChangesTable, &QAbstractItemView::activated, this, &TCheckWindow::OnChangeActivated);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FileButton);
    buttons->addWidget(BackButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(ChangesText);
    layout->addLayout(buttons);
    layout->addWidget(ChangesTable);
    return tab;
}

// A view (and its order) takes a while to follow a model of millions of rows, as the list of changes
// does to be made: the records are filled only while their tab is shown, the changes while the window is.
void TCheckWindow::ShowReport()
{
    Findings.SetFindings(Report.Table(), Report.Params(), Report.LastCheck().Findings);
    Preview.SetRecords(Report.Table(), Report.Params(), ShowsRecords() ? Report.ListRows() : QVector<int>());
    if (isVisible())
        ShowChanges();
}

bool TCheckWindow::ShowsRecords() const { return isVisible() && TabWidget->currentWidget() == PreviewTable; }

// No button, no sort: a million rows take seconds to order. What a show during the command left undone
// is done at its end.
void TCheckWindow::SetBusy(bool Busy)
{
    if (std::exchange(CommandRuns, Busy) == Busy)
        return;
    FileButton->setEnabled(!Busy);
    BackButton->setEnabled(!Busy && !ChosenFile.isEmpty());
    for (QTableView *view : {FindingsTable, PreviewTable, ChangesTable})
        view->horizontalHeader()->setSectionsClickable(!Busy);
    if (!Busy && std::exchange(ShownWhileBusy, false) && isVisible())
        ShowWhatIsChecked();
}

// Filling the views of a big list takes a while: not in the middle of a command.
void TCheckWindow::showEvent(QShowEvent *event)
{
    if (CommandRuns)
        ShownWhileBusy = true;
    else
        ShowWhatIsChecked();
    QWidget::showEvent(event);
}

void TCheckWindow::ShowWhatIsChecked()
{
    // The report came while the records were not shown.
    if (ShowsRecords() && Preview.rowCount() == 0 && !Report.ListRows().isEmpty())
        Preview.SetRecords(Report.Table(), Report.Params(), Report.ListRows());
    if (isVisible())
        ShowChanges();
}

void TCheckWindow::ShowChanges()
{
    BackButton->setEnabled(!ChosenFile.isEmpty() && !CommandRuns);
    const bool fromFile = !ChosenFile.isEmpty();
    TLastWrite &lastWrite = Report.LastWrite();
    const bool hasRows = Report.TableHasRows();
    if (!hasRows || (!fromFile && !lastWrite.Known())) // no rows also while a check runs
        Changes.Clear();
    else if (fromFile)
        Changes.SetLists(ChosenKeys, ChosenFormat, Report.TableKeys(), TKeyListReader::Table);
    else
        Changes.SetLists(lastWrite.Keys().Keys, TKeyListReader::KeyFile, Report.TableKeys(),
                         TKeyListReader::Table);
    QString text = BaseText();
    if (hasRows && (fromFile || lastWrite.Known()))
        text += QStringLiteral("\nСледующая запись добавит ключей: %1, удалит: %2, оставит: %3.")
                    .arg(Changes.AddedCount())
                    .arg(Changes.RemovedCount())
                    .arg(Changes.KeptCount());
    ChangesText->setText(text);
}

// Which device a write went to: its reply and port, as far as they are known.
QString TCheckWindow::DeviceText(const TWriteHistory::TEntry &Entry)
{
    QString text = Entry.Identity.isEmpty() ? QStringLiteral("устройство неизвестно")
                                            : TOutsideText::Shown(Entry.Identity); // the device's reply
    if (Entry.Port.IsKnown())
        text += QStringLiteral(", ") + TOutsideText::Shown(Entry.Port.Text());
    return text;
}

// What the table is compared with.
QString TCheckWindow::BaseText()
{
    if (!ChosenFile.isEmpty())
        return QStringLiteral("Сравнение с файлом %1 (%2, ключей: %3)")
            .arg(ChosenFile, ChosenFormat == TKeyListReader::KeyFile
                                 ? QStringLiteral("файл ключей")
                                 : QStringLiteral("текстовый список ключей"))
            .arg(ChosenKeys.size());
    TLastWrite &lastWrite = Report.LastWrite();
    if (!lastWrite.Exists())
        return QStringLiteral(
            "Записей в устройство в истории ещё нет: таблицу можно сравнить с файлом ключей.");
    const TWriteHistory::TEntry &entry = lastWrite.Entry();
    QStringList about{entry.Time.toLocalTime().toString(TimeFormat), DeviceText(entry)};
    if (entry.Rebuilt)
        return QStringLiteral("Индекс истории восстановлен (%1) без последних записей: набор ключей в "
                              "устройстве неизвестен до следующей записи.")
            .arg(about.first());
    if (lastWrite.Unfinished())
        return QStringLiteral("Последняя запись не завершена: набор ключей в устройстве неизвестен (") +
               about.join(QStringLiteral(", ")) +
               (entry.Interrupted  ? QStringLiteral(", прервана или ещё идёт).")
                : entry.Uploaded() ? QStringLiteral(", передача файла прервана).")
                                   : QStringLiteral(", подтверждено блоков: %1 из %2).")
                                         .arg(entry.Acknowledged)
                                         .arg(entry.Blocks));
    if (entry.Missing) // not kept (no room, too big) or removed by hand
        return QStringLiteral("Набор последней записи не сохранён в истории: набор ключей в устройстве "
                              "неизвестен (") +
               about.join(QStringLiteral(", ")) + QStringLiteral(", записей: %1).").arg(entry.Count);
    if (!lastWrite.Known())
        return QStringLiteral("Последняя запись в устройство не прочитана: ") + lastWrite.Keys().Error;
    about.append(QStringLiteral("ключей: %1").arg(lastWrite.Keys().Keys.size()));
    QString text =
        QStringLiteral("Сравнение с последней записью в устройство: ") + about.join(QStringLiteral(", "));
    text += entry.Source.isEmpty()
                ? QStringLiteral("\nИсходный файл неизвестен")
                : QStringLiteral("\nЗаписана из файла ") + TOutsideText::ShownPath(entry.Source);
    return text;
}

void TCheckWindow::OnCompareWithFile()
{
    if (!Dialogs || CommandRuns)
        return;
    const TUserDialogs::TFileChoice choice = Dialogs->OpenFile(
        this, QStringLiteral("Выбор файла ключей для сравнения"), Report.Params().DialogFolder(),
        QStringLiteral("Файл ключей или список ключей (*.tvk *.txt);;Все файлы (*.*)"));
    if (!choice.Accepted || choice.FileName.isEmpty())
        return;
    TKeyListReader reader;
    const QString error = reader.ReadList(choice.FileName);
    if (!error.isEmpty()) {
        Dialogs->Critical(this, QStringLiteral("Ошибка"), error);
        return;
    }
    ChosenFile = choice.FileName;
    ChosenKeys = reader.Ordered();
    ChosenFormat = reader.Format();
    ShowChanges();
}

void TCheckWindow::OnCompareWithLastWrite()
{
    if (CommandRuns)
        return;
    ChosenFile.clear();
    ChosenKeys.clear();
    ShowChanges();
}

// An added key stands in the table; a removed one only in the set compared with.
void TCheckWindow::OnChangeActivated(const QModelIndex &Index)
{
    const TKeyDataModel *table = Report.Table();
    if (!table || !Index.data(TKeyChangesModel::AddedRole).toBool())
        return;
    const int row = RowOfLine(*table, Index.data(TKeyChangesModel::LineRole).toInt());
    if (row >= 0)
        emit SignShowRow(row);
}
