/*
 * Implements the IFS document window. It creates a TIFSFractal for the paint box, hands painting,
 * mouse and key input to Navigator, and routes the program's UM_ messages to commands. A strip
 * above the image appears once an IFS definition file is loaded. Its button opens a popup picker
 * of the block names, and choosing a name applies that block to the document and renders it.
 * Blocks and Names hold the parsed file; the picker is reached through one static guarded pointer
 * that each new picker replaces. SelectFractal runs a builder function that RegisterIFSBuilder
 * must have stored before that command is used.
 */
#include "kinds/ifsform.h"

#include "app/fractalformclasses.h"
#include "app/commandtable.h"
#include "app/services.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/ifsfractal.h"
#include "engine/messages.h"
#include "engine/prompts.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("Morvelle");
// NeededClientSize adds this height while the strip shows.
constexpr int kStripHeight = 33;

TIFSBuilderRunner &BuilderRunner()
{
    // Empty until RegisterIFSBuilder runs; SelectFractal throws while it is empty.
    static TIFSBuilderRunner runner;
    return runner;
}

// The formula picker: a borderless popup with a list of the names, black frame, closing when it
// loses activation and freeing itself when closed.
class TIFSPicker : public QWidget
{
public:
    TIFSPicker() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    {
        // Deleting on close turns PickerRef's QPointer null, which ClosePicker and the choose
        // lambda rely on.
        setAttribute(Qt::WA_DeleteOnClose);
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
        List = new QListWidget(this);
        List->setFrameShape(QFrame::NoFrame);
        List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        List->setToolTip(QStringLiteral("Select the IFS formula with mouse double click"));
    }
    QListWidget *List = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        // The one-pixel inset keeps the black frame inside the widget, and resizeEvent lays the
        // list one pixel inside that frame.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void resizeEvent(QResizeEvent *) override { List->setGeometry(1, 1, width() - 2, height() - 2); }
};

QPointer<TIFSPicker> &PickerRef()
{
    // A QPointer becomes null by itself when the picker is deleted.
    static QPointer<TIFSPicker> picker;
    return picker;
}

void ClosePicker()
{
    if (TIFSPicker *p = PickerRef().data()) {
        // The pointer is cleared before close, so a choice triggered during the close finds no
        // picker.
        PickerRef() = nullptr;
        p->close();
    }
}

} // namespace

void RegisterIFSBuilder(TIFSBuilderRunner runner)
{
    BuilderRunner() = std::move(runner);
}

// ---- creation --------------------------------------------------------------------------------

T_IFSForm::T_IFSForm(QWidget *parent)
    : TCustomFractalForm(parent), Navigator(*this, this, NavigationPolicy())
{
    setWindowTitle(QStringLiteral("IFS"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kStripHeight);
    // Stays hidden until LoadIFSFile reads a file that has at least one block.
    Panel1->hide();
    RxSpeedButton1 = new QPushButton(QStringLiteral("Select formula"), Panel1);
    RxSpeedButton1->setObjectName(QStringLiteral("RxSpeedButton1"));
    RxSpeedButton1->setFlat(true);
    // The 200-pixel widths are only starting values; WindowResized fits the button and the bevel
    // to the strip.
    RxSpeedButton1->setGeometry(4, 4, 200, 23);
    connect(RxSpeedButton1, &QPushButton::clicked, this, [this] { RunGuarded([&] { RxSpeedButton1Click(); }); });
    Bevel1 = new QFrame(Panel1);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, kStripHeight - 2, 200, 2);
    // The strip goes above the image in the base form's box layout, with no spacing; with any
    // other layout it is not placed.
    if (auto *l = qobject_cast<QBoxLayout *>(layout())) {
        l->setSpacing(0);
        l->insertWidget(0, Panel1);
    }
}

T_IFSForm::~T_IFSForm() = default;

TFractalFormClass T_IFSForm::Class()
{
    return ClassOf<T_IFSForm>("T_IFSForm");
}

namespace {

class TIFSFileLoader : public IIFSFileLoader
{
public:
    void LoadIFSFile(TCustomFractalForm *window, const QString &fileName) override
    {
        // Windows of other kinds are ignored.
        if (auto *ifs = qobject_cast<T_IFSForm *>(window))
            ifs->LoadIFSFile(fileName);
    }
};

// The enable table of the IFS window.
constexpr TKindCommandState kIFSStates[] = {
    {"tbSmooth", false, true},    {"tbCentering", true, true},  {"tbColorCtrl", true},       {"tbLoadPalette", true},
    {"tbSavePalette", true},      {"tbLandscape", false},       {"tbJuliaWind", false, true}, {"tbAntiAlias0", false, true},
    {"tbAntiAlias1", false, true}, {"tbAntiAlias2", false, true}, {"tbAntiAlias3", false, true}, {"tbHistogram", true},
    {"tbMedian", true, true},     {"tbAttrIter", false},        {"tbPSize", false},          {"tbAnim1", false},
    {"tbAnim2", false},           {"tbAnim5", false},           {"tbAnim6", true},           {"tbAnim7", false},
    {"tbAnim8", false},           {"tbAnim9", false},
};

} // namespace

TNavigationPolicy T_IFSForm::NavigationPolicy()
{
    TNavigationPolicy p;
    p.InsertPushesUndo = true;
    p.KeyPanSendsChanged = false;
    p.PanDragSendsChanged = false;
    // A Ctrl-click that stopped a render starts it again: no half-drawn image is left.
    p.RestartStoppedRender = true;
    return p;
}

std::span<const TKindCommandState> T_IFSForm::CommandStates()
{
    return kIFSStates;
}

std::span<const TKindCommandState> T_IFSForm::KindCommandStates() const
{
    return CommandStates();
}

void RegisterIFSWindows()
{
    RegisterIFSDocuments();
    RegisterFractalFormClass(TDocumentKind::IFS, T_IFSForm::Class());
    // The loader service is the path by which other code has LoadIFSFile run on an IFS window.
    RegisterService<IIFSFileLoader>(std::make_shared<TIFSFileLoader>());
}

TIFSFractal *T_IFSForm::Document() const
{
    // Null when there is no fractal or it is not a TIFSFractal; callers check for it.
    return dynamic_cast<TIFSFractal *>(Fractal.get());
}

void T_IFSForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    FormClass = Class();
    // Icons "N1_IFSNORMAL" / "N1_IFSCHANGED", the spot filter and the recovery file
    // "recovery_ifs" (".sav" or ".fri").
    TakeKindDescriptor(TDocumentKind::IFS);
    // A new window starts with no loaded definition file and no picker items.
    Blocks.clear();
    Names.clear();
    Navigator.Reset();
}

void T_IFSForm::CreateDocument()
{
    auto doc = std::make_unique<TIFSFractal>(PaintBox1);
    TIFSFractal *d = doc.get();
    Fractal = std::move(doc);
    d->NotifyWindow = Handle();
    d->Settings = &FractalSettings();
    d->KeepFloatData = true;
    d->OnChange = [this](TCustomFractal *doc) {
        // Only the active child writes the iteration status. Appending "00" shows the value times
        // 100; e.g. 50 shows MI=5000, as UpdateCommandStates does.
        if (FractalFormHost().IsActiveChild(this))
            FractalFormHost().SetStatusText(kStatusPanelIterations,
                                            QStringLiteral("MI=") + QString::number(doc->GetMaxIter()) +
                                                QStringLiteral("00"));
    };
    // viewSize_ follows the size each render starts with, and ResizeImage passes it to
    // ShowResizedImage.
    d->OnStart = [this](TCustomFractal *doc) { viewSize_ = QSize(doc->Width, doc->Height); };
    LoadDefaultPalette(*d->Palette);
    viewSize_ = QSize(d->Width, d->Height);
}

// ---- navigation --------------------------------------------------------------------------------

QPoint T_IFSForm::PanelPointerPos(const QWidget &) const
{
    // The panel argument is not used: the pointer position is the window's own.
    return PointerPos();
}

void T_IFSForm::MovePanelPointer(const QWidget &, const QPoint &pos)
{
    MovePointer(pos);
}

// ---- painting and events -----------------------------------------------------------------------

void T_IFSForm::PaintImage(QPainter &painter)
{
    if (Fractal)
        Navigator.Paint(painter);
}

bool T_IFSForm::PaintBoxWndProc(QEvent *e)
{
    return Navigator.HandlePanelEvent(e);
}

void T_IFSForm::keyPressEvent(QKeyEvent *e)
{
    bool used = false;
    RunGuarded([&] {
        // KeyPress gets only the text's first character, and it runs even when KeyDown already
        // used the key; the base form sees the key only when neither used it.
        used = Navigator.KeyDown(e->key(), e->modifiers());
        if (!e->text().isEmpty())
            used = Navigator.KeyPress(e->text().at(0)) || used;
    });
    if (!used)
        TCustomFractalForm::keyPressEvent(e);
}

// ---- window operations -----------------------------------------------------------------------

QSize T_IFSForm::NeededClientSize() const
{
    const QSize image = TCustomFractalForm::NeededClientSize();
    return {image.width(), image.height() + (Panel1->isHidden() ? 0 : kStripHeight)};
}

void T_IFSForm::ResizeImage(int width, int height)
{
    if (!Fractal)
        return;
    TCustomFractalForm::ResizeImage(width, height);
    if (ShowResizedImage(viewSize_))
        Navigator.HideZoomBox();
}

void T_IFSForm::WindowResized()
{
    TCustomFractalForm::WindowResized();
    // The button keeps 4 pixels on each side, and std::max keeps its width from going below 0
    // before the strip has a size.
    RxSpeedButton1->resize(std::max(0, Panel1->width() - 8), RxSpeedButton1->height());
    Bevel1->resize(Panel1->width(), Bevel1->height());
}

void T_IFSForm::Undo()
{
    TCustomFractalForm::Undo();
    // sendEvent delivers at once, so the palette editor reloads before Undo returns;
    // LoadPaletteFile posts the same message instead.
    SendToPaletteEditor(UM_PALETTE_RELOAD);
}

void T_IFSForm::Redo()
{
    TCustomFractalForm::Redo();
    SendToPaletteEditor(UM_PALETTE_RELOAD);
}

void T_IFSForm::LoadPaletteFile(const QString &fileName)
{
    if (!Fractal)
        return;
    // The undo step is pushed before the palette changes, so Undo restores the old palette.
    PushUndo();
    Fractal->Palette->LoadFromFile(fileName);
    Fractal->Recolor();
    PostToPaletteEditor(UM_PALETTE_RELOAD);
}

void T_IFSForm::PostToPaletteEditor(int message)
{
    // A posted event is deleted by Qt after delivery; nothing is posted while no editor is open.
    if (PaletteEditor)
        QCoreApplication::postEvent(PaletteEditor, new UmEvent(message));
}

void T_IFSForm::SendToPaletteEditor(int message)
{
    if (PaletteEditor) {
        UmEvent e(message);
        QCoreApplication::sendEvent(PaletteEditor, &e);
    }
}

void T_IFSForm::FormActivate()
{
    if (!Fractal)
        return;
    TCustomFractalForm::FormActivate();
}

void T_IFSForm::EnableCommands()
{
    TCustomFractalForm::EnableCommands(); // with the kind's table
    // The rotation toolbar is hidden for this kind after the base class applies the command table.
    FractalFormHost().SetToolbarVisible(kToolbarRotation, false);
}

void T_IFSForm::UpdateCommandStates()
{
    if (TIFSFractal *d = Document()) {
        IFractalFormHost &h = FractalFormHost();
        IFractalFormHost &host = FractalFormHost();
        host.SetStatusText(kStatusPanelIterations,
                           QStringLiteral("MI=") + QString::number(static_cast<int64_t>(d->GetMaxIter()) * 100));
        ShowIdleStatus();
        h.SetCommandState(QStringLiteral("tbSmooth"), false);
        ShowLevelsCommand();
        h.SetCommandDown(QStringLiteral("tbCentering"), d->Centering != 0);
    }
    TCustomFractalForm::UpdateCommandStates();
}

// ---- commands --------------------------------------------------------------------------------

void T_IFSForm::SelectFractal()
{
    TIFSFractal *d = Document();
    // Nothing happens while the morph animation window is visible.
    if (!d || (IFSAnimation && IFSAnimation->isVisible()))
        return;
    if (!BuilderRunner())
        throw std::logic_error("Internal error: the IFS builder is not registered.");
    // The undo step is pushed before the builder runs, so the builder's changes undo as one step.
    PushUndo();
    BuilderRunner()(this, d);
}

void T_IFSForm::RenderCommand(qintptr command)
{
    TIFSFractal *d = Document();
    if (!d)
        return;
    // Command 2 toggles auto levels, and a refusal returns without updating the command states; 3
    // shows histograms, 5 renders and 6 stops.
    switch (command) {
    case 2:
        if (!ToggleAutoLevels())
            return;
        break;
    case 3:
        ShowHistograms();
        break;
    case 5:
        d->Calculate();
        break;
    case 6:
        d->Stop();
        break;
    default: // 1 smoothing, 4 antialiasing and 7 refresh change nothing
        break;
    }
    UpdateCommandStates();
}

bool T_IFSForm::HandleMessage(UmEvent &m)
{
    switch (m.message()) {
    case UM_RENDER_PROGRESS:
        ShowRenderProgress(m, RenderTimesText);
        Navigator.DrawZoomBox();
        return true;
    case UM_RENDER_DONE:
        TCustomFractalForm::HandleMessage(m);
        Navigator.DrawZoomBox();
        return true;
    case UM_ZOOM:
        Navigator.ZoomCommand(static_cast<int>(m.wParam));
        m.result = 1;
        return true;
    case UM_TOOL_CLOSED:
        // A closed tool window clears the matching reference held by this window.
        if (m.wParam == static_cast<qintptr>(TToolWindow::Textures))
            TexturesForm = nullptr;
        else if (m.wParam == static_cast<qintptr>(TToolWindow::PaletteEditor))
            PaletteEditor = nullptr;
        else if (m.wParam == static_cast<qintptr>(TToolWindow::IFSMorph))
            IFSAnimation = nullptr;
        return true;
    case UM_SAVE_SPOT:
    case UM_SAVE_IMAGE:
        TCustomFractalForm::HandleMessage(m);
        KeepResetPaletteOf(PaletteEditor.data());
        return true;
    case UM_COLOR_CONTROL:
        ShowToolWindow(TToolWindow::PaletteEditor, PaletteEditor);
        return true;
    case UM_REPAINT_SELECTION:
        Navigator.DrawZoomBox();
        m.result = 1;
        return true;
    case UM_LOAD_PALETTE:
        if (!Fractal)
            return true;
        PushUndo();
        // The palette is recolored and the editor told only when the host loaded one; the undo
        // step is pushed either way.
        if (FractalFormHost().LoadPalette(*Fractal->Palette)) {
            Fractal->Recolor();
            PostToPaletteEditor(UM_PALETTE_RELOAD);
        }
        return true;
    case UM_SAVE_PALETTE:
        if (Fractal)
            FractalFormHost().SavePalette(*Fractal->Palette);
        return true;
    case UM_SELECT_FRACTAL:
        SelectFractal();
        return true;
    case UM_RENDER_COMMAND:
        RenderCommand(m.wParam);
        return true;
    case UM_IFS_ANIMATION:
        ShowToolWindow(TToolWindow::IFSMorph, IFSAnimation);
        return true;
    case UM_CHANGED:
        TCustomFractalForm::HandleMessage(m); // the recovery file "recovery_ifs"
        m.result = 1;
        return true;
    case UM_CENTERING:
        if (!Fractal)
            return true;
        PushUndo();
        // The render stops before Centering changes and starts again with the new value; wParam 1
        // turns centering on, any other value off.
        Fractal->Stop();
        Fractal->Centering = m.wParam == 1 ? 1 : 0;
        Fractal->Calculate();
        return true;
    default:
        return TCustomFractalForm::HandleMessage(m);
    }
}

// ---- IFS definition files ----------------------------------------------------------------------

void T_IFSForm::LoadIFSFile(const QString &path)
{
    QFile file(path);
    // Open and read failures are thrown with the path. A file without any header line instead
    // shows a message and keeps the blocks already loaded.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\".").arg(path).toUtf8().constData());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read file \"%1\".").arg(path).toUtf8().constData());
    std::vector<TIFSBlock> blocks = ParseIFSFile(bytes);
    if (blocks.empty()) {
        prompts().message(kCaption, path + QStringLiteral("\r\nNo IFS found in this file !"), PromptIcon::Error,
                          PromptButtons::Ok);
        return;
    }
    Blocks = std::move(blocks);
    Names = IFSBlockNames(Blocks);
    // The strip is shown only the first time, and FitWindow then grows the window by its height.
    if (Panel1->isHidden()) {
        Panel1->show();
        FitWindow();
    }
    // A null list picks block 0, so loading a file renders its first formula at once.
    SelectIFSFormula(nullptr);
}

void T_IFSForm::SelectIFSFormula(QListWidget *list)
{
    TIFSFractal *d = Document();
    if (!d || Blocks.empty())
        return;
    const int k = list ? list->currentRow() : 0;
    // A row outside Blocks, e.g. -1 when nothing is current, changes nothing and leaves the picker
    // open.
    if (k < 0 || k >= static_cast<int>(Blocks.size()))
        return;
    // Applying a block replaces the maps and resets the view, so the zoom box is hidden, the
    // document renders again and the window counts as unmodified.
    ApplyIFSBlock(*d, Blocks[static_cast<size_t>(k)]);
    Navigator.HideZoomBox();
    d->Calculate();
    SetModified(false);
    ClosePicker();
}

QWidget *T_IFSForm::Picker()
{
    return PickerRef().data();
}

QListWidget *T_IFSForm::PickerList()
{
    return PickerRef() ? PickerRef()->List : nullptr;
}

void T_IFSForm::RxSpeedButton1Click()
{
    // There is nothing to pick before a file has been loaded.
    if (Names.isEmpty())
        return;
    // A modified window asks first, with No as the default answer; any answer but Yes keeps the
    // current formula.
    if (Modified &&
        prompts().message(kCaption,
                          QStringLiteral("Image was changed. Do you want to select another formula and lost the changes?"),
                          PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes)
        return;
    // A picker that is still open is closed before the new one takes its place in PickerRef.
    ClosePicker();
    auto *picker = new TIFSPicker;
    PickerRef() = picker;
    QListWidget *list = picker->List;
    list->addItems(Names);
    // self is a QPointer, so a choice that arrives after this window is destroyed does nothing.
    QPointer<T_IFSForm> self(this);
    auto choose = [self, list, picker] {
        // A double click also activates the item: only the first of the two chooses.
        if (self && PickerRef().data() == picker && list->currentRow() >= 0)
            RunGuarded([&] { self->SelectIFSFormula(list); });
    };
    // The picker is the context of both connections, so they end when the picker is deleted.
    connect(list, &QListWidget::itemDoubleClicked, picker, [choose](QListWidgetItem *) { choose(); });
    connect(list, &QListWidget::itemActivated, picker, [choose](QListWidgetItem *) { choose(); });
    // Esc closes the popup (a popup closes on Esc by itself); Enter activates the current item.
    const int rowHeight = std::max(1, list->sizeHintForRow(0));
    // The popup is at most 20 rows high and the list scrolls beyond that; e.g. 35 names with
    // 16-pixel rows give 16*20+3 = 323 pixels.
    const int rows = std::min(static_cast<int>(Names.size()), 20);
    // The popup is placed just below the button and is as wide as it.
    picker->setGeometry(QRect(RxSpeedButton1->mapToGlobal(QPoint(0, RxSpeedButton1->height())),
                              QSize(RxSpeedButton1->width(), rowHeight * rows + 3)));
    picker->show();
    // The list takes the focus so Enter, Esc and the arrow keys reach it at once.
    list->setFocus();
}
