/*
 * Implements the IFS morph tool window. It holds an ordered list of nodes, each an IFS map set
 * with a frame count and an iteration count. The nodes are shown as rows of a tree widget kept
 * index-for-index in step with nodes_. Nodes come from the owning document at construction, and
 * from .ifs or .fri files that are parsed and then confirmed in the small TAVIifs2 dialog.
 * Clicking a row copies its maps into the document and renders them. Make movie sums the frames
 * and hands the nodes to TAVISetup as an akIFS animation. The window position is saved to
 * fractal.ini on close.
 */
#include "production/aviifs.h"

#include "app/customfractalform.h"
#include "app/mainsettings.h"
#include "app/profilefolder.h"
#include "app/screenplace.h"
#include "app/toolwindows.h"
#include "app/topmostmanager.h"
#include "engine/globals.h"
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "kinds/ifsfile.h"
#include "platform/inifile.h"
#include "production/avisetup.h"
#include "production/filedrop.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const QString kIFS = QStringLiteral("IFS");
const QString kIFSForm = QStringLiteral("IFSForm");
// Built on every call from ProfileFolder, so each read or write uses the folder's current value.
QString SettingsFile() { return ProfileFolder + QStringLiteral("fractal.ini"); }

// Returns the exception for the caller to throw, with the message converted to a standard string.
std::runtime_error Failure(const QString &text) { return std::runtime_error(text.toStdString()); }

void NoIFSFound(const QString &fileName)
{
    ShowError(fileName + QStringLiteral("\r\n") + QStringLiteral("No IFS found in this file !"));
}

QString FileLabel(const TIFSFractal &document)
{
    // Documents without a file name are labelled by their Name.
    return document.FileName.isEmpty() ? document.Name : document.FileName;
}

} // namespace

// ---- TAVIifs2 ---------------------------------------------------------------------------------------

TAVIifs2::TAVIifs2(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("IFS animation"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("IFS name:"), page), 0, 0);
    ComboBox1 = new QComboBox(page);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frame count:"), page), 1, 0);
    SpinEdit1 = new QSpinBox(page);
    SpinEdit1->setRange(1, 999);
    SpinEdit1->setSingleStep(5);
    SpinEdit1->setValue(10);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Iterations:"), page), 2, 0);
    SpinEdit2 = new QSpinBox(page);
    SpinEdit2->setRange(1, 9999);
    SpinEdit2->setSingleStep(100);
    SpinEdit2->setValue(100);
    grid->addWidget(SpinEdit2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("x1000"), page), 2, 2);
    tabs->addTab(page, QStringLiteral("Node properties"));
    layout->addWidget(tabs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Save follows the combo: it is enabled only while an entry is chosen.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { UpdateSave(); });
    buttons->addWidget(SaveButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TAVIifs2::OfferNames(const QStringList &names)
{
    ComboBox1->clear();
    ComboBox1->addItems(names);
    // No entry is preselected, so Save stays disabled until the user picks a name.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEnabled(true);
    UpdateSave();
}

void TAVIifs2::OfferFixedName(const QString &name)
{
    ComboBox1->clear();
    ComboBox1->addItem(name);
    ComboBox1->setCurrentIndex(0);
    // With one fixed, preselected name only frames and iterations can change, and Save is enabled
    // at once.
    ComboBox1->setEnabled(false);
    UpdateSave();
}

void TAVIifs2::UpdateSave()
{
    SaveButton->setEnabled(ComboBox1->currentIndex() >= 0);
}

// ---- nodes --------------------------------------------------------------------------------------------

TIFSList IFSNodeFromDocument(const TIFSFractal &document)
{
    TIFSList node;
    // A node taken from the document starts with 15 frames and the document's current iteration
    // limit.
    node.Frames = 15;
    // A count outside 0..kMaxIFSMaps is clamped, so the copy loop below stays inside both map
    // arrays.
    node.Count = std::clamp(document.Count, 0, kMaxIFSMaps);
    node.Iterations = document.GetMaxIter();
    node.Name = QFileInfo(FileLabel(document)).fileName();
    node.FileName = document.FileName;
    for (int i = 0; i < node.Count; ++i) {
        TIFSTransform t = document.Maps[i];
        // Reserved is cleared in the node's copy of each map.
        t.Reserved = 0;
        node.Maps[i] = t;
    }
    return node;
}

// ---- TAVIifs ------------------------------------------------------------------------------------------

TAVIifs *TAVIifs::CreateForWindow(TCustomFractalForm *owner, TIFSFractal *document)
{
    return new TAVIifs(owner, document);
}

TAVIifs::TAVIifs(TCustomFractalForm *owner, TIFSFractal *document)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner), document_(document), hadOwner_(owner != nullptr)
{
    // The window deletes itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("AVIifs"));
    setWindowTitle(QStringLiteral("IFS animation setup"));
    // Added to the top-most list here and removed in closeEvent and again in the destructor.
    TopMostAdd(this);
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("List of transformation nodes:"), this));
    auto *row = new QHBoxLayout;
    listView1_ = new QTreeWidget(this);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setRootIsDecorated(false);
    listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView1_->setHeaderLabels({QStringLiteral("IFSname"), QStringLiteral("Frames"), QStringLiteral("Iterations")});
    listView1_->setColumnWidth(0, 200);
    listView1_->setToolTip(QStringLiteral("Click on the formula to view an image"));
    listView1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView1_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // A single click previews the clicked row in the document; a double click edits the
        // selected node.
        RunGuarded([&] { ShowNode(listView1_->indexOfTopLevelItem(item)); });
    });
    connect(listView1_, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { EditNode(); }); });
    row->addWidget(listView1_, 1);

    auto *buttons = new QVBoxLayout;
    auto *menu = new QMenu(this);
    // Each command gets a side button and a context-menu action with a keyboard shortcut. Adding
    // the action to the window makes its shortcut work anywhere in the window. Button and action
    // both call the same member through RunGuarded.
    auto add = [&](const QString &text, const QString &hint, QKeySequence key, void (TAVIifs::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setToolTip(hint);
        connect(b, &QPushButton::clicked, this, [this, slot] { RunGuarded([&] { (this->*slot)(); }); });
        buttons->addWidget(b);
        QAction *a = menu->addAction(text);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, slot] { RunGuarded([&] { (this->*slot)(); }); });
    };
    add(QStringLiteral("Add node"), QStringLiteral("Add new node to the end of list"), QKeySequence(Qt::Key_Insert),
        &TAVIifs::AddNode);
    add(QStringLiteral("Insert node"), QStringLiteral("Insert new node before selected"),
        QKeySequence(Qt::CTRL | Qt::Key_Insert), &TAVIifs::InsertNode);
    add(QStringLiteral("Remove node"), QStringLiteral("Remove selected node from the list"),
        QKeySequence(Qt::Key_Delete), &TAVIifs::RemoveNode);
    add(QStringLiteral("Edit node"), QStringLiteral("Edit count of frames and iterations for selected node"),
        QKeySequence(Qt::CTRL | Qt::Key_Return), &TAVIifs::EditNode);
    add(QStringLiteral("Make movie"), QStringLiteral("Begin creation of the movie"), QKeySequence(Qt::Key_F9),
        &TAVIifs::MakeMovie);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    row->addLayout(buttons);
    layout->addLayout(row);
    connect(listView1_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(listView1_->viewport()->mapToGlobal(p)); });
    resize(520, 300);

    // Placed where it was last, else centred on the screen.
    CentreOnScreen(this);
    // An exception from reading the settings file is swallowed, which leaves the centred place.
    try {
        const IniFile ini(SettingsFile());
        if (ini.valueExists(kIFSForm, QStringLiteral("AVI1_Left")))
            RestorePlace(this, QPoint(ini.readInteger(kIFSForm, QStringLiteral("AVI1_Left"), 64),
                                      ini.readInteger(kIFSForm, QStringLiteral("AVI1_Top"), 64)));
    } catch (const std::exception &) {
    }
    loadFolder_ = ProgramFolder();
    // Files are browsed from the program folder unless the document's file name holds a path with
    // '/', in which case that file's folder is used.
    if (document && !document->FileName.isEmpty() && document->FileName.contains(QLatin1Char('/')))
        loadFolder_ = QFileInfo(document->FileName).absolutePath();

    if (document) {
        nodes_.push_back(IFSNodeFromDocument(*document));
        auto *item = new QTreeWidgetItem(listView1_);
        // The first row shows the document's full label, while the node's Name keeps only the
        // file-name part.
        item->setText(0, FileLabel(*document));
        item->setText(1, QString::number(nodes_.front().Frames));
        item->setText(2, QString::number(nodes_.front().Iterations));
    }
}

TAVIifs::~TAVIifs()
{
    TopMostRemove(this);
}

TIFSFractal *TAVIifs::Document() const
{
    // While the owner window lives, its current fractal is used, or nullptr if that is not an IFS.
    // Once an owner given at construction has gone, the result is nullptr. Without an owner, the
    // document passed in is used.
    if (owner_)
        return dynamic_cast<TIFSFractal *>(owner_->Fractal.get());
    return hadOwner_ ? nullptr : document_;
}

int TAVIifs::Selected() const
{
    QTreeWidgetItem *item = listView1_->currentItem();
    // A current item that is not selected counts as no selection, so the commands that need a row
    // report an error.
    if (!item || !item->isSelected())
        return -1;
    return listView1_->indexOfTopLevelItem(item);
}

void TAVIifs::Select(int row)
{
    listView1_->clearSelection();
    // An out-of-range row leaves nothing selected.
    if (row >= 0 && row < listView1_->topLevelItemCount()) {
        listView1_->setCurrentItem(listView1_->topLevelItem(row));
        listView1_->topLevelItem(row)->setSelected(true);
    }
}

void TAVIifs::InsertRow(int index, const QString &caption, const TIFSList &node)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, caption);
    item->setText(1, QString::number(node.Frames));
    item->setText(2, QString::number(node.Iterations));
    listView1_->insertTopLevelItem(index, item);
    // Row and node are inserted at the same index, so row i always describes nodes_[i].
    nodes_.insert(nodes_.begin() + index, node);
}

void TAVIifs::ReadIfsNode(const QString &fileName, TIFSList &node)
{
    // Frames 0 marks failure. It stays 0 unless the user confirms a block, and ReadNode tests it.
    node.Frames = 0;
    node.FileName = fileName;
    QFile file(fileName);
    // An unreadable file throws; a file that parses to no blocks shows a message and returns with
    // Frames still 0.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
    const std::vector<TIFSBlock> blocks = ParseIFSFile(file.readAll());
    if (blocks.empty()) {
        NoIFSFound(fileName);
        return;
    }
    TAVIifs2 dialog(this);
    dialog.OfferNames(IFSBlockNames(blocks));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const int chosen = dialog.ComboBox1->currentIndex();
    // A cancelled dialog, or an index outside the parsed blocks, leaves the node unread.
    if (chosen < 0 || chosen >= static_cast<int>(blocks.size()))
        return;
    const TIFSBlock &block = blocks[static_cast<size_t>(chosen)];
    TIFSList read;
    read.FileName = fileName;
    read.Name = block.Name;
    read.Frames = dialog.SpinEdit1->value();
    read.Iterations = dialog.SpinEdit2->value();
    // At most kMaxIFSMaps maps are copied; a block of 120 maps with a limit of 100 gives Count 100
    // and keeps the first 100.
    read.Count = static_cast<int32_t>(std::min<size_t>(block.Maps.size(), kMaxIFSMaps));
    std::copy(block.Maps.begin(), block.Maps.begin() + read.Count, read.Maps);
    // The result is assigned only after confirmation, so an aborted read leaves just FileName set
    // and Frames at 0.
    node = read;
}

void TAVIifs::ReadFriNode(const QString &fileName, TIFSList &node)
{
    node.Frames = 0;
    node.FileName = fileName;
    // A path that is not a regular file throws before any key is read.
    if (!QFileInfo(fileName).isFile())
        throw Failure(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
    const IniFile ini(fileName);
    TIFSList read;
    read.FileName = fileName;
    read.Name = ini.readString(kIFS, QStringLiteral("Name"), QStringLiteral("NoName"));
    const int count = ini.readInteger(kIFS, QStringLiteral("Count"), 0);
    // A missing or non-positive Count means no IFS in the file: the message is shown and Frames
    // stays 0.
    if (count < 1) {
        NoIFSFound(fileName);
        return;
    }
    // A node holds 100 maps: further ones in the file are not read.
    read.Count = std::min(count, kMaxIFSMaps);
    static const char kFields[] = "ABCDEFP";
    for (int i = 0; i < read.Count; ++i) {
        double v[7];
        // Keys are Frm<index><field>, with a zero-based map index and the fields A to F and then
        // P; map 2's P value, for example, is read from Frm2P.
        for (int f = 0; f < 7; ++f)
            v[f] = ini.readDoubleStrict(kIFS, QStringLiteral("Frm%1%2").arg(i).arg(QLatin1Char(kFields[f])), 0);
        TIFSTransform &t = read.Maps[i];
        t.A = v[0]; t.B = v[1]; t.C = v[2]; t.D = v[3]; t.E = v[4]; t.F = v[5]; t.P = v[6];
    }
    // The name comes from the file, so the dialog only asks for frames and iterations.
    TAVIifs2 dialog(this);
    dialog.OfferFixedName(read.Name);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    read.Frames = dialog.SpinEdit1->value();
    read.Iterations = dialog.SpinEdit2->value();
    node = read;
}

bool TAVIifs::ReadNode(const QString &fileName, TIFSList &node)
{
    // Resetting first leaves Frames at 0 for file names that match neither reader.
    node = TIFSList{};
    const QString upper = QFileInfo(fileName).fileName().toUpper();
    // The test is a substring of the upper-cased file name, checked for .IFS before .FRI, so a
    // name such as a.ifs.fri goes to the IFS reader.
    if (upper.contains(QStringLiteral(".IFS")))
        ReadIfsNode(fileName, node);
    else if (upper.contains(QStringLiteral(".FRI")))
        ReadFriNode(fileName, node);
    // Frames from the dialog are at least 1, so a non-zero count means a confirmed node.
    return node.Frames != 0;
}

bool TAVIifs::AddNodeFile(const QString &fileName)
{
    TIFSList node;
    if (!ReadNode(fileName, node))
        return false;
    // Appended rows are captioned with the full path, while rows added by InsertNode show the
    // node's name.
    InsertRow(static_cast<int>(nodes_.size()), fileName, node);
    return true;
}

QString TAVIifs::ChooseFile()
{
    FileRequest r;
    r.caption = QStringLiteral("IFS select");
    r.filter = QStringLiteral("IFS fractals (*.fri *.ifs)");
    r.defaultSuffix = QStringLiteral("fri");
    r.folder = loadFolder_;
    const QString name = prompts().openFileName(r);
    // The browse folder follows the last chosen file; cancelling keeps the old folder.
    if (!name.isEmpty())
        loadFolder_ = QFileInfo(name).absolutePath();
    return name;
}

void TAVIifs::AddNode()
{
    const QString name = ChooseFile();
    if (!name.isEmpty())
        AddNodeFile(name);
}

void TAVIifs::InsertNode()
{
    const int s = Selected();
    // The new node goes in before the selected row, which moves down by one.
    if (s < 0) {
        ShowError(QStringLiteral("No node selected !"));
        return;
    }
    const QString name = ChooseFile();
    if (name.isEmpty())
        return;
    TIFSList node;
    if (ReadNode(name, node))
        InsertRow(s, node.Name, node);
}

void TAVIifs::RemoveNode()
{
    const int s = Selected();
    if (s < 0) {
        ShowError(QStringLiteral("No node selected !"));
        return;
    }
    // The row item and the node are removed at the same index, which keeps the two lists aligned.
    delete listView1_->takeTopLevelItem(s);
    nodes_.erase(nodes_.begin() + s);
}

void TAVIifs::EditNode()
{
    const int s = Selected();
    if (s < 0) {
        ShowError(QStringLiteral("No node selected !"));
        return;
    }
    TIFSList &node = nodes_[static_cast<size_t>(s)];
    TAVIifs2 dialog(this);
    dialog.OfferFixedName(node.Name);
    dialog.SpinEdit1->setValue(node.Frames);
    dialog.SpinEdit2->setValue(node.Iterations);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // Frames and iterations are written back only when the dialog is accepted; then the row text
    // is updated and the node is previewed.
    node.Frames = dialog.SpinEdit1->value();
    node.Iterations = dialog.SpinEdit2->value();
    QTreeWidgetItem *item = listView1_->topLevelItem(s);
    item->setText(1, QString::number(node.Frames));
    item->setText(2, QString::number(node.Iterations));
    ShowNode(s);
}

void TAVIifs::ShowNode(int row)
{
    TIFSFractal *d = Document();
    if (!d || row < 0 || row >= static_cast<int>(nodes_.size()))
        return;
    const TIFSList &node = nodes_[static_cast<size_t>(row)];
    // The maps first, then one render with the node's iterations.
    d->Stop();
    // Only the node's Count maps are copied, field by field; Reserved, and any maps past Count,
    // keep the values they had in the document.
    d->Count = std::clamp(node.Count, 0, kMaxIFSMaps);
    for (int i = 0; i < d->Count; ++i) {
        TIFSTransform &t = d->Maps[i];
        const TIFSTransform &n = node.Maps[i];
        t.A = n.A; t.B = n.B; t.C = n.C; t.D = n.D; t.E = n.E; t.F = n.F; t.P = n.P;
    }
    d->Params.MaxIter = 1000;
    d->SetMaxIter(node.Iterations);
    if (!d->IsRunning())
        d->Calculate();
}

void TAVIifs::MakeMovie()
{
    TIFSFractal *d = Document();
    if (!d)
        return;
    // At least two nodes are needed; with exactly two, the first node's frames make up the whole
    // clip.
    if (nodes_.size() < 2) {
        ShowError(QStringLiteral("You need to select 2 or more nodes !"));
        return;
    }
    int64_t total = 0;
    // Every node except the last adds its frames; frames 15, 10 and 20 give a total of 25, and the
    // last node's 20 is not counted.
    for (size_t i = 0; i + 1 < nodes_.size(); ++i)
        total += nodes_[i].Frames;
    if (total == 0) {
        ShowError(QStringLiteral("Total count of frames if 0 !"));
        return;
    }
    // The setup is created for this window and destroyed when this method returns, after its modal
    // run.
    std::unique_ptr<TAVISetup> setup(TAVISetup::CreateForFractal(this, d));
    // A total above INT32_MAX is capped so it fits the setup's 32-bit frame count.
    setup->SetFrameCount(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    setup->EnableMask = 1;
    setup->AnimationKind = akIFS;
    // The whole node list, the last node included, goes to the setup's inputs.
    setup->Inputs.IFSNodes = nodes_;
    RunModal(*setup);
}

void TAVIifs::DropFiles(const QStringList &files)
{
    for (const QString &f : files)
        if (QFileInfo(f).fileName().toUpper().contains(QStringLiteral(".FRI")))
            RunGuarded([&] { AddNodeFile(f); });
}

// ---- window events ------------------------------------------------------------------------------------

void TAVIifs::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // On activation the owner window is raised first, or the MDI frame around it if there is one;
    // this window is then moved last in the top-most list.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (owner_) {
            QWidget *frame = qobject_cast<QMdiSubWindow *>(owner_->parentWidget());
            (frame ? frame : owner_.data())->raise();
        }
        TopMostMoveLast(this);
    }
}

void TAVIifs::closeEvent(QCloseEvent *event)
{
    // closed_ makes the clean-up run only once, even if a close is requested again.
    if (!closed_) {
        closed_ = true;
        setAcceptDrops(false);
        if (owner_)
            PerformUmMessage(owner_, UM_TOOL_CLOSED, static_cast<qintptr>(TToolWindow::IFSMorph));
        TopMostRemove(this);
        if (MainSettings().SaveLastPos)
            RunGuarded([this] {
                IniFile ini(SettingsFile());
                // Both coordinates are written with auto-flush off and saved by a single
                // updateFile.
                ini.setAutoFlush(false);
                const QPoint place = StoredPlace(this);
                ini.writeInteger(kIFSForm, QStringLiteral("AVI1_Left"), place.x());
                ini.writeInteger(kIFSForm, QStringLiteral("AVI1_Top"), place.y());
                ini.updateFile();
            });
    }
    QWidget::closeEvent(event);
}

void TAVIifs::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFileDrag(event);
}

void TAVIifs::dropEvent(QDropEvent *event)
{
    QStringList files;
    if (!TakeDroppedFiles(event, files))
        return;
    // The drop is handled after this event returns, because reading the files opens modal dialogs.
    // The QPointer skips the work if the window, which deletes itself on close, has gone in the
    // meantime.
    QPointer<TAVIifs> self(this);
    QTimer::singleShot(0, this, [self, files] {
        if (self)
            self->DropFiles(files);
    });
}
