/*
 * The base of the fractal document windows: it owns a TCustomFractal document shown on a paint
 * panel inside a centring scroll area, an undo history of document snapshots, the recovery files
 * it writes and the tool windows it opens. The constructor registers a window handle. Initialize
 * then runs FormCreate, which has the kind make its document through CreateDocument, sizes it and
 * names the caption, and finally adds the window to the host's window list. Window messages
 * (UmEvent) arrive through event and are dispatched by HandleMessage under RunGuarded. Activation,
 * whether as a top-level window or as an MDI sub-window, switches the host's commands through
 * FormActivate and FormDeactivate. Closing asks FormCloseQuery, closes the tools and deletes this
 * window's recovery files.
 */
#include "app/customfractalform.h"

#include "app/fracsize.h"
#include "app/windowkinds.h"

#include "app/histogramsform.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "app/profilefolder.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/imagesave.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "platform/safefile.h"

#include <QCursor>
#include <QScrollBar>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

// Which window wrote each recovery file last (full path -> window handle), so that a window
// closed normally removes only a file that holds its own state.
std::map<QString, TWindowHandle> &RecoveryWriters()
{
    // One map for the whole process, shared by every window; a later writer of the same path takes
    // it over.
    static std::map<QString, TWindowHandle> writers;
    return writers;
}

// Null when the form is not held by a QMdiSubWindow, that is, when it is a top-level window.
QMdiSubWindow *SubWindowOf(const QWidget *w)
{
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

// Written aside and renamed over the old file, so a crash while writing never leaves a torn
// file behind.
void WriteWhole(const QString &path, const QByteArray &data)
{
    // A false result from WriteFileWhole becomes a runtime_error carrying the UnableToWriteText
    // message for the path.
    if (!WriteFileWhole(path, data))
        throw std::runtime_error(UnableToWriteText(path).toUtf8().constData());
}

} // namespace

QString RecoverySizeFile(const QString &streamPath)
{
    // The size file sits beside the stream file, under the extension .size.
    return ChangeFileExtension(streamPath, QStringLiteral(".size"));
}

void WriteRecoveryStream(const QString &streamPath, TCustomFractal &document)
{
    // The stream is written before the size file, so a failing stream write throws before the size
    // file is touched.
    WriteWhole(streamPath, document.SaveStreamBytes());
    // The size goes in as Latin-1 text "W H\n", for example "640 480\n", which ReadRecoverySize
    // parses back.
    WriteWhole(RecoverySizeFile(streamPath), QStringLiteral("%1 %2\n").arg(document.Width).arg(document.Height).toLatin1());
}

void WriteRecoverySpot(const QString &path, TCustomFractal &document)
{
    // Writing the recovery copy is not saving the document: the modified flag stays.
    struct KeepSavedEvent
    {
        TCustomFractal &doc;
        TDocumentEvent event;
        // The destructor puts the handler back even when SaveSpotReplacing throws.
        ~KeepSavedEvent() { doc.OnSaved = std::move(event); }
    } keep{document, std::move(document.OnSaved)};
    // The handler that FormCreate installs calls SetModified(false); with the handler cleared, the
    // save leaves the flag as it is.
    document.OnSaved = nullptr;
    SaveSpotReplacing(path, document);
}

QSize ReadRecoverySize(const QString &streamPath)
{
    // An invalid QSize is returned for a missing file, a field count other than two, a non-number,
    // or a side outside 1..kMaxImgSize.
    QFile file(RecoverySizeFile(streamPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 bytes are read. simplified() drops the trailing newline and merges runs of
    // spaces, so "640 480\n" splits into exactly two parts.
    const QStringList parts = QString::fromLatin1(file.read(64)).simplified().split(QLatin1Char(' '));
    if (parts.size() != 2)
        return {};
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    // For example, "0 480" or "640 abc" both give an invalid size.
    if (!okW || !okH || w < 1 || h < 1 || w > kMaxImgSize || h > kMaxImgSize)
        return {};
    return {w, h};
}

QPixmap BackgroundBitmap(const QString &file)
{
    QPixmap bitmap;
    // A file that cannot be loaded leaves the pixmap null, so the code falls through to the
    // built-in tile.
    if (!file.isEmpty() && QFileInfo(file).isFile())
        bitmap.load(file);
    if (!bitmap.isNull())
        return bitmap;
    // The built-in tile: a quiet grey check.
    QPixmap tile(32, 32);
    // The 32 x 32 tile is grey, with its top-left and bottom-right 16-pixel quarters slightly
    // darker.
    tile.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&tile);
    p.fillRect(0, 0, 16, 16, QColor(0x78, 0x78, 0x78));
    p.fillRect(16, 16, 16, 16, QColor(0x78, 0x78, 0x78));
    return tile;
}

// A replaceable static factory. UM_PRINT calls it, and an empty factory or a null printer skips
// printing altogether.
std::function<std::unique_ptr<QPrinter>()> TCustomFractalForm::PrinterSource = [] {
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
};

TCustomFractalForm::TCustomFractalForm(QWidget *parent) : QWidget(parent)
{
    // Qt deletes the form once it is closed, so the destructor runs after every accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The default image size is read before the panel is sized; ApplyInitialSize can change it
    // later.
    GetDefaultImageSize(InitialWidth, InitialHeight);
    UndoList.clear();
    UndoIndex = -1;

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The panel keeps the image's own size instead of following the viewport; scroll bars appear
    // when it is larger.
    ScrollBox1->setWidgetResizable(false);
    // A panel smaller than the client area stands in its centre; a larger one scrolls.
    ScrollBox1->setAlignment(Qt::AlignCenter);
    PaintBox1 = new TPaintPanel;
    PaintBox1->resize(InitialWidth, InitialHeight);
    ScrollBox1->setWidget(PaintBox1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);
    // The smallest window a user can drag it to.
    setMinimumSize(208, 208);

    // The handle is the target of this window's own UM messages, the document's NotifyWindow and
    // the owner key in RecoveryWriters; the destructor unregisters it.
    handle_ = RegisterWindow(this);
}

TCustomFractalForm::~TCustomFractalForm()
{
    // A window freed without closing (the main window's end) still closes its tools; the
    // kind's part is gone by now, so their UM_TOOL_CLOSED reaches this base only.
    CloseToolWindows();
    TexturesForm = nullptr;
    if (Fractal) {
        // Rendering is stopped and the saved handler, which captures this, is cleared before the
        // document is released.
        Fractal->Stop();
        Fractal->OnSaved = nullptr;
    }
    Fractal.reset();
    // Only a window that got through Initialize was added to the host's window list.
    if (initialized_)
        FractalFormHost().WindowListRemove(this);
    // The history goes with the window; the commands now belong to whichever window is
    // active, so they are not touched here.
    UndoList.clear();
    UndoIndex = -1;
    UnregisterWindow(handle_);
}

void TCustomFractalForm::Initialize()
{
    // A repeated call does nothing.
    if (initialized_)
        return;
    // When FormCreate throws, initialized_ stays false, so neither the window list nor the
    // destructor's list removal is touched.
    FormCreate();
    initialized_ = true;
    // The message is posted, so the background is set when the event loop delivers it, after
    // creation has finished.
    PostUmMessage(handle_, UM_SET_BACKGROUND);
    LastImageWidth = InitialWidth;
    LastImageHeight = InitialHeight;
    // Setting the flag to true and then to false gets past SetModified's early return, so the
    // normal icon and the list entry are shown whatever value Modified started with.
    SetModified(true);
    SetModified(false);
    FractalFormHost().WindowListAdd(this);
    // From here on, UM_CHANGED may write recovery files.
    creating_ = false;
}

void TCustomFractalForm::ApplyInitialSize(int width, int height)
{
    InitialWidth = width;
    InitialHeight = height;
    // Before Initialize there is no document yet; FormCreate uses the stored size.
    if (!Fractal)
        return;
    // Still part of the creation: the view taking the new size is no change of the user's.
    creating_ = true;
    try {
        Fractal->SetSize(width, height);
        ResizeImage(Fractal->Width, Fractal->Height);
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
}

void TCustomFractalForm::FormCreate()
{
    TexturesForm = nullptr;
    // Panel events are routed through eventFilter to PaintBoxWndProc.
    PaintBox1->installEventFilter(this);
    PaintBox1->OnPaint = [this](TPaintPanel *, QPainter &painter) { PaintImage(painter); };
    CreateDocument();
    if (!Fractal)
        throw std::logic_error("a fractal window made no document");
    Fractal->NotifyWindow = handle_;
    Fractal->Settings = &FractalSettings();
    // A completed save of the document clears the window's modified flag.
    Fractal->OnSaved = [this](TCustomFractal *) { SetModified(false); };
    Fractal->SetSize(InitialWidth, InitialHeight);
    ResizeImage(Fractal->Width, Fractal->Height);
    // Records whether the active child window was maximized when this window was created.
    StartMaximized = FractalFormHost().ActiveChildMaximized();
    QString caption = Fractal->FileName;
    // The document's "Untitled" name is replaced by the host's next untitled name, in lower case.
    if (caption == QLatin1String("Untitled"))
        caption = FractalFormHost().NextUntitledName().toLower();
    SetCaption(caption);
}

// ---- caption, icon, modified flag --------------------------------------------------------

void TCustomFractalForm::SetCaption(const QString &text)
{
    // A path keeps its own case: on this system another case names another file.
    setWindowTitle(text);
    // The window list entry shows the new caption.
    FractalFormHost().WindowListRename(this);
}

QIcon TCustomFractalForm::FormIcon(const QString &name)
{
    // The name is lowered to find the resource, so "Changed" looks up ":/icons/changed.png".
    const QString path = QStringLiteral(":/icons/%1.png").arg(name.toLower());
    if (QFile::exists(path))
        return QIcon(path);
    // Stand-in artwork: a small framed square, coloured by the name.
    QPixmap pm(16, 16);
    // The name's hash modulo 360 gives the hue, so the same name gives the same colour.
    const size_t h = qHash(name);
    pm.fill(QColor::fromHsv(static_cast<int>(h % 360), 160, 220));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 15);
    return QIcon(pm);
}

void TCustomFractalForm::ShowIcon(const QString &name)
{
    currentIconName_ = name;
    const QIcon icon = FormIcon(name);
    setWindowIcon(icon);
    // The MDI caption shows the sub-window's icon: it follows at once.
    if (QMdiSubWindow *sub = SubWindowOf(this))
        sub->setWindowIcon(icon);
}

void TCustomFractalForm::SetModified(bool flag)
{
    // Nothing changes for the same value, so the icon and the window list entry are only refreshed
    // on a real change.
    if (flag == Modified)
        return;
    Modified = flag;
    ShowIcon(Modified ? ChangedIconName : NormalIconName);
    FractalFormHost().WindowListRename(this);
}

// ---- undo history ----------------------------------------------------------------------

void TCustomFractalForm::UpdateUndoCommands()
{
    IFractalFormHost &host = FractalFormHost();
    // Undo is available while at least one snapshot lies at or below UndoIndex.
    host.SetCommandEnabled(TDocumentCommand::Undo, UndoIndex > -1 && !UndoList.isEmpty());
    // After an undo, the list ends with the state from before that first undo, so redoing goes to
    // entry UndoIndex + 2. Example: three pushes give [s0, s1, s2] with index 2. Undo appends the
    // current s3, loads s2 and sets index 1. Redo is allowed since 1 < 4 - 2; it loads s3 and sets
    // index 2, and then no further redo is possible.
    host.SetCommandEnabled(TDocumentCommand::Redo, UndoIndex < UndoList.size() - 2);
}

void TCustomFractalForm::ClearUndo()
{
    if (UndoList.isEmpty())
        return;
    UndoList.clear();
    UndoIndex = -1;
    FractalFormHost().SetCommandEnabled(TDocumentCommand::Undo, false);
    FractalFormHost().SetCommandEnabled(TDocumentCommand::Redo, false);
}

void TCustomFractalForm::PushUndo()
{
    // Every change marks the document modified, even with the undo history switched off.
    SetModified(true);
    IFractalFormHost &host = FractalFormHost();
    // Undo is switched off first, so it stays off when the history is disabled or there is no
    // document.
    host.SetCommandEnabled(TDocumentCommand::Undo, false);
    const TFractalFormOptions &opt = FractalFormOptions();
    if (!opt.UNDOenabled || !Fractal)
        return;
    // Snapshots above the index are dropped, including the state a previous Undo appended, which
    // ends any redo.
    while (UndoList.size() > UndoIndex + 1)
        UndoList.removeLast();
    UndoList.append(Fractal->SaveStreamBytes());
    // Over the limit, the oldest snapshot goes. With MaxUNDOlevels 2, [a, b] plus c becomes [b, c]
    // with index 1.
    if (UndoList.size() > opt.MaxUNDOlevels)
        UndoList.removeFirst();
    UndoIndex = static_cast<int>(UndoList.size()) - 1;
    host.SetCommandEnabled(TDocumentCommand::Undo, UndoIndex > -1);
    host.SetCommandEnabled(TDocumentCommand::Redo, false);
}

void TCustomFractalForm::LoadSnapshot(int index)
{
    // Callers keep the index within the list; at() does no bounds recovery.
    Fractal->LoadStreamBytes(UndoList.at(index));
}

void TCustomFractalForm::TakeKindDescriptor(TDocumentKind kind)
{
    // An unknown kind leaves the icon names, filter and recovery names as they were.
    const TWindowKind *k = WindowKindOf(kind);
    if (!k)
        return;
    NormalIconName = k->NormalIconName;
    ChangedIconName = k->ChangedIconName;
    SpotFilter = k->SpotFilter;
    RecoveryStem = k->RecoveryStem;
    RecoveryExtension = k->RecoveryExtension;
}

void TCustomFractalForm::PerformChanged()
{
    // UM_CHANGED makes HandleMessage write the recovery file for the kind.
    PerformUmMessage(this, UM_CHANGED);
}

void TCustomFractalForm::Undo()
{
    if (!Fractal || UndoList.isEmpty() || UndoIndex == -1)
        return;
    // The first undo from the newest state stores that state at the end, so Redo can come back to
    // it.
    if (UndoIndex == UndoList.size() - 1)
        UndoList.append(Fractal->SaveStreamBytes());
    // The snapshot taken before the change at UndoIndex is restored, and only then does the index
    // step down.
    LoadSnapshot(UndoIndex);
    PerformChanged();
    --UndoIndex;
    UpdateUndoCommands();
    // With no snapshot left below, the window counts as unmodified.
    if (UndoIndex == -1)
        SetModified(false);
    UpdateCommandStates();
}

void TCustomFractalForm::Redo()
{
    if (!Fractal || !(UndoIndex < UndoList.size() - 2))
        return;
    LoadSnapshot(UndoIndex + 2);
    PerformChanged();
    ++UndoIndex;
    UpdateUndoCommands();
    // Every redo marks the document modified.
    SetModified(true);
    UpdateCommandStates();
}

// ---- recovery file -----------------------------------------------------------------------

void TCustomFractalForm::WriteRecovery(const QString &stem, const QString &extension)
{
    // Nothing is written while the window is being created, without a document, or with
    // auto-recovery off.
    if (!FractalFormOptions().AutoRecovery || !Fractal || creating_)
        return;
    const QString folder = RecoveryFolder();
    if (folder.isEmpty())
        throw std::runtime_error("There is no private temporary folder for the recovery file.");
    QString path;
    // Fast saving writes the raw stream as stem.sav together with its .size file, and both are
    // recorded as this window's; otherwise a spot file with the kind's extension is written.
    if (FractalFormOptions().FastSaving) {
        path = folder + stem + QStringLiteral(".sav");
        WriteRecoveryStream(path, *Fractal);
        RecoveryWriters()[RecoverySizeFile(path)] = handle_;
    } else {
        path = folder + stem + QLatin1Char('.') + extension;
        WriteRecoverySpot(path, *Fractal);
    }
    // If a later window writes the same path, it takes the entry over, so this window will not
    // delete a file that holds another window's state.
    RecoveryWriters()[path] = handle_;
}

void TCustomFractalForm::RemoveOwnRecovery()
{
    auto &writers = RecoveryWriters();
    // erase returns the next entry, so the loop goes on without invalidated iterators.
    for (auto it = writers.begin(); it != writers.end();) {
        if (it->second == handle_) {
            QFile::remove(it->first);
            it = writers.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- image, palette, size ----------------------------------------------------------------

void TCustomFractalForm::SaveBitmap(const QString &fileName)
{
    // The document's own image writer: a BMP file at full size, without filter.
    if (!Fractal)
        return;
    const TImageSaveResult r = SaveImage(*Fractal, ifBMP, fileName, -1);
    // A failed save's message is turned into an exception for the caller.
    if (!r.Ok)
        throw std::runtime_error(r.Message.toUtf8().constData());
}

void TCustomFractalForm::LoadPaletteFile(const QString &) {}

void TCustomFractalForm::ResizeImage(int width, int height)
{
    if (!Fractal)
        return;
    // The previous size is remembered only on a real change, so resizing to the same size keeps
    // the earlier one.
    if (width != Fractal->Width || height != Fractal->Height) {
        LastImageWidth = Fractal->Width;
        LastImageHeight = Fractal->Height;
    }
    Fractal->SetSize(width, height);
    // The panel takes the size the document actually adopted, which is read back after SetSize.
    PaintBox1->setFixedSize(Fractal->Width, Fractal->Height);
    FitWindow();
}

QPoint TCustomFractalForm::PointerPos() const { return PaintBox1->mapFromGlobal(QCursor::pos()); }

void TCustomFractalForm::MovePointer(const QPoint &pos) { QCursor::setPos(PaintBox1->mapToGlobal(pos)); }

void TCustomFractalForm::LoadDefaultPalette(TFPal &palette)
{
    // Without a profile folder set, the default profile folder is used.
    const QString profile = ProfileFolder.isEmpty() ? DefaultProfileFolder() : ProfileFolder;
    const QString defaultPalette = profile + QStringLiteral("default.frp");
    if (QFileInfo(defaultPalette).isFile()) {
        try {
            palette.LoadFromFile(defaultPalette);
            return;
        } catch (...) {
            // an unreadable default palette leaves the built-in one
        }
    }
    // A missing or unreadable default.frp leaves the palette reset.
    palette.Reset();
}

bool TCustomFractalForm::ShowResizedImage(QSize &viewSize)
{
    // The view returns to the image's top-left corner.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PaintBox1->update();
    // Compared with the size the view was shown at, not only the size before this resize: a
    // window created at a size has its document resized before it gets here.
    const QSize shown = viewSize.isValid() ? viewSize : QSize(Fractal->Width, Fractal->Height);
    // An unchanged size returns false without recalculating.
    if (Fractal->Width == shown.width() && Fractal->Height == shown.height())
        return false;
    viewSize = QSize(Fractal->Width, Fractal->Height);
    // The view centre is carried over from the shown size to the new one, for example from 640 x
    // 480 to 800 x 600; UM_CHANGED follows and the image is recalculated.
    Fractal->KeepViewCentre(shown.width(), shown.height(), Fractal->Width, Fractal->Height);
    PerformChanged();
    Fractal->Calculate();
    return true;
}

QSize TCustomFractalForm::NeededClientSize() const
{
    // The client area needs exactly the panel, which has the image's size.
    return PaintBox1->size();
}

void TCustomFractalForm::FitWindow()
{
    QMdiSubWindow *sub = SubWindowOf(this);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : this;
    // A maximized or minimized frame keeps its size.
    if (frame->isMaximized() || frame->isMinimized())
        return;
    updateGeometry();
    // Never smaller than the 208 x 208 minimum.
    const QSize needed = NeededClientSize().expandedTo(minimumSize());
    if (!sub) {
        resize(needed);
        return;
    }
    // The sub-window's caption and borders around the client area.
    const QMargins m = sub->contentsMargins();
    const QSize frameExtra(m.left() + m.right(), m.top() + m.bottom());
    const QSize available = FractalFormHost().AvailableClientSize();
    // The window is maximized when it would not fit in the host's client area with a 32-pixel
    // margin. Example: available 1000 x 700, needed 800 x 600 and borders 30 high: 30 + 600 + 32 =
    // 662 <= 700 and 1000 >= 832, so the window is sized to fit instead.
    if (available.isValid() && (available.width() < needed.width() + 32 ||
                                frameExtra.height() + needed.height() + 32 > available.height())) {
        sub->showMaximized();
        return;
    }
    sub->resize(needed + frameExtra);
    resize(needed);
}

// ---- render status -----------------------------------------------------------------------

void TCustomFractalForm::UpdateCommandStates()
{
    IFractalFormHost &host = FractalFormHost();
    // The idle state is set first and is overwritten when the document is rendering.
    host.SetStartStopCommand(QStringLiteral("Start rendering"), QKeySequence(Qt::Key_F9),
                             kImageStartRendering);
    host.SetStatusImage(kStatusPanelRender, kPanelImageIdle);
    if (Fractal && Fractal->IsRunning()) {
        host.SetStartStopCommand(QStringLiteral("Stop rendering"), QKeySequence(Qt::Key_Escape),
                                 kImageStopRendering);
        host.SetStatusImage(kStatusPanelRender, kPanelImageRendering);
    }
}

void TCustomFractalForm::EnableCommands()
{
    IFractalFormHost &host = FractalFormHost();
    host.EnableDocumentCommands();
    UpdateUndoCommands();
    // The kind's table is applied after the general document commands, so its entries win.
    for (const TKindCommandState &c : KindCommandStates()) {
        const QString id = QString::fromLatin1(c.Id);
        host.SetCommandState(id, c.Enabled);
        if (c.Release)
            host.SetCommandDown(id, false);
    }
}

void TCustomFractalForm::RenderStarted()
{
    IFractalFormHost &host = FractalFormHost();
    if (host.IsActiveChild(this)) {
        host.SetStartStopCommand(QStringLiteral("Stop rendering"), QKeySequence(Qt::Key_Escape),
                                 kImageStopRendering);
        host.SetStatusImage(kStatusPanelRender, kPanelImageRendering);
    }
    // The start time that RenderElapsedMs measures from.
    RenderStartTime = QDateTime::currentDateTime();
}

void TCustomFractalForm::RenderProgress(qintptr perMille)
{
    // wParam is in thousandths: 537 is shown as "53.7%".
    FractalFormHost().SetStatusText(kStatusPanelProgress,
                                    QString::number(perMille * 0.1, 'f', 1) + QLatin1Char('%'));
}

double TCustomFractalForm::RenderElapsedMs() const
{
    // Zero before any render has started.
    return RenderStartTime.isValid() ? static_cast<double>(RenderStartTime.msecsTo(QDateTime::currentDateTime()))
                                     : 0.0;
}

void TCustomFractalForm::ShowRenderProgress(UmEvent &m,
                                            const std::function<QString(double elapsedMs, float estimateMs)> &text)
{
    IFractalFormHost &host = FractalFormHost();
    // Only the active window writes the status bar.
    if (!host.IsActiveChild(this))
        return;
    // The qualified call runs this base class's handling of m, not an override's.
    TCustomFractalForm::HandleMessage(m);
    const double elapsed = RenderElapsedMs();
    // The total is projected from the fraction done: 30000 ms at 250 per mille gives 30000 / 0.25
    // = 120000 ms. At zero progress there is no estimate.
    const float estimate = m.wParam > 0 ? static_cast<float>(elapsed / (m.wParam * 0.001)) : 0.0f;
    host.SetStatusText(kStatusPanelTime, text(elapsed, estimate));
}

void TCustomFractalForm::ShowSpotInfoHint()
{
    if (!Fractal)
        return;
    const TCustomFractal &d = *Fractal;
    // The hint shows the expanded sign, the comment and the renderer on lines separated by CR LF.
    FractalFormHost().SetStatusHint(kStatusPanelSpotInfo,
                                    ExpandSignTemplate(d.Sign.Text, d.FileName) + QStringLiteral("\r\n") + d.Comment +
                                        QStringLiteral("\r\nCreated with: ") + d.Renderer,
                                    Qt::black);
}

void TCustomFractalForm::ShowIdleStatus()
{
    IFractalFormHost &host = FractalFormHost();
    host.SetStatusText(kStatusPanelProgress, QString());
    host.SetStatusText(kStatusPanelTime, QString());
    host.SetStatusText(kStatusPanelZoomBox, QString());
    ShowSpotInfoHint();
}

void TCustomFractalForm::ShowLevelsCommand()
{
    if (!Fractal)
        return;
    const TColorNormalizator &l = *Fractal->Levels;
    // tbMedian is shown pressed when any channel's levels are off the full 0..255 range.
    FractalFormHost().SetCommandDown(QStringLiteral("tbMedian"), l.LowR > 0 || l.LowG > 0 || l.LowB > 0 ||
                                                                     l.HighR < 255 || l.HighG < 255 || l.HighB < 255);
}

bool TCustomFractalForm::ToggleAutoLevels()
{
    // The levels cannot change during a render; the undo snapshot is taken before the change.
    if (!Fractal || Fractal->IsRunning())
        return false;
    PushUndo();
    Fractal->SetAutoLevels(!Fractal->Levels->Active);
    return true;
}

void TCustomFractalForm::ShowHistograms()
{
    ::ShowHistograms(Fractal.get());
}

void TCustomFractalForm::ChangeAntialias(qintptr mode)
{
    // Choosing the current mode again does not recalculate.
    if (!Fractal || mode == Fractal->AntialiasMode)
        return;
    Fractal->SetAntialiasMode(static_cast<int32_t>(mode));
    Fractal->Calculate();
}

void TCustomFractalForm::DoubleClickZoom(Qt::MouseButton button)
{
    // The left button zooms in and the right button zooms out; other buttons do nothing.
    if (button == Qt::LeftButton)
        SendUmMessage(Handle(), UM_ZOOM, kZoomIn);
    else if (button == Qt::RightButton)
        SendUmMessage(Handle(), UM_ZOOM, kZoomOut);
}

QString RenderClockText(double ms)
{
    // Negative, NaN and infinite values show as zero; !(ms >= 0) catches NaN.
    if (!(ms >= 0) || !std::isfinite(ms))
        ms = 0;
    const double day = 24.0 * 3600 * 1000;
    // The clock wraps at one day: 90000000 ms (25 hours) shows as "01:00:00".
    return QTime(0, 0).addMSecs(static_cast<int>(std::fmod(ms, day))).toString(QStringLiteral("hh:mm:ss"));
}

QString RenderTimesText(double elapsedMs, double estimateMs)
{
    // For example, "Elaps: 00:01:05  Estimat: 00:03:00".
    return QStringLiteral("Elaps: ") + RenderClockText(elapsedMs) + QStringLiteral("  Estimat: ") +
           RenderClockText(estimateMs);
}

void TCustomFractalForm::RenderDone(qintptr elapsedMs, bool failed)
{
    IFractalFormHost &host = FractalFormHost();
    if (!host.IsActiveChild(this))
        return;
    host.SetStartStopCommand(QStringLiteral("Start rendering"), QKeySequence(Qt::Key_F9),
                             kImageStartRendering);
    host.SetStatusText(kStatusPanelProgress, failed ? QStringLiteral("Failed") : QStringLiteral("Done"));
    // 12345 ms is shown as "Elapsed time: 12.345 sec."
    host.SetStatusText(kStatusPanelTime, QStringLiteral("Elapsed time: ") +
                                             QString::number(elapsedMs * 0.001, 'f', 3) +
                                             QStringLiteral(" sec."));
    host.SetStatusImage(kStatusPanelRender, kPanelImageIdle);
}

// ---- printing ------------------------------------------------------------------------------

QSize TCustomFractalForm::PrintedSize(int width, int height, int printerDpiX, int printerDpiY,
                                      int screenDpiX, int screenDpiY)
{
    // A non-positive screen DPI leaves the size in pixels and avoids a division by zero.
    if (screenDpiX <= 0 || screenDpiY <= 0)
        return QSize(width, height);
    // Scaled by the printer-to-screen DPI ratio, so the print keeps the image's on-screen physical
    // size: 800 px at 96 dpi on a 600 dpi printer gives 5000.
    const double w = std::nearbyint(static_cast<double>(printerDpiX) * width / screenDpiX);
    const double h = std::nearbyint(static_cast<double>(printerDpiY) * height / screenDpiY);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

bool TCustomFractalForm::PrintImage(QPrinter &printer)
{
    QPainter painter;
    try {
        // Each failure is thrown so that the handler below reports it in a single message.
        if (!Fractal)
            throw std::runtime_error("There is no image to print.");
        if (!painter.begin(&printer))
            throw std::runtime_error("The printer did not start the document.");
        const QSize size = PrintedSize(Fractal->Width, Fractal->Height, printer.logicalDpiX(),
                                       printer.logicalDpiY(), logicalDpiX(), logicalDpiY());
        Fractal->DrawToCanvas(&painter, size.width(), size.height());
        if (!painter.end())
            throw std::runtime_error("The printer did not finish the document.");
        return true;
    } catch (const std::exception &e) {
        prompts().message(QStringLiteral("Morvelle"),
                          QStringLiteral("Can not print image !  Error message:\r\n") +
                              QString::fromUtf8(e.what()),
                          PromptIcon::Error, PromptButtons::Ok);
        // Errors while cleaning up are swallowed; abort discards the print job.
        try {
            if (painter.isActive())
                painter.end();
            printer.abort();
        } catch (...) {
        }
        return false;
    }
}

// ---- spot saving ---------------------------------------------------------------------------

bool TCustomFractalForm::SaveSpot(int mode)
{
    if (!Fractal)
        return false;
    bool saved = false;
    RunGuarded([&] {
        // Saved in place only under the name of a spot of its own kind.
        bool saveAs = mode == 2;
        // Saving in place needs a name that is already a spot of this kind and is not "Untitled"
        // (compared without case); mode 2 always asks for a name.
        if (SpotNameOfKind(Fractal->FileName, Fractal->Extension) != Fractal->FileName ||
            Fractal->FileName.toUpper() == QLatin1String("UNTITLED"))
            saveAs = true;
        if (saveAs) {
            // The host reports whether the spot was actually written.
            saved = FractalFormHost().SaveSpotAs(Fractal.get(), SpotFilter, Fractal->Extension);
        } else {
            HourglassGuard wait;
            Fractal->SaveToFile(Fractal->FileName, Fractal->Width, Fractal->Height);
            saved = true;
        }
    });
    // The caption follows the file name, which Save As may have changed.
    SetCaption(Fractal->FileName);
    return saved;
}

// ---- textures window, background ---------------------------------------------------------

void TCustomFractalForm::ShowTextures()
{
    // An hourglass cursor shows while the tool window opens.
    HourglassGuard wait;
    ShowToolWindow(TToolWindow::Textures, TexturesForm);
}

QWidget *TCustomFractalForm::OpenToolWindow(TToolWindow tool)
{
    QWidget *window = CreateToolWindow(tool, this, Fractal.get());
    if (window) {
        // Entries whose tools were already deleted are pruned before the new tool is added.
        toolWindows_.removeAll(QPointer<QWidget>());
        toolWindows_.append(window);
    }
    return window;
}

void TCustomFractalForm::ShowToolWindow(TToolWindow tool, QPointer<QWidget> &slot)
{
    // A tool is created only when its slot is empty, whether it was never opened or has been
    // deleted.
    if (!slot)
        slot = OpenToolWindow(tool);
    if (!slot)
        return;
    if (slot->isVisible()) {
        // A tool that is already visible is brought forward without taking focus.
        slot->setAttribute(Qt::WA_ShowWithoutActivating);
        slot->raise();
    } else {
        slot->show();
    }
}

void TCustomFractalForm::CloseToolWindows()
{
    // The list is emptied before the loop, so anything a closing tool triggers sees no tools left.
    const QList<QPointer<QWidget>> tools = std::exchange(toolWindows_, {});
    for (const QPointer<QWidget> &tool : tools) {
        if (!tool)
            continue;
        tool->close();
        delete tool.data(); // at once, not when the event loop comes round again
    }
}

void TCustomFractalForm::SetBackground()
{
    // Plain grey unless the bitmap background option is on.
    QBrush brush(QColor(0x80, 0x80, 0x80));
    const TFractalFormOptions &opt = FractalFormOptions();
    if (opt.BitmapBkgr) {
        brush = QBrush(BackgroundBitmap(opt.Wallpapers2));
    }
    QWidget *area = ScrollBox1->viewport();
    QPalette pal = area->palette();
    pal.setBrush(QPalette::Window, brush);
    area->setPalette(pal);
    // The viewport fills the area around an image smaller than the window.
    area->setAutoFillBackground(true);
    area->update();
}

// ---- events --------------------------------------------------------------------------------

bool TCustomFractalForm::PaintBoxWndProc(QEvent *)
{
    // The base consumes no panel event.
    return false;
}

void TCustomFractalForm::PaintImage(QPainter &painter)
{
    if (Fractal)
        Fractal->DrawToDC(&painter);
}

void TCustomFractalForm::WindowResized()
{
    // Tools hide while their window's frame is minimized and reappear otherwise; after the close,
    // they are left alone.
    QWidget *frame = SubWindowOf(this) ? static_cast<QWidget *>(SubWindowOf(this)) : this;
    for (const QPointer<QWidget> &tool : std::as_const(toolWindows_))
        if (tool && !closed_)
            tool->setVisible(!frame->isMinimized());
    // Centring of a small image: the scroll area keeps the panel in the middle itself.
}

void TCustomFractalForm::FormActivate()
{
    // The window's visible tools come forward without taking focus.
    for (const QPointer<QWidget> &tool : std::as_const(toolWindows_))
        if (tool && tool->isVisible()) {
            tool->setAttribute(Qt::WA_ShowWithoutActivating);
            tool->raise();
        }
    // The commands are enabled before the start/stop state is set, and focus goes to the image
    // last.
    EnableCommands();
    UpdateCommandStates();
    FractalFormHost().ActivateMainWindow();
    PaintBox1->setFocus();
    FractalFormHost().WindowListSelect(this);
}

void TCustomFractalForm::FormDeactivate()
{
    // Deactivation only switches the document commands off.
    FractalFormHost().DisableDocumentCommands();
}

bool TCustomFractalForm::HandleMessage(UmEvent &m)
{
    IFractalFormHost &host = FractalFormHost();
    switch (m.message()) {
    case UM_SET_BACKGROUND:
        SetBackground();
        m.result = 1;
        return true;
    case UM_RENDER_STARTED:
        RenderStarted();
        return true;
    case UM_RENDER_PROGRESS:
        RenderProgress(m.wParam);
        return true;
    case UM_RENDER_DONE:
        RenderDone(m.wParam, m.lParam == kRenderFailed);
        return true;
    case UM_GET_MAX_ITER:
        // Zero without a document.
        m.result = Fractal ? Fractal->GetMaxIter() : 0;
        return true;
    case UM_RECOLOR:
        if (Fractal)
            Fractal->Recolor();
        m.result = 1;
        return true;
    case UM_SET_IMAGE_SIZE:
        // The image is resized only when the size differs from the current one.
        if (Fractal && (m.wParam != Fractal->Width || m.lParam != Fractal->Height))
            ResizeImage(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        m.result = 1;
        return true;
    case UM_GET_IMAGE_SIZE:
        // wParam points to two int32 values that receive the width and the height; a null pointer
        // is skipped.
        if (Fractal && m.wParam) {
            auto *size = reinterpret_cast<int32_t *>(m.wParam);
            size[0] = Fractal->Width;
            size[1] = Fractal->Height;
        }
        m.result = 1;
        return true;
    case UM_PRINT: {
        std::unique_ptr<QPrinter> printer = PrinterSource ? PrinterSource() : nullptr;
        if (printer)
            PrintImage(*printer);
        m.result = 1;
        return true;
    }
    case UM_TEXTURES:
        ShowTextures();
        return true;
    case UM_TOOL_CLOSED:
        // The tool frees itself; the reference clears itself too (QPointer).
        if (m.wParam == static_cast<qintptr>(TToolWindow::Textures))
            TexturesForm = nullptr;
        return true;
    case UM_SAVE_SPOT:
        // 1 when the spot was written and 0 otherwise; wParam is the save mode (2: Save As).
        m.result = SaveSpot(static_cast<int>(m.wParam)) ? 1 : 0;
        return true;
    case UM_SAVE_IMAGE:
        host.SaveImage(Fractal.get());
        if (Fractal)
            SetCaption(Fractal->FileName);
        return true;
    case UM_COPY_IMAGE:
        host.CopyImageToClipboard(Fractal.get());
        return true;
    case UM_PROJECT_INFO:
        host.EditProjectInfo(Fractal.get());
        return true;
    case UM_FILTERS:
        host.ShowFilters(Fractal.get());
        return true;
    case UM_EXPORT_GRAYMAP:
        host.ExportGraymap(Fractal.get());
        return true;
    case UM_UNDO:
        Undo();
        m.result = 1;
        return true;
    case UM_REDO:
        Redo();
        m.result = 1;
        return true;
    case UM_PUSH_UNDO:
        PushUndo();
        m.result = 1;
        return true;
    case UM_CHANGED:
        // Only kinds with a recovery stem write a recovery file.
        if (!RecoveryStem.isEmpty())
            WriteRecovery(RecoveryStem, RecoveryExtension);
        return true;
    case UM_IS_MODIFIED:
        // 1 when the window is modified and 2 when it is not.
        m.result = Modified ? 1 : 2;
        return true;
    default:
        return false;
    }
}

bool TCustomFractalForm::event(QEvent *e)
{
    // Every UM event is consumed here, even one that HandleMessage does not handle.
    if (UmEvent *m = AsUmEvent(e)) {
        RunGuarded([&] { HandleMessage(*m); });
        return true;
    }
    switch (e->type()) {
    case QEvent::WindowTitleChange:
        if (initialized_)
            FractalFormHost().WindowListRename(this);
        break;
    case QEvent::WindowActivate:
        // Top-level windows follow WindowActivate and WindowDeactivate; sub-windows follow the
        // state connection made on ParentChange. wasActive_ keeps each change from being handled
        // twice.
        if (!SubWindowOf(this) && !wasActive_) {
            wasActive_ = true;
            RunGuarded([&] { FormActivate(); });
        }
        break;
    case QEvent::WindowDeactivate:
        if (!SubWindowOf(this) && wasActive_) {
            wasActive_ = false;
            RunGuarded([&] { FormDeactivate(); });
        }
        break;
    case QEvent::ParentChange:
        // The connection to the previous sub-window is dropped before connecting to the new
        // parent, if it has one.
        disconnect(subWindowState_);
        if (QMdiSubWindow *sub = SubWindowOf(this)) {
            subWindowState_ = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                        const bool was = oldState & Qt::WindowActive;
                        const bool is = newState & Qt::WindowActive;
                        if (is && !was) {
                            wasActive_ = true;
                            RunGuarded([&] { FormActivate(); });
                        } else if (was && !is) {
                            wasActive_ = false;
                            RunGuarded([&] { FormDeactivate(); });
                        }
                    });
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool TCustomFractalForm::eventFilter(QObject *watched, QEvent *e)
{
    // After the close, panel events pass through untouched.
    if (watched == PaintBox1 && !closed_) {
        if (e->type() == QEvent::MouseButtonPress) {
            // A click into the image selects this window in the window list.
            FractalFormHost().WindowListSelect(this);
        }
        bool consumed = false;
        RunGuarded([&] { consumed = PaintBoxWndProc(e); });
        if (consumed)
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool TCustomFractalForm::FormCloseQuery()
{
    // No question is asked when AgreeToClose already agreed, when nothing changed, or when
    // confirmation is off.
    if (closeAgreed_ || !Modified || !FractalFormOptions().ConfirmProj)
        return true;
    if (QMdiSubWindow *sub = SubWindowOf(this))
        sub->raise();
    else
        raise();
    const PromptAnswer answer = prompts().message(
        Fractal ? Fractal->FileName : windowTitle(),
        QStringLiteral("This fractal was changed. Do you want to save before closing?"),
        PromptIcon::Question, PromptButtons::YesNoCancel);
    switch (answer) {
    case PromptAnswer::Yes:
        // Close only when the spot was written: a cancelled or failed save keeps the window
        // and its changes.
        if (SendUmMessage(handle_, UM_SAVE_SPOT, 2, 0) != 1)
            return false;
        // The flag is cleared so that nothing later asks again about the saved changes.
        SetModified(false);
        return true;
    case PromptAnswer::No:
        // The changes are given up when the window closes; until then it keeps them.
        return true;
    default:
        // Cancel, or a closed prompt, keeps the window open.
        return false;
    }
}

bool TCustomFractalForm::AgreeToClose()
{
    bool agreed = false;
    RunGuarded([&] { agreed = FormCloseQuery(); });
    // The answer is stored so the closeEvent that follows does not ask a second time.
    closeAgreed_ = agreed;
    return agreed;
}

void TCustomFractalForm::closeEvent(QCloseEvent *e)
{
    // A second close event after the accepted one is accepted at once.
    if (closed_) {
        e->accept();
        return;
    }
    bool allow = false;
    RunGuarded([&] { allow = FormCloseQuery(); });
    // An earlier agreement holds for this one close attempt only.
    closeAgreed_ = false;
    if (!allow) {
        e->ignore();
        return;
    }
    closed_ = true;
    // The tools go with their window, each writing its settings.
    CloseToolWindows();
    PaintBox1->removeEventFilter(this);
    PaintBox1->OnPaint = nullptr;
    QWidget *frame = SubWindowOf(this) ? static_cast<QWidget *>(SubWindowOf(this)) : this;
    // The outer size of the frame is stored in the options.
    FractalFormOptions().WinWidth = frame->frameGeometry().width();
    FractalFormOptions().WinHeight = frame->frameGeometry().height();
    // Only the active window's commands are its own to switch off; closing an inactive window
    // leaves the active one as it is.
    if (FractalFormHost().IsActiveChild(this))
        FractalFormHost().DisableDocumentCommands();
    // Closed normally: the work was saved or given up, so a recovery file holding this
    // window's state has nothing left to recover.
    RemoveOwnRecovery();
    e->accept();
}

void TCustomFractalForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Tool visibility is adjusted only between Initialize and the close.
    if (initialized_ && !closed_)
        WindowResized();
}

void TCustomFractalForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A minimize or restore shows or hides the tools in the same way as a resize.
    if (e->type() == QEvent::WindowStateChange && initialized_ && !closed_)
        WindowResized();
}
