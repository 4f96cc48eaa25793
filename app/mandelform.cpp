#include "app/mandelform.h"

#include "app/fractalformclasses.h"
#include "app/mainservices.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/profilefolder.h"
#include "app/selectionframe.h"
#include "app/topmostmanager.h"
#include "engine/colornormalizator.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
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
#include <QTime>
#include <QWheelEvent>
#include <cmath>

namespace {

const QString kCaption = QStringLiteral("Morvelle");

// The stand-in when the main window offers nothing more than IFractalFormHost.
IEscapeFormHost &StandInEscapeHost()
{
    static IEscapeFormHost host;
    return host;
}

Qt::CursorShape CursorShapeOf(TBoxCursor c)
{
    switch (c) {
    case TBoxCursor::Cross: return Qt::CrossCursor;
    case TBoxCursor::Hand: return Qt::PointingHandCursor;
    case TBoxCursor::SizeHor: return Qt::SizeHorCursor;
    case TBoxCursor::SizeVer: return Qt::SizeVerCursor;
    case TBoxCursor::SizeFDiag: return Qt::SizeFDiagCursor;
    case TBoxCursor::SizeBDiag: return Qt::SizeBDiagCursor;
    case TBoxCursor::Default: break;
    }
    return Qt::ArrowCursor;
}

// The colour-pick cursor of the palette editor's picking mode.
constexpr Qt::CursorShape kColorPickCursor = Qt::UpArrowCursor;

// "hh:nn:ss" of a duration in milliseconds (the time of day of the date-time value).
QString ClockText(double ms)
{
    if (!(ms >= 0) || !std::isfinite(ms))
        ms = 0;
    const int64_t day = 24LL * 3600 * 1000;
    const int64_t t = static_cast<int64_t>(std::fmod(ms, static_cast<double>(day)));
    return QTime(0, 0).addMSecs(static_cast<int>(t)).toString(QStringLiteral("hh:mm:ss"));
}

// The formula may be shown in Julia form.
bool FormulaHasJuliaForm(int number)
{
    if (number == 3000 || number == 3100)
        return true;
    if (number < 0 || number >= 500)
        return false;
    const int index = FormulaIndexOf(number);
    return FormulaTable[static_cast<size_t>(index)].Number == number &&
           FormulaTable[static_cast<size_t>(index)].JuliaMode;
}

using OGLLandscapeProc = void (*)(quintptr mainWindow, float *data, int32_t width, int32_t height,
                                  int32_t maxIter, int32_t jpegQuality, bool progressive);

// Resumes the topmost windows on every way out.
struct TopMostSuspension
{
    TopMostSuspension() { TopMostSuspendAll(); }
    ~TopMostSuspension() { TopMostResumeAll(); }
};

} // namespace

IEscapeFormHost &EscapeFormHost()
{
    if (auto *host = dynamic_cast<IEscapeFormHost *>(&FractalFormHost()))
        return *host;
    return StandInEscapeHost();
}

bool IEscapeFormHost::LoadPalette(TFPal &palette)
{
    TMainServices *services = InstalledMainServices();
    return services && services->LoadPalette(palette);
}

void IEscapeFormHost::SavePalette(TFPal &palette)
{
    if (TMainServices *services = InstalledMainServices())
        services->SavePalette(palette);
}

void IEscapeFormHost::ShowLandscapeLibraryDialog()
{
    if (TMainServices *services = InstalledMainServices())
        services->ShowLandscapeLibraryDialog();
}

TEscapeFormDialogs &EscapeFormDialogs()
{
    static TEscapeFormDialogs dialogs;
    return dialogs;
}

TNavigationOptions NavigationOptions()
{
    const TMainSettings &m = MainSettings();
    TNavigationOptions o;
    o.PersistentBlock = m.PersistentBlock;
    o.OutgoingBlock = m.OutgoingBlock;
    o.CrossedBlock = m.CrossedBlock;
    o.BlockDrawMode = m.BlockDrawMode;
    o.Shift = m.Shift;
    o.ShiftShift = m.ShiftShift;
    o.CtrlShift = m.CtrlShift;
    o.AltShift = m.AltShift;
    o.dblClick = m.dblClick;
    o.dblCtrl = m.dblCtrl;
    o.dblShift = m.dblShift;
    o.WheelForZoom = m.WheelForZoom;
    return o;
}

const char *const kLandscapeDownloadAddress = "https://morvelle.example.org/terravel/";

QString LandscapeLibraryPath()
{
    return ProgramFolder() + QStringLiteral("mv_ogl_l.so");
}

// ---- creation --------------------------------------------------------------------------------

T_MandelForm::T_MandelForm(QWidget *parent) : TCustomFractalForm(parent)
{
    setWindowTitle(QStringLiteral("Mandelbrot"));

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
    JuliaArea->OnPaint = [this](TPaintPanel *, QPainter &painter) {
        if (JuliaPreview)
            JuliaPreview->DrawToDC(&painter);
    };
    if (QLayout *l = layout()) {
        // The panel sits right below the image: the window grows by its height, no more.
        l->setSpacing(0);
        l->addWidget(JuliaPanel);
    }
    JuliaPanel->installEventFilter(this);
    JuliaArea->installEventFilter(this);

    RxPopupMenu1 = new QMenu(this);
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    auto addIter = [&](const char *text, int tag) {
        QAction *a = RxPopupMenu1->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { RunGuarded([&] { IterationItemClicked(a); }); });
        return a;
    };
    mnIter50 = addIter("50 iterations", 50);
    mnIter100 = addIter("100 iterations", 100);
    mnIter200 = addIter("200 iterations", 200);
    mnIter500 = addIter("500 iterations", 500);
    mnIter50->setChecked(true);
    RxPopupMenu1->addSeparator();
    mnSmoothCalc = RxPopupMenu1->addAction(QStringLiteral("Soften calc (ignore filter)"));
    mnSmoothCalc->setCheckable(true);
    connect(mnSmoothCalc, &QAction::triggered, this, [this] { RunGuarded([&] { SmoothCalcClicked(); }); });
}

T_MandelForm::~T_MandelForm()
{
    FreeJuliaPreview();
    JuliaSwitchStream.reset();
    for (QPointer<QWidget> *tool : {&PaletteEditor, &ZoomAnimationEditor}) {
        if (*tool) {
            QWidget *w = tool->data();
            *tool = nullptr;
            if (w->isVisible())
                w->close();
            delete w; // a tool that freed itself on close has cleared the pointer above
        }
    }
}

TFractalFormClass T_MandelForm::Class()
{
    return ClassOf<T_MandelForm>("T_MandelForm");
}

void RegisterMandelForm()
{
    RegisterFractalFormClass(TDocumentKind::Mandel, T_MandelForm::Class());
}

TMandelFractal *T_MandelForm::Document() const
{
    return dynamic_cast<TMandelFractal *>(Fractal.get());
}

void T_MandelForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    ChangedIconName = QStringLiteral("N1_MANDELCHANGED");
    NormalIconName = QStringLiteral("N1_MANDELNORMAL");
    FormClass = Class();
    SpotFilter = QStringLiteral("Fractal spots (*.frs);;All files (*)");
    RecoveryStem = QStringLiteral("recovery");
    RecoveryExtension = QStringLiteral("frs");
    JuliaPreview.reset();
    Box.BoxGrowth = 0;
    Box.BoxState = kBoxNone;
    NavigationMouse().MouseMode = kMouseNormal;
    PaintBox1->setFocusPolicy(Qt::StrongFocus);
    PaintBox1->setMouseTracking(true);
}

void T_MandelForm::CreateDocument()
{
    auto doc = std::make_unique<TMandelFractal>(PaintBox1);
    TMandelFractal *d = doc.get();
    Fractal = std::move(doc);
    // Reported from the first render on; floats kept from the first render on (recolouring,
    // the value readout); the palette in place before the render takes its snapshot.
    d->NotifyWindow = Handle();
    d->Settings = &FractalSettings();
    d->KeepFloatData = true;
    d->OnChange = [this](TCustomFractal *doc) {
        if (FractalFormHost().IsActiveChild(this))
            FractalFormHost().SetStatusText(kStatusPanelIterations,
                                            QStringLiteral("MI=") + QString::number(doc->GetMaxIter()));
    };
    // The size the view was last shown at: a later resize keeps its centre from there.
    d->OnStart = [this](TCustomFractal *doc) { viewSize_ = QSize(doc->Width, doc->Height); };
    const QString profile = ProfileFolder.isEmpty() ? DefaultProfileFolder() : ProfileFolder;
    const QString defaultPalette = profile + QStringLiteral("default.frp");
    bool loaded = false;
    if (QFileInfo(defaultPalette).isFile()) {
        try {
            d->Palette->LoadFromFile(defaultPalette);
            loaded = true;
        } catch (...) {
            // an unreadable default palette leaves the built-in one
        }
    }
    if (!loaded)
        d->Palette->Reset();
    viewSize_ = QSize(d->Width, d->Height);
    d->SetView(0, -2.2L, 1.4L, 2.8L);
}

// ---- cursors ---------------------------------------------------------------------------------

void T_MandelForm::SetScreenCursor(TBoxCursor cursor)
{
    screenCursor_ = cursor;
    ApplyCursor();
}

void T_MandelForm::SetPanelCursor(Qt::CursorShape shape)
{
    panelCursor_ = shape;
    ApplyCursor();
}

void T_MandelForm::ApplyCursor()
{
    PaintBox1->setCursor(PanelCursor());
}

Qt::CursorShape T_MandelForm::PanelCursor() const
{
    // The screen cursor, when set, wins over the panel's own.
    return screenCursor_ != TBoxCursor::Default ? CursorShapeOf(screenCursor_) : panelCursor_;
}

QPoint T_MandelForm::PointerPos() const
{
    return PaintBox1->mapFromGlobal(QCursor::pos());
}

void T_MandelForm::MovePointer(const QPoint &pos)
{
    QCursor::setPos(PaintBox1->mapToGlobal(pos));
}

// ---- the box ---------------------------------------------------------------------------------

void T_MandelForm::DrawZoomBox()
{
    if (Box.Drawable())
        PaintBox1->update(Box.Rect().adjusted(-4, -4, 4, 4));
}

void T_MandelForm::HideZoomBox()
{
    if (Box.BoxState == kBoxNone)
        return;
    Box.BoxState = kBoxNone;
    FractalFormHost().SetStatusImage(kStatusPanelZoomBox, -1);
    FractalFormHost().SetStatusText(kStatusPanelZoomBox, QString());
}

void T_MandelForm::ZoomInAnimation(int, int, int, int, int) {}
void T_MandelForm::ZoomOutAnimation(int, int, int, int, int) {}

void T_MandelForm::SetView(long double x, long double y, long double w)
{
    PushUndo();
    Fractal->SetCoords(x, y, w);
    PerformChanged();
}

void T_MandelForm::ZoomIntoBox()
{
    HideZoomBox();
    PaintBox1->update();
    NavigationMouse().MouseMode = kMouseNormal;
    SetScreenCursor(TBoxCursor::Default);
    if (Box.BoxWidth < 5 || Box.BoxHeight < 5 || !Fractal)
        return;
    ZoomInAnimation(Box.BoxLeft, Box.BoxTop, Box.BoxWidth, Box.BoxHeight, 10);
    long double cre, cim;
    Fractal->PixelToPoint(Box.BoxLeft + Box.BoxWidth * 0.5L, Box.BoxTop + Box.BoxHeight * 0.5L, cre, cim);
    const TView v = BoxZoomView(cre, cim, Box.BoxWidth, Box.BoxHeight, Fractal->ViewW, Fractal->Width);
    SetView(v.X, v.Y, v.W);
}

// ---- painting --------------------------------------------------------------------------------

void T_MandelForm::PaintImage(QPainter &painter)
{
    if (!Fractal)
        return;
    if (panningHere_ && NavigationMouse().MouseMode == kMousePanning) {
        // The panning preview: the image shifted by the drag, the uncovered strips black.
        painter.save();
        painter.translate(panDx_, panDy_);
        Fractal->DrawToDC(&painter);
        painter.restore();
        for (const QRect &r : PanStrips(panDx_, panDy_, Fractal->Width, Fractal->Height))
            painter.fillRect(r, Qt::black);
        return;
    }
    Fractal->DrawToDC(&painter);
    if (Box.Drawable()) {
        const TNavigationOptions o = NavigationOptions();
        DrawSelectionFrame(painter, Box.BoxLeft, Box.BoxTop, Box.Right(), Box.Bottom(), o.BlockDrawMode,
                           o.CrossedBlock);
    }
}

// ---- pointer ---------------------------------------------------------------------------------

void T_MandelForm::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TNavigationMouse &mouse = NavigationMouse();
    if (mouse.MouseMode == kMouseColorPick) {
        if (button == Qt::RightButton) {
            PostToPaletteEditor(UM_COLOR_PICK, 2, 0);
            SetPanelCursor(Qt::ArrowCursor);
            mouse.MouseMode = kMouseNormal;
            return;
        }
        if (button == Qt::LeftButton) {
            const TMandelFractal *d = Document();
            const float v = d ? d->GetPixelValue(x, y) : 0.0f;
            const float density = d ? d->Palette->UFDensity : 0.0f;
            PostToPaletteEditor(UM_COLOR_PICK, 4, RoundToInt32(static_cast<long double>(v) * density));
            SetPanelCursor(Qt::ArrowCursor);
            mouse.MouseMode = kMouseNormal;
            return;
        }
    }
    if (button != Qt::LeftButton)
        return;
    // Panning previews images below 640 x 640 only (the limit was set on a panel that carried a
    // 2-pixel edge on each side; this panel is the image itself).
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    if (Box.BoxState == kBoxNone && (mods & Qt::ControlModifier) && pw + 4 < 644 && ph + 4 < 644) {
        mouse.PanStartX = x;
        mouse.PanStartY = y;
        mouse.PanX = x;
        mouse.PanY = y;
        mouse.MouseMode = kMousePanning;
        panningHere_ = true;
        panStoppedRender_ = false;
        panDx_ = panDy_ = 0;
        return;
    }
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        HideZoomBox();
        Box.BoxGrowth = 0;
        PaintBox1->update();
        return;
    }
    if (Box.BoxState == kBoxIdle) {
        const TBoxZone zone = PressZone(Box, x, y);
        if (zone != TBoxZone::Outside) {
            SetScreenCursor(CursorForZone(zone));
            Box.BoxState = StateForZone(zone);
            if (zone == TBoxZone::Inside) {
                Box.MoveAnchorX = x;
                Box.MoveAnchorY = y;
            }
            return;
        }
        HideZoomBox();
        PaintBox1->update();
        SetScreenCursor(TBoxCursor::Default);
    }
    // A new box.
    SetScreenCursor(TBoxCursor::Cross);
    StartBox(Box, x, y);
    DrawZoomBox();
}

void T_MandelForm::PaintBox1MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    if (!Fractal)
        return;
    long double re, im;
    Fractal->PixelToPoint(x, y, re, im);
    if (JuliaPanelVisible() && JuliaPreview)
        JuliaPreview->SetJuliaPoint(re, im);

    TNavigationMouse &mouse = NavigationMouse();
    if (mouse.MouseMode == kMousePanning) {
        if (!panningHere_)
            return;
        mouse.PanX = x;
        mouse.PanY = y;
        // The preview draws from the image buffer: no render may write it meanwhile.
        if (Fractal->IsRunning()) {
            Fractal->Stop();
            panStoppedRender_ = true;
        }
        panDx_ = x - mouse.PanStartX;
        panDy_ = y - mouse.PanStartY;
        PaintBox1->update();
        return;
    }

    SetPanelCursor(Qt::ArrowCursor);
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    const bool outgoing = NavigationOptions().OutgoingBlock;
    if (mouse.MouseMode == kMouseColorPick) {
        const TMandelFractal *d = Document();
        const float v = d ? d->GetPixelValue(x, y) : 0.0f;
        const float density = d ? d->Palette->UFDensity : 0.0f;
        PostToPaletteEditor(UM_COLOR_PICK, 3, RoundToInt32(static_cast<long double>(v) * density));
        SetPanelCursor(kColorPickCursor);
    }
    switch (Box.BoxState) {
    case kBoxDrawing:
    case kBoxTopLeft:
    case kBoxRight:
    case kBoxTopRight:
    case kBoxLeft:
    case kBoxTop:
    case kBoxBottom:
    case kBoxMoving: {
        const QRect before = Box.Rect();
        DragBox(Box, x, y, pw, ph, outgoing);
        PaintBox1->update(before.adjusted(-4, -4, 4, 4));
        DrawZoomBox();
        break;
    }
    case kBoxIdle:
        if (const std::optional<TBoxCursor> c = HoverCursor(Box, x, y))
            SetScreenCursor(*c);
        break;
    default:
        break;
    }

    IFractalFormHost &host = FractalFormHost();
    if (Box.BoxState >= kBoxIdle && Box.BoxState <= kBoxBottom) {
        host.SetStatusImage(kStatusPanelZoomBox, kPanelImageZoomBox);
        host.SetStatusText(kStatusPanelZoomBox, BoxStatusText(Box));
    } else {
        host.SetStatusImage(kStatusPanelZoomBox, -1);
        host.SetStatusText(kStatusPanelZoomBox, QString());
    }
    if (!Fractal->IsRunning())
        ReadoutAt(x, y);
}

void T_MandelForm::ReadoutAt(int x, int y)
{
    IFractalFormHost &host = FractalFormHost();
    long double re, im;
    Fractal->PixelToPoint(x, y, re, im);
    int digits = 0;
    if (CoordinateDigits(Fractal->Width, Fractal->ViewW, digits))
        host.SetStatusText(kStatusPanelTime, CoordinateText(re, im, digits));
    else
        host.SetStatusText(kStatusPanelTime, QString());
    host.SetStatusText(kStatusPanelProgress, QString());
    if (x >= 0 && x < Fractal->Width && y >= 0 && y < Fractal->Height) {
        try {
            const TMandelFractal *d = Document();
            const float v = d ? d->GetPixelValue(x, y) : 0.0f;
            host.SetStatusText(kStatusPanelProgress, PixelValueText(v));
        } catch (...) {
            host.SetStatusText(kStatusPanelProgress, QStringLiteral("undefined"));
        }
    }
}

void T_MandelForm::PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TNavigationMouse &mouse = NavigationMouse();
    if (mouse.MouseMode == kMousePanning && panningHere_) {
        mouse.MouseMode = kMouseNormal;
        panningHere_ = false;
        const bool stopped = panStoppedRender_;
        panStoppedRender_ = false;
        panDx_ = panDy_ = 0;
        PaintBox1->update();
        if (std::abs(mouse.PanStartX - x) < 2 && std::abs(mouse.PanStartY - y) < 2) {
            // No pan: the image is shown as it was; a render the preview stopped goes on.
            if (stopped && Fractal)
                Fractal->Calculate();
            return;
        }
        PushUndo();
        const long double ps = PixelSize(Fractal->ViewW, Fractal->Width);
        Fractal->Pan((mouse.PanStartX - x) * ps, (mouse.PanStartY - y) * ps);
        PerformChanged();
        return;
    }
    const bool persistent = NavigationOptions().PersistentBlock;
    if ((Box.BoxState == kBoxIdle && button == Qt::RightButton) ||
        (Box.BoxState == kBoxDrawing && ((mods & Qt::ShiftModifier) || !persistent))) {
        ZoomIntoBox();
        return;
    }
    if (button != Qt::LeftButton || Box.BoxState == kBoxNone)
        return;
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        if (Box.BoxWidth >= 5 && Box.BoxHeight >= 5) {
            Box.BoxState = kBoxIdle;
        } else {
            HideZoomBox();
            PaintBox1->update();
        }
    } else if (Box.BoxState >= kBoxMoving) {
        Box.BoxState = kBoxIdle;
        SetScreenCursor(TBoxCursor::Default);
    }
}

void T_MandelForm::PaintBox1DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    if (!Fractal)
        return;
    if (button == Qt::LeftButton && Box.BoxState == kBoxIdle) {
        ZoomIntoBox();
        return;
    }
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    HideZoomBox();
    PaintBox1->update();
    const TNavigationOptions o = NavigationOptions();
    const long double f =
        DoubleClickFactor(DoubleClickIndex(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, o));
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    const int ax = RoundToInt32(x * (f - 1) / f), ay = RoundToInt32(y * (f - 1) / f);
    const int aw = RoundToInt32(pw / f), ah = RoundToInt32(ph / f);
    long double re, im;
    Fractal->PixelToPoint(x, y, re, im);
    const TView now{Fractal->ViewX, Fractal->ViewY, Fractal->ViewW};
    TView v;
    if (button == Qt::RightButton) {
        ZoomOutAnimation(ax, ay, aw, ah, 10);
        v = ZoomOutAbout(now, re, im, f);
    } else {
        ZoomInAnimation(ax, ay, aw, ah, 10);
        v = ZoomInAbout(now, re, im, f);
    }
    SetView(v.X, v.Y, v.W);
}

bool T_MandelForm::MouseWheel(int delta, Qt::KeyboardModifiers mods, int x, int y)
{
    if (!NavigationOptions().WheelForZoom || delta == 0 || !Fractal)
        return false;
    if (!PaintBox1->rect().contains(x, y))
        return false;
    const int b = WheelStepPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    HideZoomBox();
    PaintBox1->update();
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    const TView now{Fractal->ViewX, Fractal->ViewY, Fractal->ViewW};
    const long double ps = PixelSize(Fractal->ViewW, Fractal->Width);
    if (delta > 0)
        ZoomInAnimation(b, b, pw - 2 * b, ph - 2 * b, 1);
    else
        ZoomOutAnimation(b, b, pw - 2 * b, ph - 2 * b, 1);
    const TView v = WheelZoomView(now, b, ps, delta > 0);
    SetView(v.X, v.Y, v.W);
    return true;
}

// ---- keys ------------------------------------------------------------------------------------

void T_MandelForm::KeyPan(long double dx, long double dy)
{
    PushUndo();
    Fractal->Pan(dx, dy);
    PerformChanged();
    HideZoomBox();
    PaintBox1->update();
}

bool T_MandelForm::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    if (!Fractal)
        return false;
    const long double ps = PixelSize(Fractal->ViewW, Fractal->Width);
    const long double amount =
        KeyPanPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                     NavigationOptions()) * ps;
    const bool keypad = mods & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Insert:
        // The home view stores its own undo snapshot.
        PerformUmMessage(this, UM_ZOOM, 3);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (JuliaPanelVisible())
            JuliaSwitch();
        return true;
    case Qt::Key_Left: KeyPan(-amount, 0); return true;
    case Qt::Key_Up: KeyPan(0, -amount); return true;
    case Qt::Key_Right: KeyPan(amount, 0); return true;
    case Qt::Key_Down: KeyPan(0, amount); return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus: {
        if (!keypad)
            return false;
        HideZoomBox();
        PaintBox1->update();
        const QPoint p = PointerPos();
        long double re, im;
        Fractal->PixelToPoint(p.x(), p.y(), re, im);
        const int pw = PaintBox1->width(), ph = PaintBox1->height();
        const TView now{Fractal->ViewX, Fractal->ViewY, Fractal->ViewW};
        TView v;
        if (key == Qt::Key_Plus) {
            ZoomInAnimation(p.x() / 2, p.y() / 2, pw / 2, ph / 2, 10);
            v = ZoomInAbout(now, re, im, 2);
        } else {
            ZoomOutAnimation(p.x() / 2, p.y() / 2, pw / 2, ph / 2, 10);
            v = ZoomOutAbout(now, re, im, 2);
        }
        SetView(v.X, v.Y, v.W);
        return true;
    }
    default:
        return false;
    }
}

bool T_MandelForm::FormKeyPress(QChar ch)
{
    const QChar c = ch.toUpper();
    if ((c != QLatin1Char('C') && c != QLatin1Char('H') && c != QLatin1Char('V')) || !Fractal)
        return false;
    HideZoomBox();
    PaintBox1->update();
    const QPoint p = PointerPos();
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    long double cre, cim, re, im;
    Fractal->PixelToPoint(pw * 0.5L, ph * 0.5L, cre, cim);
    Fractal->PixelToPoint(p.x(), p.y(), re, im);
    const bool inX = p.x() >= 0 && p.x() <= pw;
    const bool inY = p.y() >= 0 && p.y() <= ph;
    const long double vx = Fractal->ViewX, vy = Fractal->ViewY, vw = Fractal->ViewW;
    if (c == QLatin1Char('C') && inX && inY) {
        SetView(vx - (cre - re), vy + (im - cim), vw);
        MovePointer(QPoint(pw / 2, ph / 2));
    } else if (c == QLatin1Char('H') && inX) {
        SetView(vx - (cre - re), vy, vw);
        MovePointer(QPoint(pw / 2, p.y()));
    } else if (c == QLatin1Char('V') && inY) {
        SetView(vx, vy + (im - cim), vw);
        MovePointer(QPoint(p.x(), ph / 2));
    }
    return true;
}

void T_MandelForm::keyPressEvent(QKeyEvent *e)
{
    bool used = false;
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
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        PaintBox1MouseDown(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        PaintBox1MouseMove(m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        PaintBox1MouseUp(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        PaintBox1DoubleClick(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        const QPoint p = w->position().toPoint();
        return MouseWheel(w->angleDelta().y(), w->modifiers(), p.x(), p.y());
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        bool used = FormKeyDown(k->key(), k->modifiers());
        if (!k->text().isEmpty())
            used = FormKeyPress(k->text().at(0)) || used;
        return used;
    }
    default:
        return false;
    }
}

bool T_MandelForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == JuliaPanel && e->type() == QEvent::Resize) {
        // JuliaPanelResize: the preview stays centred.
        Panel1->move((JuliaPanel->width() - Panel1->width()) / 2, Panel1->y());
        return false;
    }
    if ((watched == JuliaPanel || watched == JuliaArea) && e->type() == QEvent::ContextMenu) {
        auto *c = static_cast<QContextMenuEvent *>(e);
        // RxPopupMenu1Popup: tick the items that match the preview.
        if (JuliaPreview) {
            const int n = JuliaPreview->GetMaxIter();
            QAction *item = n <= 50 ? mnIter50 : n <= 100 ? mnIter100 : n <= 200 ? mnIter200 : mnIter500;
            item->setChecked(true);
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
    return !JuliaPanel->isHidden();
}

int T_MandelForm::JuliaIterations() const
{
    for (QAction *a : {mnIter50, mnIter100, mnIter200, mnIter500})
        if (a->isChecked())
            return a->data().toInt();
    return 50;
}

void T_MandelForm::CreateJuliaPreview()
{
    FreeJuliaPreview();
    TMandelFractal *d = Document();
    if (!d)
        return;
    if (mnSmoothCalc->isChecked())
        JuliaPreview = std::make_unique<TJuliaFractal>(JuliaArea);
    else
        JuliaPreview = std::make_unique<TMandelFractal>(JuliaArea);
    JuliaPreview->Settings = &FractalSettings();
    JuliaPreview->Assign(*d);
    JuliaPreview->Params.MaxIter = JuliaIterations();
    JuliaPreview->Params.Smoothing = false;
    JuliaPreview->Params.JulieSet = true;
    JuliaPreview->SetPrecision(d->Precision);
    JuliaPreview->SetCoords(-3, 3, 6);
}

void T_MandelForm::FreeJuliaPreview()
{
    if (!JuliaPreview)
        return;
    JuliaPreview->Stop();
    JuliaPreview.reset();
    JuliaArea->update();
}

void T_MandelForm::ShowJuliaPanel()
{
    if (!Fractal)
        return;
    if (!FormulaHasJuliaForm(Fractal->GetNumber())) {
        if (JuliaPanelVisible())
            HideJuliaPanel();
        return;
    }
    JuliaPanel->show();
    EscapeFormHost().SetCommandDown(QStringLiteral("tbJuliaWind"), true);
    ResizeImage(Fractal->Width, Fractal->Height);
    // The image in the middle of the scroll box.
    if (QScrollBar *h = ScrollBox1->horizontalScrollBar(); h && h->isVisible())
        h->setValue(h->maximum() / 2);
    if (QScrollBar *v = ScrollBox1->verticalScrollBar(); v && v->isVisible())
        v->setValue(v->maximum() / 2);
    CreateJuliaPreview();
}

void T_MandelForm::HideJuliaPanel()
{
    EscapeFormHost().SetCommandDown(QStringLiteral("tbJuliaWind"), false);
    if (JuliaPreview)
        MainSettings().JMaxIter = JuliaPreview->GetMaxIter();
    MainSettings().JSoften = mnSmoothCalc->isChecked() ? 1 : 0;
    JuliaPanel->hide();
    FreeJuliaPreview();
    WindowResized();
    if (Fractal)
        ResizeImage(Fractal->Width, Fractal->Height);
}

void T_MandelForm::IterationItemClicked(QAction *item)
{
    item->setChecked(true);
    const int tag = item->data().toInt();
    MainSettings().JMaxIter = tag;
    if (JuliaPreview) {
        JuliaPreview->Params.MaxIter = tag;
        JuliaPreview->Calculate();
    }
}

void T_MandelForm::SmoothCalcClicked()
{
    // The action toggled itself already.
    if (JuliaPreview)
        CreateJuliaPreview();
}

void T_MandelForm::JuliaSwitch()
{
    HideZoomBox();
    TMandelFractal *d = Document();
    if (!d)
        return;
    if (d->Params.JulieSet) {
        if (!JuliaSwitchStream)
            return;
        d->LoadStreamBytes(*JuliaSwitchStream);
        PerformChanged();
        JuliaSwitchStream.reset();
        return;
    }
    if (!JuliaPreview)
        return;
    JuliaSwitchStream = d->SaveStreamBytes();
    d->Assign(*JuliaPreview);
    PerformChanged();
    d->Calculate();
}

// ---- window operations -----------------------------------------------------------------------

void T_MandelForm::FitWindow()
{
    if (!Fractal)
        return;
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame)
        frame = this;
    if (frame->isMaximized() || frame->isMinimized())
        return;
    const int extra = JuliaPanelVisible() ? JuliaPanel->height() : 0;
    const QSize needed(Fractal->Width, Fractal->Height + extra);
    const QSize available = EscapeFormHost().AvailableClientSize();
    if (available.isValid() &&
        (available.width() < needed.width() + 32 ||
         (frame != this ? frame->height() - height() : 0) + needed.height() + 32 > available.height())) {
        frame->showMaximized();
        return;
    }
    resize(needed);
    if (frame != this)
        frame->adjustSize();
}

void T_MandelForm::ResizeImage(int width, int height)
{
    if (!Fractal)
        return;
    TCustomFractalForm::ResizeImage(width, height);
    FitWindow();
    // A new size is shown from its top-left corner.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PaintBox1->update();
    // Compared with the size the view was shown at, not only the size before this call: a
    // window created at a size has its document resized before it gets here.
    const QSize shown = viewSize_.isValid() ? viewSize_ : QSize(Fractal->Width, Fractal->Height);
    if (Fractal->Width != shown.width() || Fractal->Height != shown.height()) {
        viewSize_ = QSize(Fractal->Width, Fractal->Height);
        Fractal->KeepViewCentre(shown.width(), shown.height(), Fractal->Width, Fractal->Height);
        PerformChanged();
        Fractal->Calculate();
        HideZoomBox();
    }
}

void T_MandelForm::WindowResized()
{
    TCustomFractalForm::WindowResized();
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame)
        frame = this;
    for (QWidget *tool : {PaletteEditor.data(), ZoomAnimationEditor.data()})
        if (tool)
            tool->setVisible(!frame->isMinimized());
}

void T_MandelForm::Undo()
{
    TCustomFractalForm::Undo();
    if (PaletteEditor) {
        UmEvent reload(UM_PALETTE_RELOAD);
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
    PushUndo();
    Fractal->Palette->LoadFromFile(fileName);
    Fractal->Recolor();
    PostToPaletteEditor(UM_PALETTE_RELOAD);
}

void T_MandelForm::PostToPaletteEditor(int message, qintptr wParam, qintptr lParam)
{
    if (PaletteEditor)
        QCoreApplication::postEvent(PaletteEditor, new UmEvent(message, wParam, lParam));
}

void T_MandelForm::FormActivate()
{
    if (!Fractal)
        return;
    for (QWidget *tool : {PaletteEditor.data(), ZoomAnimationEditor.data()}) {
        if (tool && tool->isVisible()) {
            tool->setAttribute(Qt::WA_ShowWithoutActivating);
            tool->raise();
        }
    }
    TCustomFractalForm::FormActivate();
}

void T_MandelForm::EnableCommands()
{
    TCustomFractalForm::EnableCommands();
    IEscapeFormHost &h = EscapeFormHost();
    auto set = [&](const char *item, bool enabled) { h.SetCommandState(QString::fromLatin1(item), enabled); };
    auto up = [&](const char *item) { h.SetCommandDown(QString::fromLatin1(item), false); };
    set("tbSmooth", true);
    set("tbCentering", false);
    up("tbCentering");
    for (const char *item : {"tbColorCtrl", "tbLoadPalette", "tbSavePalette", "tbLandscape", "tbJuliaWind"})
        set(item, true);
    up("tbJuliaWind");
    for (const char *item : {"tbAntiAlias0", "tbAntiAlias1", "tbAntiAlias2", "tbAntiAlias3"}) {
        set(item, true);
        up(item);
    }
    set("tbHistogram", true);
    set("tbMedian", true);
    up("tbMedian");
    set("tbAttrIter", false);
    set("tbPSize", false);
    for (const char *item : {"tbAnim1", "tbAnim2", "tbAnim5"})
        set(item, true);
    for (const char *item : {"tbAnim6", "tbAnim7", "tbAnim8", "tbAnim9"})
        set(item, false);
    h.SetToolbarVisible(5, false);
}

void T_MandelForm::UpdateCommandStates()
{
    TMandelFractal *d = Document();
    if (d) {
        IEscapeFormHost &h = EscapeFormHost();
        IFractalFormHost &host = FractalFormHost();
        h.SetCommandDown(QStringLiteral("tbSmooth"), d->Params.Smoothing);
        h.SetCommandDown(QStringLiteral("tbJuliaWind"), JuliaPanelVisible());
        if (d->AntialiasMode >= 0 && d->AntialiasMode <= 3)
            h.SetCommandDown(QStringLiteral("tbAntiAlias%1").arg(d->AntialiasMode), true);
        const TColorNormalizator &l = *d->Levels;
        const bool levels = l.LowR > 0 || l.LowG > 0 || l.LowB > 0 || l.HighR < 255 || l.HighG < 255 ||
                            l.HighB < 255;
        h.SetCommandDown(QStringLiteral("tbMedian"), levels);
        host.SetStatusText(kStatusPanelIterations, QStringLiteral("MI=") + QString::number(d->GetMaxIter()));
        host.SetStatusText(kStatusPanelProgress, QString());
        host.SetStatusText(kStatusPanelTime, QString());
        host.SetStatusText(kStatusPanelZoomBox, QString());
        h.SetStatusHint(kStatusPanelSpotInfo,
                        ExpandSignTemplate(d->Sign.Text, d->FileName) + QStringLiteral("\r\n") + d->Comment +
                            QStringLiteral("\r\nCreated with: ") + d->Renderer,
                        Qt::black);
    }
    TCustomFractalForm::UpdateCommandStates();
}

// ---- commands --------------------------------------------------------------------------------

void T_MandelForm::SelectFractal()
{
    TMandelFractal *d = Document();
    if (!d)
        return;
    if (d->GetNumber() == 1000) {
        prompts().message(kCaption,
                          QStringLiteral("This spot created with Fractal Constructor.\r\nThe Fractal Constructor is "
                                         "obsolete and was removed from version 1.20.\r\nEditing of the old projects "
                                         "currently not supported."),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    TEscapeFormDialogs &dialogs = EscapeFormDialogs();
    TMandelFractal *preview = nullptr;
    {
        HourglassGuard wait;
        if (dialogs.SelectionPreview)
            preview = dialogs.SelectionPreview();
    }
    if (!preview || !dialogs.RunSelection) {
        prompts().message(kCaption,
                          QStringLiteral("The fractal selection window can not be activated (constructor failed)!"),
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    preview->Assign(*d);
    preview->KeepViewCentre(d->Width, d->Height, preview->Width, preview->Height);
    if (!dialogs.RunSelection())
        return;
    PushUndo();
    EscapeFormHost().SetCommandDown(QStringLiteral("tbMedian"), false);
    d->Assign(*preview);
    preview->SetView(-1, 0, 0, 0);
    FractalFormHost().SetStatusText(kStatusPanelIterations, QStringLiteral("MI=") + QString::number(d->GetMaxIter()));
    EscapeFormHost().SetStatusHint(
        kStatusPanelSpotInfo,
        QStringLiteral("The hint over this panel will show the information about currently loaded spot."),
        QColor(0xC0, 0xC0, 0xC0));
    d->Sign.Text = DefaultSignOptions.Text;
    d->Comment.clear();
    d->KeepViewCentre(d->Width, d->Width, d->Width, d->Height);
    PerformChanged();
    d->Calculate();
    if (JuliaPanelVisible())
        ShowJuliaPanel();
}

void T_MandelForm::RenderCommand(qintptr command, qintptr param)
{
    TMandelFractal *d = Document();
    if (!d)
        return;
    switch (command) {
    case 1:
        PushUndo();
        d->SetParam(34, EscapeFormHost().CommandDown(QStringLiteral("tbSmooth")));
        PerformChanged();
        break;
    case 2:
        if (d->IsRunning())
            return;
        PushUndo();
        d->SetAutoLevels(!d->Levels->Active);
        PerformChanged();
        break;
    case 3:
        if (EscapeFormDialogs().Histograms)
            EscapeFormDialogs().Histograms(d);
        break;
    case 4:
        if (param != d->AntialiasMode) {
            d->SetAntialiasMode(static_cast<int32_t>(param));
            d->Calculate();
        }
        break;
    case 5:
        d->Calculate();
        break;
    case 6:
        d->Stop();
        break;
    default:
        break;
    }
    UpdateCommandStates();
}

void T_MandelForm::ParamsAnimation()
{
    TMandelFractal *d = Document();
    if (!d)
        return;
    const int number = d->GetNumber();
    const int index = number == 3000 ? 3 : FormulaIndexOf(number);
    const int count = FormulaTable[static_cast<size_t>(index)].ParamCount;
    if (count > 0 || d->Params.JulieSet) {
        if (EscapeFormDialogs().ParamsAnimation)
            EscapeFormDialogs().ParamsAnimation(d);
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
    TMandelFractal *d = Document();
    if (!d)
        return;
    // Only the library file checked here is ever loaded: never a name the loader searches for.
    const QString path = LandscapeLibraryPath();
    if (!QFileInfo(path).isFile()) {
        EscapeFormHost().ShowLandscapeLibraryDialog();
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
    auto proc = reinterpret_cast<OGLLandscapeProc>(lib.resolve("OGLLandscape"));
    if (!proc) {
        prompts().message(kCaption,
                          QStringLiteral("Function not found !  May be wrong or old version. \r\nPlease, download "
                                         "the Terravel Library from:\r\n") +
                              download,
                          PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    {
        TopMostSuspension suspended;
        const TFractalSettings &s = FractalSettings();
        QWidget *main = window();
        proc(main ? static_cast<quintptr>(main->winId()) : 0, d->FloatData, d->StoredWidth(), d->StoredHeight(),
             d->GetMaxIter(), s.JpegQuality, s.JpegProgressive);
    }
    if (!lib.unload())
        prompts().message(kCaption, lib.errorString(), PromptIcon::Error, PromptButtons::Ok);
}

void T_MandelForm::ShowToolWindow(TToolWindow tool, QPointer<QWidget> &window)
{
    if (!window)
        window = CreateToolWindow(tool, this, Fractal.get());
    if (!window)
        return;
    if (window->isVisible()) {
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->raise();
    } else {
        window->show();
    }
}

void T_MandelForm::ZoomCommand(qintptr command)
{
    if (!Fractal)
        return;
    const int pw = PaintBox1->width(), ph = PaintBox1->height();
    const TView now{Fractal->ViewX, Fractal->ViewY, Fractal->ViewW};
    switch (command) {
    case 1:
    case 2: {
        HideZoomBox();
        PaintBox1->update();
        long double cre, cim;
        Fractal->PixelToPoint(pw * 0.5L, ph * 0.5L, cre, cim);
        TView v;
        if (command == 1) {
            ZoomInAnimation(pw / 4, ph / 4, pw / 2, ph / 2, 10);
            v = ZoomInAbout(now, cre, cim, 2);
        } else {
            ZoomOutAnimation(pw / 4, ph / 4, pw / 2, ph / 2, 10);
            v = ZoomOutAbout(now, cre, cim, 2);
        }
        SetView(v.X, v.Y, v.W);
        break;
    }
    case 3:
        HideZoomBox();
        PaintBox1->update();
        PushUndo();
        Fractal->Stop();
        Fractal->ViewX = Fractal->HomeX;
        Fractal->ViewY = Fractal->HomeY;
        Fractal->ViewW = Fractal->HomeW;
        if (TMandelFractal *d = Document())
            d->Rotation = 0;
        Fractal->KeepViewCentre(Fractal->Width, Fractal->Width, Fractal->Width, Fractal->Height);
        PerformChanged();
        Fractal->Calculate();
        break;
    case 4:
        if (Fractal->Width != LastImageWidth || Fractal->Height != LastImageHeight)
            ResizeImage(LastImageWidth, LastImageHeight);
        break;
    default:
        break;
    }
}

bool T_MandelForm::HandleMessage(UmEvent &m)
{
    IFractalFormHost &host = FractalFormHost();
    switch (m.message()) {
    case UM_RENDER_PROGRESS:
        if (host.IsActiveChild(this)) {
            TCustomFractalForm::HandleMessage(m);
            const double elapsed = RenderStartTime.isValid()
                                       ? static_cast<double>(RenderStartTime.msecsTo(QDateTime::currentDateTime()))
                                       : 0.0;
            const float estimate = m.wParam > 0 ? static_cast<float>(elapsed * 1000.0 / m.wParam) : 0.0f;
            host.SetStatusText(kStatusPanelTime, QStringLiteral("Elaps: ") + ClockText(elapsed) +
                                                     QStringLiteral("  Estimat: ") + ClockText(estimate));
        }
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
            UmEvent copy(m.message(), m.wParam, m.lParam);
            QCoreApplication::sendEvent(PaletteEditor, &copy);
        }
        m.result = 1;
        return true;
    case UM_LOAD_PALETTE:
        if (Fractal && EscapeFormHost().LoadPalette(*Fractal->Palette)) {
            PerformChanged();
            Fractal->Recolor();
            PostToPaletteEditor(UM_PALETTE_RELOAD);
        }
        return true;
    case UM_SAVE_PALETTE:
        if (Fractal)
            EscapeFormHost().SavePalette(*Fractal->Palette);
        return true;
    case UM_SAVE_SPOT:
    case UM_SAVE_IMAGE:
        TCustomFractalForm::HandleMessage(m);
        // The editor keeps its reset palette from now on (when it offers that).
        if (PaletteEditor && PaletteEditor->metaObject()->indexOfMethod("KeepResetPalette()") >= 0)
            QMetaObject::invokeMethod(PaletteEditor, "KeepResetPalette");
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
        if (Fractal && EscapeFormDialogs().IterationClip)
            EscapeFormDialogs().IterationClip(Fractal.get());
        return true;
    case UM_PARAMS_ANIMATION:
        ParamsAnimation();
        return true;
    case UM_COLOR_PICK:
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
        return TCustomFractalForm::HandleMessage(m);
    }
}
