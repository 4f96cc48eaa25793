/*
 * Draws the IFS builder's preview and hit-tests it. A view's Scale (model units per pixel) and
 * Origin turn model points into pixels, with y pointing up. DrawBuilderPreview clears the image,
 * draws optional axes, plots chaos-game points and then draws each map as a parallelogram frame
 * with two handles. It returns the bounding box of the points it plotted. FrameOf gives the frame
 * geometry that both drawing and PointInFrame/NearHandle use. The settings and the random
 * generator are function-local statics shared by every caller.
 */
#include "kinds/ifsbuilderpreview.h"

#include "platform/numeric.h"

#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <limits>

int32_t BuilderRound(long double v)
{
    return RoundToInt32(v);
}

// O is where the map sends (0,0), X where it sends (1,0), Y where it sends (0,1), and Far where it
// sends (1,1). Example: identity map, scale 0.01, origin (200,200) gives O (200,200), X (300,200),
// Y (200,100) and Far (300,100).
TIFSFrame FrameOf(const TIFSTransform &t, float scale, QPoint origin)
{
    const long double s = scale;
    TIFSFrame f;
    f.O = QPoint(BuilderRound(t.E / s + origin.x()), BuilderRound(origin.y() - t.F / s));
    f.X = QPoint(BuilderRound(t.A / s + f.O.x()), BuilderRound(f.O.y() - t.C / s));
    f.Y = QPoint(BuilderRound(t.B / s + f.O.x()), BuilderRound(f.O.y() - t.D / s));
    f.Far = QPoint(BuilderRound(t.B / s + f.X.x()), BuilderRound(f.X.y() - t.D / s));
    return f;
}

// Even-odd crossing test on the quadrilateral O, Y, Far, X: each edge crossed by the horizontal
// line through p, left of p's x, toggles inside.
bool PointInFrame(const TIFSFrame &frame, QPoint p)
{
    const QPoint poly[4] = {frame.O, frame.Y, frame.Far, frame.X};
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const QPoint a = poly[i];
        const QPoint b = poly[(i + 1) % 4];
        if (a.y() == b.y())
            continue; // a horizontal edge never counts
        // The point's y in the half-open range between the edge's two y values.
        if ((p.y() >= a.y()) == (p.y() >= b.y()))
            continue;
        // The x where the edge meets the horizontal line through p; a non-finite result answers
        // false.
        const long double xAtY = a.x() + static_cast<long double>(p.y() - a.y()) * (b.x() - a.x()) /
                                             static_cast<long double>(b.y() - a.y());
        if (!std::isfinite(static_cast<double>(xAtY)))
            return false;
        if (p.x() < xAtY)
            inside = !inside;
    }
    return inside;
}

// A 9 by 9 pixel square centred on the handle; the subtraction is done in long long so extreme
// coordinates cannot overflow.
bool NearHandle(QPoint p, QPoint handle)
{
    return std::abs(static_cast<long long>(p.x()) - handle.x()) < 5 &&
           std::abs(static_cast<long long>(p.y()) - handle.y()) < 5;
}

bool TPreviewBox::HasExtent() const
{
    // A box with one point has width and height 0 and no extent; a line of points (one side 0)
    // still has extent.
    const float w = MaxX - MinX, h = MaxY - MinY;
    return std::isfinite(w) && std::isfinite(h) && std::max(w, h) > 0;
}

TIFSBuilderSettings &IFSBuilderSettings()
{
    static TIFSBuilderSettings settings;
    return settings;
}

TRenderRandom &BuilderRandom()
{
    static TRenderRandom random(kBuilderPreviewSeed);
    return random;
}

namespace {

// Light grey text of pixel size size + 2, with its baseline size + 2 below y, so it sits under the
// given point.
void DrawLabel(QPainter &p, int size, int x, int y, const QString &text)
{
    QFont f = p.font();
    f.setPixelSize(size + 2);
    p.setFont(f);
    p.setPen(QColor(192, 192, 192));
    p.drawText(QPoint(x, y + size + 2), text);
}

// Axes through the origin, with ticks at whole units from -12 to 12, each n / scale pixels out;
// every fifth tick is longer and doubled. Tenth ticks are added below scale 0.03 and fiftieth
// ticks below 0.003. At scale 0.01, units lie 100 pixels apart and tenths 10.
void DrawAxes(QPainter &p, QSize size, QPoint o, float scale)
{
    const int ox = o.x(), oy = o.y();
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(0, oy, size.width(), oy);
    p.drawLine(ox, 0, ox, size.height());
    const long double s = scale;
    for (int n = -12; n <= 12; ++n) {
        const int d = BuilderRound(n / s);
        if (d == std::numeric_limits<int32_t>::min())
            continue;
        p.setPen(QPen(Qt::black, 1));
        if (n % 5 != 0) {
            p.drawLine(ox - 2, oy - d, ox + 3, oy - d);
            p.drawLine(ox + d, oy - 2, ox + d, oy + 3);
            DrawLabel(p, 6, ox + 2, oy - d, QString::number(n));
            DrawLabel(p, 6, ox + d + 2, oy, QString::number(n));
        } else {
            p.drawLine(ox - 3, oy - d, ox + 4, oy - d);
            p.drawLine(ox - 3, oy - d + 1, ox + 4, oy - d + 1);
            p.drawLine(ox + d, oy - 3, ox + d, oy + 4);
            p.drawLine(ox + d + 1, oy - 3, ox + d + 1, oy + 4);
            DrawLabel(p, 7, ox + 2, oy - d, QString::number(n));
            DrawLabel(p, 7, ox + d + 2, oy, QString::number(n));
        }
    }
    if (scale < 0.003f) {
        p.setPen(QPen(QColor(128, 128, 128), 1));
        for (int i = -120; i <= 120; ++i) { // every 0.02 from -2.4 to 2.4
            const int d = BuilderRound(i * 0.02L / s);
            p.drawLine(ox, oy - d, ox + 2, oy - d);
            p.drawLine(ox + d, oy, ox + d, oy + 2);
        }
    }
    if (scale < 0.03f) {
        for (int i = -120; i <= 120; ++i) { // every 0.1 from -12 to 12
            const int d = BuilderRound(i * 0.1L / s);
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(ox, oy - d, ox + 3, oy - d);
            p.drawLine(ox + d, oy, ox + d, oy + 3);
            if (scale < 0.003f && i % 10 != 0) {
                // Only at the finest scale are tenths labelled; whole numbers are skipped because
                // the unit loop labels them.
                const QString t = QString::number(i / 10.0, 'f', 1);
                DrawLabel(p, 6, ox + 4, oy - d, t);
                DrawLabel(p, 6, ox + d + 2, oy + 4, t);
            }
        }
    }
}

// A handle's centre for drawEllipse, whose rectangle is made in int: a handle far outside the
// panel is drawn still far outside, but where that rectangle cannot overflow.
QPoint HandleCentre(QPoint p)
{
    // 1 << 24 is 16777216, far from the int limits, so a radius-3 rectangle around it stays
    // representable.
    constexpr int kLimit = 1 << 24;
    return QPoint(std::clamp(p.x(), -kLimit, kLimit), std::clamp(p.y(), -kLimit, kLimit));
}

void DrawFrame(QPainter &p, const TIFSFrame &f, bool selected)
{
    // The selected frame is red and the others blue; O–X and O–Y are solid, while the other two
    // sides and both diagonals are dotted.
    const QColor colour = selected ? QColor(255, 0, 0) : QColor(0, 0, 255);
    QPen solid(colour, 1);
    QPen dotted(colour, 1, Qt::DotLine);
    // Lines in floating point: their ends may lie near the ends of the int range, and only
    // the piece inside the panel is drawn.
    const QPointF o(f.O), x(f.X), y(f.Y), far(f.Far);
    p.setPen(solid);
    p.drawLine(y, o);
    p.drawLine(o, x);
    p.setPen(dotted);
    p.drawLine(x, far);
    p.drawLine(far, y);
    p.drawLine(o, far);
    p.drawLine(x, y);
    p.setPen(solid);
    p.setBrush(Qt::white);
    p.drawEllipse(HandleCentre(f.X), 3, 3);
    p.drawEllipse(HandleCentre(f.Y), 3, 3);
    p.setBrush(Qt::NoBrush);
}

} // namespace

TPreviewBox DrawBuilderPreview(QImage &image, const TIFSTransform *maps, int count, int selected,
                               const TBuilderView &view, const TIFSBuilderSettings &settings, TRenderRandom &random)
{
    TPreviewBox box;
    if (image.isNull())
        return box;
    image.fill(Qt::white);
    const QSize size = image.size();
    const QPoint o = view.Origin(size);
    const long double s = view.Scale;
    {
        QPainter p(&image);
        if (settings.ShowAxes)
            DrawAxes(p, size, o, view.Scale);
    }
    // Keeps the reads of maps within kMaxIFSMaps; points are plotted only for two or more maps.
    count = std::clamp(count, 0, static_cast<int>(kMaxIFSMaps));
    if (count > 1) {
        if (!settings.AllowRandom)
            random = TRenderRandom(kBuilderPreviewSeed); // the same picture on every redraw
        const QRgb selColour = ColorOfValue(settings.SelColor).rgb();
        const QRgb black = qRgb(0, 0, 0);
        float x = 0, y = 0;
        for (int i = 0; i < settings.Iterations; ++i) {
            // A map is chosen by cumulative probability, summed in float: with P 0.3 and 0.7 and r
            // 0.5, the sum 0.3 is below r, 1.0 reaches it, so map 2 is used.
            const float r = random.NextFloat();
            float sum = 0;
            int k = -1;
            for (int j = 0; j < count; ++j) {
                sum = static_cast<float>(static_cast<long double>(sum) + maps[j].P);
                if (r <= sum) {
                    k = j;
                    break;
                }
            }
            if (k < 0)
                continue; // beyond every probability: the point stays, nothing is drawn
            const TIFSTransform &m = maps[k];
            // Computed in long double, then stored as float like the points themselves.
            const long double lx = x, ly = y;
            const float nx = static_cast<float>(m.A * lx + m.B * ly + m.E);
            const float ny = static_cast<float>(m.C * lx + m.D * ly + m.F);
            // The pixel position is checked before any integer conversion: a point that leaves
            // the integer range (or is no number) ends the points.
            const long double pxf = std::rintl(nx / s + o.x());
            const long double pyf = std::rintl(o.y() - ny / s);
            // A NaN fails every comparison and also ends the loop; x, y and the box keep the last
            // good point.
            if (!(pxf >= INT32_MIN && pxf <= INT32_MAX && pyf >= INT32_MIN && pyf <= INT32_MAX))
                break;
            x = nx;
            y = ny;
            // The box grows for every plotted point, including those outside the panel.
            box.MinX = std::min(box.MinX, x);
            box.MinY = std::min(box.MinY, y);
            box.MaxX = std::max(box.MaxX, x);
            box.MaxY = std::max(box.MaxY, y);
            const int px = static_cast<int>(pxf), py = static_cast<int>(pyf);
            if (px >= 0 && py >= 0 && px < size.width() && py < size.height())
                image.setPixel(px, py, k + 1 == selected ? selColour : black);
        }
    }
    // Frames go on top of the points, one per map, even when count is 1 and no points were drawn.
    QPainter p(&image);
    for (int k = 0; k < count; ++k)
        DrawFrame(p, FrameOf(maps[k], view.Scale, o), k + 1 == selected);
    return box;
}

TBuilderPanel::TBuilderPanel(QWidget *parent) : QWidget(parent)
{
    // The panel paints its whole area itself, so Qt need not clear it first; mouse tracking
    // delivers moves without a pressed button.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAutoFillBackground(false);
}

void TBuilderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // White until an image exists; the image is drawn unscaled at the top-left corner.
    if (Image.isNull())
        p.fillRect(rect(), Qt::white);
    else
        p.drawImage(0, 0, Image);
}
