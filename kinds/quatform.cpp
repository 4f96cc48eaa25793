/*
 * The quaternion window is a fractal form over a TQuatFractal, seen by a camera at distance ViewW
 * from the object. Arrow keys turn the object. Home and End, the wheel and the zoom commands move
 * the camera. A left-button drag pans through TDragPan, which paints a shifted preview until the
 * release moves ViewX and ViewY. The panel's events arrive through PaintBoxWndProc and reach the
 * same handlers as the window's own key events. The selection dialog runs modally in SelectFractal
 * and can be reached through ActiveSelectDialog only while it runs; main-window messages are
 * routed in HandleMessage.
 */
#include "kinds/quatform.h"

#include "app/fractalformclasses.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/services.h"
#include "app/windowkinds.h"
#include "app/zoombox.h"
#include "engine/colornormalizator.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/prompts.h"
#include "engine/quatfractal.h"
#include "kinds/selectquat.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

namespace {

// The enable table of the quaternion window.
constexpr TKindCommandState kQuatStates[] = {
    {"tbSmooth", false, true},     {"tbCentering", false, true},  {"tbColorCtrl", false},
    {"tbLoadPalette", false},      {"tbSavePalette", false},      {"tbLandscape", false},
    {"tbJuliaWind", false, true},  {"tbAntiAlias0", true, true},  {"tbAntiAlias1", true, true},
    {"tbAntiAlias2", true, true},  {"tbAntiAlias3", true, true},  {"tbHistogram", true},
    {"tbMedian", true, true},      {"tbAttrIter", false},         {"tbPSize", false},
    {"tbRotate1", true},           {"tbRotate2", true},           {"tbRotate3", true},
    {"tbRotate4", true},           {"tbRotate5", true},           {"tbRotate6", true},
    {"tbRotate7", true},           {"tbRotate8", true},           {"tbRotate50", true},
    {"tbAnim1", false},            {"tbAnim2", false},            {"tbAnim5", false},
    {"tbAnim6", false},            {"tbAnim7", true},             {"tbAnim8", false},
    {"tbAnim9", false},
};

// The farthest camera distance the keys and the wheel move back to.
constexpr long double kFarLimit = 50;
// The nearest the camera may come, beyond the step.
constexpr long double kNearMargin = 0.05L;

// Set only while SelectFractal's dialog executes, and cleared again both on return and on an
// exception.
TSelectQForm *g_activeDialog = nullptr;

} // namespace

// ---- creation --------------------------------------------------------------------------------

T_QuatForm::T_QuatForm(QWidget *parent) : TCustomFractalForm(parent)
{
    setWindowTitle(QStringLiteral("Quaternion"));
}

TFractalFormClass T_QuatForm::Class()
{
    return ClassOf<T_QuatForm>("T_QuatForm");
}

void RegisterQuatForm()
{
    RegisterQuaternionDocuments();
    TWindowKind kind = WindowKindOf(TDocumentKind::Quat) ? *WindowKindOf(TDocumentKind::Quat) : TWindowKind();
    kind.Kind = TDocumentKind::Quat;
    kind.FormClass = T_QuatForm::Class();
    kind.NormalIconName = QStringLiteral("N1_QUATNORMAL");
    kind.ChangedIconName = QStringLiteral("N1_QUATCHANGED");
    kind.SpotFilter = QStringLiteral("Quaternion spots (*.fr4);;All files (*)");
    // The rotation bar turns the document in degrees; "back to centre" zeroes the three angles.
    kind.Rotation.Degrees = true;
    // Stops a running render before zeroing the angles; documents of other types are left alone.
    kind.Rotation.ResetAngles = [](TCustomFractal &document) {
        if (auto *q = dynamic_cast<TQuatFractal *>(&document)) {
            q->Stop();
            q->Block.Rx = q->Block.Ry = q->Block.Rz = 0;
        }
    };
    RegisterWindowKind(std::move(kind));
}

TQuatFractal *T_QuatForm::Document() const
{
    return dynamic_cast<TQuatFractal *>(Fractal.get());
}

void T_QuatForm::FormCreate()
{
    TCustomFractalForm::FormCreate();
    FormClass = Class();
    // Icons "N1_QUATNORMAL" / "N1_QUATCHANGED", the spot filter and the recovery file
    // "recovery_4d" (".sav" or ".fr4").
    TakeKindDescriptor(TDocumentKind::Quat);
}

void T_QuatForm::CreateDocument()
{
    // The window owns the document through Fractal; d stays usable as a plain pointer after the
    // move.
    auto doc = std::make_unique<TQuatFractal>(PaintBox1);
    TQuatFractal *d = doc.get();
    Fractal = std::move(doc);
    // A new window looks at the object from distance 3.
    d->SetCoords(0, 0, 3.0L);
    d->KeepFloatData = false;
}

std::span<const TKindCommandState> T_QuatForm::CommandStates()
{
    return kQuatStates;
}

std::span<const TKindCommandState> T_QuatForm::KindCommandStates() const
{
    return CommandStates();
}

// ---- camera ----------------------------------------------------------------------------------

long double T_QuatForm::CameraStep(Qt::KeyboardModifiers mods)
{
    // Ctrl wins when both Ctrl and Shift are held: Ctrl gives 0.5, Shift alone 0.1, neither 0.25.
    if (mods & Qt::ControlModifier)
        return 0.5L;
    if (mods & Qt::ShiftModifier)
        return 0.1L;
    return 0.25L;
}

float T_QuatForm::RotationStep(Qt::KeyboardModifiers mods)
{
    if (mods & Qt::ControlModifier)
        return 5.0f;
    if (mods & Qt::ShiftModifier)
        return 1.0f;
    return 2.5f;
}

void T_QuatForm::ZoomCommand(int command, Qt::KeyboardModifiers mods)
{
    TQuatFractal *d = Document();
    if (!d)
        return;
    const long double step = CameraStep(mods);
    switch (command) {
    case kZoomIn:
        PushUndo(); // taken also when the camera is too near to move
        // The camera only comes nearer while it stays more than kNearMargin beyond the step: at
        // ViewW 0.3 and step 0.25, 0.3 > 0.30 fails and nothing moves.
        if (d->ViewW > step + kNearMargin) {
            d->ViewW -= step;
            d->Calculate();
        }
        break;
    case kZoomOut:
        PushUndo();
        // Unlike End and the wheel, this command moves the camera back without the kFarLimit
        // check.
        d->ViewW += step;
        d->Calculate();
        break;
    case kZoomHome:
        PushUndo();
        // Stopped first; then the view, the angles and the first two lights go back to their home
        // values, Calculate renders them and PerformChanged marks the window changed.
        d->Stop();
        d->ViewX = 0;
        d->ViewY = 0;
        d->ViewW = 3.0L;
        d->Block.Rx = d->Block.Ry = d->Block.Rz = 0;
        d->Lights[0].X = 2;
        d->Lights[0].Y = 0;
        d->Lights[0].Z = -4;
        d->Lights[1].X = -2;
        d->Lights[1].Y = 0;
        d->Lights[1].Z = -4;
        d->Calculate();
        PerformChanged();
        break;
    case kZoomLastSize:
        // Acts only when a last size is known and differs from the current one; no undo step is
        // taken here.
        if (LastImageWidth > 0 && LastImageHeight > 0 &&
            (d->Width != LastImageWidth || d->Height != LastImageHeight))
            ResizeImage(LastImageWidth, LastImageHeight);
        break;
    default:
        break;
    }
}

bool T_QuatForm::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    TQuatFractal *d = Document();
    if (!d)
        return false;
    if (key == Qt::Key_Escape) {
        // The unshifted image comes back; a render the drag stopped goes on.
        if (!Drag.Cancel(*d))
            return false;
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        PaintBox1->update();
        return true;
    }
    // Arrow keys turn by 5 with Ctrl, 1 with Shift and 2.5 otherwise, and, like Home and End, take
    // no undo step.
    const float angle = RotationStep(mods);
    const long double step = CameraStep(mods);
    switch (key) {
    case Qt::Key_Left: d->Rotate(0, -angle); return true;
    case Qt::Key_Right: d->Rotate(0, angle); return true;
    case Qt::Key_Up: d->Rotate(-angle, 0); return true;
    case Qt::Key_Down: d->Rotate(angle, 0); return true;
    case Qt::Key_End:
        // End only moves back while ViewW is under kFarLimit, so one last step may pass it (49.9 +
        // 0.5 = 50.4); the key is consumed even when nothing moves.
        if (d->ViewW < kFarLimit) {
            d->ViewW += step;
            d->Calculate();
        }
        return true;
    case Qt::Key_Home:
        if (d->ViewW > step + kNearMargin) {
            d->ViewW -= step;
            d->Calculate();
        }
        return true;
    default:
        return false;
    }
}

bool T_QuatForm::Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y)
{
    TQuatFractal *d = Document();
    if (!d || delta == 0 || !MainSettings().WheelForZoom)
        return false;
    const int sign = delta > 0 ? 1 : -1;
    // At least 1, so an empty panel can't cause a division by zero below.
    const int width = std::max(1, PaintBox1->width());
    // Here Shift is checked before Ctrl, the other order from CameraStep, so with both held the
    // factor is 2.
    long double factor = 4;
    if (mods & Qt::ShiftModifier)
        factor = 2;
    else if (mods & Qt::ControlModifier)
        factor = 8;
    // The step is proportional to the distance: ViewW 3 on a 600-pixel panel with factor 4 gives
    // 0.02, so one forward notch brings the camera to 2.98.
    const long double amount = sign * factor * d->ViewW / width;
    if (!PaintBox1->rect().contains(x, y))
        return false;
    // Going forward needs ViewW to stay kNearMargin beyond the step; going back stops once ViewW
    // has passed kFarLimit.
    if (sign > 0 && !(d->ViewW >= std::fabs(amount) + kNearMargin))
        return false;
    if (sign < 0 && !(d->ViewW <= kFarLimit))
        return false;
    d->ViewW -= amount;
    d->Calculate();
    return true;
}

// ---- panning -----------------------------------------------------------------------------------

void T_QuatForm::PanelMouseDown(Qt::MouseButton button, int x, int y)
{
    TQuatFractal *d = Document();
    // A press during a drag is ignored, so the first press owns the drag.
    if (!d || Drag.Dragging())
        return;
    Drag.Press(button, d->Width, d->Height, x, y);
}

void T_QuatForm::PanelMouseMove(int x, int y)
{
    TQuatFractal *d = Document();
    if (!d || !Drag.Move(*d, x, y))
        return;
    // The closed-hand cursor is set once, on a move Drag reports, and removed on release or
    // Escape.
    if (!QGuiApplication::overrideCursor())
        QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    PaintBox1->update();
}

void T_QuatForm::PanelMouseUp(int x, int y)
{
    TQuatFractal *d = Document();
    if (!d || !Drag.Dragging())
        return;
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    const TDragPan::TRelease release = Drag.Release(*d, x, y); // a drag without a pan renders again
    PaintBox1->update();
    // Only a release that panned changes the view; any other outcome stops here after the repaint.
    if (release != TDragPan::TRelease::Pan)
        return;
    // The snapshot holds the view from before the pan; the render is stopped before ViewX and
    // ViewY change.
    PushUndo();
    // k is view units per pixel: ViewW 3 over 600 pixels gives 0.005, so PanBy (100, -40) adds 0.5
    // to ViewX and, since y enters with the opposite sign, 0.2 to ViewY.
    const long double k = d->Width > 0 ? d->ViewW / d->Width : 0;
    d->Stop();
    d->ViewX += Drag.PanBy.x() * k;
    d->ViewY -= Drag.PanBy.y() * k;
    PerformChanged();
    d->Calculate();
}

// ---- painting and events -------------------------------------------------------------------------

void T_QuatForm::PaintImage(QPainter &painter)
{
    if (Fractal)
        Drag.Paint(painter, *Fractal);
}

bool T_QuatForm::PaintBoxWndProc(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Focus goes to the panel so that later keys reach KeyDown through this handler.
        PaintBox1->setFocus();
        PanelMouseDown(m->button(), m->position().toPoint().x(), m->position().toPoint().y());
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        PanelMouseMove(m->position().toPoint().x(), m->position().toPoint().y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Only a left-button release ends a drag, although the press handler passes any button on
        // to Drag.Press.
        if (m->button() == Qt::LeftButton)
            PanelMouseUp(m->position().toPoint().x(), m->position().toPoint().y());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        DoubleClickZoom(static_cast<QMouseEvent *>(e)->button());
        return true;
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        const QPoint p = w->position().toPoint();
        // Wheel events are consumed whether or not the wheel moved the camera.
        Wheel(w->angleDelta().y(), w->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // Keys that KeyDown doesn't use are left unconsumed.
        return KeyDown(k->key(), k->modifiers());
    }
    default:
        return false;
    }
}

void T_QuatForm::keyPressEvent(QKeyEvent *e)
{
    bool used = false;
    // KeyDown runs inside RunGuarded; a key it didn't take goes on to the base form.
    RunGuarded([&] { used = KeyDown(e->key(), e->modifiers()); });
    if (!used)
        TCustomFractalForm::keyPressEvent(e);
}

// ---- window operations ---------------------------------------------------------------------------

void T_QuatForm::ResizeImage(int width, int height)
{
    TQuatFractal *d = Document();
    if (!d)
        return;
    // Worked out before the base class's resize runs; only a real change marks the window changed
    // and renders again, while the scroll reset and the repaint happen in any case.
    const bool changed = width != d->Width || height != d->Height;
    TCustomFractalForm::ResizeImage(width, height);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PaintBox1->update();
    if (!changed)
        return;
    PerformChanged();
    d->Calculate();
}

void T_QuatForm::FormActivate()
{
    // Activation work is skipped while the window has no document yet.
    if (Fractal)
        TCustomFractalForm::FormActivate();
}

void T_QuatForm::EnableCommands()
{
    TCustomFractalForm::EnableCommands(); // with the kind's table
    // The main window shows the bar only while its "[ToolsWindow] Visible" switch is on.
    FractalFormHost().SetToolbarVisible(kToolbarRotation, true);
}

void T_QuatForm::UpdateCommandStates()
{
    if (TQuatFractal *d = Document()) {
        IFractalFormHost &h = FractalFormHost();
        h.SetStatusText(kStatusPanelIterations,
                        QString::number(d->Block.StepBig) + QLatin1Char('/') + QString::number(d->Block.MaxIter));
        ShowIdleStatus();
        ShowLevelsCommand();
        // Only the antialias button that matches the document's mode is shown down.
        for (int i = 0; i < 4; ++i)
            h.SetCommandDown(QStringLiteral("tbAntiAlias%1").arg(i), d->AntialiasMode == i);
    }
    TCustomFractalForm::UpdateCommandStates();
}

// ---- commands --------------------------------------------------------------------------------

TSelectQForm *T_QuatForm::ActiveSelectDialog()
{
    return g_activeDialog;
}

void T_QuatForm::SelectFractal()
{
    TQuatFractal *d = Document();
    if (!d)
        return;
    std::unique_ptr<TSelectQForm> dialog = TSelectQForm::CreateForFractal(d, this);
    g_activeDialog = dialog.get();
    int result = 2;
    try {
        result = dialog->Execute();
    } catch (...) {
        g_activeDialog = nullptr;
        throw;
    }
    g_activeDialog = nullptr;
    TQuatFractal *preview = dialog->Preview();
    // Only a result of 1 together with a preview counts as OK.
    if (result == 1 && preview) {
        // One undo step covers taking the preview's settings; the status text and the render
        // follow.
        PushUndo();
        d->Assign(*preview);
        PerformChanged();
        FractalFormHost().SetStatusText(kStatusPanelIterations, QString::number(d->Block.StepBig) +
                                                                    QLatin1Char('/') +
                                                                    QString::number(d->Block.MaxIter));
        d->Calculate();
        return;
    }
    // Cancelled: the dialog's recovery writes described its preview; the file describes this
    // window's document again.
    if (dialog->WroteRecovery() && !RecoveryStem.isEmpty())
        WriteRecovery(RecoveryStem, RecoveryExtension);
}

void T_QuatForm::RenderCommand(qintptr command, qintptr param)
{
    TQuatFractal *d = Document();
    if (!d)
        return;
    switch (command) {
    case kRenderAutoLevels:
        // A refusal returns before UpdateCommandStates as well.
        if (!ToggleAutoLevels())
            return; // refused without a further step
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
    default: // smoothing and refresh change nothing
        break;
    }
    UpdateCommandStates();
}

bool T_QuatForm::HandleMessage(UmEvent &m)
{
    switch (m.message()) {
    case UM_RENDER_PROGRESS:
        ShowRenderProgress(m, RenderTimesText);
        return true;
    case UM_GET_MAX_ITER:
        // 0 when there is no document.
        m.result = Document() ? Document()->Block.MaxIter : 0;
        return true;
    case UM_ZOOM:
        // The modifiers held now choose the step, as they do for keys.
        ZoomCommand(static_cast<int>(m.wParam), QGuiApplication::queryKeyboardModifiers());
        m.result = 1;
        return true;
    case UM_TOOL_CLOSED:
        if (m.wParam == static_cast<qintptr>(TToolWindow::Textures))
            TexturesForm = nullptr;
        return true;
    case UM_SELECT_FRACTAL:
        SelectFractal();
        return true;
    case UM_RENDER_COMMAND:
        RenderCommand(m.wParam, m.lParam);
        return true;
    case UM_QUAT_ROTATION:
        RequireService<IAnimationDialogs>().RotationClip(this, Fractal.get());
        return true;
    case UM_CHANGED:
        TCustomFractalForm::HandleMessage(m); // the recovery file "recovery_4d"
        // Marked handled after the base class has written the recovery file.
        m.result = 1;
        return true;
    default:
        return TCustomFractalForm::HandleMessage(m);
    }
}
