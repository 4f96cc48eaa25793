/*
 * Draws the zoom selection with a QPainter whose state is saved on entry and restored at the end.
 * DrawSelectionFrame chooses one or more FrameAt calls by style. Each call draws a one-pixel
 * outline k pixels outside the exclusive rectangle, with a solid or hatched brush; the opaque
 * black background fills the gaps between hatch lines. The XOR cross comes next, and the four
 * handles are drawn last, over both.
 */
#include "app/selectionframe.h"

#include <QPainter>

namespace {

// A 1-pixel outline of (l - k, t - k, r + k, b + k), right and bottom exclusive.
void FrameAt(QPainter &p, int l, int t, int r, int b, int k, const QBrush &brush)
{
    // Example: l = 10, r = 20, k = 1 gives x0 = 9 and x1 = 20, so the outline covers columns
    // 9..20, one pixel outside columns 10..19.
    const int x0 = l - k, y0 = t - k, x1 = r + k - 1, y1 = b + k - 1;
    // A rectangle so inverted that even the widened outline has no width or height draws nothing.
    if (x1 < x0 || y1 < y0)
        return;
    p.fillRect(QRect(x0, y0, x1 - x0 + 1, 1), brush);
    p.fillRect(QRect(x0, y1, x1 - x0 + 1, 1), brush);
    p.fillRect(QRect(x0, y0, 1, y1 - y0 + 1), brush);
    p.fillRect(QRect(x1, y0, 1, y1 - y0 + 1), brush);
}

// A 5 x 5 white square with a 3 x 3 black centre, its top-left corner at x, y.
void Handle(QPainter &p, int x, int y)
{
    p.fillRect(QRect(x, y, 5, 5), Qt::white);
    p.fillRect(QRect(x + 1, y + 1, 3, 3), Qt::black);
}

} // namespace

void DrawSelectionFrame(QPainter &p, int l, int t, int r, int b, int style, bool cross)
{
    p.save();
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QBrush white(Qt::white);
    const QBrush black(Qt::black);
    const QBrush fdiag(Qt::white, Qt::FDiagPattern);
    const QBrush dcross(Qt::white, Qt::DiagCrossPattern);
    switch (style) {
    case 0: FrameAt(p, l, t, r, b, 1, white); break;
    case 1: FrameAt(p, l, t, r, b, 1, dcross); break;
    case 2:
        FrameAt(p, l, t, r, b, 1, white);
        FrameAt(p, l, t, r, b, 2, black);
        break;
    case 3:
        for (int k = 1; k <= 2; ++k)
            FrameAt(p, l, t, r, b, k, fdiag);
        break;
    case 4:
        for (int k = 1; k <= 2; ++k)
            FrameAt(p, l, t, r, b, k, dcross);
        break;
    case 5:
        for (int k = 1; k <= 3; ++k)
            FrameAt(p, l, t, r, b, k, fdiag);
        break;
    case 6:
        for (int k = 1; k <= 3; ++k)
            FrameAt(p, l, t, r, b, k, dcross);
        break;
    case 7:
        FrameAt(p, l, t, r, b, 1, white);
        for (int k = 2; k <= 3; ++k)
            FrameAt(p, l, t, r, b, k, dcross);
        break;
    default: break;
    }
    if (cross && r - 1 >= l && b - 1 >= t) {
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 0));
        p.drawLine(QPoint(l, t), QPoint(r - 1, b - 1));
        p.drawLine(QPoint(r - 1, t), QPoint(l, b - 1));
        p.restore();
    }
    Handle(p, l - 3, t - 3);
    Handle(p, r - 2, t - 3);
    Handle(p, l - 3, b - 2);
    Handle(p, r - 2, b - 2);
    p.restore();
}

void DrawSelectionFrame(QPainter &p, const QRect &r, int style, bool cross)
{
    DrawSelectionFrame(p, r.x(), r.y(), r.x() + r.width(), r.y() + r.height(), style, cross);
}
