/*
 * Renders a 3D attractor into a 24-bit picture on a worker thread. Compute fills the picture with
 * the infinity colour, then runs the document's map to warm up and optionally find the centre. It
 * projects each orbit point through three rotations into a nearest-depth buffer, smooths that
 * buffer, and shades it with four lights or with a depth or flat palette. PutPixel and PutColor
 * write one bottom-up layout to the picture and to the optional recolouring buffer. Progress,
 * stage and column reports go through the base thread class, and Terminated is polled so a
 * cancelled render stops early.
 */
#include "engine/attrthread.h"

#include "engine/customfractal.h"
#include "engine/messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// Compute allocates both depth buffers through this pointer; a null result makes it report the
// byte count and stop.
TAttractorAlloc AttractorBufferAlloc = &std::malloc;

QString AttractorMemoryMessage(int64_t bytes)
{
    return QStringLiteral("Unable to get %1 bytes: out of memory").arg(bytes);
}

// Row 0 is the point itself and the other six step one unit along each axis. They are scaled by ps
// * PointSize when PointSize is not 0.
const int TAttrThread::kPointMarks[7][3] = {
    {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1},
};

namespace {

// This value is both the starting depth and the empty-cell test. A cell keeps the smallest depth
// drawn into it, so any point with depth below 1000 replaces it.
constexpr float kEmpty = 1000.0f; // "no point here" in the depth buffers

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
using DepthBuffer = std::unique_ptr<float, FreeDeleter>;

// A colour channel from a value that may lie outside 0..255 (or not be a number).
inline uint32_t Channel(double v)
{
    // nearbyint rounds in the current mode, to nearest in the default mode. NaN and values of 0 or
    // less give 0, and 254.6 gives 255.
    const double r = std::nearbyint(v);
    if (!(r > 0))
        return 0;
    return r >= 255 ? 255u : static_cast<uint32_t>(r);
}

// Blue sits in the low byte, matching the B, G, R byte order that PutPixel writes.
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r) { return b | (g << 8) | (r << 16); }

inline uint32_t ColorOf(const uint8_t bgr[3]) { return Pack(bgr[0], bgr[1], bgr[2]); }

inline void Clamp10(T3dFracData &d)
{
    // A not-a-number coordinate passes (its comparisons are false) and draws nothing.
    if (std::fabs(d.X) > 10)
        d.X = 0.001f;
    if (std::fabs(d.Y) > 10)
        d.Y = 0.001f;
    if (std::fabs(d.Z) > 10)
        d.Z = 0.001f;
}

inline double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

} // namespace

TAttractorLightResult AttractorLight(const TLightSource &light, bool mirrored, int32_t c, int32_t r,
                                     float v, const double n[3], float a, float b, double ps,
                                     double viewX, double viewY)
{
    TAttractorLightResult out;
    // px, py is the pixel's position in view units. lx, ly, lz run from the light to the point;
    // light 1 takes the y of the mirrored row.
    const double px = viewX + c * ps, py = viewY - r * ps;
    const float lx = static_cast<float>(px - light.X);
    const float ly = mirrored ? static_cast<float>(-(viewY + r * ps) - light.Y)
                              : static_cast<float>(light.Y - py);
    const float lz = v - light.Z;
    const double dot = lx * n[0] + ly * n[1] + lz * n[2];
    // D is the cosine between that vector and the unit normal n.
    double D = dot / Length(lx, ly, lz);
    // A surface facing away from the light gives both factors 0.
    if (D < 0)
        return out; // (0, 0)
    out.D = D;
    // The specular term is skipped when the two neighbour depths sum to -200 or less.
    if (a + b > -200) {
        const double rx = lx - 2 * dot * n[0], ry = ly - 2 * dot * n[1], rz = lz - 2 * dot * n[2];
        const double vx = px, vy = py, vz = static_cast<double>(v) + 4;
        // g is the cosine between the reflected light and the view vector, taken from the origin
        // to the point at depth v + 4.
        const double g = (rx * vx + ry * vy + rz * vz) / (Length(rx, ry, rz) * Length(vx, vy, vz));
        if (g <= 0) {
            double s = g;
            // Six squarings give g^64. For example, g = -0.9 gives S of about 0.0012.
            for (int i = 0; i < 6; ++i)
                s = s * s;
            out.S = s;
        }
    }
    return out;
}

TAttrThread::TAttrThread(const TAttrRenderJob &job)
    : TCustomFractalThread(job.Target, job.Options), job_(job), random_(job.Seed)
{
}

int64_t TAttrThread::ProgressInterval(int64_t n)
{
    int64_t k;
    // This is the number of points between progress reports. n = 200000 gives 4000, i.e. 50
    // reports; larger counts get 100 to 1000 reports. The minimum of 1 makes tiny counts report
    // every point.
    if (n < 10000001)
        k = n / 50;
    else if (n < 50000001)
        k = n / 100;
    else if (n < 100000001)
        k = n / 200;
    else if (n < 250000001)
        k = n / 500;
    else
        k = n / 1000;
    return std::max<int64_t>(k, 1);
}

void TAttrThread::PutPixel(int32_t c, int32_t r, uint32_t colour)
{
    const TRenderTarget &t = Target();
    // Rows are stored bottom-up: picture row r sits at stored row H-1-r, 3 bytes per pixel, with
    // StoredWidth as the unpadded stride.
    uint8_t *p = t.Bits + (static_cast<int64_t>(t.StoredHeight - 1 - r) * t.StoredWidth + c) * 3;
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
}

void TAttrThread::PutColor(int32_t c, int32_t r, uint32_t colour)
{
    // The recolouring buffer is optional; without it only the picture is written.
    if (!job_.ColorBuffer)
        return;
    const TRenderTarget &t = Target();
    uint8_t *p = job_.ColorBuffer + (static_cast<int64_t>(t.StoredHeight - 1 - r) * t.StoredWidth + c) * 3;
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
}

void TAttrThread::ReportMemory(int64_t bytes)
{
    const QString text = AttractorMemoryMessage(bytes);
    // The box is shown by the GUI thread; the render does not wait for it.
    if (!PostToGuiThread([text] { TCustomFractal::ReportError(text); }))
        qWarning().noquote() << text;
}

void TAttrThread::Compute()
{
    const TRenderTarget &t = Target();
    const int32_t W = t.StoredWidth, H = t.StoredHeight;
    if (!t.Bits || W <= 0 || H <= 0)
        return;
    const uint32_t infinity = job_.InfinityColor;

    // 1. The whole picture (and the colours kept for recolouring) in the infinity colour.
    for (int32_t r = 0; r < H; ++r)
        for (int32_t c = 0; c < W; ++c) {
            PutPixel(c, r, infinity);
            PutColor(c, r, infinity);
        }

    T3dFracData *data = job_.Data;
    if (!data || !data->MapRoutine)
        return;
    T3dFracData &d = *data;
    const TAttractorMapFunc map = d.MapRoutine;
    const int64_t N = job_.PointCount;
    if (N < 1)
        return; // no points: nothing to draw (and no division by zero)
    // ps is the view width of one pixel. ViewW = 4 across 401 pixels gives 0.01; a one-pixel
    // target spans the whole width.
    const double ps = t.Width > 1 ? job_.ViewW / (t.Width - 1) : job_.ViewW;
    const double viewX = job_.ViewX, viewY = job_.ViewY;

    // 2. The rotations.
    const double s1 = std::sin(static_cast<double>(job_.A1)), c1 = std::cos(static_cast<double>(job_.A1));
    const double s2 = std::sin(static_cast<double>(job_.A2)), c2 = std::cos(static_cast<double>(job_.A2));
    const double s3 = std::sin(static_cast<double>(job_.A3)), c3 = std::cos(static_cast<double>(job_.A3));
    float zmin = 1000, zmax = -1000;

    // 3. The running parameter of type 5.
    d.S = d.A(3, 1) * 10;
    d.SStep = static_cast<float>(100.0 / static_cast<double>(N));

    // 4. Warm-up.
    for (int i = 0; i < 1000; ++i) {
        map(d, random_);
        Clamp10(d);
    }
    if (Terminated())
        return;

    // 6. Centring.
    float cx = 0, cy = 0, cz = 0;
    if (job_.Centering) {
        PostProgress(0, 0);
        float mn[3] = {1000, 1000, 1000}, mx[3] = {-1000, -1000, -1000};
        for (int i = 0; i < 50000; ++i) {
            map(d, random_);
            Clamp10(d);
            const float p[3] = {d.X, d.Y, d.Z};
            for (int k = 0; k < 3; ++k) {
                mn[k] = std::min(mn[k], p[k]);
                mx[k] = std::max(mx[k], p[k]);
            }
        }
        // The centre is the middle of the bounding box of 50000 orbit points, each clamped like a
        // drawn point.
        cx = mx[0] - (mx[0] - mn[0]) * 0.5f;
        cy = mx[1] - (mx[1] - mn[1]) * 0.5f;
        cz = mx[2] - (mx[2] - mn[2]) * 0.5f;
    }
    if (Terminated())
        return;

    // 8. The depth buffers.
    const int64_t cells = static_cast<int64_t>(W) * H;
    const int64_t bytes = cells * static_cast<int64_t>(sizeof(float));
    DepthBuffer plotStore(static_cast<float *>(AttractorBufferAlloc(static_cast<size_t>(bytes))));
    // The second buffer is requested only when the first succeeded. The reported size is that of
    // one buffer, and the unique pointers free whatever was obtained.
    DepthBuffer smoothStore(plotStore ? static_cast<float *>(AttractorBufferAlloc(static_cast<size_t>(bytes)))
                                      : nullptr);
    if (!plotStore || !smoothStore) {
        ReportMemory(bytes);
        return;
    }
    float *const plot = plotStore.get();
    float *const smooth = smoothStore.get();
    std::fill(plot, plot + cells, kEmpty);
    std::fill(smooth, smooth + cells, kEmpty);

    // 9., 10. The plot.
    const int64_t k = ProgressInterval(N);
    const int marks = job_.PointSize == 0 ? 1 : 7;
    const double markStep = ps * static_cast<double>(job_.PointSize);
    const double lastColumn = W - 1, lastRow = H - 1;
    int64_t nextProgress = 0;
    // i runs to N inclusive, so N + 1 points are drawn, with a progress report at i = 0 and then
    // every k points.
    for (int64_t i = 0; i <= N; ++i) {
        if (i == nextProgress) {
            nextProgress += k;
            PostProgress(static_cast<int64_t>(std::nearbyint(static_cast<double>(i) / N * 1000)), 1);
            if (Terminated())
                return;
        }
        map(d, random_);
        Clamp10(d);
        d.S = d.S + d.SStep;

        const double dx = static_cast<double>(d.X) - cx, dy = static_cast<double>(d.Y) - cy,
                     dz = static_cast<double>(d.Z) - cz;
        // Rotations: about x by A2, then about y by A1, then about z by A3.
        const double y1 = dy * c2 - dz * s2, z1 = dz * c2 + dy * s2, x1 = dx;
        const double x2 = x1 * c1 + z1 * s1, z2 = z1 * c1 - x1 * s1, y2 = y1;
        const double x3 = x2 * c3 - y2 * s3, y3 = y2 * c3 + x2 * s3, z3 = z2;
        for (int m = 0; m < marks; ++m) {
            const int *o = kPointMarks[m];
            const double px = x3 + markStep * o[0], py = y3 + markStep * o[1];
            const float pz = static_cast<float>(z3 + markStep * o[2]);
            // Off-image (and not-a-number) positions fail these tests before any conversion.
            const double col = std::nearbyint((px - viewX) / ps);
            const double row = std::nearbyint((viewY - py) / ps);
            // Only strictly inner cells are plotted, so row 0, column 0 and the last row and
            // column stay empty. zmin and zmax cover only plotted marks.
            if (!(col > 0 && col < lastColumn && row > 0 && row < lastRow))
                continue;
            if (pz > zmax)
                zmax = pz;
            if (pz < zmin)
                zmin = pz;
            const int64_t at = static_cast<int64_t>(row) * W + static_cast<int64_t>(col);
            // The nearer point, with the smaller depth, wins. smooth starts as a copy of plot.
            if (plot[at] > pz) {
                plot[at] = pz;
                smooth[at] = pz;
            }
        }
    }

    // 11. Nothing to shade.
    if (zmax == zmin)
        return;

    // 12. Smoothing.
    const double near3 = 3 * ps;
    // Smoothing reads only plot and writes only smooth, so a cell's result never feeds into its
    // neighbours' averages.
    for (int32_t c = 1; c <= W - 2; ++c) {
        PostProgress(static_cast<int64_t>(std::nearbyint(static_cast<double>(c) * 1000 / W)), 2);
        if (Terminated())
            return;
        for (int32_t r = 1; r <= H - 2; ++r) {
            const int64_t at = static_cast<int64_t>(r) * W + c;
            float v = plot[at];
            if (v == kEmpty) {
                const float diag[4] = {plot[at - W - 1], plot[at - W + 1], plot[at + W - 1], plot[at + W + 1]};
                float s = 0;
                int n = 0;
                for (float u : diag)
                    if (u != kEmpty) {
                        s += u;
                        ++n;
                    }
                // An empty cell with at least three filled diagonal neighbours takes their mean,
                // which closes one-pixel gaps.
                if (n > 2)
                    v = s / n;
            }
            float sum = 0;
            int count = 0;
            if (v != kEmpty) {
                sum = v;
                count = 1;
            }
            const int64_t around[8] = {at - W - 1, at - W, at - W + 1, at - 1, at + 1, at + W - 1, at + W, at + W + 1};
            for (int64_t j : around) {
                const float u = plot[j];
                // A neighbour joins the average only when its depth is within 3 pixel widths of v;
                // ps = 0.01 allows 0.03.
                if (std::fabs(static_cast<double>(v) - u) < near3) {
                    sum += u;
                    ++count;
                }
            }
            // The cell changes only when at least one neighbour joined the average.
            if (count > 1)
                smooth[at] = sum / count;
        }
    }

    // 13. Shading.
    SetStage(3);
    const TLightSource *L = job_.Lights;
    auto depth = [&](int32_t c, int32_t r) { return smooth[static_cast<int64_t>(r) * W + c]; };

    if (d.ColorType == 3) {
        const uint32_t ambient1 = ColorOf(L[0].Ambient);
        // Columns and rows run from 1 and read their left and upper neighbours, so row 0 and
        // column 0 keep the infinity colour from step 1.
        for (int32_t c = 1; c <= W - 1; ++c) {
            for (int32_t r = 1; r <= H - 1; ++r) {
                // Each cell is first reset, so empty cells show the texture merged with the
                // infinity colour.
                PutColor(c, r, infinity);
                PutPixel(c, r, job_.Texture.MergePixel(c, r, infinity, infinity));
                const float v = depth(c, r);
                if (v == kEmpty)
                    continue;
                const float a = depth(c - 1, r), b = depth(c, r - 1);
                // The normal comes from the depth differences to the left and upper neighbours,
                // with ps * ps as its z part, scaled to unit length.
                double n[3] = {-(static_cast<double>(v) - a) * ps, -(static_cast<double>(v) - b) * ps, ps * ps};
                const double len = Length(n[0], n[1], n[2]);
                n[0] /= len;
                n[1] /= len;
                n[2] /= len;
                double sum[3] = {0, 0, 0}; // B, G, R
                // Four light entries are read, and light 1 is lit from the mirrored side.
                for (int li = 0; li < 4; ++li) {
                    const TAttractorLightResult f =
                        AttractorLight(L[li], li == 1, c, r, v, n, a, b, ps, viewX, viewY);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += L[li].Diffuse[ch] * f.D + L[li].Specular[ch] * f.S;
                }
                uint32_t ch[3];
                for (int i = 0; i < 3; ++i) {
                    // Light 0's ambient plus all diffuse and specular sums, capped at 255 per
                    // channel; Channel clamps below at 0.
                    double value = L[0].Ambient[i] + sum[i];
                    if (value > 255)
                        value = 255;
                    ch[i] = Channel(value);
                }
                const uint32_t colour = Pack(ch[0], ch[1], ch[2]);
                PutColor(c, r, colour);
                // The colour buffer keeps the raw lit colour; the picture gets levels and the
                // texture merge.
                PutPixel(c, r, job_.Texture.MergePixel(c, r, job_.Levels.ApplyLevels(colour), ambient1));
            }
            // Every second column, cancellation is checked and the finished column is reported.
            if (c % 2 == 0) {
                if (Terminated())
                    return;
                Column = c;
                ColumnDone();
            }
        }
        return;
    }

    if (d.ColorType < 0 || d.ColorType > 2)
        return; // other colour types draw nothing more

    const uint8_t *diffuse = L[0].Diffuse;
    const uint8_t *back = d.BackColor;
    const int type = d.ColorType;
    // q is two thirds and t3 one third of each channel; 200 gives 133 and 67.
    auto thirds = [](const uint32_t p[3], uint32_t q[3], uint32_t t3[3]) {
        for (int i = 0; i < 3; ++i) {
            q[i] = Channel(2.0 * p[i] / 3);
            t3[i] = Channel(p[i] / 3.0);
        }
    };
    uint32_t P[3] = {diffuse[0], diffuse[1], diffuse[2]}, Q[3], T[3];
    thirds(P, Q, T);
    auto put = [&](int32_t c, int32_t r, const uint32_t col[3]) {
        const uint32_t colour = Pack(col[0], col[1], col[2]);
        PutPixel(c, r, colour);
        PutColor(c, r, colour);
    };
    const double range = static_cast<double>(zmax) - zmin;
    for (int32_t c = 1; c <= W - 1; ++c) {
        if (Terminated())
            return;
        PostProgress(static_cast<int64_t>(std::nearbyint(static_cast<double>(c) * 1000 / W)), 3);
        for (int32_t r = 1; r <= H - 1; ++r) {
            const float v = depth(c, r);
            if (v == kEmpty)
                continue;
            if (type == 0) {
                uint32_t col[3];
                for (int i = 0; i < 3; ++i)
                    col[i] = Channel(back[i] + std::nearbyint((zmax - static_cast<double>(v)) *
                                                              (static_cast<int>(diffuse[i]) - back[i]) / range));
                put(c, r, col);
                continue;
            }
            if (type == 2) {
                // f runs from 0.5 at zmax to 1 at zmin, scaling the diffuse colour before it is
                // split into thirds.
                const double f = (zmax - static_cast<double>(v)) / (range * 2) + 0.5;
                for (int i = 0; i < 3; ++i)
                    P[i] = Channel(diffuse[i] * f);
                thirds(P, Q, T);
            }
            // The cell gets the darkest third. Farther or empty neighbours above and to the left
            // are then overwritten with brighter shades, which outlines the upper-left edges of
            // nearer surfaces.
            put(c, r, T);
            const float up = depth(c, r - 1), left = depth(c - 1, r), upLeft = depth(c - 1, r - 1);
            if (up > v)
                put(c, r - 1, Q);
            if (left > v && upLeft > v)
                put(c - 1, r, Q);
            if (left > v && up > v && upLeft > v)
                put(c - 1, r - 1, P);
        }
    }
}
