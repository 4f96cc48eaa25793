/*
 * Turns modifier keys into double-click factors, key pan steps and wheel steps, classifies a
 * pointer against an idle zoom box, moves and resizes that box as the pointer moves, derives new
 * views from a box, a point zoom or a wheel step, and formats the readouts. A press goes through
 * PressZone; StateForZone and CursorForZone then give the drag state and the cursor, and DragBox
 * updates the TZoomBox on each pointer move according to BoxState. PressZone and HoverCursor read
 * one shared table of edge and corner rules. NavigationMouse is one record for the whole process.
 */
#include "app/zoombox.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

// The function-local static is built on the first call, and every caller gets the same record.
TNavigationMouse &NavigationMouse()
{
    static TNavigationMouse mouse;
    return mouse;
}

float DoubleClickFactor(int index)
{
    // Out-of-range indices are clamped: index 7 gives 6.0 and index -1 gives 1.5.
    static constexpr float kFactors[6] = {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    return kFactors[std::clamp(index, 0, 5)];
}

// Shift is tested first, so Shift+Ctrl gives dblShift.
int DoubleClickIndex(bool shift, bool ctrl, const TNavigationOptions &o)
{
    if (shift)
        return o.dblShift;
    if (ctrl)
        return o.dblCtrl;
    return o.dblClick;
}

// Each later test overrides the earlier ones: Shift+Ctrl gives CtrlShift (50 by default), and
// Ctrl+Alt gives AltShift.
int KeyPanPixels(bool shift, bool ctrl, bool alt, const TNavigationOptions &o)
{
    int pixels = o.Shift;
    if (shift)
        pixels = o.ShiftShift;
    if (ctrl)
        pixels = o.CtrlShift;
    if (alt)
        pixels = o.AltShift;
    return pixels;
}

int WheelStepPixels(bool shift, bool ctrl)
{
    if (shift)
        return 2;
    return ctrl ? 8 : 4;
}

// ---- the box ---------------------------------------------------------------------------

namespace {

// Both ends are inclusive.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Round (a x num / den) half-to-even, as an int32 (0 for a zero denominator).
int32_t ScaleRound(int32_t a, int num, int den)
{
    // A zero panel size would otherwise divide by zero.
    if (den == 0)
        return 0;
    // The product is taken in long double so it cannot overflow int32 before the division: a=100,
    // num=3, den=4 gives 75.
    return RoundToInt32(static_cast<long double>(a) * num / den);
}

// The match test is a plain function pointer, so each table entry is a captureless lambda.
struct ZoneRule
{
    TBoxZone zone;
    bool (*match)(const TZoomBox &, int, int);
};

// The edge and corner zones of the press table, in its order.
const ZoneRule kZoneRules[] = {
    {TBoxZone::RightEdge, [](const TZoomBox &b, int x, int y) {
         // The band is 6 pixels wide across the edge (Right-3..Right+2). It stops 3 pixels short
         // of the top and the bottom, so it meets the corner bands only on their inner row. For a
         // box at 10,10 sized 100x50, it covers x 107..112 and y 13..57.
         return In(x, b.Right() - 3, b.Right() + 2) && In(y, b.BoxTop + 3, b.Bottom() - 3);
     }},
    {TBoxZone::LeftEdge, [](const TZoomBox &b, int x, int y) {
         return In(x, b.BoxLeft - 3, b.BoxLeft + 2) && In(y, b.BoxTop + 3, b.Bottom() - 3);
     }},
    {TBoxZone::TopEdge, [](const TZoomBox &b, int x, int y) {
         return In(x, b.BoxLeft + 2, b.Right() - 2) && In(y, b.BoxTop - 3, b.BoxTop + 2);
     }},
    {TBoxZone::BottomEdge, [](const TZoomBox &b, int x, int y) {
         // This band is Bottom-2..Bottom+3, one pixel lower than the top band's Top-3..Top+2
         // layout.
         return In(x, b.BoxLeft + 2, b.Right() - 2) && In(y, b.Bottom() - 2, b.Bottom() + 3);
     }},
    {TBoxZone::BottomRight, [](const TZoomBox &b, int x, int y) {
         return In(x, b.Right() - 3, b.Right() + 2) && In(y, b.Bottom() - 3, b.Bottom() + 2);
     }},
    {TBoxZone::TopLeft, [](const TZoomBox &b, int x, int y) {
         return In(x, b.BoxLeft - 3, b.BoxLeft + 2) && In(y, b.BoxTop - 3, b.BoxTop + 2);
     }},
    {TBoxZone::BottomLeft, [](const TZoomBox &b, int x, int y) {
         return In(x, b.BoxLeft - 3, b.BoxLeft + 2) && In(y, b.Bottom() - 3, b.Bottom() + 2);
     }},
    {TBoxZone::TopRight, [](const TZoomBox &b, int x, int y) {
         return In(x, b.Right() - 3, b.Right() + 2) && In(y, b.BoxTop - 3, b.BoxTop + 2);
     }},
};

} // namespace

// The first matching rule wins, so edges beat corners where they overlap. Inside is inclusive of
// Right and Bottom, but it is only reached once no handle band matched.
TBoxZone PressZone(const TZoomBox &b, int x, int y)
{
    for (const ZoneRule &rule : kZoneRules)
        if (rule.match(b, x, y))
            return rule.zone;
    if (In(x, b.BoxLeft, b.Right()) && In(y, b.BoxTop, b.Bottom()))
        return TBoxZone::Inside;
    return TBoxZone::Outside;
}

// Bottom corners reuse the side states. DragBox keeps the top fixed for kBoxRight and kBoxLeft, so
// a bottom-corner drag resizes like its side edge.
uint8_t StateForZone(TBoxZone zone)
{
    switch (zone) {
    case TBoxZone::RightEdge:
    case TBoxZone::BottomRight: return kBoxRight;
    case TBoxZone::LeftEdge:
    case TBoxZone::BottomLeft: return kBoxLeft;
    case TBoxZone::TopEdge: return kBoxTop;
    case TBoxZone::BottomEdge: return kBoxBottom;
    case TBoxZone::TopLeft: return kBoxTopLeft;
    case TBoxZone::TopRight: return kBoxTopRight;
    case TBoxZone::Inside: return kBoxMoving;
    case TBoxZone::Outside: break;
    }
    return kBoxNone;
}

TBoxCursor CursorForZone(TBoxZone zone)
{
    switch (zone) {
    case TBoxZone::RightEdge:
    case TBoxZone::LeftEdge: return TBoxCursor::SizeHor;
    case TBoxZone::TopEdge:
    case TBoxZone::BottomEdge: return TBoxCursor::SizeVer;
    case TBoxZone::BottomRight:
    case TBoxZone::TopLeft: return TBoxCursor::SizeFDiag;
    case TBoxZone::BottomLeft:
    case TBoxZone::TopRight: return TBoxCursor::SizeBDiag;
    case TBoxZone::Inside: return TBoxCursor::Hand;
    case TBoxZone::Outside: break;
    }
    return TBoxCursor::Default;
}

// Default applies outside L-3..R+3 by T-3..B-2. Hand applies strictly more than 2 pixels inside
// the box. The ring between them stays nullopt unless a handle rule matches, and a matching rule
// overrides both.
std::optional<TBoxCursor> HoverCursor(const TZoomBox &b, int x, int y)
{
    std::optional<TBoxCursor> cursor;
    const int L = b.BoxLeft, T = b.BoxTop, R = b.Right(), B = b.Bottom();
    if (!In(x, L - 3, R + 3) || !In(y, T - 3, B - 2))
        cursor = TBoxCursor::Default;
    if (L + 2 < x && x < R - 2 && T + 2 < y && y < B - 2)
        cursor = TBoxCursor::Hand;
    // The zones in the press table's order, a later match overriding an earlier one.
    for (const ZoneRule &rule : kZoneRules)
        if (rule.match(b, x, y))
            cursor = CursorForZone(rule.zone);
    return cursor;
}

// Growth 1 marks a box that is still tiny, and BoxCentre records the start point for outgoing
// mode.
void StartBox(TZoomBox &b, int x, int y)
{
    b.BoxState = kBoxDrawing;
    b.BoxGrowth = 1;
    b.BoxLeft = x;
    b.BoxTop = y;
    b.BoxCentreX = x;
    b.BoxCentreY = y;
    b.BoxWidth = 1;
    b.BoxHeight = 1;
}

void DragBox(TZoomBox &b, int x, int y, int pw, int ph, bool outgoing)
{
    // The edges are read once, before any case changes the box, so each case works from the box as
    // it stood after the last move.
    const int32_t L = b.BoxLeft, T = b.BoxTop, R = b.Right();
    // The left edge of the corner and edge handles on the left: never closer than 5 pixels to
    // the fixed right edge.
    const int32_t xl = x > R - 6 ? R - 5 : x;
    switch (b.BoxState) {
    case kBoxDrawing:
        // The width follows the pointer and the height keeps the panel's ratio: width 100 on an
        // 800x600 panel gives height 75. The 5-pixel minimum applies only from the move after
        // growth reaches 2. A first crossing such as 5 wide and 4 high therefore stays unclamped
        // for that move.
        b.BoxWidth = x - L;
        b.BoxHeight = ScaleRound(b.BoxWidth, ph, pw);
        if (b.BoxGrowth == 2) {
            b.BoxWidth = std::max(5, b.BoxWidth);
            b.BoxHeight = std::max(5, b.BoxHeight);
        }
        if (b.BoxWidth > 4 || b.BoxHeight > 4)
            b.BoxGrowth = 2;
        break;
    case kBoxTop: {
        // The bottom edge stays fixed. With T=10, H=50 and y=0, h is 60 and the top moves to 0.
        // The width then follows the height's ratio.
        const int32_t h = std::max(5, b.BoxHeight + T - y);
        b.BoxTop = T - (h - b.BoxHeight);
        b.BoxHeight = h;
        b.BoxWidth = std::max(5, ScaleRound(h, pw, ph));
        break;
    }
    case kBoxBottom:
        b.BoxHeight = std::max(5, y - T);
        b.BoxWidth = std::max(5, ScaleRound(b.BoxHeight, pw, ph));
        break;
    case kBoxRight:
        b.BoxWidth = std::max(5, x - L);
        b.BoxHeight = std::max(5, ScaleRound(b.BoxWidth, ph, pw));
        break;
    case kBoxTopLeft: {
        // Left and width change together and the top is moved by the height change, so the right
        // and bottom edges stay put.
        b.BoxWidth = std::max(5, b.BoxWidth + L - xl);
        b.BoxLeft = xl;
        const int32_t h = std::max(5, ScaleRound(b.BoxWidth, ph, pw));
        b.BoxTop = T - (h - b.BoxHeight);
        b.BoxHeight = h;
        break;
    }
    case kBoxTopRight: {
        // The left edge and the bottom edge stay fixed.
        b.BoxWidth = std::max(5, x - L);
        const int32_t h = std::max(5, ScaleRound(b.BoxWidth, ph, pw));
        b.BoxTop = T - (h - b.BoxHeight);
        b.BoxHeight = h;
        break;
    }
    case kBoxLeft:
        b.BoxWidth = std::max(5, b.BoxWidth + L - xl);
        b.BoxLeft = xl;
        b.BoxHeight = std::max(5, ScaleRound(b.BoxWidth, ph, pw));
        break;
    case kBoxMoving:
        // Each move shifts the box by the distance from the anchor and then re-anchors. The first
        // move is measured from whatever MoveAnchor holds, so it must hold the press point. The
        // centre moves along so that outgoing mode still centres correctly afterwards.
        b.BoxLeft += x - b.MoveAnchorX;
        b.BoxCentreX += x - b.MoveAnchorX;
        b.MoveAnchorX = x;
        b.BoxTop += y - b.MoveAnchorY;
        b.BoxCentreY += y - b.MoveAnchorY;
        b.MoveAnchorY = y;
        return;
    // In kBoxNone, kBoxIdle and any unknown state, the box is left unchanged.
    default:
        return;
    }
    // This overrides any left or top set above. With a centre of 200 and a width of 101, the left
    // edge becomes 150.
    if (outgoing) {
        b.BoxLeft = b.BoxCentreX - b.BoxWidth / 2;
        b.BoxTop = b.BoxCentreY - b.BoxHeight / 2;
    }
}

// ---- views ---------------------------------------------------------------------------------

long double PixelSize(long double viewW, int width)
{
    // A width of 801 and viewW of 4 give 4/800 = 0.005 per pixel.
    return width >= 2 ? viewW / (width - 1) : viewW;
}

TView BoxZoomView(long double cre, long double cim, int boxWidth, int boxHeight,
                  long double viewW, int width)
{
    // The half extents use ViewW/(W-1) but the width uses ViewW/W. With viewW 4, width 801 and a
    // box 80 pixels wide, X is cre-0.2 and W is about 0.3995. Y is the top edge, so half the
    // height is added.
    const long double s = PixelSize(viewW, width);
    TView v;
    v.X = cre - boxWidth * s * 0.5L;
    v.Y = cim + boxHeight * s * 0.5L;
    v.W = width > 0 ? boxWidth * viewW / width : viewW;
    return v;
}

TView ZoomInAbout(const TView &v, long double re, long double im, long double f)
{
    // The point keeps its fraction of the width. With X=0, W=4, re=1 and f=2, the result is X=0.5
    // and W=2, and re stays at a quarter of the width.
    return {v.X + (f - 1) * (re - v.X) / f, v.Y - (f - 1) * (v.Y - im) / f, v.W / f};
}

TView ZoomOutAbout(const TView &v, long double re, long double im, long double f)
{
    // This undoes ZoomInAbout when given the same point and factor.
    return {v.X - (f - 1) * (re - v.X), v.Y + (f - 1) * (v.Y - im), v.W * f};
}

TView WheelZoomView(const TView &v, int step, long double ps, bool zoomIn)
{
    // f is in plane units: step 4 at pixel size 0.005 moves each edge by 0.02, so the width
    // changes by 0.04.
    const long double f = step * ps;
    if (zoomIn)
        return {v.X + f, v.Y - f, v.W - 2 * f};
    return {v.X - f, v.Y + f, v.W + 2 * f};
}

bool CoordinateDigits(int width, long double viewW, int &digits)
{
    digits = 0;
    // Writing !(viewW > 0) also rejects NaN.
    if (width < 2 || !(viewW > 0) || !std::isfinite(viewW))
        return false;
    // A width of 801 and viewW of 4 give log10(200)+2 ≈ 4.30, so the readout shows 4 decimals.
    const long double d = std::log10(static_cast<long double>(width - 1) / viewW) + 2;
    if (!std::isfinite(d))
        return false;
    digits = static_cast<int>(std::clamp<long double>(RoundHalfEven(d), 0, 18));
    return true;
}

QString CoordinateText(long double re, long double im, int digits)
{
    // Each %1.*Lf takes its precision from digits and then a long double value.
    return QString::asprintf("X=%1.*Lf, Y=%1.*Lf", digits, re, digits, im);
}

QString PixelValueText(float value)
{
    if (value == 0)
        return QStringLiteral("infinity");
    return QString::number(static_cast<double>(value), 'f', 2);
}

QString BoxStatusText(const TZoomBox &b)
{
    return QStringLiteral("%1x%2  [%3:%4]").arg(b.BoxLeft).arg(b.BoxTop).arg(b.BoxWidth).arg(b.BoxHeight);
}

std::array<QRect, 2> PanStrips(int dx, int dy, int width, int height)
{
    // A positive dx uncovers the left strip. A negative dx uncovers the right strip: width 600
    // with dx -20 gives QRect(580,0,20,h). The vertical strip spans the full width, so the two
    // strips overlap at one corner.
    const QRect horizontal = dx > 0 ? QRect(0, 0, dx, height) : QRect(width + dx, 0, -dx, height);
    const QRect vertical = dy > 0 ? QRect(0, 0, width, dy) : QRect(0, height + dy, width, -dy);
    return {horizontal, vertical};
}
