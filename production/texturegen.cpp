/*
 * Fills a grey buffer of (width + 2) x (height + 2) three-byte pixels with one of five patterns,
 * then tints and smooths its inner part into the picture. Plasma works by recursive midpoint
 * displacement on the buffer itself. The other types evaluate lattice noise, or an octave sum of
 * it, at each pixel, using coordinates divided by density div 50 and shifted by two random
 * offsets. TRandom drives everything, but LatticeVector reseeds it for every lattice point, so the
 * seed reaches the picture only through the plasma draws and the two offsets.
 */
#include "production/texturegen.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

// Round half to even into 64 bits; values beyond the 64-bit range give 0 (they never occur
// for the coordinates the generators use).
int64_t RoundToInt64(double v)
{
    // The bound keeps the cast defined. nearbyint rounds half to even in the default rounding
    // mode, so 2.5 gives 2 and 3.5 gives 4.
    if (!(std::fabs(v) < 9.0e18))
        return 0;
    return static_cast<int64_t>(std::nearbyint(v));
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Clamping first keeps the product within 0..255, so the narrowing cast cannot wrap: -0.2 gives 0,
// and 0.5 gives 127.5, which rounds to 128.
uint8_t Grey(double v) { return static_cast<uint8_t>(RoundToInt64(Clamp01(v) * 255.0)); }

// The cubic with value p0 and slope d0 at 0, value p1 and slope d1 at 1.
double Hermite(double p0, double d0, double p1, double d1, double t)
{
    // The expanded Hermite cubic: at t = 0 only p0 remains, and at t = 1 every term but p1
    // cancels.
    return p0 + d0 * t + (3 * p1 - d1 - 2 * d0 - 3 * p0) * t * t + (d1 + d0 + 2 * p0 - 2 * p1) * t * t * t;
}

class Buffer
{
public:
    Buffer(int w, int h) : w_(w), h_(h), bytes_(static_cast<size_t>(w) * h * 3, 0) {}
    // Pixels are stored B, G, R, so the red byte is the third of the three.
    uint8_t Red(int x, int y) const { return bytes_[Index(x, y) + 2]; }
    void SetGrey(int x, int y, uint8_t g)
    {
        uint8_t *p = bytes_.data() + Index(x, y);
        p[0] = p[1] = p[2] = g;
    }
    int W() const { return w_; }
    int H() const { return h_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    size_t Index(int x, int y) const { return (static_cast<size_t>(y) * w_ + x) * 3; }
    int w_, h_;
    std::vector<uint8_t> bytes_;
};

// Midpoint displacement: a pixel is unset while its red byte is 0.
class Plasma
{
public:
    Plasma(Buffer &b, TRandom &rng, uint32_t range) : b_(b), rng_(rng), range_(range) {}
    // The recursion never writes the four buffer corners, so they stay 0 and enter the first edge
    // averages as 0.
    void Run() { Subdivide(0, 0, b_.W() - 1, b_.H() - 1); }

private:
    int Point(int x, int y, int px, int py, int qx, int qy)
    {
        // The displacement halves at each deeper level. With range 1200, depth 1 allows up to 599
        // and depth 4 up to 74, before the clamp.
        int delta = static_cast<int>(rng_.Below(range_) >> depth_);
        if (rng_.Below(2) == 0)
            delta = -delta;
        // Clamping into 1..250 keeps every written pixel non-zero, which is what marks it as set
        // for Edge. The two end values are averaged with halves rounded up.
        const int value = std::clamp(delta + (b_.Red(px, py) + b_.Red(qx, qy) + 1) / 2, 1, 250);
        b_.SetGrey(x, y, static_cast<uint8_t>(value));
        return value;
    }
    int Edge(int x, int y, int px, int py, int qx, int qy)
    {
        const int v = b_.Red(x, y);
        // An edge midpoint shared with a neighbouring square is computed once, and the second
        // square reuses it.
        return v != 0 ? v : Point(x, y, px, py, qx, qy);
    }
    void Subdivide(int x1, int y1, int x2, int y2)
    {
        // Stops when neither side has a point strictly between its ends.
        if (x2 - x1 < 2 && y2 - y1 < 2)
            return;
        ++depth_;
        const int xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
        const int top = Edge(xm, y1, x1, y1, x2, y1);
        const int right = Edge(x2, ym, x2, y1, x2, y2);
        const int bottom = Edge(xm, y2, x1, y2, x2, y2);
        const int left = Edge(x1, ym, x1, y1, x1, y2);
        // The centre becomes the rounded mean of the four edge values, unless it is already set.
        if (b_.Red(xm, ym) == 0)
            b_.SetGrey(xm, ym, static_cast<uint8_t>((top + right + bottom + left + 2) / 4));
        Subdivide(x1, y1, xm, ym);
        Subdivide(xm, y1, x2, ym);
        Subdivide(xm, ym, x2, y2);
        Subdivide(x1, ym, xm, y2);
        --depth_;
    }

    Buffer &b_;
    TRandom &rng_;
    uint32_t range_;
    int depth_ = 0;
};

double Turbulence(TRandom &rng, double x, double y, int scale)
{
    double t = 0;
    // Octave k is sampled at k times the frequency with weight 1/k. Scale 10 sums k = 1, 2, 4 and
    // 8, the same list TurbulenceOctaves gives.
    for (int k = 1; k <= scale; k *= 2)
        t += LatticeNoise(rng, k * x, k * y) / k;
    return t;
}

} // namespace

// Position 1 gives 500 and position 20 gives 2400.
int DensityFromPosition(int position) { return position * 100 + 400; }

int PositionFromDensity(int density)
{
    // Rounds half to even: 2400 gives 20 and 450 gives 0.
    return static_cast<int>(RoundToInt64(static_cast<double>(density) / 100.0 - 4.0));
}

int DensityScale(int density) { return density / 50; }

std::vector<int> TurbulenceOctaves(int density)
{
    std::vector<int> k;
    for (int i = 1; i <= DensityScale(density); i *= 2)
        k.push_back(i);
    return k;
}

TLatticeVector LatticeVector(TRandom &rng, int32_t a, int32_t b)
{
    // Both seeds come from a and b alone, so the caller's sequence is discarded. The draws fill
    // component 2 first, so reordering them would change every texture.
    rng.Seed(static_cast<uint32_t>(RoundToInt64(std::sin(static_cast<double>(b)) * a)));
    rng.Seed(rng.Below(static_cast<uint32_t>(b)) * static_cast<uint32_t>(a));
    TLatticeVector v;
    v.c[2] = (rng.Real() - 0.5) * 0.5;
    v.c[1] = (rng.Real() - 0.5) * 0.5;
    v.c[0] = (rng.Real() - 0.5) * 0.5;
    return v;
}

double LatticeNoise(TRandom &rng, double x, double y)
{
    const double fi = std::floor(x), fj = std::floor(y);
    const int32_t i = static_cast<int32_t>(fi), j = static_cast<int32_t>(fj);
    const double u = x - fi, v = y - fj;
    // The corners of the unit cell: A and B on row j, C and D on row j + 1.
    const TLatticeVector A = LatticeVector(rng, i, j);
    const TLatticeVector B = LatticeVector(rng, i + 1, j);
    const TLatticeVector C = LatticeVector(rng, i, j + 1);
    const TLatticeVector D = LatticeVector(rng, i + 1, j + 1);
    // Along u, component 0 is the value and component 1 the slope for the lower (r0) and upper
    // (r1) edges. r2 and r3 blend component 2 the same way and then serve as the slopes in v for
    // the final blend from r0 to r1.
    const double r0 = Hermite(A.c[0], A.c[1], B.c[0], B.c[1], u);
    const double r1 = Hermite(C.c[0], C.c[1], D.c[0], D.c[1], u);
    const double r2 = Hermite(A.c[2], A.c[1], B.c[2], B.c[1], u);
    const double r3 = Hermite(C.c[2], C.c[1], D.c[2], D.c[1], u);
    return Hermite(r0, r2, r1, r3, v);
}

std::vector<uint8_t> GenerateCloudBuffer(TRandom &rng, int type, int density, int width, int height)
{
    Buffer b(width + 2, height + 2);
    if (type == kNoise1) {
        // The plasma displacement range is 1000 plus a draw below density, e.g. 1000..1499 for
        // density 500.
        const uint32_t range = rng.Below(static_cast<uint32_t>(density)) + 1000u;
        Plasma(b, rng, range).Run();
        return b.Take();
    }
    // The floor of 1 keeps the division below defined for densities under 50.
    const int scale = std::max(1, DensityScale(density));
    const uint32_t offsetRange = type == kNoise2 ? 134217727u : 100000u;
    // The offsets are drawn before the loop because the first LatticeNoise call reseeds rng. After
    // that, nothing drawn depends on the seed.
    const double ox = rng.Below(offsetRange);
    const double oy = rng.Below(offsetRange);
    constexpr double pi = std::numbers::pi;
    for (int y = 0; y < b.H(); ++y)
        for (int x = 0; x < b.W(); ++x) {
            const double X = static_cast<double>(x) / scale + ox;
            const double Y = static_cast<double>(y) / scale + oy;
            uint8_t g;
            if (type == kNoise2) {
                // Noise centred on 0 is shifted to centre on mid grey.
                g = Grey(LatticeNoise(rng, X, Y) + 0.5);
            } else if (type == kMarble1) {
                const double t = Turbulence(rng, X, Y, scale) + 0.5;
                const double a = std::sin((pi * t + X) * pi / 4);
                const double c = std::cos((pi * a + Y) * pi / 4);
                g = Grey(std::sqrt(std::fabs(c)));
            } else if (type == kMarble2) {
                const double t = Turbulence(rng, X, Y, scale) + 0.5;
                const double s = std::sin(36 * t / pi);
                g = Grey(std::sqrt(std::fabs(s * s * s)));
            } else {
                g = Grey(Turbulence(rng, X, Y, scale) + 0.5);
            }
            b.SetGrey(x, y, g);
        }
    return b.Take();
}

QImage TintCloudBuffer(const std::vector<uint8_t> &buffer, int width, int height, QRgb tint)
{
    const int bw = width + 2;
    if (width < 1 || height < 1 || buffer.size() < static_cast<size_t>(bw) * (height + 2) * 3)
        return QImage();
    QImage out(width, height, QImage::Format_RGB888);
    if (out.isNull())
        return out;
    // Buffer channel order B, G, R; the tint per channel in the same order.
    const double tintOf[3] = {static_cast<double>(qBlue(tint)), static_cast<double>(qGreen(tint)),
                              static_cast<double>(qRed(tint))};
    // The nine weights sum to 1, so uniform grey g with tint t gives g x t / 255. For example,
    // grey 128 with red 200 gives 100.39, which rounds to 100.
    static constexpr double w[3][3] = {{0.05, 0.15, 0.05}, {0.15, 0.2, 0.15}, {0.05, 0.15, 0.05}};
    // Rows 1..height and columns 1..width are the inner pixels. The border rows and columns of the
    // buffer are read only as neighbours.
    for (int f = 1; f <= height; ++f) {
        // Buffer row f is picture row f - 1 counted from the bottom.
        uchar *line = out.scanLine(height - f);
        const uint8_t *rows[3];
        for (int r = 0; r < 3; ++r)
            rows[r] = buffer.data() + static_cast<size_t>(f + r - 1) * bw * 3;
        for (int c = 1; c <= width; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        // ch 0 is the blue byte of the buffer, so the output index 2 - ch puts it
                        // last, as RGB888 needs.
                        const uint8_t v = rows[dy][(c + dx - 1) * 3 + ch];
                        sum += w[dy][dx] * v * tintOf[ch] / 255.0;
                    }
                // RGB888 is R, G, B in memory.
                line[(c - 1) * 3 + (2 - ch)] = static_cast<uchar>(std::clamp<int64_t>(RoundToInt64(sum), 0, 255));
            }
    }
    return out;
}

QImage GenerateClouds(uint32_t seed, int type, int density, int width, int height, QRgb tint)
{
    if (width < 1 || height < 1)
        return QImage();
    // A buffer too large to allocate ends in a null image, not an exception.
    try {
        TRandom rng(seed);
        return TintCloudBuffer(GenerateCloudBuffer(rng, type, density, width, height), width, height, tint);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
}
