/*
 * Turns pointer, wheel and key input on the image panel into zoom-box edits, pans and view changes
 * for the window's navigated document. Each handler asks window_ for the document, panel size and
 * pointer position, then has it repaint, update status panels, push undo snapshots or set a new
 * view. Box holds the zoom-box state: kBoxNone, kBoxDrawing while it is dragged open, kBoxIdle
 * once it stays shown, and the move and resize states while it is dragged. A Ctrl-drag pans
 * instead: PaintOver shows the image shifted by panDx_/panDy_ until MouseUp applies the pan to the
 * document.
 */
#include "kinds/ifsnavigation.h"

#include "app/mandelform.h"
#include "app/selectionframe.h"
#include "engine/basefractal.h"
#include "platform/numeric.h"

#include <QPainter>
#include <cmath>

namespace {

// Each box cursor kind gets its Qt shape; Hand shows as the four-way size cursor, and Default
// falls through to the arrow.
Qt::CursorShape ShapeOf(TBoxCursor c)
{
    switch (c) {
    case TBoxCursor::Cross: return Qt::CrossCursor;
    case TBoxCursor::Hand: return Qt::SizeAllCursor;
    case TBoxCursor::SizeHor: return Qt::SizeHorCursor;
    case TBoxCursor::SizeVer: return Qt::SizeVerCursor;
    case TBoxCursor::SizeFDiag: return Qt::SizeFDiagCursor;
    case TBoxCursor::SizeBDiag: return Qt::SizeBDiagCursor;
    case TBoxCursor::Default: break;
    }
    return Qt::ArrowCursor;
}

// Packs the document's view origin and width into the TView the zoom helpers take and return.
TView ViewOf(const TBaseFractal &d)
{
    return {d.ViewX, d.ViewY, d.ViewW};
}

} // namespace

// Keeps the kind so the controller knows what is shown, then sets the panel's pointer shape.
void TNavigationController::SetScreenCursor(TBoxCursor cursor)
{
    screenCursor_ = cursor;
    window_.SetPanelCursor(ShapeOf(cursor));
}

// Only schedules a repaint; PaintOver draws the frame. The 4-pixel margin also repaints pixels
// just outside the box rect. The range test depends on the order of the box-state values.
void TNavigationController::DrawZoomBox()
{
    if (Box.BoxState >= kBoxIdle && Box.BoxState <= kBoxMoving && Box.Drawable())
        window_.RepaintPanel(Box.Rect().adjusted(-4, -4, 4, 4));
}

// Does nothing when there is no box. It also clears the zoom-box status panel but does not
// repaint, so callers repaint themselves.
void TNavigationController::CancelBox()
{
    if (Box.BoxState == kBoxNone)
        return;
    Box.BoxState = kBoxNone;
    window_.SetStatusImage(kStatusPanelZoomBox, -1);
    window_.SetStatusText(kStatusPanelZoomBox, QString());
}

// During a pan it draws the whole image shifted by the drag offset, fills the strips the shift
// uncovers with black and returns true. Otherwise it draws the zoom frame, if any, over what is
// painted and returns false.
bool TNavigationController::PaintOver(QPainter &painter)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (!d)
        return false;
    if (panning_) {
        painter.save();
        painter.translate(panDx_, panDy_);
        d->DrawToDC(&painter);
        painter.restore();
        for (const QRect &r : PanStrips(panDx_, panDy_, d->Width, d->Height))
            painter.fillRect(r, Qt::black);
        return true;
    }
    if (Box.Drawable()) {
        const TNavigationOptions o = NavigationOptions();
        DrawSelectionFrame(painter, Box.BoxLeft, Box.BoxTop, Box.Right(), Box.Bottom(), o.BlockDrawMode,
                           o.CrossedBlock);
    }
    return false;
}

// CancelBox only resets the state, so the box size is still there to test. A box under 5 pixels on
// either side gives no zoom. Otherwise its centre pixel becomes a complex point, and BoxZoomView
// sets a view around it whose width follows the box size against the image width.
void TNavigationController::ZoomIntoBox()
{
    CancelBox();
    window_.RepaintPanel();
    panning_ = false;
    SetScreenCursor(TBoxCursor::Default);
    TBaseFractal *d = window_.NavigatedDocument();
    if (Box.BoxWidth < 5 || Box.BoxHeight < 5 || !d)
        return;
    long double cre, cim;
    d->PixelToPoint(Box.BoxLeft + Box.BoxWidth * 0.5L, Box.BoxTop + Box.BoxHeight * 0.5L, cre, cim);
    const TView v = BoxZoomView(cre, cim, Box.BoxWidth, Box.BoxHeight, d->ViewW, d->Width);
    window_.SetView(v.X, v.Y, v.W);
}

// ---- pointer ---------------------------------------------------------------------------------

void TNavigationController::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    const QSize panel = window_.PanelSize();
    // The panel is the image itself: the limit of 644 counts a 2-pixel edge on each side.
    if (Box.BoxState == kBoxNone && (mods & Qt::ControlModifier) && panel.width() + 4 < 644 &&
        panel.height() + 4 < 644) {
        // A Ctrl-press with no box starts a pan only when both panel sides are under 640; a
        // 640x480 panel gives 644, which fails the test.
        panning_ = true;
        panStoppedRender_ = false;
        panStartX_ = x;
        panStartY_ = y;
        panDx_ = panDy_ = 0;
        return;
    }
    // A press while a box is still being drawn drops it; a repaint is needed only if it grew past
    // 4 pixels.
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        const bool grown = Box.BoxWidth > 4 || Box.BoxHeight > 4;
        CancelBox();
        Box.BoxGrowth = 0;
        if (grown)
            window_.RepaintPanel();
        return;
    }
    // On a shown box, a press on one of its zones grabs it for moving or resizing, and a press
    // inside records the anchor for the move. A press elsewhere drops the box and falls through to
    // start a new one.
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
        CancelBox();
        window_.RepaintPanel();
        SetScreenCursor(TBoxCursor::Default);
    }
    // A new box starts at the press point.
    SetScreenCursor(TBoxCursor::Cross);
    StartBox(Box, x, y);
    DrawZoomBox();
}

void TNavigationController::MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (!d)
        return;
    if (panning_) {
        // The preview draws from the image buffer: no render may write it meanwhile.
        if (d->IsRunning()) {
            d->Stop();
            panStoppedRender_ = true;
        }
        // The offsets stay relative to the press point, not to the previous move.
        panDx_ = x - panStartX_;
        panDy_ = y - panStartY_;
        window_.RepaintPanel();
        return;
    }
    const QSize panel = window_.PanelSize();
    // Every drawing, moving and resizing state goes through DragBox, bounded by the panel. The old
    // rect is repainted first so the frame's previous position is erased.
    switch (Box.BoxState) {
    case kBoxDrawing:
    case kBoxMoving:
    case kBoxTopLeft:
    case kBoxRight:
    case kBoxTopRight:
    case kBoxLeft:
    case kBoxTop:
    case kBoxBottom: {
        const QRect before = Box.Rect();
        DragBox(Box, x, y, panel.width(), panel.height(), NavigationOptions().OutgoingBlock);
        window_.RepaintPanel(before.adjusted(-4, -4, 4, 4));
        DrawZoomBox();
        break;
    }
    case kBoxIdle:
        // An idle box only changes the cursor over one of its zones; with no zone the cursor stays
        // as it is.
        if (const std::optional<TBoxCursor> c = HoverCursor(Box, x, y))
            SetScreenCursor(*c);
        break;
    default:
        break;
    }
    // The readout runs after the box handling, with or without a box.
    Readout(x, y);
}

void TNavigationController::Readout(int x, int y)
{
    TBaseFractal *d = window_.NavigatedDocument();
    // The box panel shows the box text in every box state from idle to the resize states, and is
    // cleared otherwise.
    if (Box.BoxState >= kBoxIdle && Box.BoxState <= kBoxBottom) {
        window_.SetStatusImage(kStatusPanelZoomBox, kPanelImageZoomBox);
        window_.SetStatusText(kStatusPanelZoomBox, BoxStatusText(Box));
    } else {
        window_.SetStatusImage(kStatusPanelZoomBox, -1);
        window_.SetStatusText(kStatusPanelZoomBox, QString());
    }
    // Coordinates and the pixel value are left unchanged while a render runs.
    if (!d || d->IsRunning())
        return;
    long double re, im;
    d->PixelToPoint(x, y, re, im);
    int digits = 0;
    window_.SetStatusText(kStatusPanelTime,
                          CoordinateDigits(d->Width, d->ViewW, digits) ? CoordinateText(re, im, digits) : QString());
    window_.SetStatusText(kStatusPanelProgress, QString());
    if (x >= 0 && x < d->Width && y >= 0 && y < d->Height) {
        try {
            // If GetPixelValue throws, the panel shows "undefined" instead.
            window_.SetStatusText(kStatusPanelProgress, PixelValueText(d->GetPixelValue(x, y)));
        } catch (...) {
            window_.SetStatusText(kStatusPanelProgress, QStringLiteral("undefined"));
        }
    }
}

void TNavigationController::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (panning_) {
        panning_ = false;
        const bool stopped = panStoppedRender_;
        panStoppedRender_ = false;
        panDx_ = panDy_ = 0;
        window_.RepaintPanel();
        if (!d)
            return;
        // Moves under 2 pixels on both axes count as no pan.
        if (std::abs(panStartX_ - x) < 2 && std::abs(panStartY_ - y) < 2) {
            // No pan: a render the preview stopped goes on, so no half image is left.
            if (stopped)
                d->Calculate();
            return;
        }
        // The undo snapshot is pushed before the view moves. The pan is the opposite of the drag:
        // dragging 10 pixels right with a pixel size of 0.01 gives Pan(-0.1, 0).
        window_.PushUndo();
        const long double ps = PixelSize(d->ViewW, d->Width);
        d->Pan((panStartX_ - x) * ps, (panStartY_ - y) * ps);
        return;
    }
    const bool persistent = NavigationOptions().PersistentBlock;
    // A right-click on a shown box zooms into it. So does releasing while drawing with Shift held
    // or with non-persistent boxes.
    if ((Box.BoxState == kBoxIdle && button == Qt::RightButton) ||
        (Box.BoxState == kBoxDrawing && ((mods & Qt::ShiftModifier) || !persistent))) {
        ZoomIntoBox();
        return;
    }
    if (button != Qt::LeftButton || Box.BoxState == kBoxNone)
        return;
    if (Box.BoxState == kBoxDrawing) {
        SetScreenCursor(TBoxCursor::Default);
        // A persistent box stays shown only if it is at least 5 by 5 pixels; a smaller one is
        // dropped.
        if (Box.BoxWidth >= 5 && Box.BoxHeight >= 5) {
            Box.BoxState = kBoxIdle;
        } else {
            CancelBox();
            window_.RepaintPanel();
        }
    } else if (Box.BoxState >= kBoxMoving) {
        Box.BoxState = kBoxIdle;
        SetScreenCursor(TBoxCursor::Default);
    }
}

void TNavigationController::DoubleClick(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (!d)
        return;
    // A left double-click on a shown box zooms into it; panning_ is cleared again after the zoom.
    if (button == Qt::LeftButton && Box.BoxState == kBoxIdle) {
        ZoomIntoBox();
        panning_ = false;
        return;
    }
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    CancelBox();
    window_.RepaintPanel();
    // Otherwise a left double-click zooms in and a right one zooms out around the clicked point.
    // The factor depends on Shift, Ctrl and the options.
    const long double f = DoubleClickFactor(
        DoubleClickIndex(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, NavigationOptions()));
    long double re, im;
    d->PixelToPoint(x, y, re, im);
    const TView v = button == Qt::RightButton ? ZoomOutAbout(ViewOf(*d), re, im, f)
                                              : ZoomInAbout(ViewOf(*d), re, im, f);
    window_.SetView(v.X, v.Y, v.W);
}

bool TNavigationController::Wheel(int delta, Qt::KeyboardModifiers mods, int x, int y)
{
    TBaseFractal *d = window_.NavigatedDocument();
    // Returning false leaves the event to the caller when the wheel zoom is off, the delta is zero
    // or there is no document.
    if (!NavigationOptions().WheelForZoom || delta == 0 || !d)
        return false;
    const QSize panel = window_.PanelSize();
    if (!QRect(QPoint(0, 0), panel).contains(x, y))
        return false;
    const int m = WheelStepPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    CancelBox();
    window_.RepaintPanel();
    // A positive delta zooms in and a negative one zooms out. The step comes from the modifier
    // pixel count and the current pixel size.
    const TView v = WheelZoomView(ViewOf(*d), m, PixelSize(d->ViewW, d->Width), delta > 0);
    window_.SetView(v.X, v.Y, v.W);
    return true;
}

// ---- keys ------------------------------------------------------------------------------------

void TNavigationController::KeyPan(long double dx, long double dy)
{
    // KeyPan is called only from KeyDown, which has already checked the document.
    TBaseFractal *d = window_.NavigatedDocument();
    window_.PushUndo();
    d->Pan(dx, dy);
    CancelBox();
    window_.RepaintPanel();
}

bool TNavigationController::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (!d)
        return false;
    // The arrow-key step is a pixel count picked by the modifiers, turned into view units by the
    // pixel size.
    const long double s = KeyPanPixels(mods & Qt::ShiftModifier, mods & Qt::ControlModifier,
                                       mods & Qt::AltModifier, NavigationOptions()) *
                          PixelSize(d->ViewW, d->Width);
    switch (key) {
    case Qt::Key_Insert:
        // Insert pushes its own undo snapshot before HomeView.
        window_.PushUndo();
        window_.HomeView();
        return true;
    case Qt::Key_Left: KeyPan(-s, 0); return true;
    case Qt::Key_Right: KeyPan(s, 0); return true;
    case Qt::Key_Up: KeyPan(0, -s); return true;
    case Qt::Key_Down: KeyPan(0, s); return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus: {
        // Plus and minus act only from the keypad and zoom by 2 around the pointer; other keys
        // return false so the caller can handle them.
        if (!(mods & Qt::KeypadModifier))
            return false;
        CancelBox();
        window_.RepaintPanel();
        const QPoint p = window_.PointerPos();
        long double re, im;
        d->PixelToPoint(p.x(), p.y(), re, im);
        const TView v = key == Qt::Key_Plus ? ZoomInAbout(ViewOf(*d), re, im, 2) : ZoomOutAbout(ViewOf(*d), re, im, 2);
        window_.SetView(v.X, v.Y, v.W);
        return true;
    }
    default:
        return false;
    }
}

bool TNavigationController::KeyPress(QChar ch)
{
    TBaseFractal *d = window_.NavigatedDocument();
    const QChar c = ch.toUpper();
    // C centres both axes on the point under the pointer, H only the horizontal and V only the
    // vertical. The pointer is then moved to where that point now lies.
    if ((c != QLatin1Char('C') && c != QLatin1Char('H') && c != QLatin1Char('V')) || !d)
        return false;
    const QPoint p = window_.PointerPos();
    const QSize panel = window_.PanelSize();
    const int pw = panel.width(), ph = panel.height();
    // Each axis counts as inside only while the pointer is within the panel, edges included. C
    // needs both axes, H the horizontal and V the vertical. When the pointer is outside, the key
    // is still consumed.
    const bool inX = p.x() >= 0 && p.x() <= pw;
    const bool inY = p.y() >= 0 && p.y() <= ph;
    long double cre, cim, re, im;
    d->PixelToPoint(pw * 0.5L, ph * 0.5L, cre, cim);
    d->PixelToPoint(p.x(), p.y(), re, im);
    const long double vx = d->ViewX, vy = d->ViewY, vw = d->ViewW;
    if (c == QLatin1Char('C') && inX && inY) {
        CancelBox();
        window_.SetView(vx - (cre - re), vy + (im - cim), vw);
        window_.MovePointer(QPoint(pw / 2, ph / 2));
    } else if (c == QLatin1Char('H') && inX) {
        CancelBox();
        window_.SetView(vx - (cre - re), vy, vw);
        window_.MovePointer(QPoint(pw / 2, p.y()));
    } else if (c == QLatin1Char('V') && inY) {
        CancelBox();
        window_.SetView(vx, vy + (im - cim), vw);
        window_.MovePointer(QPoint(p.x(), ph / 2));
    }
    return true;
}

// Zooms in or out by 2 around the panel's centre, dropping any box first.
void TNavigationController::ZoomCentre(bool in)
{
    TBaseFractal *d = window_.NavigatedDocument();
    if (!d)
        return;
    CancelBox();
    window_.RepaintPanel();
    const QSize panel = window_.PanelSize();
    long double cx, cy;
    d->PixelToPoint(panel.width() * 0.5L, panel.height() * 0.5L, cx, cy);
    const TView v = in ? ZoomInAbout(ViewOf(*d), cx, cy, 2) : ZoomOutAbout(ViewOf(*d), cx, cy, 2);
    window_.SetView(v.X, v.Y, v.W);
}
