/*
 * Implements the escape-time fractal window. It creates a TMandelFractal document that reports its
 * iteration count, render start and render failure back to the window. Pointer, key and wheel
 * input go to Navigator, and the main window's UmEvent messages are routed in HandleMessage to the
 * command handlers. A Julia preview panel below the image holds a second document, JuliaPreview,
 * which is built when the panel is shown and freed when it is hidden; a popup menu sets its
 * iteration count and smoothing. Enter switches the main document to the previewed Julia set and
 * saves its stream in JuliaSwitchStream, so a second Enter can restore it. The palette editor is a
 * separate widget reached only through posted or sent events, and colour picking holds the
 * navigation mouse mode until a click or message ends it.
 */
#include "app/mandelform.h"

#include "app/aboutbox.h"
#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/selectionframe.h"
#include "app/services.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/orbitfractal.h"
#include "engine/prompts.h"
#include "kernels/formulatable.h"
#include "platform/numeric.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QLibrary>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {

// Title of every message box this file shows.
const QString kCaption = QStringLiteral("Morvelle");

// The colour-pick cursor of the palette editor's picking mode.
constexpr Qt::CursorShape kColorPickCursor = Qt::UpArrowCursor;

// The formula may be shown in Julia form.
bool FormulaHasJuliaForm(int number)
{
    // These two numbers count as having a Julia form without any table lookup.
    if (number == 3000 || number == 3100)
        return true;
    // Any other number outside 0..499 is refused before the table is consulted.
    if (number < 0 || number >= 500)
        return false;
    // Both checks are needed: the entry at the returned index must carry this exact number and
    // also have its JuliaMode flag set.
    const int index = FormulaIndexOf(number);
    return FormulaTable[static_cast<size_t>(index)].Number == number &&
           FormulaTable[static_cast<size_t>(index)].JuliaMode;
}

using OGLLandscapeProc = void (*)(quintptr mainWindow, float *data, int32_t width, int32_t height,
                                  int32_t maxIter, int32_t jpegQuality, bool progressive);

// The escape-time window's commands when it is activated (its enable table).
constexpr TKindCommandState kEscapeTimeStates[] = {
    {"tbSmooth", true},         {"tbCentering", false, true}, {"tbColorCtrl", true},     {"tbLoadPalette", true},
    {"tbSavePalette", true},    {"tbLandscape", true},        {"tbJuliaWind", true, true}, {"tbAntiAlias0", true, true},
    {"tbAntiAlias1", true, true}, {"tbAntiAlias2", true, true}, {"tbAntiAlias3", true, true}, {"tbHistogram", true},
    {"tbMedian", true, true},   {"tbAttrIter", false},        {"tbPSize", false},        {"tbAnim1", true},
    {"tbAnim2", true},          {"tbAnim5", true},            {"tbAnim6", false},        {"tbAnim7", false},
    {"tbAnim8", false},         {"tbAnim9", false},
};

} // namespace


// Appended to the error messages of Landscape when the library fails to load or lacks its entry
// point.
const char *const kLandscapeDownloadAddress = "https://morvelle.example.org/terravel/";

QString LandscapeLibraryPath()
{
    // A fixed file name in the program folder; Landscape checks that it is a regular file before
    // loading it.
    return ProgramFolder() + QStringLiteral("mv_ogl_l.so");
}

// ---- creation --------------------------------------------------------------------------------

T_MandelForm::T_MandelForm(QWidget *parent) : TCustomFractalForm(parent), Navigator(*this, this), Box(Navigator.Box)
{
    setWindowTitle(QStringLiteral("Mandelbrot"));

    // Nesting: a 126-high panel holds a 124 x 124 sunken frame at y 1, which holds the 120 x 120
    // paint area inset by 2 pixels on each side.
    JuliaPanel = new QFrame(this);
    JuliaPanel->setFrameShape(QFrame::Panel);
    JuliaPanel->setFrameShadow(QFrame::Sunken);
    JuliaPanel->setFixedHeight(126);
    JuliaPanel->hide();
    Panel1 = new QFrame(JuliaPanel);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(0, 1, 124, 124);
    JuliaArea = new TPaintPanel(Panel1);
    JuliaArea->setGeometry(2, 2, 120, 120);
    QPalette pal = JuliaArea->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128)); // navy
    JuliaArea->setPalette(pal);
    // Draws only while a preview exists; after FreeJuliaPreview the area shows just its navy
    // background.
    JuliaArea->OnPaint = [this](TPaintPanel *, QPainter &painter) {
        if (JuliaPreview)
            JuliaPreview->DrawToDC(&painter);
    };
    if (QLayout *l = layout()) {
        // The panel sits right below the image: the window grows by its height, no more.
        l->setSpacing(0);
        l->addWidget(JuliaPanel);
    }
    // The filters let eventFilter recentre Panel1 when the panel resizes and open the iteration
    // menu on a right-click over either widget.
    JuliaPanel->installEventFilter(this);
    JuliaArea->installEventFilter(this);

    RxPopupMenu1 = new QMenu(this);
    auto *group = new QActionGroup(this);
    // Exclusive group: ticking one item unticks the others, so JuliaIterations finds at most one
    // ticked item.
    group->setExclusive(true);
    auto addIter = [&](const char *text, int tag) {
        QAction *a = RxPopupMenu1->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        // Each lambda captures its own action, so IterationItemClicked reads the iteration count
        // from that action's data.
        connect(a, &QAction::triggered, this, [this, a] { RunGuarded([&] { IterationItemClicked(a); }); });
        return a;
    };
    mnIter50 = addIter("50 iterations", 50);
    mnIter100 = addIter("100 iterations", 100);
    mnIter200 = addIter("200 iterations", 200);
    mnIter500 = addIter("500 iterations", 500);
    // 50 is ticked at the start, which matches JuliaIterations' fallback value.
    mnIter50->setChecked(true);
    RxPopupMenu1->addSeparator();
    mnSmoothCalc = RxPopupMenu1->addAction(QStringLiteral("Soften calc (ignore filter)"));
    mnSmoothCalc->setCheckable(true);
    connect(mnSmoothCalc, &QAction::triggered, this, [this] { RunGuarded([&] { SmoothCalcClicked(); }); });
}

T_MandelForm::~T_MandelForm()
{
    // The preview's render is stopped before the object is destroyed, and the saved switch stream
    // is released after it.
    FreeJuliaPreview();
    JuliaSwitchStream.reset();
}

TFractalFormClass T_MandelForm::Class()
{
    return ClassOf<T_MandelForm>("T_MandelForm");
}

void RegisterMandelForm()
{
    // Can run more than once, because each call only stores the class and replaces the preview
    // hook.
    RegisterFractalFormClass(TDocumentKind::Mandel, T_MandelForm::Class());
    // The about box's preview is an escape-time document: it turns by its view rotation.
    TAboutBox::PreviewRotation = [](TCustomFractal &document, int degrees) {
        // Documents of any other kind pass through the hook unchanged.
        if (auto *d = dynamic_cast<TMandelFractal *>(&document))
            d->Rotation = static_cast<float>(degrees);
    };
}

TMandelFractal *T_MandelForm::Document() const
{
    // nullptr when there is no document or when its type does not derive from TMandelFractal.
    return dynamic_cast<TMandelFractal *>(Fractal.get());
}

TBaseFractal *T_MandelForm::EscapeDocument() const
{
    // nullptr when there is no document or when it is not an escape-time document.
    return dynamic_cast<TBaseFractal *>(Fractal.get());
}

void T_MandelForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    FormClass = Class();
    TakeKindDescriptor(TDocumentKind::Mandel);
    // reset() is used here rather than FreeJuliaPreview, so there is no Stop call and no repaint
    // of the Julia area.
    JuliaPreview.reset();
    Navigator.Reset();
}

std::unique_ptr<TBaseFractal> T_MandelForm::NewEscapeDocument()
{
    return std::make_unique<TMandelFractal>(PaintBox1);
}

void T_MandelForm::SetDefaultView(TBaseFractal &document)
{
    // Overriding classes supply their own default view; CreateDocument calls this last, after the
    // palette is loaded.
    document.SetView(0, -2.2L, 1.4L, 2.8L);
}

void T_MandelForm::CreateDocument()
{
    std::unique_ptr<TBaseFractal> doc = NewEscapeDocument();
    TBaseFractal *d = doc.get();
    // Ownership moves to Fractal before the callbacks are set; the raw pointer d stays valid
    // because Fractal keeps the object alive.
    Fractal = std::move(doc);
    // Reported from the first render on; floats kept from the first render on (recolouring,
    // the value readout); the palette in place before the render takes its snapshot.
    d->NotifyWindow = Handle();
    d->Settings = &FractalSettings();
    d->KeepFloatData = true;
    d->OnChange = [this](TCustomFractal *doc) {
        // Only the active child writes the iteration count, because the status panels belong to
        // the host's shared status bar.
        if (FractalFormHost().IsActiveChild(this))
            FractalFormHost().SetStatusText(kStatusPanelIterations,
                                            QStringLiteral("MI=") + QString::number(doc->GetMaxIter()));
    };
    // The size the view was last shown at: a later resize keeps its centre from there.
    d->OnStart = [this](TCustomFractal *doc) {
        viewSize_ = QSize(doc->Width, doc->Height);
        // Clearing the reason at the start of each render means a render that runs drops the
        // failure text left by an earlier one.
        noRender_.clear();
    };
    // A user formula refused (or not built) leaves the image as it was: the window says why.
    d->OnNoRender = [this](TCustomFractal *doc) {
        noRender_ = RenderProblemText(doc->RenderProblem);
        // Fallback text when RenderProblemText returns nothing for the problem code.
        if (noRender_.isEmpty())
            noRender_ = QStringLiteral("no image");
        if (FractalFormHost().IsActiveChild(this))
            ShowNoRender();
    };
    // The palette and viewSize_ are in place before the default view is set, so the first render
    // and the first resize both see them.
    LoadDefaultPalette(*d->Palette);
    viewSize_ = QSize(d->Width, d->Height);
    SetDefaultView(*d);
}

// ---- navigation ------------------------------------------------------------------------------

void T_MandelForm::SetPanelCursor(Qt::CursorShape shape)
{
    Navigator.SetPanelCursor(shape);
}

Qt::CursorShape T_MandelForm::PanelCursor() const
{
    return Navigator.PanelCursor();
}

QPoint T_MandelForm::PanelPointerPos(const QWidget &) const
{
    // The panel argument is ignored: the position always comes from PointerPos.
    return PointerPos();
}

void T_MandelForm::MovePanelPointer(const QWidget &, const QPoint &pos)
{
    MovePointer(pos);
}

void T_MandelForm::DrawZoomBox()
{
    Navigator.DrawZoomBox();
}

void T_MandelForm::HideZoomBox()
{
    Navigator.HideZoomBox();
}

// No animation on zoom in or zoom out: the render restarts at once instead.
void T_MandelForm::ZoomInAnimation(int, int, int, int, int) {}
void T_MandelForm::ZoomOutAnimation(int, int, int, int, int) {}

void T_MandelForm::SetView(long double x, long double y, long double w)
{
    Navigator.SetView(x, y, w);
}

void T_MandelForm::ZoomIntoBox()
{
    Navigator.ZoomIntoBox();
}

void T_MandelForm::PaintImage(QPainter &painter)
{
    Navigator.Paint(painter);
}

void T_MandelForm::PointerOverPoint(long double re, long double im)
{
    // The preview follows the pointer only while the panel is shown; (re, im) is handed to
    // SetJuliaPoint.
    if (JuliaPanelVisible() && JuliaPreview)
        JuliaPreview->SetJuliaPoint(re, im);
}

void T_MandelForm::PointerMoved(int x, int y)
{
    // Outside colour-pick mode, pointer moves do nothing here.
    if (NavigationMouse().MouseMode != kMouseColorPick)
        return;
    const TBaseFractal *d = EscapeDocument();
    const float v = d ? d->GetPixelValue(x, y) : 0.0f;
    const float density = d ? d->Palette->UFDensity : 0.0f;
    // wParam 3 is a hover report. The value is the pixel's float value times the palette's
    // UFDensity, rounded: for example 2.5 with a density of 10 gives 25. Without a document the
    // value sent is 0.
    PostToPaletteEditor(UM_COLOR_PICK, 3, RoundToInt32(static_cast<long double>(v) * density));
    SetPanelCursor(kColorPickCursor);
}

bool T_MandelForm::EnterPressed()
{
    if (JuliaPanelVisible())
        JuliaSwitch();
    // Returns true whether or not the panel was visible and the switch happened.
    return true;
}

void T_MandelForm::HomeViewRestored()
{
    if (TMandelFractal *d = Document())
        d->Rotation = 0;
}

void T_MandelForm::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TNavigationMouse &mouse = NavigationMouse();
    // In colour-pick mode, the right button cancels (wParam 2, value 0) and the left button picks
    // (wParam 4 with the scaled value). Both restore the arrow cursor and normal mode and keep the
    // click away from the navigator; any other button falls through to navigation.
    if (mouse.MouseMode == kMouseColorPick) {
        if (button == Qt::RightButton) {
            PostToPaletteEditor(UM_COLOR_PICK, 2, 0);
            SetPanelCursor(Qt::ArrowCursor);
            mouse.MouseMode = kMouseNormal;
            return;
        }
        if (button == Qt::LeftButton) {
            const TBaseFractal *d = EscapeDocument();
            const float v = d ? d->GetPixelValue(x, y) : 0.0f;
            const float density = d ? d->Palette->UFDensity : 0.0f;
            PostToPaletteEditor(UM_COLOR_PICK, 4, RoundToInt32(static_cast<long double>(v) * density));
            SetPanelCursor(Qt::ArrowCursor);
            mouse.MouseMode = kMouseNormal;
            return;
        }
    }
    Navigator.MouseDown(button, mods, x, y);
}

void T_MandelForm::PaintBox1MouseMove(Qt::KeyboardModifiers mods, int x, int y)
{
    Navigator.MouseMove(mods, x, y);
}

void T_MandelForm::PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    Navigator.MouseUp(button, mods, x, y);
}

void T_MandelForm::PaintBox1DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    Navigator.DoubleClick(button, mods, x, y);
}

bool T_MandelForm::MouseWheel(int delta, Qt::KeyboardModifiers mods, int x, int y)
{
    return Navigator.Wheel(delta, mods, x, y);
}

bool T_MandelForm::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    return Navigator.KeyDown(key, mods);
}

bool T_MandelForm::FormKeyPress(QChar ch)
{
    return Navigator.KeyPress(ch);
}

void T_MandelForm::keyPressEvent(QKeyEvent *e)
{
    bool used = false;
    // Both handlers run inside RunGuarded. The first character of the text is offered to
    // FormKeyPress even when FormKeyDown already used the key, and a claim by either one keeps the
    // event from the base handler.
    RunGuarded([&] {
        used = FormKeyDown(e->key(), e->modifiers());
        if (!e->text().isEmpty())
            used = FormKeyPress(e->text().at(0)) || used;
    });
    if (!used)
        TCustomFractalForm::keyPressEvent(e);
}

// ---- the panel's events ----------------------------------------------------------------------

bool T_MandelForm::PaintBoxWndProc(QEvent *e)
{
    // The colour pick of the palette editor comes before the navigation's own press.
    if (e->type() == QEvent::MouseButtonPress) {
        // Every press is consumed here, so HandlePanelEvent never receives presses;
        // PaintBox1MouseDown passes the presses that are not colour picks on to Navigator itself.
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        PaintBox1MouseDown(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    return Navigator.HandlePanelEvent(e);
}

bool T_MandelForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == JuliaPanel && e->type() == QEvent::Resize) {
        // JuliaPanelResize: the preview stays centred.
        Panel1->move((JuliaPanel->width() - Panel1->width()) / 2, Panel1->y());
        // Returning false lets the panel still handle its own resize.
        return false;
    }
    if ((watched == JuliaPanel || watched == JuliaArea) && e->type() == QEvent::ContextMenu) {
        auto *c = static_cast<QContextMenuEvent *>(e);
        // RxPopupMenu1Popup: tick the items that match the preview.
        if (JuliaPreview) {
            const int n = JuliaPreview->GetMaxIter();
            // Ticks the smallest item at or above the preview's count: 150 ticks the 200 item, and
            // any count above 200 ticks the 500 item.
            QAction *item = n <= 50 ? mnIter50 : n <= 100 ? mnIter100 : n <= 200 ? mnIter200 : mnIter500;
            item->setChecked(true);
            // The smoothing item is ticked exactly when the preview is a TJuliaFractal, which
            // CreateJuliaPreview builds only while that item is ticked.
            mnSmoothCalc->setChecked(dynamic_cast<TJuliaFractal *>(JuliaPreview.get()) != nullptr);
        }
        RxPopupMenu1->popup(c->globalPos());
        return true;
    }
    return TCustomFractalForm::eventFilter(watched, e);
}

// ---- the Julia preview -----------------------------------------------------------------------

bool T_MandelForm::JuliaPanelVisible() const
{
    // isHidden reads the panel's own shown flag, so the answer holds even while the window itself
    // is not visible.
    return !JuliaPanel->isHidden();
}

int T_MandelForm::JuliaIterations() const
{
    for (QAction *a : {mnIter50, mnIter100, mnIter200, mnIter500})
        if (a->isChecked())
            return a->data().toInt();
    // Fallback used when no iteration item is ticked.
    return 50;
}

void T_MandelForm::CreateJuliaPreview()
{
    // The old preview is always stopped and freed first, so at most one preview exists at a time.
    FreeJuliaPreview();
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    // The smoothing item decides the preview's class, which is why toggling it rebuilds the
    // preview.
    if (mnSmoothCalc->isChecked())
        JuliaPreview = std::make_unique<TJuliaFractal>(JuliaArea);
    else
        JuliaPreview = std::make_unique<TMandelFractal>(JuliaArea);
    JuliaPreview->Settings = &FractalSettings();
    // Assign copies the main document first, and the lines after it override the iteration count,
    // smoothing and the Julia flag; this order matters, because assigning afterwards would undo
    // the overrides.
    JuliaPreview->Assign(*d);
    JuliaPreview->Params.MaxIter = JuliaIterations();
    JuliaPreview->Params.Smoothing = false;
    JuliaPreview->Params.JulieSet = true;
    // Precision is copied only when the main document is a TMandelFractal.
    if (const TMandelFractal *m = Document())
        JuliaPreview->SetPrecision(m->Precision);
    // The coordinates are set last, after every parameter is in place.
    JuliaPreview->SetCoords(-3, 3, 6);
}

void T_MandelForm::FreeJuliaPreview()
{
    if (!JuliaPreview)
        return;
    JuliaPreview->Stop();
    JuliaPreview.reset();
    // Repaints the area so the freed preview's last image does not stay on screen.
    JuliaArea->update();
}

void T_MandelForm::ShowJuliaPanel()
{
    if (!Fractal)
        return;
    // A formula without a Julia form closes an open panel instead of showing it; SelectFractal
    // relies on this after it switches formulas.
    if (!FormulaHasJuliaForm(Fractal->GetNumber())) {
        if (JuliaPanelVisible())
            HideJuliaPanel();
        return;
    }
    JuliaPanel->show();
    FractalFormHost().SetCommandDown(QStringLiteral("tbJuliaWind"), true);
    // ResizeImage refits the window, and NeededClientSize now adds the panel's height.
    ResizeImage(Fractal->Width, Fractal->Height);
    // The image in the middle of the scroll box.
    if (QScrollBar *h = ScrollBox1->horizontalScrollBar(); h && h->isVisible())
        h->setValue(h->maximum() / 2);
    if (QScrollBar *v = ScrollBox1->verticalScrollBar(); v && v->isVisible())
        v->setValue(v->maximum() / 2);
    // The preview is built last, once the panel is shown and laid out.
    CreateJuliaPreview();
}

void T_MandelForm::HideJuliaPanel()
{
    FractalFormHost().SetCommandDown(QStringLiteral("tbJuliaWind"), false);
    // The iteration count is saved before FreeJuliaPreview destroys the object it is read from.
    if (JuliaPreview)
        MainSettings().JMaxIter = JuliaPreview->GetMaxIter();
    MainSettings().JSoften = mnSmoothCalc->isChecked() ? 1 : 0;
    JuliaPanel->hide();
    FreeJuliaPreview();
    // The window is refit without the panel, then the image is resized to the document's size.
    WindowResized();
    if (Fractal)
        ResizeImage(Fractal->Width, Fractal->Height);
}

void T_MandelForm::IterationItemClicked(QAction *item)
{
    item->setChecked(true);
    const int tag = item->data().toInt();
    // Stored in MainSettings as well, so the choice is kept after the preview is freed.
    MainSettings().JMaxIter = tag;
    if (JuliaPreview) {
        JuliaPreview->Params.MaxIter = tag;
        // The existing preview renders again with the new count; it is not rebuilt.
        JuliaPreview->Calculate();
    }
}

// When the action is triggered it has already toggled, so CreateJuliaPreview reads the new state.
// Without a preview the change only takes effect at the next show.
void T_MandelForm::SmoothCalcClicked()
{
    // The action toggled itself already.
    if (JuliaPreview)
        CreateJuliaPreview();
}

void T_MandelForm::JuliaSwitch()
{
    HideZoomBox();
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    // The main document's JulieSet flag picks the direction: back to the saved stream, or into the
    // previewed Julia set. A Julia document without a saved stream stays as it is.
    if (d->Params.JulieSet) {
        if (!JuliaSwitchStream)
            return;
        // Restores the document exactly as it was saved before the switch; the stream is then
        // dropped so a later switch saves afresh.
        d->LoadStreamBytes(*JuliaSwitchStream);
        PerformChanged();
        JuliaSwitchStream.reset();
        // Loading a stream tells the window nothing: the panels show the Mandelbrot form's
        // iterations and commands again from here.
        UpdateCommandStates();
        return;
    }
    if (!JuliaPreview)
        return;
    // The stream is saved before Assign overwrites the document, so the next Enter can restore it.
    JuliaSwitchStream = d->SaveStreamBytes();
    d->Assign(*JuliaPreview);
    PerformChanged();
    // An explicit render start after the preview's settings have been copied in.
    d->Calculate();
}

// ---- window operations -----------------------------------------------------------------------

QSize T_MandelForm::NeededClientSize() const
{
    // The Julia panel sits below the image: the window grows by its height.
    const QSize image = TCustomFractalForm::NeededClientSize();
    // For example, a 640 x 480 image with the 126-high panel needs 640 x 606.
    return JuliaPanelVisible() ? QSize(image.width(), image.height() + JuliaPanel->height()) : image;
}

void T_MandelForm::ResizeImage(int width, int height)
{
    // Without a document there is nothing to resize, and the base is skipped too.
    if (!Fractal)
        return;
    TCustomFractalForm::ResizeImage(width, height);
    // The resized image is shown relative to viewSize_, the size of the last render; when that
    // call returns true the zoom box is hidden.
    if (ShowResizedImage(viewSize_))
        HideZoomBox();
}

void T_MandelForm::Undo()
{
    TCustomFractalForm::Undo();
    if (PaletteEditor) {
        UmEvent reload(UM_PALETTE_RELOAD);
        // sendEvent makes the editor reload at once, after the base has restored the document.
        QCoreApplication::sendEvent(PaletteEditor, &reload);
    }
}

void T_MandelForm::Redo()
{
    TCustomFractalForm::Redo();
    if (PaletteEditor) {
        UmEvent reload(UM_PALETTE_RELOAD);
        QCoreApplication::sendEvent(PaletteEditor, &reload);
    }
}

void T_MandelForm::LoadPaletteFile(const QString &fileName)
{
    if (!Fractal)
        return;
    // The undo snapshot is taken before the palette changes, so Undo brings back the old palette.
    PushUndo();
    Fractal->Palette->LoadFromFile(fileName);
    // Recolours from the floats the document keeps (KeepFloatData), without a new render.
    Fractal->Recolor();
    PostToPaletteEditor(UM_PALETTE_RELOAD);
}

void T_MandelForm::PostToPaletteEditor(int message, qintptr wParam, qintptr lParam)
{
    // A QPointer reads null once the editor is destroyed, and then nothing is posted; postEvent
    // takes ownership of the heap-allocated event.
    if (PaletteEditor)
        QCoreApplication::postEvent(PaletteEditor, new UmEvent(message, wParam, lParam));
}

void T_MandelForm::FormActivate()
{
    // Without a document, activation is skipped entirely, base included.
    if (!Fractal)
        return;
    TCustomFractalForm::FormActivate();
}

std::span<const TKindCommandState> T_MandelForm::CommandStates()
{
    return kEscapeTimeStates;
}

std::span<const TKindCommandState> T_MandelForm::KindCommandStates() const
{
    return CommandStates();
}

void T_MandelForm::EnableCommands()
{
    TCustomFractalForm::EnableCommands();
    // The base applies the enable table first; the rotation toolbar is hidden after it.
    FractalFormHost().SetToolbarVisible(kToolbarRotation, false);
}

void T_MandelForm::UpdateCommandStates()
{
    TBaseFractal *d = EscapeDocument();
    if (d) {
        IFractalFormHost &h = FractalFormHost();
        IFractalFormHost &host = FractalFormHost();
        // The buttons mirror the document: smoothing, the panel's visibility, and the antialias
        // button only for modes 0 to 3.
        h.SetCommandDown(QStringLiteral("tbSmooth"), d->Params.Smoothing);
        h.SetCommandDown(QStringLiteral("tbJuliaWind"), JuliaPanelVisible());
        if (d->AntialiasMode >= 0 && d->AntialiasMode <= 3)
            h.SetCommandDown(QStringLiteral("tbAntiAlias%1").arg(d->AntialiasMode), true);
        ShowLevelsCommand();
        host.SetStatusText(kStatusPanelIterations, QStringLiteral("MI=") + QString::number(d->GetMaxIter()));
        ShowIdleStatus();
        // A render failure text is shown again whenever the states are refreshed.
        ShowNoRender();
    }
    TCustomFractalForm::UpdateCommandStates();
}

void T_MandelForm::ShowNoRender()
{
    // An empty reason means the last render ran, so the time panel is left as it is.
    if (!noRender_.isEmpty())
        FractalFormHost().SetStatusText(kStatusPanelTime, QStringLiteral("Not rendered: ") + noRender_);
}

// ---- commands --------------------------------------------------------------------------------

void T_MandelForm::SelectFractal()
{
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    // Documents with this number are refused with an error message and never reach the selection
    // dialog.
    if (d->GetNumber() == 1000) {
        prompts().message(kCaption,
                          QStringLiteral("This spot created with Fractal Constructor.\r\nThe Fractal Constructor is "
                                         "obsolete and was removed from version 1.20.\r\nEditing of the old projects "
                                         "currently not supported."),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    IEscapeTimeDialogs &dialogs = RequireService<IEscapeTimeDialogs>();
    TMandelFractal *preview = nullptr;
    {
        // The hourglass scope covers only fetching the preview, not the modal dialog.
        HourglassGuard wait;
        preview = dialogs.SelectionPreview();
    }
    if (!preview) {
        prompts().message(kCaption,
                          QStringLiteral("The fractal selection window can not be activated (constructor failed)!"),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    // The preview starts from the current document and keeps its view centre at the preview's own
    // size.
    preview->Assign(*d);
    preview->KeepViewCentre(d->Width, d->Height, preview->Width, preview->Height);
    // A cancelled dialog returns before PushUndo, so no undo entry is left.
    if (!dialogs.RunSelection())
        return;
    PushUndo();
    FractalFormHost().SetCommandDown(QStringLiteral("tbMedian"), false);
    d->Assign(*preview);
    preview->SetView(-1, 0, 0, 0);
    FractalFormHost().SetStatusText(kStatusPanelIterations, QStringLiteral("MI=") + QString::number(d->GetMaxIter()));
    FractalFormHost().SetStatusHint(
        kStatusPanelSpotInfo,
        QStringLiteral("The hint over this panel will show the information about currently loaded spot."),
        QColor(0xC0, 0xC0, 0xC0));
    // The chosen formula gets the default signature text and an empty comment.
    d->Sign.Text = DefaultSignOptions.Text;
    d->Comment.clear();
    d->KeepViewCentre(d->Width, d->Width, d->Width, d->Height);
    PerformChanged();
    d->Calculate();
    // Showing the panel again rebuilds the preview for the new formula, or closes the panel when
    // that formula has no Julia form.
    if (JuliaPanelVisible())
        ShowJuliaPanel();
}

void T_MandelForm::RenderCommand(qintptr command, qintptr param)
{
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    switch (command) {
    case kRenderSmoothing:
        PushUndo();
        // The smoothing parameter follows the button state, which the host has already toggled.
        d->SetParam(kParamSmoothing, FractalFormHost().CommandDown(QStringLiteral("tbSmooth")));
        PerformChanged();
        break;
    case kRenderAutoLevels:
        // A false result ends the command without PerformChanged and without refreshing the
        // states.
        if (!ToggleAutoLevels())
            return;
        PerformChanged();
        break;
    case kRenderHistogram:
        ShowHistograms();
        break;
    case kRenderAntialias:
        ChangeAntialias(param);
        break;
    case kRenderStart:
        d->Calculate();
        break;
    case kRenderStop:
        d->Stop();
        break;
    default:
        break;
    }
    // Every handled command finishes by refreshing the command states and the status panels.
    UpdateCommandStates();
}

void T_MandelForm::ParamsAnimation()
{
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    // Allowed when the formula has at least one parameter pair or when the document is rendering
    // in Julia mode.
    if (ParamPairsOfFormula(d->GetNumber()) > 0 || d->Params.JulieSet) {
        RequireService<IAnimationDialogs>().ParamsAnimation(this, d);
        return;
    }
    prompts().message(kCaption,
                      QString::fromUtf8("Selected fractal has no numeric parameters.\r\n«Julia» controls also not "
                                        "accessible, as the current rendering mode is not a «Julia». To create "
                                        "«Julia/params» animations the formula must have at least one parameter (P1 "
                                        "or more), and/or should be rendered in «Julia» mode. Besides, some formulas "
                                        "has no parameters and no «Julia» mode."),
                      PromptIcon::None, PromptButtons::Ok);
}

void T_MandelForm::Landscape()
{
    TBaseFractal *d = EscapeDocument();
    if (!d)
        return;
    // Only the library file checked here is ever loaded: never a name the loader searches for.
    const QString path = LandscapeLibraryPath();
    // A missing file opens the host's library dialog instead of attempting a load.
    if (!QFileInfo(path).isFile()) {
        FractalFormHost().ShowLandscapeLibraryDialog();
        return;
    }
    const QString download = QString::fromLatin1(kLandscapeDownloadAddress);
    QLibrary lib(QFileInfo(path).absoluteFilePath());
    if (!lib.load()) {
        prompts().message(kCaption,
                          QStringLiteral("Can not load the MV_OGL_L.DLL library: file not found !\r\nPlease, "
                                         "download the Terravel Library from:\r\n") +
                              download,
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    // A null result means the entry point is missing, and the call is never made.
    auto proc = reinterpret_cast<OGLLandscapeProc>(lib.resolve("OGLLandscape"));
    if (!proc) {
        prompts().message(kCaption,
                          QStringLiteral("Function not found !  May be wrong or old version. \r\nPlease, download "
                                         "the Terravel Library from:\r\n") +
                              download,
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    const TFractalSettings &s = FractalSettings();
    QWidget *main = window();
    // Passes the top-level window's native id, or 0 when there is none, along with the kept float
    // data, its stored size, the iteration limit and the JPEG settings.
    proc(main ? static_cast<quintptr>(main->winId()) : 0, d->FloatData, d->StoredWidth(), d->StoredHeight(),
         d->GetMaxIter(), s.JpegQuality, s.JpegProgressive);
    // The library is unloaded right after the call; a failed unload is reported with Qt's error
    // text.
    if (!lib.unload())
        prompts().message(kCaption, lib.errorString(), PromptIcon::Error, PromptButtons::Ok);
}

void T_MandelForm::ZoomCommand(qintptr command)
{
    Navigator.ZoomCommand(static_cast<int>(command));
}

bool T_MandelForm::HandleMessage(UmEvent &m)
{
    IFractalFormHost &host = FractalFormHost();
    switch (m.message()) {
    case UM_RENDER_PROGRESS:
        if (host.IsActiveChild(this)) {
            TCustomFractalForm::HandleMessage(m);
            const double elapsed = RenderElapsedMs();
            // The estimate is elapsed * 1000 / wParam: 2000 ms at a wParam of 250 gives 8000. A
            // wParam of 0 gives 0, which avoids a division by zero.
            const float estimate = m.wParam > 0 ? static_cast<float>(elapsed * 1000.0 / m.wParam) : 0.0f;
            host.SetStatusText(kStatusPanelTime, RenderTimesText(elapsed, estimate));
        }
        // The box is redrawn on every progress message, whether or not the window is the active
        // one.
        DrawZoomBox();
        return true;
    case UM_RENDER_DONE:
        TCustomFractalForm::HandleMessage(m);
        DrawZoomBox();
        return true;
    case UM_SETTINGS_CHANGED:
        if (TMandelFractal *d = Document())
            d->SetPrecision(FractalSettings().Precision);
        m.result = 1;
        return true;
    case UM_ZOOM:
        ZoomCommand(m.wParam);
        m.result = 1;
        return true;
    case UM_TOOL_CLOSED:
        // The closed tool's pointer is cleared. Closing the palette editor also ends colour
        // picking and restores the arrow cursor.
        if (m.wParam == static_cast<qintptr>(TToolWindow::Textures)) {
            TexturesForm = nullptr;
        } else if (m.wParam == static_cast<qintptr>(TToolWindow::PaletteEditor)) {
            PaletteEditor = nullptr;
            NavigationMouse().MouseMode = kMouseNormal;
            SetPanelCursor(Qt::ArrowCursor);
        } else if (m.wParam == static_cast<qintptr>(TToolWindow::ZoomAnimation)) {
            ZoomAnimationEditor = nullptr;
        }
        return true;
    case UM_REPAINT_SELECTION:
        DrawZoomBox();
        m.result = 1;
        return true;
    case UM_COLOR_CONTROL:
        ShowToolWindow(TToolWindow::PaletteEditor, PaletteEditor);
        return true;
    case UM_PALETTE_SYNC:
        if (PaletteEditor && PaletteEditor->isVisible()) {
            // A copy is sent synchronously, and only while the editor is visible.
            UmEvent copy(m.message(), m.wParam, m.lParam);
            QCoreApplication::sendEvent(PaletteEditor, &copy);
        }
        m.result = 1;
        return true;
    case UM_LOAD_PALETTE:
        // The document is recoloured and the editor told to reload only when the host reports that
        // a palette was loaded.
        if (Fractal && FractalFormHost().LoadPalette(*Fractal->Palette)) {
            PerformChanged();
            Fractal->Recolor();
            PostToPaletteEditor(UM_PALETTE_RELOAD);
        }
        return true;
    case UM_SAVE_PALETTE:
        if (Fractal)
            FractalFormHost().SavePalette(*Fractal->Palette);
        return true;
    case UM_SAVE_SPOT:
    case UM_SAVE_IMAGE:
        TCustomFractalForm::HandleMessage(m);
        // Runs after the base has saved the spot or the image.
        KeepResetPaletteOf(PaletteEditor.data());
        return true;
    case UM_SELECT_FRACTAL:
        SelectFractal();
        return true;
    case UM_RENDER_COMMAND:
        RenderCommand(m.wParam, m.lParam);
        return true;
    case UM_LANDSCAPE:
        Landscape();
        return true;
    case UM_JULIA_WINDOW:
        if (JuliaPanelVisible())
            HideJuliaPanel();
        else
            ShowJuliaPanel();
        return true;
    case UM_ZOOM_ANIMATION:
        ShowToolWindow(TToolWindow::ZoomAnimation, ZoomAnimationEditor);
        return true;
    case UM_ITERATION_CLIP:
        if (Fractal)
            RequireService<IAnimationDialogs>().IterationClip(this, Fractal.get());
        return true;
    case UM_PARAMS_ANIMATION:
        ParamsAnimation();
        return true;
    case UM_COLOR_PICK:
        // Every pick message clears the zoom box state. wParam 1 starts picking and repaints the
        // panel; any other value ends it.
        Box.BoxState = kBoxNone;
        if (m.wParam == 1) {
            NavigationMouse().MouseMode = kMouseColorPick;
            PaintBox1->update();
        } else {
            NavigationMouse().MouseMode = kMouseNormal;
        }
        return true;
    case UM_CHANGED:
        TCustomFractalForm::HandleMessage(m);
        m.result = 1;
        return true;
    default:
        // Every message not listed above goes to the base.
        return TCustomFractalForm::HandleMessage(m);
    }
}
