/*
 * Builds and drives the file browser panel inside the main window. TBrowserModel gives
 * QFileSystemModel five fixed columns with their own texts and sends in-place renames to
 * RenameEntry. The report and icon views both show that model and share the report's selection
 * model, so the status line, menus and preview follow one selection whichever view is current.
 * Menu and toolbar actions are kept by object name in items_, and keys reach them through ViewKey
 * because their shortcuts are widget-local. Bulk selection changes go through ChangeSelection, and
 * TFileBrowserService creates the form lazily in the main window's browser panel.
 */
#include "app/browserform.h"

#include "app/browserfileops.h"
#include "app/desktopopener.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/commandtable.h"
#include "app/mvcommandsbuilder.h"
#include "app/pictograms.h"
#include "app/mvmainform.h"
#include "app/nvimage.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/services.h"
#include "engine/3dfractal.h"
#include "engine/customfractal.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "platform/inifile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The Columns menu's items, one per column of the report view.
constexpr const char *kColumnItems[] = {"fbColFilename", "fbColSize", "fbColType", "fbColModified", "fbColAttributes"};

// The list's views pass their keys, drags and drops to the panel.
template <class Base>
class TBrowserView : public Base
{
public:
    TBrowserView(TBrowserForm *form, QWidget *parent) : Base(parent), form_(form)
    {
        this->setAcceptDrops(true);
        this->viewport()->setAcceptDrops(true);
        this->setDragEnabled(true);
        this->setDropIndicatorShown(false);
        this->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Double-clicks are left to opening entries. Renaming starts from the edit key or from the
        // explicit edit() calls in RenameSelected and NewFolder.
        this->setEditTriggers(QAbstractItemView::EditKeyPressed);
        this->setContextMenuPolicy(Qt::CustomContextMenu);
    }

protected:
    bool event(QEvent *e) override
    {
        // During ShortcutOverride the panel claims its own keys, so window shortcuts on the same
        // keys do not fire while the list has focus. While an item is being edited, the editor
        // keeps them.
        if (e->type() == QEvent::ShortcutOverride && this->state() != QAbstractItemView::EditingState &&
            form_->ViewShortcutOverride(static_cast<QKeyEvent *>(e))) {
            e->accept();
            return true;
        }
        return Base::event(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (this->state() != QAbstractItemView::EditingState && form_->ViewKey(this, e))
            return;
        Base::keyPressEvent(e);
    }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // Drags that carry no file list are refused on entry, so the view gets no move or drop
        // events for them.
        if (FileListFromMimeData(e->mimeData()).isEmpty()) {
            e->ignore();
            return;
        }
        form_->ViewDragMove(this, e);
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        form_->ViewDragMove(this, e);
        // Scrolling near the edges stays the view's own.
        if (this->hasAutoScroll()) {
            const int y = e->position().toPoint().y();
            QScrollBar *bar = this->verticalScrollBar();
            if (y < 24)
                bar->setValue(bar->value() - 16);
            else if (y > this->viewport()->height() - 24)
                bar->setValue(bar->value() + 16);
        }
    }
    void dragLeaveEvent(QDragLeaveEvent *e) override { e->accept(); }
    void dropEvent(QDropEvent *e) override { form_->ViewDrop(this, e); }
    // The view's own drag is replaced by the panel's, which packs the whole selection as a file
    // list and refreshes after a move.
    void startDrag(Qt::DropActions) override { form_->ViewStartDrag(); }

private:
    TBrowserForm *form_;
};


bool IsLauncherOrProgram(const QFileInfo &fi)
{
    // A .desktop file counts as a launcher whatever its executable bit; OpenEntry refuses to open
    // either kind.
    return fi.isExecutable() || fi.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

} // namespace

// ---- the model -------------------------------------------------------------------------------------

TBrowserModel::TBrowserModel(QObject *parent) : QFileSystemModel(parent)
{
    // Drops are the panel's (with its questions); the model never moves files by itself.
    setReadOnly(true);
}

int TBrowserModel::columnCount(const QModelIndex &parent) const
{
    // Only top-level items have columns: an index in a column other than 0 reports no children's
    // columns, as Qt's tree models expect.
    return parent.column() > 0 ? 0 : 5;
}

QString TBrowserModel::AttributesText(const QFileInfo &fi)
{
    QString s;
    // Letters come in fixed order: R for not writable, H for hidden, L for a symbolic link, X for
    // an executable non-folder. A writable, visible, plain non-executable file gives an empty
    // string.
    if (!fi.isWritable())
        s += QLatin1Char('R');
    if (fi.isHidden())
        s += QLatin1Char('H');
    if (fi.isSymLink())
        s += QLatin1Char('L');
    if (fi.isExecutable() && !fi.isDir())
        s += QLatin1Char('X');
    return s;
}

QVariant TBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 1:
            // Folders show no size. Files show KiloBytes of their byte size followed by " KB".
            return isDir(index) ? QString() : QStringLiteral("%1 KB").arg(KiloBytes(size(index)));
        case 3:
            return ListTimeText(lastModified(index));
        case 4:
            return AttributesText(fileInfo(index));
        default:
            break;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == 0) {
        const QString path = filePath(index);
        // Only spot files accepted by IsHintSpot get a tooltip; every other row gets none,
        // including the base model's.
        if (!isDir(index) && IsHintSpot(path))
            return SpotHintText(path);
        return QVariant();
    }
    // The editor starts from the bare file name, which setData hands to RenameEntry.
    if (role == Qt::EditRole && index.column() == 0)
        return fileName(index);
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Without an icon theme the style's plain file and folder icons stand in.
        const QIcon icon = QFileSystemModel::data(index, role).value<QIcon>();
        // An icon with no available sizes draws nothing, so it is treated like a missing one.
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return icon;
        return QApplication::style()->standardIcon(isDir(index) ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    // QFileSystemModel knows only four columns, so column 4 answers only the alignment role here
    // and is empty for every other role.
    if (index.column() == 4) {
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }
    return QFileSystemModel::data(index, role);
}

QVariant TBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        static const char *const names[] = {"Filename", "Size", "Type", "Modified", "Attributes"};
        if (section >= 0 && section < 5)
            return QString::fromLatin1(names[section]);
    }
    // Section 4 lies beyond the base model's columns, so its roles other than the display name are
    // empty.
    if (section == 4)
        return QVariant();
    return QFileSystemModel::headerData(section, orientation, role);
}

Qt::ItemFlags TBrowserModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QFileSystemModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TBrowserModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    const QString path = filePath(index);
    bool renamed = false;
    // RenameEntry shows its own error and returns empty when nothing was renamed; setData then
    // returns false, and the view keeps the old name.
    RunGuarded([&] { renamed = !RenameEntry(path, value.toString()).isEmpty(); });
    return renamed;
}

void TBrowserModel::sort(int column, Qt::SortOrder order)
{
    // The Attributes column has no sort of its own; clicking its header sorts by name, as does any
    // column outside 0 to 3.
    QFileSystemModel::sort(column >= 0 && column <= 3 ? column : 0, order);
}

// ---- the panel ----------------------------------------------------------------------------------------

TBrowserForm::TBrowserForm(TMVMainForm *mainWindow, QWidget *parent) : QWidget(parent), main_(mainWindow)
{
    setObjectName(QStringLiteral("BrowserForm"));
    StartProgram = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // The desktop's answer may come after the call: a program that was not found is reported then.
    OpenWithDesktop = [](const QString &path) {
        ::OpenWithDesktop(path, [path] { ShowError(QStringLiteral("No program to open %1 was found.").arg(path)); });
        return true;
    };
    // Program files go to the main window; without one, nothing happens.
    OpenInProgram = [this](const QString &path) {
        if (main_)
            main_->OpenFile(path);
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    // The path line with the panel's two buttons.
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(1);
    Panel4 = new QLabel(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setAutoFillBackground(true);
    QPalette white = Panel4->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    Panel4->setPalette(white);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel4->setMinimumWidth(20);
    // An Ignored horizontal policy lets a long path be cut off instead of widening the panel.
    Panel4->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Panel4->setContextMenuPolicy(Qt::CustomContextMenu);
    pathRow->addWidget(Panel4, 1);
    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("spbBrowserMenu"));
    menuButton->setToolTip(QStringLiteral("FileBrowser menu"));
    menuButton->setAutoRaise(true);
    menuButton->setArrowType(Qt::RightArrow);
    menuButton->setCursor(Qt::PointingHandCursor);
    pathRow->addWidget(menuButton);
    auto *hideButton = new QToolButton(this);
    hideButton->setObjectName(QStringLiteral("spbBrowser"));
    hideButton->setToolTip(QStringLiteral("Show/hide FileBrowser"));
    hideButton->setAutoRaise(true);
    hideButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    hideButton->setCursor(Qt::PointingHandCursor);
    pathRow->addWidget(hideButton);
    layout->addLayout(pathRow);

    BrowserBar = new QToolBar(QStringLiteral("FileBrowser"), this);
    BrowserBar->setObjectName(QStringLiteral("FileBrowser"));
    BrowserBar->setIconSize(QSize(20, 20));
    layout->addWidget(BrowserBar);

    // The list above the preview area.
    RxSplitter2 = new QSplitter(Qt::Vertical, this);
    RxSplitter2->setObjectName(QStringLiteral("RxSplitter2"));
    RxSplitter2->setChildrenCollapsible(false);
    auto *listPart = new QWidget(RxSplitter2);
    auto *listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(1);
    Model = new TBrowserModel(this);
    Model->setFilter(QDir::AllDirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // With the filter not merely disabling, entries that fail the name filters are hidden rather
    // than greyed out.
    Model->setNameFilterDisables(false);
    Views = new QStackedWidget(listPart);
    Views->setObjectName(QStringLiteral("LsFilelistView271"));
    auto *report = new TBrowserView<QTreeView>(this, Views);
    Report = report;
    Report->setObjectName(QStringLiteral("Report"));
    Report->setRootIsDecorated(false);
    Report->setItemsExpandable(false);
    Report->setUniformRowHeights(true);
    Report->setAllColumnsShowFocus(true);
    Report->setModel(Model);
    Report->setSortingEnabled(true);
    Report->sortByColumn(0, Qt::AscendingOrder);
    Report->header()->setStretchLastSection(false);
    auto *icons = new TBrowserView<QListView>(this, Views);
    Icons = icons;
    Icons->setObjectName(QStringLiteral("Icons"));
    Icons->setModel(Model);
    // The icon view takes the report's selection model, so both views share one selection. Its own
    // model is deleted by hand, since setSelectionModel does not delete the one it replaces.
    QItemSelectionModel *own = Icons->selectionModel();
    Icons->setSelectionModel(Report->selectionModel());
    delete own;
    Icons->setResizeMode(QListView::Adjust);
    Icons->setWrapping(true);
    Views->addWidget(Report);
    Views->addWidget(Icons);
    listLayout->addWidget(Views, 1);
    auto *status = new QWidget(listPart);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    StatusFiles = new QLabel(status);
    StatusSize = new QLabel(status);
    StatusSelected = new QLabel(status);
    StatusFiles->setObjectName(QStringLiteral("fcStatusBar1Panel0"));
    StatusSize->setObjectName(QStringLiteral("fcStatusBar1Panel2"));
    StatusSelected->setObjectName(QStringLiteral("fcStatusBar1Panel4"));
    for (QLabel *l : {StatusFiles, StatusSize, StatusSelected}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Stretch factors 112:64:50 divide the width among the file totals, the current file's size
    // and the selection totals.
    statusLayout->addWidget(StatusFiles, 112);
    statusLayout->addWidget(StatusSize, 64);
    statusLayout->addWidget(StatusSelected, 50);
    listLayout->addWidget(status);
    // The list part has a minimum of 84 pixels. ApplySettings separately keeps at least 124 for it
    // when it sets the splitter sizes.
    listPart->setMinimumHeight(124 - 40);

    ScrollBox1 = new QScrollArea(RxSplitter2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setMinimumHeight(16);
    ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *holder = new QWidget;
    auto *holderLayout = new QGridLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new TnvImage(holder);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->hide();
    FPreview = new TPaintPanel(holder);
    FPreview->setObjectName(QStringLiteral("FPreview"));
    FPreview->setFixedSize(128, 128);
    FPreview->hide();
    FPreview->OnPaint = [this](TPaintPanel *, QPainter &painter) {
        if (PreviewDocument)
            PreviewDocument->DrawToDC(&painter);
    };
    // The picture and the fractal preview share one grid cell; ShowPreview hides both before
    // showing at most one.
    holderLayout->addWidget(Image1, 0, 0, Qt::AlignCenter);
    holderLayout->addWidget(FPreview, 0, 0, Qt::AlignCenter);
    ScrollBox1->setWidget(holder);
    // Resizes of the viewport reach eventFilter, which redraws a shrunk picture.
    ScrollBox1->viewport()->installEventFilter(this);
    RxSplitter2->addWidget(listPart);
    RxSplitter2->addWidget(ScrollBox1);
    RxSplitter2->setStretchFactor(0, 1);
    layout->addWidget(RxSplitter2, 1);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // Works as a 250 ms debounce. Each click or selection change restarts the timer, so moving
    // quickly through the list previews only the entry where the movement stops.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { PreviewTimer(); }); });

    BuildMenus();
    BuildToolbar();
    connect(menuButton, &QToolButton::clicked, this, [this, menuButton] {
        UpdatePopupMenu();
        // Item states are refreshed first, so the menu matches the current selection and
        // clipboard.
        PopupMenu->popup(menuButton->mapToGlobal(QPoint(menuButton->width(), 0)));
    });
    connect(hideButton, &QToolButton::clicked, this, [this] {
        // Going through the main window's toggle command keeps its checked state in step; without
        // that command, the panel hides itself.
        if (QAction *toggle = main_ ? main_->Command(QStringLiteral("tbFileBrowser")) : nullptr)
            toggle->trigger();
        else
            HideBrowser();
    });
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(Report), static_cast<QAbstractItemView *>(Icons)}) {
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
            RunGuarded([this] { OpenSelected(); });
        });
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &) {
            // A click on a row that is already selected changes no selection, so the preview timer
            // is restarted here as well.
            if (ScrollBox1->isVisibleTo(this))
                Timer1->start();
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            UpdatePopupMenu();
            PopupMenu->popup(view->viewport()->mapToGlobal(pos));
        });
    }
    connect(Panel4, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PreviewMenu->popup(Panel4->mapToGlobal(pos)); });
    connect(ScrollBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PreviewMenu->popup(ScrollBox1->mapToGlobal(pos)); });
    // Since both views share this selection model, this one connection serves both.
    connect(Report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    // SetFolder also calls FolderChanged directly; this connection keeps the path label in step
    // when the model changes its root by itself.
    connect(Model, &QFileSystemModel::rootPathChanged, this, [this](const QString &folder) { FolderChanged(folder); });
    // Merges bursts of model signals: many inserts, removals or changes queue a single
    // UpdateTotals on the next pass of the event loop. totalsQueued_ keeps a second one from being
    // queued.
    auto queueTotals = [this] {
        if (totalsQueued_)
            return;
        totalsQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            totalsQueued_ = false;
            UpdateTotals();
        });
    };
    connect(Model, &QFileSystemModel::directoryLoaded, this, queueTotals);
    connect(Model, &QAbstractItemModel::rowsInserted, this, queueTotals);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, queueTotals);
    connect(Model, &QAbstractItemModel::dataChanged, this, queueTotals);
    connect(Model, &QFileSystemModel::fileRenamed, this, queueTotals);
    // Runs with the Settings held at construction; ShowBrowser loads the stored ones later and
    // applies them again.
    ApplySettings();
    UpdatePopupMenu();
}

TBrowserForm::~TBrowserForm()
{
    // The timer stops first, so no preview starts while the document is torn down.
    Timer1->stop();
    StopPreviewDocument();
}

QAction *TBrowserForm::Item(const QString &name) const
{
    // Null for a name that was never registered; the callers here use the result directly, so each
    // name they pass must come from BuildMenus or BuildToolbar.
    return items_.value(name);
}

void TBrowserForm::BuildMenus()
{
    // Each action is stored in items_ under its object name for Item(), and its handler runs under
    // RunGuarded.
    auto add = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &key,
                      std::function<void()> run, bool checkable = false) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The keys reach the panel through its list (ViewKey); the menu only shows them.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        a->setCheckable(checkable);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, [run] { RunGuarded(run); });
        items_.insert(QLatin1String(name), a);
        return a;
    };
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    add(PopupMenu, "mnLoadPalette", QStringLiteral("Load palette from selected spot"), {}, [this] { LoadPaletteFromSelected(); });
    PopupMenu->addSeparator();
    add(PopupMenu, "mnCut", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { Cut(); })
        ->setIcon(Pictogram(QStringLiteral("edit-cut")));
    add(PopupMenu, "mnCopy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Copy(); })
        ->setIcon(Pictogram(QStringLiteral("edit-copy")));
    add(PopupMenu, "mnPaste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); })
        ->setIcon(Pictogram(QStringLiteral("edit-paste")));
    add(PopupMenu, "mnDelete", QStringLiteral("Delete file(s)"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
        [this] { DeleteSelected(); })
        ->setIcon(Pictogram(QStringLiteral("edit-delete")));

    QMenu *ops = PopupMenu->addMenu(QStringLiteral("File operations"));
    ops->setObjectName(QStringLiteral("mnFileOperations"));
    add(ops, "mnRename", QStringLiteral("Rename"), QKeySequence(Qt::Key_F2), [this] { RenameSelected(); });
    QMenu *wallpaper = ops->addMenu(QStringLiteral("Wallpaper"));
    wallpaper->setObjectName(QStringLiteral("mnWallpaper"));
    // Submenus are registered through their menu action, so they can be enabled, disabled or given
    // an icon like any item.
    items_.insert(QStringLiteral("mnWallpaper"), wallpaper->menuAction());
    add(wallpaper, "mnWallpaper0", QStringLiteral("Tile"), {}, [this] { SetWallpaperFromSelected(0); });
    add(wallpaper, "mnWallpaper1", QStringLiteral("Centered"), {}, [this] { SetWallpaperFromSelected(1); });
    add(wallpaper, "mnWallpaper2", QStringLiteral("Stretch"), {}, [this] { SetWallpaperFromSelected(2); });
    ops->addSeparator();
    add(ops, "mnNewFolder", QStringLiteral("Create new folder"), QKeySequence(Qt::ALT | Qt::Key_N), [this] { NewFolder(); });
    add(ops, "mnNotepad", QStringLiteral("View with Notepad"), QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { ViewWithNotepad(); });
    ops->addSeparator();
    add(ops, "mnSelectAll", QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll(); });
    add(ops, "mnInvertSelection", QStringLiteral("Invert selection"), {}, [this] { InvertSelection(); });
    ops->addSeparator();
    add(ops, "mnSilentDel", QStringLiteral("Do not confirm deletion"), {}, [this] {
        // triggered fires after a checkable action has toggled, so isChecked already gives the new
        // state; the same holds for the other checkable handlers.
        Settings.SilentDel = Item(QStringLiteral("mnSilentDel"))->isChecked();
    }, true);
    PopupMenu->addSeparator();

    QMenu *view = PopupMenu->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("mnView"));
    items_.insert(QStringLiteral("mnView"), view->menuAction());
    viewGroup_ = new QActionGroup(this);
    static const char *const viewNames[] = {"Icon", "Small icon", "List", "Report"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "Icon" + QByteArray::number(i);
        // View items are named Icon0 to Icon3 in style order; SetViewStyle and ApplySettings find
        // them by that name.
        viewGroup_->addAction(add(view, name.constData(), QLatin1String(viewNames[i]), {}, [this, i] { SetViewStyle(i); }, true));
    }
    view->addSeparator();
    filterGroup_ = new QActionGroup(this);
    static const char *const filterNames[] = {"Fractal files only", "Fractals and images", "All files"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "mnFilter" + QByteArray::number(i);
        filterGroup_->addAction(add(view, name.constData(), QLatin1String(filterNames[i]), {}, [this, i] { SetFilter(i); }, true));
    }
    view->addSeparator();
    add(view, "mnPreviewArea", QStringLiteral("Preview area"), {}, [this] {
        SetPreviewVisible(Item(QStringLiteral("mnPreviewArea"))->isChecked());
    }, true);
    add(view, "mnToolbar", QStringLiteral("Toolbar"), {}, [this] {
        Settings.Toolbar = Item(QStringLiteral("mnToolbar"))->isChecked();
        BrowserBar->setVisible(Settings.Toolbar);
    }, true);
    view->addSeparator();
    add(view, "mnBrowserFont", QStringLiteral("Browser font..."), {}, [this] { ChooseFont(); });

    QMenu *columns = PopupMenu->addMenu(QStringLiteral("Columns"));
    columns->setObjectName(QStringLiteral("mnColumns"));
    static const char *const columnNames[] = {"Filename", "Size", "Type", "Modified", "Attributes"};
    for (int i = 0; i < 5; ++i) {
        // Each column item's handler looks itself up by name and passes its new checked state to
        // SetColumnShown.
        QAction *a = add(columns, kColumnItems[i], QLatin1String(columnNames[i]), {}, [this, i] {
            SetColumnShown(i, Item(QLatin1String(kColumnItems[i]))->isChecked());
        }, true);
        a->setChecked(true);
        // Filename and Size cannot be hidden: their items stay checked and disabled.
        a->setEnabled(i >= 2);
    }
    QMenu *arrange = PopupMenu->addMenu(QStringLiteral("Arrange files"));
    arrange->setObjectName(QStringLiteral("mnArrange"));
    sortGroup_ = new QActionGroup(this);
    static const char *const sortNames[] = {"by name", "by size", "by type", "by date"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "mnSort" + QByteArray::number(i);
        sortGroup_->addAction(add(arrange, name.constData(), QLatin1String(sortNames[i]), {}, [this, i] { SortBy(i); }, true));
    }
    Item(QStringLiteral("mnSort0"))->setChecked(true);
    PopupMenu->addSeparator();
    alignGroup_ = new QActionGroup(this);
    // Left is align 1 and right is align 4; SetBrowserAlign accepts only these two values.
    alignGroup_->addAction(add(PopupMenu, "mnAlignLeft", QStringLiteral("Left align browser"), {}, [this] { SetBrowserAlign(1); }, true));
    alignGroup_->addAction(add(PopupMenu, "mnAlignRight", QStringLiteral("Right align browser"), {}, [this] { SetBrowserAlign(4); }, true));
    Item(QStringLiteral("mnAlignLeft"))->setChecked(true);
    PopupMenu->addSeparator();
    add(PopupMenu, "mnRefresh", QStringLiteral("Refresh"), QKeySequence(Qt::ALT | Qt::Key_R), [this] { Refresh(); });

    PreviewMenu = new QMenu(this);
    PreviewMenu->setObjectName(QStringLiteral("PreviewPopupMenu"));
    add(PreviewMenu, "mnShrink", QStringLiteral("Shrink to fit"), {}, [this] {
        SetShrink(Item(QStringLiteral("mnShrink"))->isChecked());
    }, true);
}

void TBrowserForm::BuildToolbar()
{
    auto tool = [this](const char *name, const QString &text, const QIcon &icon, std::function<void()> run) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] { RunGuarded(run); });
        BrowserBar->addAction(a);
        items_.insert(QLatin1String(name), a);
        return a;
    };
    tool("tbUp", QStringLiteral("One level up"), Pictogram(QStringLiteral("go-up")), [this] { Up(); });
    BrowserBar->addSeparator();
    tool("tbNewFolder", QStringLiteral("Create new folder"), Pictogram(QStringLiteral("folder-new")),
         [this] { NewFolder(); });
    tool("tbOpen", QStringLiteral("Open selected file"), Pictogram(QStringLiteral("document-open")),
         [this] { OpenSelected(); });
    tool("tbRename", QStringLiteral("Rename"), Pictogram(QStringLiteral("edit-rename")),
         [this] { RenameSelected(); });
    tool("tbDelete", QStringLiteral("Delete file(s)"), Pictogram(QStringLiteral("edit-delete")),
         [this] { DeleteSelected(); });
    BrowserBar->addSeparator();
    // Cut, Copy and Paste are the popup's own actions, so the toolbar buttons share their enabled
    // state and caption.
    BrowserBar->addAction(Item(QStringLiteral("mnCut")));
    BrowserBar->addAction(Item(QStringLiteral("mnCopy")));
    BrowserBar->addAction(Item(QStringLiteral("mnPaste")));
    BrowserBar->addSeparator();
    QAction *view = Item(QStringLiteral("mnView"));
    view->setIcon(Pictogram(QStringLiteral("view-list-details")));
    BrowserBar->addAction(view);
    // The View button opens its menu on a plain click instead of needing the arrow.
    if (auto *button = qobject_cast<QToolButton *>(BrowserBar->widgetForAction(view)))
        button->setPopupMode(QToolButton::InstantPopup);
    QAction *preview = Item(QStringLiteral("mnPreviewArea"));
    preview->setIcon(Pictogram(QStringLiteral("view-preview")));
    BrowserBar->addAction(preview);
}

// ---- life --------------------------------------------------------------------------------------------

QString TBrowserForm::IniPath(const QString &iniFile) const
{
    // An empty name means fractal.ini in the profile folder.
    return iniFile.isEmpty() ? ProfileFolder + QStringLiteral("fractal.ini") : iniFile;
}

void TBrowserForm::LoadBrowserSettings(const QString &iniFile)
{
    const QString path = IniPath(iniFile);
    // A missing file is read as an empty ini rather than being created.
    const IniFile ini = QFileInfo::exists(path) ? IniFile(path) : IniFile::fromText(QByteArray());
    Settings.Load(ini, ProfileFolder);
    ApplySettings();
}

void TBrowserForm::SaveBrowserSettings(const QString &iniFile)
{
    CollectSettings();
    IniFile ini(IniPath(iniFile));
    // With auto-flush off, all values are written in one updateFile at the end.
    ini.setAutoFlush(false);
    Settings.Save(ini);
    ini.updateFile();
}

void TBrowserForm::ApplySettings()
{
    const TBrowserSettings &s = Settings;
    SetBrowserAlign(s.Align);
    if (QWidget *panel = parentWidget())
        panel->resize(s.Width, s.Height);
    if (main_ && main_->BrowserSplitter()) {
        QSplitter *split = main_->BrowserSplitter();
        QList<int> sizes = split->sizes();
        const int panelIndex = split->indexOf(main_->BrowserPanel());
        if (panelIndex >= 0 && sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            sizes[panelIndex] = s.Width;
            // The splitter keeps its total width. For example, a total of 900 with a stored width
            // of 250 gives 250 to the panel and 650 to the rest. The rest never drops below 150.
            sizes[1 - panelIndex] = std::max(total - s.Width, 150);
            split->setSizes(sizes);
        }
    }
    for (int i = 0; i < 5; ++i) {
        Report->setColumnWidth(i, s.CWidth[i]);
        // A stored width of 2 or less means hidden, except for the first two columns, which are
        // always shown.
        const bool shown = i < 2 || s.CWidth[i] > 2;
        Report->setColumnHidden(i, !shown);
        Item(QLatin1String(kColumnItems[i]))->setChecked(shown);
    }
    // The stored folder is parked in the path label; ShowBrowser reads it back from there to open
    // that folder.
    Panel4->setText(s.ListDir);
    SetPreviewVisible(s.ImageViewer);
    // Before the splitter has a height, the stored panel height stands in. The list part keeps at
    // least 124 pixels: a height of 500 with a viewer of 200 gives 300 and 200, and a viewer of
    // 450 gives 124 and 450.
    const int total = RxSplitter2->height() > 0 ? RxSplitter2->height() : s.Height;
    RxSplitter2->setSizes({std::max(total - s.ViewerSize, 124), s.ViewerSize});
    Item(QStringLiteral("mnShrink"))->setChecked(s.ImageShrink);
    Item(QStringLiteral("mnSilentDel"))->setChecked(s.SilentDel);
    Item(QStringLiteral("mnToolbar"))->setChecked(s.Toolbar);
    BrowserBar->setVisible(s.Toolbar);
    Item(QStringLiteral("mnFilter%1").arg(s.FileFilter))->setChecked(true);
    Model->setNameFilters(BrowserNameFilters(s.FileFilter));
    SetViewStyle(s.LastState);
    ApplyFont();
}

void TBrowserForm::CollectSettings()
{
    TBrowserSettings &s = Settings;
    for (int i = 0; i < 5; ++i)
        s.CWidth[i] = Report->isColumnHidden(i) ? 0 : Report->columnWidth(i);
    if (QWidget *panel = parentWidget()) {
        if (panel->width() > 0)
            s.Width = panel->width();
        if (panel->height() > 0)
            s.Height = panel->height();
    }
    // The folder shown now is what ShowBrowser opens next time.
    s.ListDir = Folder();
    s.Align = Item(QStringLiteral("mnAlignRight"))->isChecked() ? 4 : 1;
    // The viewer height is taken only while the preview area is shown; a hidden area keeps the
    // last stored size.
    if (ScrollBox1->isVisibleTo(this) && ScrollBox1->height() > 0)
        s.ViewerSize = ScrollBox1->height();
    s.ImageViewer = Item(QStringLiteral("mnPreviewArea"))->isChecked();
    s.ImageShrink = Item(QStringLiteral("mnShrink"))->isChecked();
    s.SilentDel = Item(QStringLiteral("mnSilentDel"))->isChecked();
    s.Toolbar = Item(QStringLiteral("mnToolbar"))->isChecked();
}

void TBrowserForm::ApplyFont()
{
    QFont font(Settings.FontName);
    font.setPointSize(Settings.FontSize);
    font.setBold(Settings.FontBold);
    font.setItalic(Settings.FontItalic);
    const int c = Settings.FontColor;
    // FontColor keeps red in the low byte, then green, then blue: 0x0000FF is pure red.
    const QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(Report), static_cast<QAbstractItemView *>(Icons)}) {
        view->setFont(font);
        QPalette pal = view->palette();
        pal.setColor(QPalette::Text, colour);
        view->setPalette(pal);
    }
}

void TBrowserForm::ChooseFont()
{
    QFontDialog dialog(Report->font(), this);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QFont f = dialog.selectedFont();
    Settings.FontName = f.family();
    // A font sized in pixels reports a point size of -1, so the old size is kept.
    Settings.FontSize = f.pointSize() > 0 ? f.pointSize() : Settings.FontSize;
    Settings.FontBold = f.bold();
    Settings.FontItalic = f.italic();
    ApplyFont();
}

void TBrowserForm::ShowBrowser()
{
    HourglassGuard wait;
    if (QWidget *panel = parentWidget())
        panel->setVisible(true);
    LoadBrowserSettings();
    shown_ = true;
    MainSettings().FileNavigator = true;
    const QString stored = Panel4->text().trimmed();
    // The folder from the settings is tried first; if it is no longer a folder, the program folder
    // is used.
    if (!SetFolder(stored))
        SetFolder(ProgramFolder());
}

void TBrowserForm::HideBrowser()
{
    HourglassGuard wait;
    Timer1->stop();
    StopPreviewDocument();
    // Settings are saved only if the panel was shown and loaded them, so hiding a panel that never
    // loaded cannot overwrite the stored values.
    if (shown_) {
        try {
            SaveBrowserSettings();
        } catch (const std::exception &) {
            // the settings of a hidden panel are not worth a message
        }
    }
    shown_ = false;
    MainSettings().FileNavigator = false;
    if (QWidget *panel = parentWidget())
        panel->setVisible(false);
}

void TBrowserForm::MainWindowClosing()
{
    Timer1->stop();
    StopPreviewDocument();
    if (!shown_)
        return;
    try {
        SaveBrowserSettings();
    } catch (const std::exception &) {
        // the exit goes on; the main settings report their own write errors
    }
}

void TBrowserForm::SetBrowserAlign(int align)
{
    if (align != 1 && align != 4)
        return;
    Settings.Align = align;
    // The align items are in an exclusive action group, so checking one unchecks the other.
    Item(align == 1 ? QStringLiteral("mnAlignLeft") : QStringLiteral("mnAlignRight"))->setChecked(true);
    if (!main_ || !main_->BrowserSplitter() || !main_->BrowserPanel())
        return;
    QSplitter *split = main_->BrowserSplitter();
    QWidget *panel = main_->BrowserPanel();
    const QList<int> before = split->sizes();
    // The panel keeps its current width across the swap; outside a two-pane splitter the stored
    // width is used.
    const int panelWidth = split->indexOf(panel) >= 0 && before.size() == 2 ? before[split->indexOf(panel)] : Settings.Width;
    // insertWidget moves the existing panel: index 0 puts it on the left and index 1 on the right.
    split->insertWidget(align == 1 ? 0 : 1, panel);
    // Only the other pane stretches when the main window is resized.
    split->setStretchFactor(split->indexOf(panel), 0);
    split->setStretchFactor(1 - split->indexOf(panel), 1);
    QList<int> sizes = split->sizes();
    if (sizes.size() == 2) {
        const int total = sizes[0] + sizes[1];
        sizes[split->indexOf(panel)] = panelWidth;
        sizes[1 - split->indexOf(panel)] = std::max(total - panelWidth, 0);
        split->setSizes(sizes);
    }
}

// ---- the list --------------------------------------------------------------------------------------------

QString TBrowserForm::Folder() const
{
    return Model->rootPath();
}

bool TBrowserForm::SetFolder(const QString &folder)
{
    const QString f = folder.trimmed();
    // Blanks and non-folders are refused without touching the list, so callers can fall back, as
    // ShowBrowser does with the program folder.
    if (f.isEmpty() || !QFileInfo(f).isDir())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
    // Inside ChangeSelection, switching the root and clearing the selection produce a single
    // SelectionChanged at the end. selectionDue_ forces that call even if clearing emitted
    // nothing.
    ChangeSelection([&] {
        const QModelIndex root = Model->setRootPath(clean);
        Report->setRootIndex(root);
        Icons->setRootIndex(root);
        Report->selectionModel()->clear();
        selectionDue_ = true;
        FolderChanged(clean);
        UpdateTotals();
    });
    return true;
}

void TBrowserForm::FolderChanged(const QString &folder)
{
    // rootPathChanged also lands here, so the label follows the model.
    const QString text = QStringLiteral(" ") + folder + QStringLiteral(" ");
    Panel4->setText(text);
    Panel4->setToolTip(text);
}

void TBrowserForm::Up()
{
    QDir dir(Folder());
    // cdUp fails at the root, which leaves the list where it is.
    if (dir.cdUp())
        SetFolder(dir.absolutePath());
}

void TBrowserForm::Refresh()
{
    // The model watches the folder itself; a refresh shows it again with the totals and keeps
    // what is still there selected.
    const QStringList selected = SelectedPaths();
    ChangeSelection([&] {
        // Reselects by path, since row numbers can shift after the folder is read again.
        if (SetFolder(Folder()))
            SelectPaths(selected);
    });
}

bool TBrowserForm::FileListWatching() const { return !Model->testOption(QFileSystemModel::DontWatchForChanges); }

void TBrowserForm::SetFileListWatch(bool watching)
{
    if (FileListWatching() == watching)
        return;
    // The option is negative, so watching means clearing DontWatchForChanges.
    Model->setOption(QFileSystemModel::DontWatchForChanges, !watching);
    if (!watching)
        return;
    // The model reads a folder again (and watches it) only when the list comes back to it:
    // leave it for a moment, then show it again with what is still selected.
    const QString folder = Folder();
    const QStringList selected = SelectedPaths();
    ChangeSelection([&] {
        Model->setRootPath(QString());
        if (SetFolder(folder))
            SelectPaths(selected);
    });
}

void TBrowserForm::SetFilter(int index)
{
    // Out-of-range indexes fall back to 0, the first filter.
    if (index < 0 || index > 2)
        index = 0;
    Settings.FileFilter = index;
    Item(QStringLiteral("mnFilter%1").arg(index))->setChecked(true);
    Model->setNameFilters(BrowserNameFilters(index));
    UpdateTotals();
    UpdateSelectionStatus();
}

void TBrowserForm::SetViewStyle(int style)
{
    // Out-of-range styles fall back to 3, the report view.
    if (style < 0 || style > 3)
        style = 3;
    Settings.LastState = style;
    Item(QStringLiteral("Icon%1").arg(style))->setChecked(true);
    if (style == 3) {
        Views->setCurrentWidget(Report);
        return;
    }
    Views->setCurrentWidget(Icons);
    // Style 0 is large icons on an 88x64 grid, style 1 is small icons flowing left to right, and
    // style 2 is the same list flowing top to bottom in columns.
    Icons->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
    Icons->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
    Icons->setFlow(style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    Icons->setWrapping(true);
    Icons->setGridSize(style == 0 ? QSize(88, 64) : QSize());
    Icons->setMovement(QListView::Static);
}

void TBrowserForm::SortBy(int column)
{
    // The Attributes column is not offered; anything outside 0 to 3 sorts by name.
    if (column < 0 || column > 3)
        column = 0;
    Item(QStringLiteral("mnSort%1").arg(column))->setChecked(true);
    Report->sortByColumn(column, Qt::AscendingOrder);
}

void TBrowserForm::SetColumnShown(int column, bool shown)
{
    // Columns 0 and 1 are never hidden. A column shown again comes back 64 pixels wide.
    if (column < 2 || column > 4)
        return;
    Report->setColumnHidden(column, !shown);
    if (shown)
        Report->setColumnWidth(column, 64);
}

QAbstractItemView *TBrowserForm::CurrentView() const
{
    return Views->currentWidget() == Report ? static_cast<QAbstractItemView *>(Report) : Icons;
}

// ---- selection -------------------------------------------------------------------------------------------

std::vector<bool> TBrowserForm::SelectedRows() const
{
    // Read from the selection's ranges: asking row by row whether it is selected would go
    // through every range for every row.
    const QModelIndex root = Report->rootIndex();
    // One flag per row of the listed folder. Ranges under another parent, or not starting at
    // column 0, are skipped.
    std::vector<bool> rows(static_cast<size_t>(std::max(Model->rowCount(root), 0)));
    const QItemSelection selection = Report->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != root || range.left() > 0)
            continue;
        // Range rows are clamped to the row count, in case the model changed since the selection
        // was made.
        for (int row = std::max(range.top(), 0); row <= range.bottom() && row < static_cast<int>(rows.size()); ++row)
            rows[static_cast<size_t>(row)] = true;
    }
    return rows;
}

QStringList TBrowserForm::SelectedPaths() const
{
    const QModelIndex root = Report->rootIndex();
    const std::vector<bool> rows = SelectedRows();
    QStringList paths;
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row])
            paths << Model->filePath(Model->index(static_cast<int>(row), 0, root));
    // Sorted by path, not by list order, so callers get the same order whichever column the list
    // is sorted by.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QString TBrowserForm::SelectedPath() const
{
    const QModelIndex current = Report->selectionModel()->currentIndex();
    // The current row wins when it is selected. Otherwise the alphabetically first selected path
    // is returned, or empty when nothing is selected.
    if (current.isValid() && Report->selectionModel()->isRowSelected(current.row(), current.parent()))
        return Model->filePath(current.siblingAtColumn(0));
    const QStringList all = SelectedPaths();
    return all.isEmpty() ? QString() : all.first();
}

void TBrowserForm::SelectPaths(const QStringList &paths)
{
    const QModelIndex root = Report->rootIndex();
    const QString folder = Folder();
    // The names wanted in the list's folder, with their place among the paths.
    QHash<QString, qsizetype> wanted;
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QString path = QDir::cleanPath(paths[k]);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // Only paths directly inside the listed folder count. /a/b.png gives folder /a and name
        // b.png; a path at the root has its slash at 0, so its folder is "/".
        if (slash < 0 || path.left(slash == 0 ? 1 : slash) != folder)
            continue;
        const QString name = path.mid(slash + 1);
        // A name given twice keeps its first place.
        if (!name.isEmpty() && !wanted.contains(name))
            wanted.insert(name, k);
    }
    // One pass over the rows finds them (looking each path up would search the folder's
    // entries once per path).
    struct Found
    {
        int Row;
        qsizetype Place;
    };
    std::vector<Found> found;
    auto collect = [&] {
        found.clear();
        const int rows = Model->rowCount(root);
        for (int row = 0; row < rows; ++row) {
            const auto it = wanted.constFind(Model->fileName(Model->index(row, 0, root)));
            if (it != wanted.constEnd())
                found.push_back({row, it.value()});
        }
    };
    collect();
    if (found.size() < static_cast<size_t>(wanted.size())) {
        // A folder still being read lists an entry once it is asked for by its path.
        QSet<QString> listed;
        for (const Found &f : found)
            listed.insert(Model->fileName(Model->index(f.Row, 0, root)));
        bool added = false;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (!listed.contains(it.key()) && Model->index(QDir(folder).filePath(it.key())).isValid())
                added = true;
        if (added)
            collect();
    }

    std::vector<bool> rows(static_cast<size_t>(std::max(Model->rowCount(root), 0)));
    QModelIndex current;
    // The current index goes to the found row that came earliest in paths; starting at
    // paths.size() lets any found row win.
    qsizetype currentPlace = paths.size();
    for (const Found &f : found) {
        if (f.Row < 0 || f.Row >= static_cast<int>(rows.size()))
            continue;
        rows[static_cast<size_t>(f.Row)] = true;
        if (f.Place < currentPlace) {
            currentPlace = f.Place;
            current = Model->index(f.Row, 0, root);
        }
    }
    SelectRows(rows, current);
}

void TBrowserForm::SelectRows(const std::vector<bool> &rows, const QModelIndex &current)
{
    // Neighbouring rows make one range, each range spans all columns: the selection model
    // then takes the whole selection at once without merging it range by range.
    const QModelIndex root = Report->rootIndex();
    // The column count is 5, so each range ends at column 4.
    const int lastColumn = Model->columnCount(root) - 1;
    const int count = static_cast<int>(rows.size());
    QItemSelection selection;
    for (int row = 0; row < count;) {
        if (!rows[static_cast<size_t>(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end + 1 < count && rows[static_cast<size_t>(end + 1)])
            ++end;
        // Example: selected rows 2, 3, 4 and 7 give two ranges, 2 to 4 and 7 to 7, each from
        // column 0 to the last column.
        selection.append(QItemSelectionRange(Model->index(row, 0, root), Model->index(end, lastColumn, root)));
        row = end + 1;
    }
    ChangeSelection([&] {
        QItemSelectionModel *sel = Report->selectionModel();
        // Cleared first, so that the model never compares the old selection with the new one.
        if (sel->hasSelection())
            sel->clearSelection();
        if (current.isValid())
            sel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        if (!selection.isEmpty())
            sel->select(selection, QItemSelectionModel::Select);
    });
}

void TBrowserForm::SelectionChanged()
{
    if (selectionHeld_) {
        // A change while the selection is held is only noted; ChangeSelection's release reports it
        // once afterwards.
        selectionDue_ = true;
        return;
    }
    UpdateSelectionStatus();
    UpdatePopupMenu(); // the toolbar's buttons follow the selection too
    if (ScrollBox1->isVisibleTo(this))
        Timer1->start();
}

void TBrowserForm::ChangeSelection(const std::function<void()> &change)
{
    // Nested calls run inside the outer hold, so only the outermost release reports.
    if (selectionHeld_) {
        change();
        return;
    }
    selectionHeld_ = true;
    selectionDue_ = false;
    // The guard releases even when change throws, and calls SelectionChanged only if some change
    // was noted; std::exchange reads and resets the flag in one step.
    const auto release = qScopeGuard([this] {
        selectionHeld_ = false;
        if (std::exchange(selectionDue_, false))
            SelectionChanged();
    });
    change();
}

void TBrowserForm::SelectAll()
{
    // Selecting in either view selects in both, since they share one selection model.
    CurrentView()->selectAll();
}

void TBrowserForm::InvertSelection()
{
    // The other rows, selected in one step (a toggle would split every range of the selection
    // against every other).
    std::vector<bool> rows = SelectedRows();
    // Example: 10 rows with rows 2 and 5 selected become rows 0, 1, 3, 4 and 6 to 9 selected, with
    // the current index kept.
    rows.flip();
    SelectRows(rows, Report->selectionModel()->currentIndex());
}

// ---- commands ----------------------------------------------------------------------------------------------

void TBrowserForm::OpenSelected()
{
    const QString path = SelectedPath();
    if (!path.isEmpty())
        OpenEntry(path);
}

void TBrowserForm::OpenEntry(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isDir()) {
        // Folders are entered, not opened. Program files go to the main window, and only other
        // existing files reach the desktop handler.
        SetFolder(path);
        return;
    }
    if (IsProgramFile(path)) {
        if (OpenInProgram)
            OpenInProgram(path);
        return;
    }
    if (!fi.exists()) {
        ShowError(QStringLiteral("File %1 does not exist !").arg(path));
        return;
    }
    // Executables and launchers are reported, never run.
    if (IsLauncherOrProgram(fi)) {
        ShowMessage(QStringLiteral("%1 is a program or launcher; the file browser does not run programs.").arg(path));
        return;
    }
    if (!OpenWithDesktop || !OpenWithDesktop(path))
        ShowError(QStringLiteral("No program to open %1 was found.").arg(path));
}

void TBrowserForm::LoadPaletteFromSelected()
{
    const QStringList sel = SelectedPaths();
    // Works only with exactly one selected entry. A palette file opens in the program; a palette
    // source goes to LoadPaletteToActive of the installed main services.
    if (sel.size() != 1)
        return;
    const QString path = sel.first();
    if (IsPaletteFile(path)) {
        if (OpenInProgram)
            OpenInProgram(path);
    } else if (IsPaletteSource(path)) {
        if (TMainServices *s = InstalledMainServices())
            s->LoadPaletteToActive(path);
    }
}

void TBrowserForm::ViewWithNotepad()
{
    const QString path = SelectedPath();
    if (path.isEmpty() || !IsTextSpot(path) || !QFileInfo(path).isFile())
        return;
    // When EditorCommand yields no program, the desktop handler opens the file instead; the error
    // message names whichever route failed.
    const TExternalCommand c = EditorCommand(qEnvironmentVariable("VISUAL"), qEnvironmentVariable("EDITOR"), path);
    const bool started = c.Program.isEmpty() ? (OpenWithDesktop && OpenWithDesktop(path))
                                             : (StartProgram && StartProgram(c.Program, c.Arguments));
    if (!started)
        ShowError(c.Program.isEmpty() ? QStringLiteral("No program to open %1 was found.").arg(path)
                                      : QStringLiteral("The editor %1 could not be started.").arg(c.Program));
}

void TBrowserForm::SetWallpaperFromSelected(int mode)
{
    const QStringList sel = SelectedPaths();
    // Needs exactly one picture file and a mode from 0 to 2, matching the menu's Tile, Centered
    // and Stretch items.
    if (sel.size() != 1 || !IsPictureFile(sel.first()) || mode < 0 || mode > 2)
        return;
    const QString path = sel.first();
    if (!AskYesNo(QStringLiteral("Are you sure to set wallpaper ?")))
        return;
    RequireService<IWallpaperService>().SetWallpaperFromPicture(path, mode);
}

void TBrowserForm::Cut()
{
    const QStringList sel = SelectedPaths();
    if (!sel.isEmpty())
        QGuiApplication::clipboard()->setMimeData(FileListMimeData(sel, true));
}

void TBrowserForm::Copy()
{
    const QStringList sel = SelectedPaths();
    if (!sel.isEmpty())
        QGuiApplication::clipboard()->setMimeData(FileListMimeData(sel, false));
}

void TBrowserForm::Paste()
{
    bool cut = false;
    const QStringList files = FileListFromMimeData(QGuiApplication::clipboard()->mimeData(), &cut);
    if (files.isEmpty())
        return;
    QString target = Folder();
    const QString selected = SelectedPath();
    // With a folder selected, the files go into that folder rather than the listed one.
    if (!selected.isEmpty() && QFileInfo(selected).isDir())
        target = selected;
    const TFileOpResult r = BrowserFileOperation(cut ? Qt::MoveAction : Qt::CopyAction, files, target);
    // Cut files are pasted once: they are no longer where the list says.
    if (cut && r.Done > 0)
        QGuiApplication::clipboard()->clear();
    // Refresh runs even after a cancel or failure, so the list shows what actually happened and
    // keeps what remains selected.
    Refresh();
}

void TBrowserForm::DeleteSelected()
{
    const QStringList sel = SelectedPaths();
    if (sel.isEmpty())
        return;
    // The question and the trash-or-delete choice happen inside DeleteEntries; Refresh then drops
    // the entries that are gone.
    DeleteEntries(sel, Settings.SilentDel);
    Refresh();
}

void TBrowserForm::RenameSelected()
{
    const QModelIndex current = Report->selectionModel()->currentIndex();
    // Renaming needs exactly one selected entry and a valid current row; the editor opens on the
    // current row's name.
    if (SelectedPaths().size() != 1 || !current.isValid())
        return;
    CurrentView()->edit(current.siblingAtColumn(0));
}

void TBrowserForm::NewFolder()
{
    const QString path = CreateNewFolder(Folder());
    if (path.isEmpty())
        return;
    const QModelIndex i = Model->index(path);
    // The new folder is selected and put straight into rename mode; if the model gives no index
    // for it, nothing is selected.
    if (i.isValid()) {
        SelectPaths({path});
        CurrentView()->scrollTo(i);
        CurrentView()->edit(i);
    }
}

void TBrowserForm::UpdatePopupMenu()
{
    const QStringList sel = SelectedPaths();
    QStringList ordered = sel;
    const QString first = SelectedPath();
    if (!first.isEmpty()) {
        // The current entry is moved to the front of the list handed to BrowserMenuState.
        ordered.removeAll(first);
        ordered.prepend(first);
    }
    const int clipboardFiles = static_cast<int>(FileListFromMimeData(QGuiApplication::clipboard()->mimeData()).size());
    const TBrowserMenuState s = BrowserMenuState(ordered, clipboardFiles);
    for (int i = 2; i < 5; ++i)
        Item(QLatin1String(kColumnItems[i]))
            ->setChecked(!Report->isColumnHidden(i) && Report->columnWidth(i) > 2);
    Item(QStringLiteral("mnRename"))->setEnabled(s.Rename);
    Item(QStringLiteral("tbRename"))->setEnabled(s.Rename);
    Item(QStringLiteral("mnLoadPalette"))->setEnabled(s.LoadPalette);
    Item(QStringLiteral("mnNotepad"))->setEnabled(s.ViewWithNotepad);
    for (const char *name : {"mnWallpaper", "mnWallpaper0", "mnWallpaper1", "mnWallpaper2"})
        Item(QLatin1String(name))->setEnabled(s.Wallpaper);
    // Cut, Copy and both Delete items share one enabled state.
    for (const char *name : {"mnDelete", "tbDelete", "mnCut", "mnCopy"})
        Item(QLatin1String(name))->setEnabled(s.Delete);
    Item(QStringLiteral("mnPaste"))->setEnabled(s.Paste);
    Item(QStringLiteral("mnPaste"))->setText(s.PasteCaption);
}

// ---- status and preview ------------------------------------------------------------------------------

void TBrowserForm::UpdateTotals()
{
    if (Folder().isEmpty())
        return;
    // FolderTotals computes the totals from the folder path and filter index, not from the model's
    // rows.
    const TFolderTotals t = FolderTotals(Folder(), Settings.FileFilter);
    const QString text = FilesTotalText(t.Count, t.Bytes);
    StatusFiles->setText(text);
    StatusFiles->setToolTip(text);
}

void TBrowserForm::UpdateSelectionStatus()
{
    for (QLabel *l : {StatusSize, StatusSelected}) {
        l->clear();
        l->setToolTip(QString());
    }
    const QString current = SelectedPath();
    // StatusSize shows the current entry only when it is a file. StatusSelected sums the files in
    // the selection, ignoring folders, and stays empty when there are none.
    if (!current.isEmpty() && QFileInfo(current).isFile()) {
        StatusSize->setText(FileSizeText(QFileInfo(current).size()));
        StatusSize->setToolTip(StatusSize->text());
    }
    qint64 count = 0, bytes = 0;
    for (const QString &p : SelectedPaths()) {
        const QFileInfo fi(p);
        if (fi.isFile()) {
            ++count;
            bytes += fi.size();
        }
    }
    if (count > 0) {
        StatusSelected->setText(SelectedTotalText(count, bytes));
        StatusSelected->setToolTip(StatusSelected->text());
    }
    emit SelectionStatusUpdated();
}

void TBrowserForm::PreviewTimer()
{
    // Stopped first, because SetShrink also calls this directly while the timer may be pending.
    Timer1->stop();
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    // A picture is redrawn on every timer run, so a resize or a Shrink toggle takes effect.
    if (IsPictureFile(path))
        ShowPreview();
    const QString modified = ListTimeText(QFileInfo(path).lastModified());
    // Any entry whose path or listed modification time differs from the last preview is previewed
    // again, so a file saved anew refreshes.
    if (path != lastPath_ || modified != lastModified_)
        ShowPreview();
}

void TBrowserForm::StopPreviewDocument()
{
    if (PreviewDocument) {
        PreviewDocument->Stop();
        PreviewDocument.reset();
    }
}

void TBrowserForm::ShowPreview()
{
    // Both views are hidden and any running render is stopped before deciding what to show. The
    // path and time are recorded even when the area is hidden.
    StopPreviewDocument();
    FPreview->hide();
    Image1->hide();
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    lastPath_ = path;
    lastModified_ = ListTimeText(QFileInfo(path).lastModified());
    if (!ScrollBox1->isVisibleTo(this))
        return;
    const QFileInfo fi(path);
    if (!fi.isFile())
        return;
    // Files with a document class are rendered as fractals; other files fall through to the
    // picture branch.
    if (const TDocumentClass *cls = DocumentClassForFile(path); cls && cls->Create) {
        FPreview->show();
        PreviewDocument = cls->Create(FPreview);
        TCustomFractal *doc = PreviewDocument.get();
        doc->LoadFromFile(path);
        if (auto *quat = dynamic_cast<TQuatFractal *>(doc)) {
            // A TQuatFractal loaded with a Block.StepBig other than 200 is stopped, set to 200 and
            // calculated again.
            if (quat->Block.StepBig != 200) {
                quat->Stop();
                quat->Block.StepBig = 200;
                quat->Calculate();
            }
        } else if (dynamic_cast<T3dFractal *>(doc)) {
            // T3dFractal documents get a limit of 300000 iterations.
            doc->SetMaxIter(300000);
        }
        FPreview->update();
        return;
    }
    if (IsPictureFile(path) && !ShowPicture(path))
        Timer1->start(); // a file still being written: try again
}

bool TBrowserForm::ShowPicture(const QString &path)
{
    Image1->clear();
    picture_ = QImage();
    const QByteArray format = PictureFormat(path);
    // An unknown format is not a failure: nothing is shown and no retry follows.
    if (format.isEmpty())
        return true;
    QImageReader reader(path, format);
    reader.setDecideFormatFromContent(true);
    // Auto-transform applies the orientation stored in the image file.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // The unscaled image stays in picture_; eventFilter tests it to know a picture is shown.
    picture_ = image;
    const QFileInfo fi(path);
    QMimeDatabase mimes;
    Image1->setToolTip(PictureHintText(mimes.mimeTypeForFile(path).comment(), image.size(), fi.size(), fi.lastModified()));
    const QSize area = ScrollBox1->viewport()->size();
    // With Shrink to fit on, the picture is scaled to the viewport; it is left as is when the
    // fitted size equals its own.
    if (Item(QStringLiteral("mnShrink"))->isChecked()) {
        const QSize fit = ShrinkToFit(image.size(), area);
        if (fit != image.size())
            image = ShrunkPicture(image, fit);
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    Image1->setPixmap(pixmap);
    // A fixed size lets the scroll area scroll a picture larger than the viewport.
    Image1->setFixedSize(pixmap.size());
    Image1->show();
    return true;
}

void TBrowserForm::SetPreviewVisible(bool visible)
{
    Settings.ImageViewer = visible;
    Item(QStringLiteral("mnPreviewArea"))->setChecked(visible);
    // Hiding the area stops any pending preview and running render. Showing it waits for the next
    // click or selection change to fill it.
    if (!visible) {
        Timer1->stop();
        StopPreviewDocument();
        FPreview->hide();
    }
    ScrollBox1->setVisible(visible);
}

void TBrowserForm::SetShrink(bool on)
{
    Settings.ImageShrink = on;
    Item(QStringLiteral("mnShrink"))->setChecked(on);
    // Clearing lastPath_ makes PreviewTimer redraw the current entry even when it is unchanged.
    lastPath_.clear();
    if (!SelectedPath().isEmpty())
        RunGuarded([this] { PreviewTimer(); });
}

bool TBrowserForm::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport resize redraws only a shrunk picture that is in view, and does so through the
    // debounce timer, so a drag-resize redraws once it pauses.
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize && Image1->isVisible() &&
        !picture_.isNull() && Item(QStringLiteral("mnShrink"))->isChecked())
        Timer1->start();
    return QWidget::eventFilter(watched, event);
}

// ---- keys ------------------------------------------------------------------------------------------------------

bool TBrowserForm::ViewShortcutOverride(QKeyEvent *e) const
{
    // The keypad modifier is ignored, so keypad Enter acts like Return.
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    const int k = e->key();
    // The keys claimed here must match ViewKey's dispatch: Return, Enter, Backspace and F2 alone;
    // Ctrl with X, C, V, A, Delete or F4; Alt with N or R.
    if (m == Qt::NoModifier)
        return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Backspace || k == Qt::Key_F2;
    if (m == Qt::ControlModifier)
        return k == Qt::Key_X || k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_A || k == Qt::Key_Delete ||
               k == Qt::Key_F4;
    if (m == Qt::AltModifier)
        return k == Qt::Key_N || k == Qt::Key_R;
    return false;
}

bool TBrowserForm::ViewKey(QAbstractItemView *, QKeyEvent *e)
{
    if (!ViewShortcutOverride(e))
        return false;
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    const int k = e->key();
    RunGuarded([&] {
        if (m == Qt::NoModifier) {
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                // Return opens only when exactly one entry is selected.
                if (SelectedPaths().size() == 1)
                    OpenSelected();
            } else if (k == Qt::Key_Backspace) {
                Up();
            } else if (k == Qt::Key_F2) {
                RenameSelected();
            }
        } else if (m == Qt::ControlModifier) {
            switch (k) {
            case Qt::Key_X: Cut(); break;
            case Qt::Key_C: Copy(); break;
            case Qt::Key_V: Paste(); break;
            case Qt::Key_A: SelectAll(); break;
            case Qt::Key_Delete: DeleteSelected(); break;
            case Qt::Key_F4: ViewWithNotepad(); break;
            default: break;
            }
        } else if (k == Qt::Key_N) {
            NewFolder();
        } else {
            Refresh();
        }
    });
    // The key is accepted even when its command did nothing, so the base view never sees it.
    e->accept();
    return true;
}

// ---- drag and drop ------------------------------------------------------------------------------------------

Qt::DropAction TBrowserForm::DropEffect(Qt::DropActions offered, Qt::KeyboardModifiers modifiers) const
{
    // Copy is chosen when only copy is offered, when Ctrl is held, or when move is not offered at
    // all; otherwise the files are moved.
    if (offered == Qt::CopyAction || (modifiers & Qt::ControlModifier) || !(offered & Qt::MoveAction))
        return Qt::CopyAction;
    return Qt::MoveAction;
}

QString TBrowserForm::DropTargetAt(QAbstractItemView *view, const QPoint &pos) const
{
    const QModelIndex i = view ? view->indexAt(pos) : QModelIndex();
    // A drop on a folder row goes into that folder; a drop anywhere else goes into the listed
    // folder.
    if (i.isValid() && Model->isDir(i))
        return Model->filePath(i);
    return Folder();
}

void TBrowserForm::ViewDragMove(QAbstractItemView *view, QDragMoveEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const QModelIndex i = view->indexAt(pos);
    if (i.isValid() && Model->isDir(i))
        Report->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    e->setDropAction(DropEffect(e->possibleActions(), e->modifiers()));
    e->accept();
}

void TBrowserForm::ViewDrop(QAbstractItemView *view, QDropEvent *e)
{
    const QStringList files = FileListFromMimeData(e->mimeData());
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    const Qt::DropAction effect = DropEffect(e->possibleActions(), e->modifiers());
    const QString target = DropTargetAt(view, e->position().toPoint());
    // The drop is accepted with the chosen effect before any file is touched.
    e->setDropAction(effect);
    e->accept();
    // The files are moved once the drop has ended, so that no question runs inside the drag.
    QPointer<TBrowserForm> self(this);
    QTimer::singleShot(0, this, [self, files, effect, target] {
        if (self)
            RunGuarded([&] { self->DropFiles(files, effect, target); });
    });
}

void TBrowserForm::DropFiles(const QStringList &files, Qt::DropAction effect, const QString &target)
{
    BrowserFileOperation(effect, files, target);
    Refresh();
}

void TBrowserForm::ViewStartDrag()
{
    const QStringList sel = SelectedPaths();
    if (sel.isEmpty())
        return;
    auto *drag = new QDrag(CurrentView());
    drag->setMimeData(FileListMimeData(sel, false));
    // While the files leave the list, the main window takes no drop of its own.
    const bool mainAccepts = main_ && main_->acceptDrops();
    if (main_)
        main_->setAcceptDrops(false);
    // exec blocks until the drag ends, offering copy and move with copy as the default.
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (main_)
        main_->setAcceptDrops(mainAccepts);
    // Only a completed move changes this folder, so only then is the list refreshed.
    if (done == Qt::MoveAction)
        Refresh();
}

// ---- the service ------------------------------------------------------------------------------------------------

namespace {

class TFileBrowserService : public IFileBrowser
{
public:
    void AttachMainWindow(TMVMainForm *mainWindow) override
    {
        // A different main window drops the pointer to the old form; the form itself is not
        // deleted here.
        if (form_ && main_ != mainWindow)
            form_.clear();
        main_ = mainWindow;
    }
    void SetBrowserVisible(bool visible) override
    {
        // A panel that was never made need not be made to stay hidden.
        TBrowserForm *form = visible ? Form() : form_.data();
        if (!form)
            return;
        if (visible)
            form->ShowBrowser();
        else
            form->HideBrowser();
    }
    void MainWindowClosing() override
    {
        if (form_)
            form_->MainWindowClosing();
    }
    void SetFileListWatch(bool watching) override
    {
        if (form_)
            form_->SetFileListWatch(watching);
    }
    QString ListFolder() const
    {
        // Empty while the panel is hidden, so callers get a folder only from a visible list.
        return form_ && form_->IsShown() ? form_->Folder() : QString();
    }
    TBrowserForm *Form()
    {
        if (form_)
            return form_;
        if (!main_ || !main_->BrowserPanel())
            return nullptr;
        QWidget *panel = main_->BrowserPanel();
        // The panel gets a margin-free vertical layout if it has none, and the form is added to
        // it.
        if (!panel->layout()) {
            auto *layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        form_ = new TBrowserForm(main_, panel);
        panel->layout()->addWidget(form_);
        return form_;
    }

private:
    QPointer<TMVMainForm> main_;
    QPointer<TBrowserForm> form_;
};

} // namespace

void RegisterBrowserForm()
{
    auto service = std::make_shared<TFileBrowserService>();
    RegisterService<IFileBrowser>(service);
    // The main services hold only a weak reference, so once the service is gone the query returns
    // empty instead of reaching a destroyed object.
    std::weak_ptr<TFileBrowserService> weak = service;
    MainServices().BrowserFolder = [weak] {
        const auto s = weak.lock();
        return s ? s->ListFolder() : QString();
    };
}
