/*
 * Runs the 3D attractor window. It wraps a T3dFractal document in mouse, wheel and key handling
 * for zooming, panning and rotating, plus a point-size popup and a handler for the application's
 * UM_ messages. Nearly every change follows one order: stop the document if it must be stopped,
 * PushUndo, change it, then call RefreshTool or UpdateCommandStates so an open tool window and the
 * toolbar show the new values. The view is a left edge X, a top edge Y and a width W. The height
 * comes from the image's aspect ratio. Angles are in radians.
 */
#include "kinds/attractorform.h"

#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "app/toolwindows.h"
#include "app/windowkinds.h"
#include "engine/3dfractal.h"
#include "engine/colornormalizator.h"
#include "engine/globals.h"
#include "engine/hourglass.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "kinds/attractortool.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>

// ---- helpers ---------------------------------------------------------------------------------------

float AttractorRotationStep(Qt::KeyboardModifiers modifiers)
{
    // Ctrl is tested first, so it wins when Ctrl and Shift are both held.
    if (modifiers & Qt::ControlModifier)
        return 0.08726646f; // 5 degrees
    if (modifiers & Qt::ShiftModifier)
        return 0.017453292f; // 1 degree
    return 0.04363323f; // 2.5 degrees
}

// The centre of the view stays fixed and only the width is scaled. Example: X=-2, Y=2, W=4 on a
// 400x300 image gives aspect 0.75 and centre (0, 0.5). A factor of 0.5 then gives W=2, X=-1,
// Y=0.5+0.75=1.25.
TAttrView ScaleAttractorView(const TAttrView &v, int width, int height, long double factor)
{
    // A zero or negative width falls back to a square aspect, which avoids a division by zero.
    const long double aspect = width > 0 ? static_cast<long double>(height) / width : 1;
    const long double cx = v.X + v.W / 2;
    const long double cy = v.Y - (v.W * aspect) / 2;
    TAttrView r;
    r.W = v.W * factor;
    r.X = cx - r.W / 2;
    r.Y = cy + (r.W * aspect) / 2;
    return r;
}

// The result is {X, Y, W}, the same order ScaleAttractorView takes. Types 1 and 8 get a narrower
// and a wider window; every other type gets the 4-wide one.
TAttrView DefaultAttractorView(int type)
{
    if (type == 1)
        return {-1, 1, 2};
    if (type == 8)
        return {-4, 4, 8};
    return {-2, 2, 4};
}

// Zero gives an empty string. Digits are grouped in threes with no-break spaces: 1234567 becomes
// "1 234 567". A negative count is grouped without its sign, and the sign is put back in front.
QString PointCountText(qint64 count)
{
    if (count == 0)
        return QString();
    const bool negative = count < 0;
    QString digits = QString::number(negative ? -count : count);
    QString text;
    for (int i = 0; i < digits.size(); ++i) {
        // A separator goes before digit i when the number of digits left, counted from i, is a
        // multiple of three. For 7 digits that is before i=1 and i=4. The i>0 test keeps a
        // separator off the front.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += QChar(0x00A0);
        text += digits[i];
    }
    return negative ? QStringLiteral("-") + text : text;
}

QString IterationBoxText(qint64 count)
{
    // The text is left-padded with '#' and the last 11 characters are kept. Each '#' then becomes
    // two spaces, so the padding takes about the width of a digit. Example: 1000 gives "1 000",
    // which gets six '#', which become twelve spaces. A zero count leaves only the ten pad
    // characters, which become twenty spaces.
    QString text = (QStringLiteral("##########") + PointCountText(count)).right(11);
    text.replace(QLatin1Char('#'), QStringLiteral("  "));
    return text;
}

// Only stage 1 carries timing text. Unknown stages give an empty string.
QString AttractorStageText(qintptr stage, double elapsedMs, double estimateMs)
{
    switch (stage) {
    case 0: return QStringLiteral("calc compensation...");
    case 1:
        return QStringLiteral("step 1: calculation    ") + RenderTimesText(elapsedMs, estimateMs);
    case 2: return QStringLiteral("step 2: rendering");
    case 3: return QStringLiteral("step 3: drawing");
    default: return QString();
    }
}

// ---- the point-size popup ------------------------------------------------------------------------

namespace {

// A frameless popup that deletes itself when closed. Slider position p means a point size of
// p*0.05, so the range 0..20 covers 0.0 to 1.0. The three labels sit beside the top, middle and
// bottom of the slider.
class TPointSizePopup : public QWidget
{
public:
    explicit TPointSizePopup(T_AttrForm *owner) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), owner_(owner)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(80, 196);
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
        TrackBar = new QSlider(Qt::Vertical, this);
        TrackBar->setGeometry(8, 8, 44, 180);
        TrackBar->setRange(0, 20);
        TrackBar->setTickPosition(QSlider::TicksBothSides);
        TrackBar->setTickInterval(1);
        TrackBar->setInvertedAppearance(true); // 0.0 at the top
        if (T3dFractal *d = owner->Document())
            TrackBar->setValue(static_cast<int>(std::nearbyint(d->PointSize * 20.0)));
        const char *texts[3] = {"0.0", "0.5", "1.0"};
        const int tops[3] = {14, 91, 168};
        for (int i = 0; i < 3; ++i) {
            auto *l = new QLabel(QString::fromLatin1(texts[i]), this);
            l->move(54, tops[i]);
        }
        // Each value change pushes its own undo step. Dragging across several positions therefore
        // leaves one undo entry per position.
        connect(TrackBar, &QSlider::valueChanged, this, [this](int position) {
            RunGuarded([&] {
                // owner_ is a QPointer, so it reads null once the form has been destroyed while
                // the popup is still open.
                if (!owner_)
                    return;
                if (T3dFractal *d = owner_->Document()) {
                    owner_->PushUndo();
                    d->SetPointSize(static_cast<float>(position * 0.05));
                }
            });
        });
    }
    // Left public so that T_AttrForm::PointSizeTrackBar can hand it out.
    QSlider *TrackBar = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Three lines: black outside, grey one pixel in, white inside.
        QPainter p(this);
        const QColor lines[3] = {Qt::black, Qt::gray, Qt::white};
        for (int i = 0; i < 3; ++i) {
            p.setPen(lines[i]);
            p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
        }
    }

private:
    QPointer<T_AttrForm> owner_;
};

// A single function-local static tracks the one open popup. Because of WA_DeleteOnClose and
// QPointer, it reads null again once that popup is closed.
QPointer<TPointSizePopup> &PopupRef()
{
    static QPointer<TPointSizePopup> popup;
    return popup;
}

// The enable table of the attractor window.
constexpr TKindCommandState kAttrStates[] = {
    {"tbSmooth", false, true},     {"tbLoadPalette", false},      {"tbSavePalette", false},
    {"tbJuliaWind", false, true},  {"tbLandscape", false},        {"tbAntiAlias0", false, true},
    {"tbAntiAlias1", false, true}, {"tbAntiAlias2", false, true}, {"tbAntiAlias3", false, true},
    {"tbAnim1", false},            {"tbAnim2", false},            {"tbAnim5", false},
    {"tbAnim6", false},            {"tbAnim7", false},            {"tbCentering", true},
    {"tbColorCtrl", true},         {"tbHistogram", true},         {"tbMedian", true},
    {"mnAttr01", true},            {"mnAttr02", true},            {"mnAttr03", true},
    {"mnAttr04", true},            {"mnAttr05", true},            {"mnAttr06", true},
    {"mnAttr07", true},            {"mnAttr08", true},            {"mnAttr09", true},
    {"mnAttr10", true},            {"mnAttr11", true},            {"mnAttr12", true},
    {"mnAttr13", true},            {"tbAttrIter", true},          {"tbPSize", true},
    {"tbRotate1", true},           {"tbRotate2", true},           {"tbRotate3", true},
    {"tbRotate4", true},           {"tbRotate5", true},           {"tbRotate6", true},
    {"tbRotate7", true},           {"tbRotate8", true},           {"tbRotate50", true},
    {"tbAnim8", true},             {"tbAnim9", true},
};

// The type number is zero-padded to two digits: 3 becomes "mnAttr03", which matches the
// mnAttr01..mnAttr13 entries of the enable table.
QString FormulaCommand(int type)
{
    return QStringLiteral("mnAttr%1").arg(type, 2, 10, QLatin1Char('0'));
}

} // namespace

// Null when no popup is open.
QWidget *T_AttrForm::PointSizePopup()
{
    return PopupRef().data();
}

QSlider *T_AttrForm::PointSizeTrackBar()
{
    // Null when no popup is open, like PointSizePopup.
    return PopupRef() ? PopupRef()->TrackBar : nullptr;
}

// ---- creation ------------------------------------------------------------------------------------

T_AttrForm::T_AttrForm(QWidget *parent) : TCustomFractalForm(parent)
{
    setWindowTitle(QStringLiteral("3D Attractor"));
}

// Closes and deletes any open tool window together with the form.
T_AttrForm::~T_AttrForm()
{
    CloseTool();
}

void T_AttrForm::CloseTool()
{
    // The member is cleared before close(), so code reached during the close already finds no tool
    // attached to this form.
    QWidget *w = AttractorTool.data();
    AttractorTool = nullptr;
    if (w) {
        w->close(); // writes its place
        delete w;
    }
}

TFractalFormClass T_AttrForm::Class()
{
    return ClassOf<T_AttrForm>("T_AttrForm");
}

std::span<const TKindCommandState> T_AttrForm::CommandStates()
{
    return kAttrStates;
}

std::span<const TKindCommandState> T_AttrForm::KindCommandStates() const
{
    return CommandStates();
}

T3dFractal *T_AttrForm::Document() const
{
    // Null when there is no document or when the document is not a T3dFractal.
    return dynamic_cast<T3dFractal *>(Fractal.get());
}

// Starts from the attractor kind descriptor if one is already registered, otherwise from a default
// one, and overrides the fields below. Degrees=false matches the radian steps of
// AttractorRotationStep.
void RegisterAttractorForm()
{
    RegisterAttractorDocuments();
    TWindowKind kind =
        WindowKindOf(TDocumentKind::Attractor) ? *WindowKindOf(TDocumentKind::Attractor) : TWindowKind();
    kind.Kind = TDocumentKind::Attractor;
    kind.FormClass = T_AttrForm::Class();
    kind.NormalIconName = QStringLiteral("N1_ATTRACTNORMAL");
    kind.ChangedIconName = QStringLiteral("N1_ATTRACTCHANGED");
    kind.SpotFilter = QStringLiteral("Attractor spots (*.fr3);;All files (*)");
    kind.Rotation.Degrees = false;
    kind.Rotation.ResetAngles = [](TCustomFractal &document) {
        // Resetting angles applies only to T3dFractal documents and sets all three angles to zero.
        if (auto *d = dynamic_cast<T3dFractal *>(&document))
            d->A1 = d->A2 = d->A3 = 0;
    };
    RegisterWindowKind(std::move(kind));
    RegisterFractalFormClass(TDocumentKind::Attractor, T_AttrForm::Class());
    RegisterAttractorTool();
}

// Strong focus on the panel lets clicks give it keyboard focus, so the arrow keys reach
// PaintBoxWndProc. The new window starts on formula 1 and searches for its attractor right away.
void T_AttrForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    FormClass = Class();
    TakeKindDescriptor(TDocumentKind::Attractor);
    if (QWidget *panel = PaintBox1)
        panel->setFocusPolicy(Qt::StrongFocus);
    Document()->SetView(1, 0, 0, 0);
    SearchAttractor();
}

void T_AttrForm::CreateDocument()
{
    // Ownership passes to Fractal. The raw pointer is kept only to finish setting the document up.
    auto doc = std::make_unique<T3dFractal>(PaintBox1);
    T3dFractal *d = doc.get();
    Fractal = std::move(doc);
    d->OnChange = [this](TCustomFractal *) { ShowChangeTexts(); };
    d->QuickLoad = MainSettings().QuickFR3 ? 1 : 0;
    d->SetDefaultPointCount(MainSettings().QuickFR3iter);
    // An invalid size makes the next ResizeImage record the new document's size.
    viewSize_ = QSize();
}

// ---- the search --------------------------------------------------------------------------------

bool T_AttrForm::SearchAttractor()
{
    // Shows a status text while the document searches, and clears it whether or not an attractor
    // was found. A failure also brings up a message. The return value is whether an attractor was
    // found.
    T3dFractal *d = Document();
    if (!d)
        return false;
    IFractalFormHost &host = FractalFormHost();
    host.SetStatusText(kStatusPanelTime, QStringLiteral("Searching attractor..."));
    const bool found = d->SearchAttractor();
    if (!found)
        ShowMessage(QStringLiteral("3D attractor not found: timeout or L=0."));
    host.SetStatusText(kStatusPanelTime, QString());
    return found;
}

void T_AttrForm::ShowChangeTexts()
{
    T3dFractal *d = Document();
    IFractalFormHost &host = FractalFormHost();
    // Only the active child window writes to the shared status bar.
    if (!d || !host.IsActiveChild(this))
        return;
    host.SetStatusText(kStatusPanelIterations, PointCountText(d->GetMaxIter()));
    ShowSpotInfoHint();
}

void T_AttrForm::RefreshTool()
{
    // Only a visible TSelect3DForm is refreshed. Any other tool window is left alone.
    if (auto *tool = qobject_cast<TSelect3DForm *>(AttractorTool.data()))
        if (tool->isVisible())
            tool->RefreshFromFractal();
}

// ---- view --------------------------------------------------------------------------------------

Qt::KeyboardModifiers T_AttrForm::KeyModifiers() const
{
    // Reads the live modifier state, because zoom commands arrive as messages with no event
    // attached.
    return QGuiApplication::queryKeyboardModifiers();
}

void T_AttrForm::ZoomBy(long double factor)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    // A width below 0.01 is refused before PushUndo, so a refused zoom records no undo step.
    // Example: W=0.015 with factor 0.5 would give 0.0075, so nothing changes.
    const TAttrView v = ScaleAttractorView({d->ViewX, d->ViewY, d->ViewW}, d->Width, d->Height, factor);
    if (v.W < 0.01L)
        return;
    PushUndo();
    d->SetCoords(v.X, v.Y, v.W);
}

void T_AttrForm::Zoom(int command)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    const Qt::KeyboardModifiers mods = KeyModifiers();
    // Ctrl gives the largest step and wins over Shift. Zoom-in factors below 1 shrink W; zoom-out
    // factors above 1 grow it.
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    switch (command) {
    case kZoomIn: ZoomBy(ctrl ? 0.5L : shift ? 0.909L : 0.667L); break;
    case kZoomOut: ZoomBy(ctrl ? 2.0L : shift ? 1.1L : 1.5L); break;
    case kZoomHome: DefaultView(); break;
    case kZoomLastSize:
        // Resizes only when the current size differs from the last one, which avoids a needless
        // recalculation.
        if (d->Width != LastImageWidth || d->Height != LastImageHeight)
            ResizeImage(LastImageWidth, LastImageHeight);
        break;
    default: break;
    }
}

void T_AttrForm::DefaultView()
{
    T3dFractal *d = Document();
    // Stops the document before resetting the angles, both lights and the type's default view,
    // then recalculates and refreshes the tool.
    PushUndo();
    d->Stop();
    d->A1 = d->A2 = d->A3 = 0;
    d->Lights[0].X = 2;
    d->Lights[0].Y = 2;
    d->Lights[0].Z = -4;
    d->Lights[1].X = -2;
    d->Lights[1].Y = 2;
    d->Lights[1].Z = -4;
    const TAttrView v = DefaultAttractorView(d->FracData->AttractorType);
    d->ViewX = v.X;
    d->ViewY = v.Y;
    d->ViewW = v.W;
    d->Calculate();
    RefreshTool();
}

void T_AttrForm::Rotate(float a, float b)
{
    // Records an undo step for every arrow-key rotation.
    PushUndo();
    Document()->Rotate(a, b);
}

// ---- the panel ---------------------------------------------------------------------------------

void T_AttrForm::PaintImage(QPainter &painter)
{
    // The drag overlay draws the image.
    if (Fractal)
        Drag.Paint(painter, *Fractal);
}

// Returns true when the event is consumed here. Returning false lets the panel's default handling
// run.
bool T_AttrForm::PaintBoxWndProc(QEvent *e)
{
    T3dFractal *d = Document();
    if (!d)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        // Pressing a button gives the panel focus, so the keys that follow come here.
        PaintBox1->setFocus();
        Drag.Press(m->button(), PaintBox1->width(), PaintBox1->height(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        if (Drag.Move(*d, p.x(), p.y()))
            PaintBox1->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        // Only a pan changes the view, and only then is an undo step pushed. Other release results
        // just repaint.
        const TDragPan::TRelease r = Drag.Release(*d, p.x(), p.y());
        if (r == TDragPan::TRelease::NotDragging)
            return true;
        PaintBox1->update();
        if (r == TDragPan::TRelease::Pan) {
            PushUndo();
            // ps is view units per pixel. With W=4 on 400 pixels, ps=0.01, so a pan of (50, -20)
            // moves X by +0.5 and Y by +0.2. Y is subtracted because screen y grows downwards
            // while Y is the top edge.
            const double ps = static_cast<double>(d->ViewW / d->Width);
            d->SetCoords(d->ViewX + Drag.PanBy.x() * ps, d->ViewY - Drag.PanBy.y() * ps, d->ViewW);
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        DoubleClickZoom(static_cast<QMouseEvent *>(e)->button());
        return true;
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        const int delta = w->angleDelta().y();
        const QPoint p = w->position().toPoint();
        // The wheel is passed on when wheel zoom is off, when there is no vertical delta, or when
        // the pointer is outside the panel.
        if (!MainSettings().WheelForZoom || delta == 0 || !PaintBox1->rect().contains(p))
            return false;
        const bool ctrl = w->modifiers() & Qt::ControlModifier, shift = w->modifiers() & Qt::ShiftModifier;
        // The wheel factors pair up as near-reciprocals (0.8 and 1.25, 0.952 and 1.05, 0.909 and
        // 1.1), so one notch in and one notch out nearly cancel.
        if (delta > 0)
            ZoomBy(ctrl ? 0.8L : shift ? 0.952L : 0.909L);
        else
            ZoomBy(ctrl ? 1.25L : shift ? 1.05L : 1.1L);
        return true;
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        return FormKeyDown(k->key(), k->modifiers());
    }
    default:
        return false;
    }
}

bool T_AttrForm::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    T3dFractal *d = Document();
    if (!d)
        return false;
    const float step = AttractorRotationStep(mods);
    switch (key) {
    case Qt::Key_Escape:
        // Escape is passed on when there is no drag to cancel.
        if (!Drag.Cancel(*d))
            return false;
        PaintBox1->update();
        return true;
    case Qt::Key_Left: Rotate(0, step); return true;   // A1 + step
    case Qt::Key_Right: Rotate(0, -step); return true; // A1 - step
    case Qt::Key_Down: Rotate(step, 0); return true;   // A2 - step
    case Qt::Key_Up: Rotate(-step, 0); return true;    // A2 + step
    case Qt::Key_End:
        // Home and End go through UM_ZOOM to Zoom, which reads the modifiers live.
        PushUndo();
        SendUmMessage(Handle(), UM_ZOOM, kZoomOut);
        return true;
    case Qt::Key_Home:
        PushUndo();
        SendUmMessage(Handle(), UM_ZOOM, kZoomIn);
        return true;
    default:
        return false;
    }
}

void T_AttrForm::keyPressEvent(QKeyEvent *e)
{
    bool used = false;
    // Keys that FormKeyDown does not use fall through to the base form.
    RunGuarded([&] { used = FormKeyDown(e->key(), e->modifiers()); });
    if (!used)
        TCustomFractalForm::keyPressEvent(e);
}

QWidget *T_AttrForm::ShowPointSizePopup(const QPoint &global)
{
    // Any open popup is closed, and so deleted, before a new one is made, so at most one exists at
    // a time.
    if (PopupRef())
        PopupRef()->close();
    auto *popup = new TPointSizePopup(this);
    PopupRef() = popup;
    popup->move(global);
    popup->show();
    return popup;
}

// ---- window operations -------------------------------------------------------------------------

void T_AttrForm::ResizeImage(int width, int height)
{
    if (!Fractal)
        return;
    // The document's size is captured only at the first resize after CreateDocument, and is passed
    // to ShowResizedImage on every later resize.
    if (!viewSize_.isValid())
        viewSize_ = QSize(Fractal->Width, Fractal->Height);
    TCustomFractalForm::ResizeImage(width, height);
    ShowResizedImage(viewSize_);
}

void T_AttrForm::FormActivate()
{
    // Activation is skipped while the window has no document.
    if (!Fractal)
        return;
    TCustomFractalForm::FormActivate();
}

void T_AttrForm::Undo()
{
    // The tool window is refreshed so that it shows the restored values.
    TCustomFractalForm::Undo();
    RefreshTool();
}

void T_AttrForm::Redo()
{
    TCustomFractalForm::Redo();
    RefreshTool();
}

void T_AttrForm::EnableCommands()
{
    // The attractor window always shows the rotation toolbar.
    TCustomFractalForm::EnableCommands(); // with the kind's table
    FractalFormHost().SetToolbarVisible(kToolbarRotation, true);
}

void T_AttrForm::UpdateCommandStates()
{
    if (T3dFractal *d = Document()) {
        IFractalFormHost &h = FractalFormHost();
        h.SetCommandDown(QStringLiteral("tbJuliaWind"), false);
        ShowIdleStatus();
        h.SetCommandDown(QStringLiteral("tbSmooth"), false);
        ShowLevelsCommand();
        for (int i = 0; i < 4; ++i)
            h.SetCommandDown(QStringLiteral("tbAntiAlias%1").arg(i), false);
        // All formula buttons except the current type's are released. A type outside 1..13 leaves
        // every formula button up.
        const int type = d->FracData->AttractorType;
        for (int t = 1; t <= 13; ++t)
            if (t != type)
                h.SetCommandDown(FormulaCommand(t), false);
        if (type >= 1 && type <= 13)
            h.SetCommandDown(FormulaCommand(type), true);
        h.SetCommandDown(QStringLiteral("tbCentering"), d->Centering != 0);
        const int count = d->GetMaxIter();
        h.SetStatusText(kStatusPanelIterations, PointCountText(count));
        h.SetCommandText(QStringLiteral("tbAttrIter"), IterationBoxText(count));
    }
    TCustomFractalForm::UpdateCommandStates();
}

// ---- commands ----------------------------------------------------------------------------------

void T_AttrForm::ToggleTool()
{
    // The hourglass covers the whole toggle. OpenToolWindow may return null, in which case nothing
    // is shown.
    const HourglassGuard hourglass;
    if (AttractorTool) {
        CloseTool();
        return;
    }
    AttractorTool = OpenToolWindow(TToolWindow::AttractorTool);
    if (AttractorTool)
        AttractorTool->show();
}

void T_AttrForm::RenderCommand(qintptr command)
{
    T3dFractal *d = Document();
    if (!d)
        return;
    switch (command) {
    case kRenderAutoLevels:
        // When the toggle is refused the method returns before UpdateCommandStates, so the command
        // states stay as they were.
        if (!ToggleAutoLevels())
            return; // refused: the states stay as they are
        break;
    case kRenderHistogram:
        ShowHistograms();
        break;
    case kRenderStart: d->Calculate(); break;
    case kRenderStop: d->Stop(); break;
    default: break;
    }
    UpdateCommandStates();
}

bool T_AttrForm::HandleMessage(UmEvent &m)
{
    T3dFractal *d = Document();
    switch (m.message()) {
    case UM_ATTR_FORMULA:
        if (!d)
            return true;
        // The range 0..kAttractorTypeCount is checked before anything changes. After that the
        // order is stop, undo, switch formula, refresh the tool, search, update the states.
        if (m.wParam < 0 || m.wParam > kAttractorTypeCount)
            throw TAttractorNumberError(static_cast<int32_t>(m.wParam)); // nothing has changed
        d->Stop();
        PushUndo();
        d->SetView(static_cast<int32_t>(m.wParam), 0, 0, 0);
        RefreshTool();
        SearchAttractor();
        UpdateCommandStates();
        return true;
    case UM_ATTR_ITERATIONS:
        // Accepted counts are 1..999999999 and must differ from the current one. Any other count
        // is swallowed without an undo step.
        if (!d || m.wParam == d->GetMaxIter() || m.wParam <= 0 || m.wParam >= 1000000000)
            return true;
        PushUndo();
        d->SetMaxIter(static_cast<int32_t>(m.wParam));
        UpdateCommandStates();
        return true;
    case UM_POINT_SIZE:
        ShowPointSizePopup(QCursor::pos());
        return true;
    case UM_RENDER_PROGRESS:
        ShowRenderProgress(m, [&m](double elapsed, float estimate) {
            return AttractorStageText(m.lParam, elapsed, estimate);
        });
        return true;
    case UM_GET_MAX_ITER:
        // Answers 0 when there is no document.
        m.result = d ? d->GetMaxIter() : 0;
        return true;
    case UM_ZOOM:
        Zoom(static_cast<int>(m.wParam));
        m.result = 1;
        return true;
    case UM_TOOL_CLOSED:
        // Forgets the pointer to whichever tool window reports that it has closed.
        if (m.wParam == static_cast<qintptr>(TToolWindow::Textures))
            TexturesForm = nullptr;
        else if (m.wParam == static_cast<qintptr>(TToolWindow::AttractorTool))
            AttractorTool = nullptr;
        return true;
    case UM_COLOR_CONTROL:
        ToggleTool();
        return true;
    case UM_SELECT_FRACTAL:
        if (!d)
            return true;
        RefreshTool();
        PushUndo();
        SearchAttractor();
        return true;
    case UM_RENDER_COMMAND:
        RenderCommand(m.wParam);
        return true;
    case UM_ATTR_ROTATION:
        RequireService<IAnimationDialogs>().RotationClip(this, d);
        return true;
    case UM_ATTR_MORPH:
        RequireService<IAnimationDialogs>().AttractorMorph(this, d);
        return true;
    case UM_CENTERING:
        if (!d)
            return true;
        PushUndo();
        d->Stop();
        // A wParam of 1 turns centering on; any other value turns it off. The document is stopped
        // before the change and recalculated after it.
        d->Centering = m.wParam == 1 ? 1 : 0;
        d->Calculate();
        return true;
    case UM_CHANGED:
        return true; // the attractor window keeps no recovery file
    default:
        return TCustomFractalForm::HandleMessage(m);
    }
}
