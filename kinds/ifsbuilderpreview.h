#pragma once
// The drawing surface of the visual IFS builder: the plane as the builder shows it (scale and
// pan offset), the frame of each map (the image of the unit square with two handles), hit
// tests of frames and handles, and the quick chaos-game preview with axes and frames drawn
// into an image. Plain functions, so the builder's mouse rules can be checked without a
// window.
#include "engine/ifsfractal.h"
#include "engine/pointplot.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <cstdint>

// Zooming in works while the scale is above this, zooming out while it is below kMaxBuilderScale.
constexpr float kMinBuilderScale = 0.0005f;
constexpr float kMaxBuilderScale = 1.0f;
constexpr float kDefaultBuilderScale = 0.05f;
constexpr float kRandomSetBuilderScale = 0.02f;
// Panning keeps the plane origin within this many plane units of the panel centre.
constexpr float kBuilderPanLimit = 20.0f;
// The seed of every preview while random probabilities are not allowed.
constexpr uint64_t kBuilderPreviewSeed = 123456;

// The view of the preview: plane units per pixel and the pan offset in pixels.
struct TBuilderView
{
    float Scale = kDefaultBuilderScale;
    int Px = 0, Py = 0;

    // The panel point of the plane's (0, 0).
    QPoint Origin(QSize panel) const { return {panel.width() / 2 - Px, panel.height() / 2 - Py}; }
};

// The integer nearest to v (halves to even); INT32_MIN when v is out of range or not a number.
int32_t BuilderRound(long double v);

// The frame of a map in panel pixels: O the image of (0, 0), X of (1, 0), Y of (0, 1) and Far
// of (1, 1).
struct TIFSFrame
{
    QPoint O, X, Y, Far;
};
TIFSFrame FrameOf(const TIFSTransform &t, float scale, QPoint origin);

// Whether a panel point lies inside the quadrilateral O, Y, Far, X (even-odd rule with a ray to
// the right; horizontal edges never count).
bool PointInFrame(const TIFSFrame &frame, QPoint p);
// Less than 5 pixels away from the handle on both axes.
bool NearHandle(QPoint p, QPoint handle);

// The bounding box of the points a preview drew; the start values stay when none was drawn.
struct TPreviewBox
{
    float MinX = 100, MinY = 100, MaxX = -100, MaxY = -100;
    bool HasExtent() const;
};

// The program-wide preview settings (kept for the run; the builder reads and writes them in
// fractal.ini [IFSbuilder]).
struct TIFSBuilderSettings
{
    bool AllowRandom = false;
    bool ShowAxes = false;
    int Iterations = 1000;     // preview points
    uint32_t SelColor = 255;   // colour value of the selected map's points: R + 256 G + 65536 B
};
TIFSBuilderSettings &IFSBuilderSettings();

// The random numbers of the previews and of the random sets (one generator for the run).
TRenderRandom &BuilderRandom();

// Draws the preview of count maps into image (its size is the panel's): white ground, axes when
// settings.ShowAxes, the chaos-game points when count > 1 (the selected map's in SelColor, the
// others black), then every frame. Returns the bounding box of the points drawn. A point whose
// pixel position is not finite or leaves the integer range ends the points (the frames are
// still drawn).
TPreviewBox DrawBuilderPreview(QImage &image, const TIFSTransform *maps, int count, int selected,
                               const TBuilderView &view, const TIFSBuilderSettings &settings, TRenderRandom &random);

// The preview panel: shows the last drawn image and leaves its mouse events to the builder.
class TBuilderPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TBuilderPanel(QWidget *parent = nullptr);
    QImage Image;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A colour value (R in the low byte) as a QColor, and back.
inline QColor ColorOfValue(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
inline uint32_t ValueOfColor(const QColor &c)
{
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}
