/*
 * Turns the Qt events of a fractal window's image panel into changes of the document's view.
 * HandlePanelEvent unpacks each event and hands it to MouseDown, MouseMove, MouseUp, DoubleClick,
 * Wheel, KeyDown or KeyPress. These update the TZoomBox in Box, the mouse state returned by
 * NavigationMouse() and this navigator's pan preview fields. Every view change except the pans and
 * the home view ends in SetView, which takes an undo snapshot, sets the coordinates and sends
 * UM_CHANGED. The geometry and zoom maths come from helpers such as PressZone, DragBox,
 * BoxZoomView and ZoomInAbout, and what a window adds goes through INavigationHooks, with a shared
 * default object when none was given.
 */
#include "app/fractalnavigator.h"

#include "app/customfractalform.h"
#include "app/dragpan.h"
#include "app/mainsettings.h"
#include "app/paintpanel.h"
#include "app/selectionframe.h"
#include "engine/basefractal.h"
#include "engine/messages.h"
#include "platform/numeric.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace {

// Any value not listed, Default included, falls through to the arrow cursor.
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

// A function-local static, built on first use and shared by every navigator created without hooks;
// it only has the base class's default behaviour.
INavigationHooks &DefaultHooks()
{
    static INavigationHooks hooks;
    return hooks;
}

} // namespace

// Copies the settings on each call and caches nothing, so a preference changed between two events
// is seen by the next one.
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

// ---- default hooks -----------------------------------------------------------------------------

float INavigationHooks::PixelValue(const TCustomFractal &document, int x, int y) const
{
    // dynamic_cast gives null for documents not derived from TBaseFractal, and the readout then
    // shows 0.
    const auto *d = dynamic_cast<const TBaseFractal *>(&document);
    return d ? d->GetPixelValue(x, y) : 0.0f;
}

// By default the animations do nothing; the zoom itself still happens through SetView.
void INavigationHooks::ZoomInAnimation(int, int, int, int, int) {}
void INavigationHooks::ZoomOutAnimation(int, int, int, int, int) {}

// mapFromGlobal gives panel-local coordinates that can be negative or beyond the panel's size when
// the pointer is outside it; KeyPress tests for that.
QPoint INavigationHooks::PanelPointerPos(const QWidget &panel) const
{
    return panel.mapFromGlobal(QCursor::pos());
}

void INavigationHooks::MovePanelPointer(const QWidget &panel, const QPoint &pos)
{
    QCursor::setPos(panel.mapToGlobal(pos));
}

// ---- the navigator -------------------------------------------------------------------------------

TFractalNavigator::TFractalNavigator(TCustomFractalForm &form, INavigationHooks *hooks, TNavigationPolicy policy)
    : Policy(policy), form_(form), hooks_(hooks)
{
}

TCustomFractal *TFractalNavigator::Document() const
{
    return form_.Fractal.get();
}

QWidget *TFractalNavigator::Panel() const
{
    return form_.PaintBox1;
}

INavigationHooks &TFractalNavigator::Hooks() const
{
    // A null hooks_ selects the shared defaults.
    return hooks_ ? *hooks_ : DefaultHooks();
}

void TFractalNavigator::Changed()
{
    PerformUmMessage(&form_, UM_CHANGED);
}

// Mouse tracking delivers moves with no button held, which the readout and the hover cursors need;
// StrongFocus lets the panel receive the keys.
void TFractalNavigator::Reset()
{
    Box.BoxGrowth = 0;
    Box.BoxState = kBoxNone;
    NavigationMouse().MouseMode = kMouseNormal;
    if (QWidget *panel = Panel()) {
        panel->setFocusPolicy(Qt::StrongFocus);
        panel->setMouseTracking(true);
    }
}

// ---- cursors ---------------------------------------------------------------------------------------

void TFractalNavigator::SetScreenCursor(TBoxCursor cursor)
{
    // Both setters store their part and then recompute, so the cursor shown always reflects the
    // screen and panel cursors together.
    screenCursor_ = cursor;
    ApplyCursor();
}

void TFractalNavigator::SetPanelCursor(Qt::CursorShape shape)
{
    panelCursor_ = shape;
    ApplyCursor();
}

void TFractalNavigator::ApplyCursor()
{
    if (QWidget *panel = Panel())
        panel->setCursor(PanelCursor());
}

Qt::CursorShape TFractalNavigator::PanelCursor() const
{
    // The screen cursor, when set, wins over the panel's own.
    return screenCursor_ != TBoxCursor::Default ? CursorShapeOf(screenCursor_) : panelCursor_;
}

// ---- the box -----------------------------------------------------------------------------------------

void TFractalNavigator::DrawZoomBox()
{
    // This only schedules a repaint, and Paint draws the frame. The area is widened by 4 pixels on
    // each side so the frame's lines at the box's edges are covered too.
    if (Box.Drawable() && Panel())
        Panel()->update(Box.Rect().adjusted(-4, -4, 4, 4));
}

void TFractalNavigator::HideZoomBox()
{
    // The early return keeps repeated calls from touching the status bar again.
    if (Box.BoxState == kBoxNone)
        return;
    Box.BoxState = kBoxNone;
    FractalFormHost().SetStatusImage(kStatusPanelZoomBox, -1);
    FractalFormHost().SetStatusText(kStatusPanelZoomBox, QString());
}

void TFractalNavigator::SetView(long double x, long double y, long double w)
{
    // The snapshot is taken before the coordinates change, so undo brings back the view as it was
    // before this call.
    form_.PushUndo();
    Document()->SetCoords(x, y, w);
    Changed();
}

void TFractalNavigator::ZoomIntoBox()
{
    // The box is hidden and the cursor reset before the size check, so a box under 5 pixels in
    // either direction just disappears without a zoom.
    HideZoomBox();
    Panel()->update();
    NavigationMouse().MouseMode = kMouseNormal;
    SetScreenCursor(TBoxCursor::Default);
    TCustomFractal *doc = Document();
    if (Box.BoxWidth < 5 || Box.BoxHeight < 5 || !doc)
        return;
    Hooks().ZoomInAnimation(Box.BoxLeft, Box.BoxTop, Box.BoxWidth, Box.BoxHeight, 10);
    long double cre, cim;
    // The plane point under the box's centre pixel becomes the new centre, e.g. a box at (100, 50)
    // of 200 by 100 maps pixel (200, 100).
    doc->PixelToPoint(Box.BoxLeft + Box.BoxWidth * 0.5L, Box.BoxTop + Box.BoxHeight * 0.5L, cre, cim);
    const TView v = BoxZoomView(cre, cim, Box.BoxWidth, Box.BoxHeight, doc->ViewW, doc->Width);
    SetView(v.X, v.Y, v.W);
}

void TFractalNavigator::Paint(QPainter &painter)
{
    TCustomFractal *doc = Document();
    if (!doc)
        return;
    // The mouse mode is not kept by this navigator, so panningHere_ limits the preview to the
    // window that began the drag.
    if (panningHere_ && NavigationMouse().MouseMode == kMousePanning) {
        // The panning preview: the image shifted by the drag, the uncovered strips black.
        painter.save();
        painter.translate(panDx_, panDy_);
        doc->DrawToDC(&painter);
        painter.restore();
        for (const QRect &r : PanStrips(panDx_, panDy_, doc->Width, doc->Height))
            painter.fillRect(r, Qt::black);
        return;
    }
    doc->DrawToDC(&painter);
    if (Box.Drawable()) {
        // The options are read at paint time, so a change in the frame's draw mode shows on the
        // next repaint.
        const TNavigationOptions o = NavigationOptions();
        DrawSelectionFrame(painter, Box.BoxLeft, Box.BoxTop, Box.Right(), Box.Bottom(), o.BlockDrawMode,
                           o.CrossedBlock);
    }
}

// ---- pointer -----------------------------------------------------------------------------------------

void TFractalNavigator::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    // Only the left button starts anything here; the right-button zoom into the box happens on
    // release in MouseUp.
    if (button != Qt::LeftButton)
        return;
    TNavigationMouse &mouse = NavigationMouse();
    // Panning previews images below the limit only (counted on a panel that carried a 2-pixel
    // edge on each side; this panel is the image itself).
    const int pw = Panel()->width(), ph = Panel()->height();
    // Panning needs no box, Ctrl held and a small enough panel. With the default PanLimit of 644,
    // a 639 by 480 panel pans (643 < 644), while a 640-wide one does not and the press falls
    // through to drawing a box.
    if (Box.BoxState == kBoxNone && (mods & Qt::ControlModifier) && pw + 4 < Policy.PanLimit &&
        ph + 4 < Policy.PanLimit) {
        // Start and current point both begin at the press, so the preview's shift is zero until
        // the first move.
        mouse.PanStartX = x;
        mouse.PanStartY = y;
        mouse.PanX = x;
        mouse.PanY = y;
        mouse.MouseMode = kMousePanning;
        panningHere_ = true;
        // Cleared here so that only a render stopped during this drag is restarted when it ends.
        panStoppedRender_ = false;
        panDx_ = panDy_ = 0;
        return;
    }
    // A press while a box is still being drawn cancels it rather than starting another.
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        HideZoomBox();
        Box.BoxGrowth = 0;
        Panel()->update();
        return;
    }
    // On an idle box, a press on an edge, corner or inside takes the box state for that zone; only
    // a press inside records the anchor that moving measures from.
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
        // A press outside an idle box discards it and goes on to start a new box at the press
        // point.
        HideZoomBox();
        Panel()->update();
        SetScreenCursor(TBoxCursor::Default);
    }
    // A new box.
    SetScreenCursor(TBoxCursor::Cross);
    StartBox(Box, x, y);
    DrawZoomBox();
}

void TFractalNavigator::MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    TCustomFractal *doc = Document();
    if (!doc)
        return;
    long double re, im;
    doc->PixelToPoint(x, y, re, im);
    // The hook hears of the plane point before any other handling, so it is also told while
    // panning.
    Hooks().PointerOverPoint(re, im);

    TNavigationMouse &mouse = NavigationMouse();
    if (mouse.MouseMode == kMousePanning) {
        // The panning mode came from another window's drag, which this panel ignores.
        if (!panningHere_)
            return;
        mouse.PanX = x;
        mouse.PanY = y;
        // The preview draws from the image buffer: no render may write it meanwhile.
        if (doc->IsRunning()) {
            doc->Stop();
            panStoppedRender_ = true;
        }
        // The shift is measured from the press point: a press at (100, 100) and a move to (130,
        // 90) translate the image by (30, -10).
        panDx_ = x - mouse.PanStartX;
        panDy_ = y - mouse.PanStartY;
        Panel()->update();
        return;
    }

    // The arrow is set on each move; an idle box's hover cursor, set through the screen cursor,
    // takes precedence over it.
    SetPanelCursor(Qt::ArrowCursor);
    Hooks().PointerMoved(x, y);
    const int pw = Panel()->width(), ph = Panel()->height();
    const bool outgoing = NavigationOptions().OutgoingBlock;
    switch (Box.BoxState) {
    case kBoxDrawing:
    case kBoxTopLeft:
    case kBoxRight:
    case kBoxTopRight:
    case kBoxLeft:
    case kBoxTop:
    case kBoxBottom:
    case kBoxMoving: {
        // The old rectangle is repainted as well as the new one, so the frame leaves no trace
        // where the box used to be.
        const QRect before = Box.Rect();
        DragBox(Box, x, y, pw, ph, outgoing);
        Panel()->update(before.adjusted(-4, -4, 4, 4));
        DrawZoomBox();
        break;
    }
    case kBoxIdle:
        // When HoverCursor gives nothing, the screen cursor stays as it is.
        if (const std::optional<TBoxCursor> c = HoverCursor(Box, x, y))
            SetScreenCursor(*c);
        break;
    default:
        break;
    }

    IFractalFormHost &host = FractalFormHost();
    // The test relies on the numeric order of the box states; states outside that range get an
    // empty box panel.
    if (Box.BoxState >= kBoxIdle && Box.BoxState <= kBoxBottom) {
        host.SetStatusImage(kStatusPanelZoomBox, kPanelImageZoomBox);
        host.SetStatusText(kStatusPanelZoomBox, BoxStatusText(Box));
    } else {
        host.SetStatusImage(kStatusPanelZoomBox, -1);
        host.SetStatusText(kStatusPanelZoomBox, QString());
    }
    // The readout is skipped while a render runs.
    if (!doc->IsRunning())
        ReadoutAt(x, y);
}

void TFractalNavigator::ReadoutAt(int x, int y)
{
    TCustomFractal *doc = Document();
    IFractalFormHost &host = FractalFormHost();
    long double re, im;
    doc->PixelToPoint(x, y, re, im);
    int digits = 0;
    // When CoordinateDigits fails, the coordinate panel is emptied instead of showing a number.
    if (CoordinateDigits(doc->Width, doc->ViewW, digits))
        host.SetStatusText(kStatusPanelTime, CoordinateText(re, im, digits));
    else
        host.SetStatusText(kStatusPanelTime, QString());
    host.SetStatusText(kStatusPanelProgress, QString());
    // A pixel value is only shown for points inside the image; any exception from the hook shows
    // "undefined".
    if (x >= 0 && x < doc->Width && y >= 0 && y < doc->Height) {
        try {
            host.SetStatusText(kStatusPanelProgress, PixelValueText(Hooks().PixelValue(*doc, x, y)));
        } catch (...) {
            host.SetStatusText(kStatusPanelProgress, QStringLiteral("undefined"));
        }
    }
}

void TFractalNavigator::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TNavigationMouse &mouse = NavigationMouse();
    TCustomFractal *doc = Document();
    // All panning state is cleared and the panel repainted before deciding anything, so the
    // preview is gone whichever way the drag ends.
    if (mouse.MouseMode == kMousePanning && panningHere_) {
        mouse.MouseMode = kMouseNormal;
        panningHere_ = false;
        const bool stopped = panStoppedRender_;
        panStoppedRender_ = false;
        panDx_ = panDy_ = 0;
        Panel()->update();
        // A move under 2 pixels on both axes counts as no pan, e.g. a press at (100, 100) and a
        // release at (101, 99).
        if (std::abs(mouse.PanStartX - x) < 2 && std::abs(mouse.PanStartY - y) < 2) {
            // No pan: the image is shown as it was; a render the preview stopped goes on.
            if (doc && Policy.RestartStoppedRender)
                RestartStoppedRender(*doc, stopped);
            return;
        }
        if (!doc)
            return;
        // The undo snapshot is only taken when a pan really happens.
        form_.PushUndo();
        const long double ps = PixelSize(doc->ViewW, doc->Width);
        // The start minus the end point times the pixel size: a drag 50 pixels to the right with a
        // pixel size of 0.01 gives Pan(-0.5, 0), so the image follows the pointer.
        doc->Pan((mouse.PanStartX - x) * ps, (mouse.PanStartY - y) * ps);
        if (Policy.PanDragSendsChanged)
            Changed();
        return;
    }
    const bool persistent = NavigationOptions().PersistentBlock;
    // Checked before the button test, so this zoom fires on a right release over an idle box, or
    // on any release that ends drawing while Shift is held or the box is not persistent.
    if ((Box.BoxState == kBoxIdle && button == Qt::RightButton) ||
        (Box.BoxState == kBoxDrawing && ((mods & Qt::ShiftModifier) || !persistent))) {
        ZoomIntoBox();
        return;
    }
    if (button != Qt::LeftButton || Box.BoxState == kBoxNone)
        return;
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        // Boxes of 5 or more pixels each way stay idle for adjusting; smaller ones are discarded,
        // the same limit ZoomIntoBox uses.
        if (Box.BoxWidth >= 5 && Box.BoxHeight >= 5) {
            Box.BoxState = kBoxIdle;
        } else {
            HideZoomBox();
            Panel()->update();
        }
    } else if (Box.BoxState >= kBoxMoving) {
        Box.BoxState = kBoxIdle;
        SetScreenCursor(TBoxCursor::Default);
    }
}

void TFractalNavigator::DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TCustomFractal *doc = Document();
    if (!doc)
        return;
    // A left double-click on an idle box zooms into the box; other double-clicks zoom about the
    // clicked point.
    if (button == Qt::LeftButton && Box.BoxState == kBoxIdle) {
        ZoomIntoBox();
        return;
    }
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    HideZoomBox();
    Panel()->update();
    const TNavigationOptions o = NavigationOptions();
    // The factor is picked by Shift, Ctrl and the double-click options.
    const long double f =
        DoubleClickFactor(DoubleClickIndex(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, o));
    const int pw = Panel()->width(), ph = Panel()->height();
    // The animation's rectangle keeps the clicked point at the same relative place: with f = 2, x
    // = 200 and a 640-wide panel, ax = 100 and aw = 320, and (200 - 100) / 320 equals 200 / 640.
    const int ax = RoundToInt32(x * (f - 1) / f), ay = RoundToInt32(y * (f - 1) / f);
    const int aw = RoundToInt32(pw / f), ah = RoundToInt32(ph / f);
    long double re, im;
    doc->PixelToPoint(x, y, re, im);
    const TView now{doc->ViewX, doc->ViewY, doc->ViewW};
    TView v;
    if (button == Qt::RightButton) {
        Hooks().ZoomOutAnimation(ax, ay, aw, ah, 10);
        v = ZoomOutAbout(now, re, im, f);
    } else {
        Hooks().ZoomInAnimation(ax, ay, aw, ah, 10);
        v = ZoomInAbout(now, re, im, f);
    }
    SetView(v.X, v.Y, v.W);
}

bool TFractalNavigator::Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y)
{
    TCustomFractal *doc = Document();
    // Returning false leaves the event to others when wheel zoom is off, the delta is zero or
    // there is no document.
    if (!NavigationOptions().WheelForZoom || delta == 0 || !doc)
        return false;
    if (!Panel()->rect().contains(x, y))
        return false;
    // b is a border in pixels chosen by Shift and Ctrl; the animation's rectangle is the panel
    // inset by b on each side, and WheelZoomView uses the same b with the pixel size.
    const int b = WheelStepPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    HideZoomBox();
    Panel()->update();
    const int pw = Panel()->width(), ph = Panel()->height();
    const TView now{doc->ViewX, doc->ViewY, doc->ViewW};
    const long double ps = PixelSize(doc->ViewW, doc->Width);
    if (delta > 0)
        Hooks().ZoomInAnimation(b, b, pw - 2 * b, ph - 2 * b, 1);
    else
        Hooks().ZoomOutAnimation(b, b, pw - 2 * b, ph - 2 * b, 1);
    const TView v = WheelZoomView(now, b, ps, delta > 0);
    SetView(v.X, v.Y, v.W);
    return true;
}

// ---- keys ----------------------------------------------------------------------------------------------

void TFractalNavigator::KeyPan(long double dx, long double dy)
{
    form_.PushUndo();
    Document()->Pan(dx, dy);
    if (Policy.KeyPanSendsChanged)
        Changed();
    // The box is hidden after a pan because its pixel place no longer matches the moved view.
    HideZoomBox();
    Panel()->update();
}

bool TFractalNavigator::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    TCustomFractal *doc = Document();
    if (!doc)
        return false;
    const long double ps = PixelSize(doc->ViewW, doc->Width);
    // The pan step is a pixel count chosen by the modifiers and options, turned into plane units
    // by the pixel size.
    const long double amount =
        KeyPanPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                     NavigationOptions()) * ps;
    const bool keypad = mods & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Insert:
        if (Policy.InsertPushesUndo)
            form_.PushUndo();
        // The default view stores its own undo snapshot.
        PerformUmMessage(&form_, UM_ZOOM, kZoomHome);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key counts as used whatever the hook returns.
        Hooks().EnterPressed();
        return true;
    case Qt::Key_Left: KeyPan(-amount, 0); return true;
    case Qt::Key_Up: KeyPan(0, -amount); return true;
    case Qt::Key_Right: KeyPan(amount, 0); return true;
    case Qt::Key_Down: KeyPan(0, amount); return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus: {
        // The + and - keys off the keypad are not used here.
        if (!keypad)
            return false;
        // Ctrl with the keypad keys is Edit > Zoom in / Zoom out: about the image centre,
        // wherever the pointer is.
        if (mods & Qt::ControlModifier) {
            ZoomCommand(key == Qt::Key_Plus ? kZoomIn : kZoomOut);
            return true;
        }
        HideZoomBox();
        Panel()->update();
        // The pointer may be outside the panel; the zoom is still about the plane point it maps
        // to.
        const QPoint p = Hooks().PanelPointerPos(*Panel());
        long double re, im;
        doc->PixelToPoint(p.x(), p.y(), re, im);
        const int pw = Panel()->width(), ph = Panel()->height();
        const TView now{doc->ViewX, doc->ViewY, doc->ViewW};
        TView v;
        if (key == Qt::Key_Plus) {
            // The halved pointer position is the f = 2 case of the double-click rectangle, x * (2
            // - 1) / 2.
            Hooks().ZoomInAnimation(p.x() / 2, p.y() / 2, pw / 2, ph / 2, 10);
            v = ZoomInAbout(now, re, im, 2);
        } else {
            Hooks().ZoomOutAnimation(p.x() / 2, p.y() / 2, pw / 2, ph / 2, 10);
            v = ZoomOutAbout(now, re, im, 2);
        }
        SetView(v.X, v.Y, v.W);
        return true;
    }
    default:
        return false;
    }
}

bool TFractalNavigator::KeyPress(QChar ch)
{
    const QChar c = ch.toUpper();
    TCustomFractal *doc = Document();
    // C, H and V are accepted in either case; any other character, or no document, leaves the key
    // unused.
    if ((c != QLatin1Char('C') && c != QLatin1Char('H') && c != QLatin1Char('V')) || !doc)
        return false;
    HideZoomBox();
    Panel()->update();
    const QPoint p = Hooks().PanelPointerPos(*Panel());
    const int pw = Panel()->width(), ph = Panel()->height();
    long double cre, cim, re, im;
    doc->PixelToPoint(pw * 0.5L, ph * 0.5L, cre, cim);
    // The view is shifted by the difference between the pointer's plane point and the centre's,
    // along the axes the key asks for.
    doc->PixelToPoint(p.x(), p.y(), re, im);
    // Both bounds are inclusive, so a pointer exactly on the right or bottom edge still counts as
    // inside.
    const bool inX = p.x() >= 0 && p.x() <= pw;
    const bool inY = p.y() >= 0 && p.y() <= ph;
    const long double vx = doc->ViewX, vy = doc->ViewY, vw = doc->ViewW;
    if (c == QLatin1Char('C') && inX && inY) {
        SetView(vx - (cre - re), vy + (im - cim), vw);
        // The pointer is moved to the panel's centre so it stays over the same plane point after
        // the recentring.
        Hooks().MovePanelPointer(*Panel(), QPoint(pw / 2, ph / 2));
    } else if (c == QLatin1Char('H') && inX) {
        SetView(vx - (cre - re), vy, vw);
        Hooks().MovePanelPointer(*Panel(), QPoint(pw / 2, p.y()));
    } else if (c == QLatin1Char('V') && inY) {
        SetView(vx, vy + (im - cim), vw);
        Hooks().MovePanelPointer(*Panel(), QPoint(p.x(), ph / 2));
    }
    // True even when the pointer was outside and nothing changed.
    return true;
}

// ---- the main window's zoom commands -------------------------------------------------------------------

void TFractalNavigator::ZoomCommand(int command)
{
    TCustomFractal *doc = Document();
    if (!doc)
        return;
    const int pw = Panel()->width(), ph = Panel()->height();
    const TView now{doc->ViewX, doc->ViewY, doc->ViewW};
    switch (command) {
    case kZoomIn:
    case kZoomOut: {
        HideZoomBox();
        Panel()->update();
        long double cre, cim;
        doc->PixelToPoint(pw * 0.5L, ph * 0.5L, cre, cim);
        TView v;
        if (command == kZoomIn) {
            // The animation rectangle is the central quarter of the panel, matching a zoom by 2
            // about the centre.
            Hooks().ZoomInAnimation(pw / 4, ph / 4, pw / 2, ph / 2, 10);
            v = ZoomInAbout(now, cre, cim, 2);
        } else {
            Hooks().ZoomOutAnimation(pw / 4, ph / 4, pw / 2, ph / 2, 10);
            v = ZoomOutAbout(now, cre, cim, 2);
        }
        SetView(v.X, v.Y, v.W);
        break;
    }
    case kZoomHome:
        HideZoomBox();
        Panel()->update();
        form_.PushUndo();
        // The render is stopped before the view fields are written directly, bypassing SetCoords,
        // then the hook, KeepViewCentre and UM_CHANGED run before the new render starts.
        doc->Stop();
        doc->ViewX = doc->HomeX;
        doc->ViewY = doc->HomeY;
        doc->ViewW = doc->HomeW;
        Hooks().HomeViewRestored();
        doc->KeepViewCentre(doc->Width, doc->Width, doc->Width, doc->Height);
        Changed();
        doc->Calculate();
        break;
    case kZoomLastSize:
        // The image is only resized when its size differs from the last one.
        if (doc->Width != form_.LastImageWidth || doc->Height != form_.LastImageHeight)
            form_.ResizeImage(form_.LastImageWidth, form_.LastImageHeight);
        break;
    default:
        break;
    }
}

// ---- the panel's events ----------------------------------------------------------------------------------

bool TFractalNavigator::HandlePanelEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // position() is in floating point; toPoint rounds it to whole pixels.
        const QPoint p = m->position().toPoint();
        MouseDown(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        MouseMove(m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        MouseUp(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint p = m->position().toPoint();
        DoubleClick(m->button(), m->modifiers(), p.x(), p.y());
        return true;
    }
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        const QPoint p = w->position().toPoint();
        // Only the vertical wheel turn is used.
        return Wheel(w->angleDelta().y(), w->modifiers(), p.x(), p.y());
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        bool used = KeyDown(k->key(), k->modifiers());
        // KeyPress stands first in the "or" so it runs even when KeyDown already used the key.
        if (!k->text().isEmpty())
            used = KeyPress(k->text().at(0)) || used;
        return used;
    }
    default:
        return false;
    }
}
