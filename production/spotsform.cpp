/*
 * A zoom-animation editor window: the user builds a list of nodes, each an X, Y, width and frame
 * count, taken from the owning fractal window's view. The nodes can be inserted, deleted, saved to
 * and loaded from .fra files, and handed to TAVISetup for rendering. Toolbar actions, context-menu
 * items and drops all edit project_ and then call Changed, which rebuilds the list, reselects a
 * row and refreshes the status panels and command states. A static list of open editors lets
 * EditorOf find a window's editor. Position, column widths and bar layout are read at construction
 * and written once at close.
 */
#include "production/spotsform.h"

#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/pictograms.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/toolwindows.h"
#include "app/toolbarrows.h"
#include "app/topmostmanager.h"
#include "engine/customfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/inifile.h"
#include "production/avisetup.h"
#include "production/filedrop.h"

#include <QHash>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// Section name used for this editor's entries in both fractal.ini and toolbars.ini.
const QString kSection = QStringLiteral("SpotsForm");
// Default widths of the five columns: X, Y, Width, Fr. and Speed.
const int kColumnDefaults[5] = {120, 120, 120, 48, 72};

QString SettingsFile() { return ProfileFolder + QStringLiteral("fractal.ini"); }
QString ToolbarsFile() { return ProfileFolder + QStringLiteral("toolbars.ini"); }

// Every editor that is open, so the main window's project opening finds the one of a window.
QList<QPointer<TSpotsForm>> &Editors()
{
    // QPointer entries become null once their editor is destroyed; the destructor removes its own
    // entry and any null ones.
    static QList<QPointer<TSpotsForm>> list;
    return list;
}

// The same filter is used for opening and for saving.
const QString kFraFilter = QStringLiteral("Fractal animation files (*.fra)");

} // namespace

// ---- TFrameCount --------------------------------------------------------------------------------

TFrameCount::TFrameCount(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Frames"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Frame count:"), this));
    SpinEdit1 = new QSpinBox(this);
    // Allows 1 to 999 frames per interval, stepping by 5. Ok is the default button, so Enter
    // accepts.
    SpinEdit1->setRange(1, 999);
    SpinEdit1->setSingleStep(5);
    row->addWidget(SpinEdit1);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Screen-centred, not over the editor that opens it.
    CentreOnScreen(this);
}

// ---- TSpotsForm ---------------------------------------------------------------------------------

TSpotsForm *TSpotsForm::CreateForFractal(TCustomFractalForm *owner, TCustomFractal *document)
{
    // Always makes a new editor. To find an existing one, use EditorOf.
    return new TSpotsForm(owner, document);
}

// Skips dead pointers and editors that have already started closing (closed_ is set in
// closeEvent), so a closing editor is never returned. Returns null when the window has none.
TSpotsForm *TSpotsForm::EditorOf(const TCustomFractalForm *owner)
{
    for (const QPointer<TSpotsForm> &e : Editors())
        if (e && !e->closed_ && e->owner_ == owner)
            return e;
    return nullptr;
}

// A main window used as a plain child widget, so the editor can hold toolbars. Rows places the
// bars in rows again on every resize.
class TSpotsForm::TBarHost : public QMainWindow
{
public:
    explicit TBarHost(QWidget *parent) : QMainWindow(parent)
    {
        setWindowFlags(Qt::Widget); // a main window always starts as a window of its own
    }
    TToolBarRows Rows{this};

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QMainWindow::resizeEvent(e);
        // The base class resizes first, so the rows are arranged for the new width.
        Rows.Arrange();
    }
};

// A tool window that deletes itself on close. hadOwner_ records whether an owner was given at all,
// so Document can tell an owner that has since gone from no owner.
TSpotsForm::TSpotsForm(TCustomFractalForm *owner, TCustomFractal *document)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinMaxButtonsHint),
      owner_(owner), document_(document), hadOwner_(owner != nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("SpotsForm"));
    setWindowTitle(QStringLiteral("Zoom animation: ") + (document ? document->FileName : QString()));
    setMinimumSize(500, 300);
    BuildWindow();
    setAcceptDrops(true);
    Editors().append(this);
    TopMostAdd(this);
    // Must follow BuildWindow, because reading the settings sizes the columns and loads the bar
    // layout into widgets built there.
    ReadSettings();
}

TSpotsForm::~TSpotsForm()
{
    TopMostRemove(this);
    Editors().removeAll(QPointer<TSpotsForm>(this));
    // Entries nulled by other editors' destruction are cleared here as well.
    Editors().removeAll(QPointer<TSpotsForm>());
}

void TSpotsForm::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bar's commands in four bars that wrap into rows to fit the editor's width.
    barHost_ = new TBarHost(this);
    // All four bars share one title and differ only by object name.
    auto newBar = [this](const char *name) {
        auto *b = new QToolBar(QStringLiteral("Zoom animation"), barHost_);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        barHost_->addToolBar(Qt::TopToolBarArea, b);
        return b;
    };
    bar_ = newBar("ZoomAnimationBar");
    QToolBar *bar = bar_;
    // Each command with its picture; the hint names it.
    const QHash<QString, QString> pictures = {
        {QStringLiteral("tbOpen"), QStringLiteral("document-open")},
        {QStringLiteral("tbSave"), QStringLiteral("document-save")},
        {QStringLiteral("tbAdd"), QStringLiteral("mv-node-add")},
        {QStringLiteral("tbInsert"), QStringLiteral("mv-node-insert")},
        {QStringLiteral("tbMiddle"), QStringLiteral("mv-node-middle")},
        {QStringLiteral("tbDelete"), QStringLiteral("mv-node-delete")},
        {QStringLiteral("tbFrames"), QStringLiteral("mv-frames-count")},
        {QStringLiteral("tbDraw"), QStringLiteral("mv-draw-spot")},
        {QStringLiteral("tbStart"), QStringLiteral("mv-anim-zoom")},
        {QStringLiteral("tbClose"), QStringLiteral("window-close")}};
    // add captures bar by reference, so after each "bar = newBar(...)" the following commands land
    // on the new bar. The object name given here is what Action looks up later. A name missing
    // from the table gives Pictogram an empty string.
    auto add = [this, &bar, &pictures](const char *name, const QString &text, const QString &hint,
                                       void (TSpotsForm::*slot)()) {
        QAction *a = bar->addAction(Pictogram(pictures.value(QLatin1String(name))), text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([&] { (this->*slot)(); }); });
        return a;
    };
    add("tbOpen", QStringLiteral("Open project"), QString::fromUtf8("Open «Zoom animation» project (*.fra)"),
        &TSpotsForm::OpenProject);
    add("tbSave", QStringLiteral("Save project"), QStringLiteral("Save project"), &TSpotsForm::SaveProject);
    bar = newBar("ZoomNodesBar");
    add("tbAdd", QStringLiteral("Add node"),
        QStringLiteral("You must add two or more nodes to render animation.\r\n \r\nAnimation will show moving "
                       "from the first node to second, \r\nthen from the second to third, ets. Count of frames "
                       "can be\r\nspecified for the each interval (default - 10)."),
        &TSpotsForm::AddNode);
    add("tbInsert", QStringLiteral("Insert node"), QStringLiteral("Insert node before selected"),
        &TSpotsForm::InsertNode);
    add("tbMiddle", QStringLiteral("Insert middle node"),
        QStringLiteral("This button will insert a node after the selected\r\nwith the \"middle\" value of the "
                       "parameters."),
        &TSpotsForm::InsertMiddleNode);
    bar = newBar("ZoomNodeEditBar");
    add("tbDelete", QStringLiteral("Delete node"), QStringLiteral("Delete selected node"), &TSpotsForm::DeleteNode);
    add("tbFrames", QStringLiteral("Frames count"), QStringLiteral("Change the count of frames for selected interval"),
        &TSpotsForm::FramesCount);
    add("tbDraw", QStringLiteral("Draw selected"), QStringLiteral("Draw selected node in the main window"),
        &TSpotsForm::DrawSelected);
    bar = newBar("ZoomRunBar");
    // The spline index goes to TAVISetup::CreateForNodes in Start; showEvent resets it to the
    // first entry.
    tbSpline_ = new QComboBox(bar);
    tbSpline_->setObjectName(QStringLiteral("tbSpline"));
    tbSpline_->addItems({QStringLiteral("Line spline"), QStringLiteral("Square spline"), QStringLiteral("Cube spline")});
    tbSpline_->setToolTip(QString::fromUtf8("Choose the «zooming spline» mode"));
    bar->addWidget(tbSpline_);
    QAction *start =
        add("tbStart", QStringLiteral("Start"), QStringLiteral("Start rendering of the animation"), &TSpotsForm::Start);
    // The one command of the bar that shows its caption beside its picture.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(start)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addSeparator();
    QAction *close = bar->addAction(Pictogram(pictures.value(QStringLiteral("tbClose"))), QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("tbClose"));
    close->setToolTip(QStringLiteral("Close"));
    // Close is wired straight to close(), not through RunGuarded.
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The bar host takes all the extra height. The list is its central widget, so the list grows
    // with the window.
    layout->addWidget(barHost_, 1);

    // Single-row selection without editing. Each row keeps its node's index in column 0's UserRole
    // data, which Selected reads.
    listView1_ = new QTreeWidget(this);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setRootIsDecorated(false);
    listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView1_->setHeaderLabels({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Width"),
                                 QStringLiteral("Fr."), QStringLiteral("Speed (dW)")});
    listView1_->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    listView1_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The status shows the selection 1-based: node index 0 appears as "Selected: 1".
    connect(listView1_, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateCommands();
        const int s = Selected();
        status_[1]->setText(QStringLiteral("Selected: ") + (s >= 0 ? QString::number(s + 1) : QString()));
    });
    connect(listView1_, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { DrawSelected(); }); });
    barHost_->setCentralWidget(listView1_);

    // Item states are set by PreparePopup just before the menu opens.
    popup_ = new QMenu(this);
    mnDraw_ = popup_->addAction(QStringLiteral("Draw selected node"));
    popup_->setDefaultAction(mnDraw_);
    connect(mnDraw_, &QAction::triggered, this, [this] { RunGuarded([this] { DrawSelected(); }); });
    QAction *mnAdd = popup_->addAction(QStringLiteral("Add node"));
    mnAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    connect(mnAdd, &QAction::triggered, this, [this] { RunGuarded([this] { AddNode(); }); });
    mnInsert_ = popup_->addAction(QStringLiteral("Insert node"));
    mnInsert_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    connect(mnInsert_, &QAction::triggered, this, [this] { RunGuarded([this] { InsertNode(); }); });
    mnDelete_ = popup_->addAction(QStringLiteral("Delete selected"));
    mnDelete_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(mnDelete_, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteNode(); }); });
    mnFrames_ = popup_->addAction(QStringLiteral("Frames count"));
    mnFrames_->setShortcut(QKeySequence(Qt::Key_F5));
    connect(mnFrames_, &QAction::triggered, this, [this] { RunGuarded([this] { FramesCount(); }); });
    mnStart_ = popup_->addAction(QStringLiteral("Start rendering"));
    mnStart_->setShortcut(QKeySequence(Qt::Key_F9));
    connect(mnStart_, &QAction::triggered, this, [this] { RunGuarded([this] { Start(); }); });
    popup_->addSeparator();
    QAction *exit = popup_->addAction(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // The shortcuts work while the editor has the focus.
    for (QAction *a : popup_->actions())
        if (!a->shortcut().isEmpty()) {
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
    connect(listView1_, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PreparePopup();
        popup_->popup(listView1_->viewport()->mapToGlobal(p));
    });

    // Panels: 0 node count, 1 selection, 2 total frames, and 3 the spline advice, which takes the
    // remaining width.
    auto *status = new QStatusBar(this);
    for (int i = 0; i < 4; ++i) {
        status_[i] = new QLabel(status);
        status->addWidget(status_[i], i == 3 ? 1 : 0);
    }
    layout->addWidget(status);
}

// Starts from the defaults. If reading fails partway, the values read before the failure stay and
// the rest keep their defaults.
void TSpotsForm::ReadSettings()
{
    int left = 0, top = 0, width = 500, height = 400;
    int columns[5];
    std::copy(std::begin(kColumnDefaults), std::end(kColumnDefaults), columns);
    try {
        const IniFile ini(SettingsFile());
        left = ini.readInteger(kSection, QStringLiteral("Left"), 0);
        top = ini.readInteger(kSection, QStringLiteral("Top"), 0);
        width = ini.readInteger(kSection, QStringLiteral("Width"), 500);
        height = ini.readInteger(kSection, QStringLiteral("Height"), 400);
        for (int i = 0; i < 5; ++i)
            columns[i] = ini.readInteger(kSection, QStringLiteral("Column%1").arg(i), kColumnDefaults[i]);
    } catch (const std::exception &) {
        // An unreadable settings file leaves the defaults.
    }
    // The size is raised to at least 500 × 300, the minimum size; a stored width of 420 becomes
    // 500.
    RestorePlace(this, QPoint(left, top), QSize(std::max(width, 500), std::max(height, 300)));
    barHost_->Rows.LoadFrom(ToolbarsFile(), kSection);
    // Stored widths are kept within 8..2000; a 0 becomes 8.
    for (int i = 0; i < 5; ++i)
        listView1_->setColumnWidth(i, std::clamp(columns[i], 8, 2000));
}

// Writes nothing when autosave is off. The bar layout is written only with SaveToolbars and the
// position only with SaveLastPos; column widths are written whenever autosave is on. With
// auto-flush off, all writes reach the file together at updateFile.
void TSpotsForm::WriteSettings()
{
    if (!MainSettings().Autosave)
        return;
    if (MainSettings().SaveToolbars)
        barHost_->Rows.SaveTo(ToolbarsFile(), kSection);
    IniFile ini(SettingsFile());
    ini.setAutoFlush(false);
    if (MainSettings().SaveLastPos) {
        const QPoint place = StoredPlace(this);
        ini.writeInteger(kSection, QStringLiteral("Left"), place.x());
        ini.writeInteger(kSection, QStringLiteral("Top"), place.y());
        ini.writeInteger(kSection, QStringLiteral("Width"), width());
        ini.writeInteger(kSection, QStringLiteral("Height"), height());
    }
    for (int i = 0; i < 5; ++i)
        ini.writeInteger(kSection, QStringLiteral("Column%1").arg(i), listView1_->columnWidth(i));
    ini.updateFile();
}

// ---- list, status and commands --------------------------------------------------------------------

int TSpotsForm::Selected() const
{
    // Returns the node index stored on the row, or -1 with nothing selected.
    const QList<QTreeWidgetItem *> items = listView1_->selectedItems();
    if (items.isEmpty())
        return -1;
    return items.front()->data(0, Qt::UserRole).toInt();
}

// A row out of range, such as -1, just leaves nothing selected.
void TSpotsForm::Select(int row)
{
    listView1_->clearSelection();
    if (row >= 0 && row < listView1_->topLevelItemCount()) {
        QTreeWidgetItem *item = listView1_->topLevelItem(row);
        item->setSelected(true);
        listView1_->setCurrentItem(item);
        listView1_->scrollToItem(item);
    }
}

// Rebuilds every row with the list's signals blocked, so clearing does not fire the selection
// handler; callers select and refresh afterwards. Frames and speed describe the interval to the
// next node, so the last row leaves them blank. With three nodes, rows 0 and 1 show them and row 2
// does not.
void TSpotsForm::RefreshNodeList()
{
    listView1_->setUpdatesEnabled(false);
    const QSignalBlocker block(listView1_);
    listView1_->clear();
    const std::vector<TNode> &nodes = project_.Nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TNode &n = nodes[i];
        auto *item = new QTreeWidgetItem(listView1_);
        item->setText(0, ZoomValueText(n.X));
        item->setText(1, ZoomValueText(n.Y));
        item->setText(2, ZoomValueText(n.W));
        if (i + 1 < nodes.size()) {
            // Padded to three characters, so " 10" and "100" line up in the centred column.
            item->setText(3, QString::asprintf("%3d", n.Frames));
            item->setText(4, ZoomSpeedText(n, nodes[i + 1]));
        }
        item->setTextAlignment(3, Qt::AlignCenter);
        item->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    listView1_->setUpdatesEnabled(true);
}

void TSpotsForm::UpdateStatus()
{
    status_[0]->setText(QStringLiteral("Nodes: ") + QString::number(project_.Count()));
    status_[2]->setText(QStringLiteral("Total frames: ") + QString::number(project_.TotalFrames()));
    status_[3]->setText(project_.SplineAdvice());
    const int s = Selected();
    status_[1]->setText(QStringLiteral("Selected: ") + (s >= 0 ? QString::number(s + 1) : QString()));
}

void TSpotsForm::UpdateCommands()
{
    // The toolbar states come from the node count and the selection. The context menu uses its own
    // rules in PreparePopup.
    const TZoomCommandStates s = ZoomCommandStates(project_.Count(), Selected());
    Action("tbAdd")->setEnabled(s.Add);
    Action("tbInsert")->setEnabled(s.Insert);
    Action("tbMiddle")->setEnabled(s.Middle);
    Action("tbDelete")->setEnabled(s.Delete);
    Action("tbFrames")->setEnabled(s.Frames);
    Action("tbStart")->setEnabled(s.Start);
    Action("tbDraw")->setEnabled(s.Draw);
    Action("tbSave")->setEnabled(s.Save);
}

void TSpotsForm::PreparePopup()
{
    // Insert, delete and draw need a selection. Frames needs a selection and at least two nodes,
    // and start needs at least two nodes. Add and Exit are never disabled.
    const bool selected = Selected() >= 0;
    const int count = project_.Count();
    mnInsert_->setEnabled(selected);
    mnDelete_->setEnabled(selected);
    mnDraw_->setEnabled(selected);
    mnFrames_->setEnabled(selected && count > 1);
    mnStart_->setEnabled(count > 1);
}

QString TSpotsForm::StatusText(int panel) const
{
    // A panel outside 0..3 gives an empty string.
    return panel >= 0 && panel < 4 ? status_[panel]->text() : QString();
}

QAction *TSpotsForm::Action(const char *name) const
{
    // Looks the action up among this window's children by the object name given in add.
    return findChild<QAction *>(QLatin1String(name));
}

// The common tail of every edit. Selecting comes before the status and command updates because
// both read the selection; a negative row leaves nothing selected.
void TSpotsForm::Changed(int select)
{
    RefreshNodeList();
    Select(select);
    UpdateStatus();
    UpdateCommands();
}

TCustomFractal *TSpotsForm::Document() const
{
    // While the owner exists, its fractal is used. An editor whose owner has gone gets null rather
    // than the old document_; only an editor made without an owner uses document_.
    if (owner_)
        return owner_->Fractal.get();
    return hadOwner_ ? nullptr : document_;
}

TNode TSpotsForm::CurrentView() const
{
    // Takes X, Y and W from the document's view when there is one. Every new node gets
    // kNewNodeFrames frames.
    TNode n;
    if (TCustomFractal *d = Document()) {
        n.X = d->ViewX;
        n.Y = d->ViewY;
        n.W = d->ViewW;
    }
    n.Frames = kNewNodeFrames;
    return n;
}

void TSpotsForm::AddNode()
{
    // A negative row means nothing was added, so the list is left alone.
    const int row = project_.Add(CurrentView());
    if (row >= 0)
        Changed(row);
}

void TSpotsForm::InsertNode()
{
    // The node goes before the selected one; what a missing selection (-1) does is up to
    // project_.Insert.
    const int row = project_.Insert(Selected(), CurrentView());
    if (row >= 0)
        Changed(row);
}

void TSpotsForm::InsertMiddleNode()
{
    const int row = project_.InsertMiddle(Selected());
    if (row >= 0)
        Changed(row);
}

void TSpotsForm::DeleteNode()
{
    const int selected = Selected();
    if (selected < 0)
        return;
    // Delete returns the row to select next, which Changed passes on to Select.
    Changed(project_.Delete(selected));
}

void TSpotsForm::FramesCount()
{
    const int s = Selected();
    if (s < 0)
        return;
    TFrameCount dialog(this);
    // The dialog starts with the selected node's count, which is the count of the interval from
    // that node to the next.
    dialog.SpinEdit1->setValue(project_.Nodes[static_cast<size_t>(s)].Frames);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    project_.SetFrames(s, dialog.SpinEdit1->value());
    Changed(s);
}

void TSpotsForm::DrawSelected()
{
    const int s = Selected();
    TCustomFractal *d = Document();
    if (s < 0 || !d)
        return;
    const TNode &n = project_.Nodes[static_cast<size_t>(s)];
    // Moves the owning window's view to the selected node's coordinates.
    d->SetCoords(n.X, n.Y, n.W);
}

void TSpotsForm::Start()
{
    TCustomFractal *d = Document();
    // Rendering needs at least two nodes, that is one interval, and a document.
    if (project_.Count() < 2 || !d)
        return;
    // The setup dialog is owned here and deleted when Start returns, after its modal run.
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForNodes(this, tbSpline_->currentIndex(), project_.Nodes, d));
    setup->SetFrameCount(project_.TotalFrames());
    setup->EnableMask = 1;
    setup->AnimationKind = akZoom;
    RunModal(*setup);
}

void TSpotsForm::SaveProject()
{
    TCustomFractal *d = Document();
    if (!d || project_.Count() == 0)
        return;
    // The first save suggests today's date as yyyy-MM-dd; later saves suggest the last full path
    // chosen.
    if (saveName_.isEmpty())
        saveName_ = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    FileRequest r;
    r.caption = QStringLiteral("Save current project into FRA-file");
    r.filter = kFraFilter;
    r.defaultSuffix = QStringLiteral("fra");
    r.folder = saveFolder_;
    r.fileName = saveName_;
    r.mustExist = false;
    QString name = prompts().saveFileName(r);
    if (name.isEmpty())
        return;
    // Only a name without a suffix gets ".fra": "spring" becomes "spring.fra", while "a.b" keeps
    // its suffix "b".
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".fra");
    if (!MayWriteOver(name))
        return;
    saveFolder_ = QFileInfo(name).absolutePath();
    saveName_ = name;
    SaveZoomProject(name, *d, project_.Nodes);
    // Cleared only after SaveZoomProject returns, so a save that throws leaves the project marked
    // as modified.
    project_.Modified = false;
}

void TSpotsForm::OpenProject()
{
    FileRequest r;
    r.caption = QStringLiteral("Load project from FRA file");
    r.filter = kFraFilter;
    r.defaultSuffix = QStringLiteral("fra");
    r.folder = openFolder_;
    r.mustExist = false;
    const QString chosen = prompts().openFileName(r);
    if (chosen.isEmpty())
        return;
    openFolder_ = QFileInfo(chosen).absolutePath();
    // The chosen name is passed through ZoomProjectFileName, and the result is then checked to
    // exist, with an error when it does not.
    const QString name = ZoomProjectFileName(chosen);
    if (!QFileInfo(name).isFile()) {
        ShowError(QStringLiteral("File ") + name + QStringLiteral(" not found !"));
        return;
    }
    LoadProject(name);
}

void TSpotsForm::LoadProject(const QString &fileName)
{
    // Asks only when there are nodes with unsaved changes. Any answer but Yes keeps the current
    // project.
    if (project_.Count() > 0 && project_.Modified &&
        prompts().message(windowTitle(),
                          QStringLiteral("Current project was changed. Do you want to load another project?"),
                          PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
        return;
    // Read completely first: a damaged file leaves the list as it was.
    std::vector<TNode> nodes;
    QString notice;
    // A read that fails leaves project_ untouched, because nodes is assigned only after a
    // successful guarded read.
    if (!RunGuarded([&] { nodes = ReadZoomNodes(IniFile(fileName), &notice); }))
        return;
    project_.Nodes = std::move(nodes);
    project_.Modified = false;
    // Selects the first node, or nothing when the file held none.
    Changed(project_.Count() > 0 ? 0 : -1);
    if (!notice.isEmpty())
        ShowMessage(notice);
}

void TSpotsForm::DropFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    // Only the first file counts. Its name may contain ".FRA" anywhere, in any case, so
    // "x.fra.bak" is taken too.
    if (QFileInfo(files.front()).fileName().toUpper().contains(QStringLiteral(".FRA")))
        LoadProject(files.front());
}

// ---- window events ----------------------------------------------------------------------------

void TSpotsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events from the window system are skipped. Only a show by the program resets the
    // status, the spline choice, the list and the modified flag.
    if (event->spontaneous())
        return;
    for (QLabel *l : status_)
        l->clear();
    tbSpline_->setCurrentIndex(0);
    RefreshNodeList();
    UpdateStatus();
    UpdateCommands();
    project_.Modified = false;
}

void TSpotsForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Each time the editor becomes active, the owner's MDI frame is raised if it has one;
    // otherwise the owner itself is raised.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && owner_) {
        // The owning window comes up beside the editor without taking the focus.
        QWidget *frame = qobject_cast<QMdiSubWindow *>(owner_->parentWidget());
        (frame ? frame : owner_.data())->raise();
    }
}

void TSpotsForm::closeEvent(QCloseEvent *event)
{
    // closed_ makes the close steps run once even when close is requested again. It also hides the
    // editor from EditorOf before WA_DeleteOnClose deletes it.
    if (!closed_) {
        closed_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The settings write runs guarded, so a failed write does not stop the owner being told
        // and the window closing.
        RunGuarded([this] { WriteSettings(); });
        QApplication::restoreOverrideCursor();
        if (owner_)
            PerformUmMessage(owner_, UM_TOOL_CLOSED, static_cast<qintptr>(TToolWindow::ZoomAnimation));
        TopMostRemove(this);
        setAcceptDrops(false);
    }
    QWidget::closeEvent(event);
}

void TSpotsForm::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFileDrag(event);
}

void TSpotsForm::dropEvent(QDropEvent *event)
{
    QStringList files;
    if (!TakeDroppedFiles(event, files))
        return;
    // Read after the drop has ended, so no question runs inside the drag.
    QPointer<TSpotsForm> self(this);
    // Runs on the next pass of the event loop. The QPointer check skips the load when the editor
    // was destroyed in between; the file list is copied into the lambda.
    QTimer::singleShot(0, this, [self, files] {
        if (self)
            RunGuarded([&] { self->DropFiles(files); });
    });
}
