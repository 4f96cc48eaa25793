/*
 * Renders a quaternion slice pixel by pixel. Compute walks the image column by column, RenderPixel
 * averages the antialiasing samples, and each Sample marches its ray and two neighbour rays
 * through the kernel, refines the hit depths and passes them to Shade. Prepare must run first: it
 * clamps the block, then fixes the window, the rotated corner A_ and the step vectors that every
 * sample position is built from. The block's X, Y and Z fields act as a shared cursor: SetPoint
 * writes them, the kernel reads them, and March and Refine continue from wherever the last call
 * left them.
 */
#include "engine/quatthread.h"

#include "engine/blendcolor.h"
#include "platform/fpfault.h"
#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;
// Most halvings of a depth refinement (13 suffice for a sound step; a damaged one stops here).
constexpr int kMaxRefineSteps = 64;

// B goes in the low byte and R in bits 16..23, the order StorePixel writes; Pack(1, 2, 3) is
// 0x030201.
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r) { return b | (g << 8) | (r << 16); }
inline uint32_t Channel(uint32_t c, int ch) { return (c >> (ch * 8)) & 0xFFu; }

// Round half to even into 0..255 (NaN gives 0).
inline uint32_t RoundByte(long double v)
{
    // Clamping before rounding sends anything above 255 to 255, and the !(r > 0) test below
    // catches negatives, zero and NaN in one comparison; 254.5 rounds to 254.
    if (v > 255)
        v = 255;
    const long double r = RoundHalfEven(v);
    if (!(r > 0))
        return 0;
    return static_cast<uint32_t>(r);
}

inline uint32_t ColourOf(const uint8_t bgr[3]) { return Pack(bgr[0], bgr[1], bgr[2]); }

} // namespace

// A quadratic in the intensity: 25 gives 0.0833333 - 0.75 + 1.666666, about 1, so light then falls
// off as the inverse distance.
float QuatLightExponent(int32_t intensity)
{
    const long double I = intensity;
    return static_cast<float>(I * 1.333333L * I * 0.0001L - 3 * I * 0.01L + 1.666666L);
}

// job_ is held by value and B_ refers into it, so the point fields the march writes never reach
// the document's block.
TQuatThread::TQuatThread(const TQuatRenderJob &job) : TCustomFractalThread(job.Target, job.Options), job_(job)
{
    testFaults_ = !job_.Options.FPUMask;
}

// Turns a point about the view box centre: about x by Rx, then about y by Ry using the new z, then
// about z by Rz using the new x and y.
TQuatThread::Vec3 TQuatThread::Rot(double x, double y, double z) const
{
    x -= cx_;
    y -= cy_;
    z -= cz_;
    const double y1 = y * cosX_ - z * sinX_;
    const double z1 = y * sinX_ + z * cosX_;
    const double x2 = x * cosY_ + z1 * sinY_;
    const double z2 = z1 * cosY_ - x * sinY_;
    const double x3 = x2 * cosZ_ - y1 * sinZ_;
    const double y3 = x2 * sinZ_ + y1 * cosZ_;
    return {x3 + cx_, y3 + cy_, z2 + cz_};
}

bool TQuatThread::Prepare()
{
    const TRenderTarget &T = Target();
    w4_ = T.StoredWidth;
    h4_ = T.StoredHeight;
    if (job_.Palette) {
        infinityColour_ = job_.Palette->GetColor(0, 0, 0, 1);
        paletteInfinity_ = job_.Palette->InfinityColor();
    }
    ambient1_ = ColourOf(job_.Lights[0].Ambient);
    // With the limit at least 1, CallKernel's 0 for a failed call lies below bailout_, and March's
    // division by Bailout has a non-zero divisor.
    if (B_.Bailout < 1)
        B_.Bailout = 1;
    B_.MaxIter = std::min(B_.MaxIter, kQuatMaxIterLimit);
    bailout_ = static_cast<float>(B_.Bailout);

    const double W = static_cast<double>(job_.ViewW);
    // A view that cannot be rendered (no width, no number) or no step count: nothing to march.
    if (!(W > 0) || !std::isfinite(W) || B_.StepBig < 1 || w4_ <= 0 || h4_ <= 0 || !job_.Kernel)
        return false;

    // The window is W wide around 0 and keeps the pixel aspect: W = 4 at 400 x 300 gives x in
    // -2..2, y in -1.5..1.5 and dx = dy = 0.01.
    xmin_ = -W / 2;
    xmax_ = W / 2;
    ymax_ = static_cast<double>(h4_) * W / w4_ / 2;
    ymin_ = -ymax_;
    // Otherwise the depth range is fixed at -3..3, which at StepBig 600 gives dz = 0.01.
    if (B_.QTrims) {
        zmin_ = -W / 2;
        zmax_ = W / 2;
    } else {
        zmin_ = -3;
        zmax_ = 3;
    }
    dx_ = (xmax_ - xmin_) / w4_;
    dy_ = (ymax_ - ymin_) / h4_;
    dz_ = (zmax_ - zmin_) / B_.StepBig;
    cx_ = (xmin_ + xmax_) / 2;
    cy_ = (ymin_ + ymax_) / 2;
    cz_ = (zmin_ + zmax_) / 2;
    const auto angles = [](float degrees, double &s, double &c) {
        const double a = degrees * kDegToRad;
        s = TrigOutOfRange(a) ? 0.0 : std::sin(a);
        c = TrigOutOfRange(a) ? 0.0 : std::cos(a);
    };
    angles(B_.Rx, sinX_, cosX_);
    angles(B_.Ry, sinY_, cosY_);
    angles(B_.Rz, sinZ_, cosZ_);
    // Rot is linear about the box centre, so each rotated far corner minus A_, divided by its
    // count, is the rotated step for one pixel, one row or one depth step; pixel (px, py) at step
    // k sits at A_ + px ux_ + py uy_ + k uz_.
    A_ = Rot(xmin_, ymin_, zmin_);
    const auto step = [&](const Vec3 &p, long double n) {
        return Vec3{(p.x - A_.x) / n, (p.y - A_.y) / n, (p.z - A_.z) / n};
    };
    ux_ = step(Rot(xmax_, ymin_, zmin_), w4_);
    uy_ = step(Rot(xmin_, ymax_, zmin_), h4_);
    uz_ = step(Rot(xmin_, ymin_, zmax_), B_.StepBig);
    // The camera shift in pixels, both scaled by the width because pixels are square: w4_ 400,
    // ViewW 4 and ViewX 0.5 give ox_ 50.
    ox_ = RoundToInt32(static_cast<long double>(w4_) * job_.ViewX / job_.ViewW);
    oy_ = RoundToInt32(static_cast<long double>(w4_) * job_.ViewY / job_.ViewW);
    delta_ = static_cast<float>(job_.AntialiasingLevel * 0.01);
    return true;
}

void TQuatThread::SetPoint(const Vec3 &p)
{
    B_.X = static_cast<double>(p.x);
    B_.Y = static_cast<double>(p.y);
    B_.Z = static_cast<double>(p.z);
}

// A thrown exception gives 0, below bailout_, so it counts as inside just like a faulting call.
float TQuatThread::CallKernel()
{
    ++kernelCalls_;
    if (testEachCall_)
        FpClearFaults();
    float v;
    try {
        v = job_.Kernel(B_);
    } catch (...) {
        return 0;
    }
    if (testEachCall_ && FpFaultRaised())
        return 0; // a faulting kernel call counts as a point inside the set
    return v;
}

// k is the depth step reached and n counts the sample's kernel calls. Depths never resets n
// between its three marches, so the skips at the 2nd and 4th call happen in whichever march makes
// those calls.
bool TQuatThread::March(int64_t &k, int &n)
{
    const int64_t steps = B_.StepBig;
    int64_t s = 1;
    float prev = bailout_;
    for (;;) {
        if (Terminated()) {
            k = steps; // a stopped render: counts as a miss
            return false;
        }
        SetPoint({B_.X + s * uz_.x, B_.Y + s * uz_.y, B_.Z + s * uz_.z});
        const float v = CallKernel();
        k += s;
        ++n;
        if (n == 1) {
            prev = v;
        } else if (n == 2 || n == 4) {
            // A skip needs a falling value still more than twice the limit. With Bailout 4, prev
            // 40 and v 30, e = 26 / 10 = 2.6 and the next step is s = 3. e is capped at StepBig,
            // and a step over half the steps is halved (101 of 100 becomes 50).
            if (v < prev && v / static_cast<long double>(B_.Bailout) > 2) {
                // Skip ahead by a linear estimate of where the value falls to the limit.
                long double e = (v - static_cast<long double>(B_.Bailout)) / std::fabs(static_cast<long double>(prev) - v);
                if (!(e < static_cast<long double>(steps)))
                    e = static_cast<long double>(steps);
                s = static_cast<int64_t>(std::trunc(e)) + 1;
                if (s > steps * 0.5)
                    s /= 2;
            }
        } else if (n == 3) {
            // The call after a possible skip becomes the new reference, so the 4th call measures a
            // one-step slope again.
            prev = v;
            s = 1;
        } else {
            s = 1;
        }
        // The block point stays at the last point tested, which on a hit is the first inside point
        // Refine starts from.
        if (v < bailout_ || k > steps)
            break;
    }
    // A hit exactly at the last step counts as a miss.
    return k < steps;
}

// The first call lies half a step back from the hit, and each later call lies half as far as the
// one before. The search goes back while the point is inside and forward while it is outside,
// moving d by the same depth. hz starts at dz/2 and the loop ends below dz/10000, after 13 calls.
void TQuatThread::Refine(float &d)
{
    long double dir = -1;
    Vec3 h{uz_.x / 2, uz_.y / 2, uz_.z / 2};
    long double hz = dz_ / 2.0L;
    const long double limit = std::fabs(dz_ * 0.0001L);
    for (int i = 0; i < kMaxRefineSteps; ++i) {
        SetPoint({B_.X + dir * h.x, B_.Y + dir * h.y, B_.Z + dir * h.z});
        const float v = CallKernel();
        d = static_cast<float>(d + dir * hz);
        h = {h.x / 2, h.y / 2, h.z / 2};
        hz /= 2;
        dir = v < bailout_ ? -1 : 1;
        if (std::fabs(hz) < limit)
            break;
    }
}

uint32_t TQuatThread::Sample(float px, float py)
{
    const float S[3] = {
        static_cast<float>(A_.x + px * ux_.x + py * uy_.x),
        static_cast<float>(A_.y + px * ux_.y + py * uy_.y),
        static_cast<float>(A_.z + px * ux_.z + py * uy_.z),
    };
    float d0, d1, d2;
    testEachCall_ = false;
    if (testFaults_)
        FpClearFaults();
    Depths(S, d0, d1, d2);
    // The flags are tested once per sample; after a fault the search runs again, testing
    // after every kernel call, so that only the faulting calls count as inside.
    if (testFaults_ && FpFaultRaised()) {
        testEachCall_ = true;
        Depths(S, d0, d1, d2);
        testEachCall_ = false;
    }
    // A ray that missed keeps depth zmax_ + dz_, and a NaN depth fails the same test. If only a
    // neighbour misses, no normal can be formed and the point gets light 1's ambient colour.
    if (!(d0 < zmax_))
        return infinityColour_;
    if (!(d1 < zmax_) || !(d2 < zmax_))
        return ambient1_;
    return LitColour(px, py, d0, d1, d2);
}

void TQuatThread::Depths(const float S[3], float &d0, float &d1, float &d2)
{
    const float beyond = static_cast<float>(zmax_ + dz_);
    d0 = d1 = d2 = beyond;
    const int64_t steps = B_.StepBig;
    int n = 0;
    int64_t k = 0;
    SetPoint({S[0], S[1], S[2]});
    if (March(k, n)) {
        // The neighbour rays start a steps before the hit: 1% of StepBig, or 10 when that is 0
        // (600 steps give 6, 50 give 10). k is set back by a so that their depths share the main
        // ray's scale.
        int64_t a = steps / 100;
        if (a == 0)
            a = 10;
        // back must be taken before Refine moves the block point away from the hit.
        const Vec3 back{B_.X - a * uz_.x, B_.Y - a * uz_.y, B_.Z - a * uz_.z};
        const int64_t k0 = k;
        d0 = static_cast<float>(k0 * dz_ + zmin_);
        Refine(d0);
        // The neighbours lie one pixel lower in x and then in y, and each is marched only when the
        // ray before it hit.
        SetPoint({back.x - ux_.x, back.y - ux_.y, back.z - ux_.z});
        k = k0 - a;
        if (March(k, n)) {
            d1 = static_cast<float>(k * dz_ + zmin_);
            Refine(d1);
            SetPoint({back.x - uy_.x, back.y - uy_.y, back.z - uy_.z});
            k = k0 - a;
            if (March(k, n)) {
                d2 = static_cast<float>(k * dz_ + zmin_);
                Refine(d2);
            }
        }
    }
}

uint32_t TQuatThread::LitColour(float px, float py, float d0, float d1, float d2) const
{
    if (testFaults_)
        FpClearFaults();
    const uint32_t c = Shade(px, py, d0, d1, d2);
    // A fault in the lighting (a light on the surface point) costs this sample, not the render.
    if (testFaults_ && FpFaultRaised())
        return ambient1_;
    return c;
}

uint32_t TQuatThread::Shade(float px, float py, float d0, float d1, float d2) const
{
    // The normal from the depths of the two neighbouring rays.
    float N[3] = {static_cast<float>((d1 - d0) * dy_), static_cast<float>((d2 - d0) * dx_),
                  static_cast<float>(dx_ * dy_)};
    // N is the cross product (-dx, 0, d1 - d0) x (0, -dy, d2 - d0) of the steps to the neighbour
    // points.
    const double nl = std::sqrt(static_cast<double>(N[0]) * N[0] + static_cast<double>(N[1]) * N[1] +
                                static_cast<double>(N[2]) * N[2]);
    for (float &c : N)
        c = static_cast<float>(c / nl);

    // The lit point in the unrotated camera frame, and the direction from the camera to it.
    const double P[3] = {xmin_ + px * dx_, ymin_ + py * dy_, d0};
    const double W = static_cast<double>(job_.ViewW);
    // The z part is W + d0, so the camera stands at (ViewX, ViewY, -ViewW).
    double V[3] = {P[0] - static_cast<double>(job_.ViewX), P[1] - static_cast<double>(job_.ViewY), W + d0};
    const double vl = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    for (double &c : V)
        c /= vl;

    double D[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
    for (int l = 0; l < 4; ++l) {
        const TLightSource &light = job_.Lights[l];
        // A skipped light, or one behind the surface (d < 0), leaves 0 in D and S.
        if (l > 0 && !light.Enabled)
            continue;
        float L[3] = {static_cast<float>(P[0] - light.X), static_cast<float>(P[1] - light.Y),
                      static_cast<float>(P[2] - light.Z)};
        const double dist = std::sqrt(static_cast<double>(L[0]) * L[0] + static_cast<double>(L[1]) * L[1] +
                                      static_cast<double>(L[2]) * L[2]);
        for (float &c : L)
            c = static_cast<float>(c / dist);
        const double ln = static_cast<double>(L[0]) * N[0] + static_cast<double>(L[1]) * N[1] +
                          static_cast<double>(L[2]) * N[2];
        // With exponent 1, distance 2 and a dot product of 0.8, d is 0.4.
        const double d = ln / std::pow(dist, static_cast<double>(light.Exponent));
        if (d < 0)
            continue;
        // t compares V with L mirrored about the normal. Only a negative t counts, and its 64th
        // power is positive.
        double t = 0;
        for (int c = 0; c < 3; ++c)
            t += V[c] * (L[c] - 2 * ln * N[c]);
        double s = 0;
        if (t < 0) {
            s = t;
            for (int q = 0; q < 6; ++q)
                s *= s; // t^64
        }
        D[l] = d;
        S[l] = s;
    }

    const TLightSource *Ls = job_.Lights;
    double K[3], T[3], spec[3];
    for (int ch = 0; ch < 3; ++ch) {
        double sumDiffuse = 0, sumSpecular = 0;
        for (int l = 0; l < 4; ++l) {
            sumDiffuse += Ls[l].Diffuse[ch] * D[l];
            sumSpecular += Ls[l].Specular[ch] * S[l];
        }
        T[ch] = Ls[0].Ambient[ch] + sumDiffuse + sumSpecular;
        spec[ch] = sumSpecular;
        // K pulls a channel whose sum passes 255 back to about 255 and leaves the others at 1; T =
        // 510 gives K about 0.5.
        K[ch] = 255 / (std::fabs(T[ch]) + 0.0001);
        if (K[ch] > 1)
            K[ch] = 1;
    }

    const int32_t mm = B_.MergeMode;
    // mm & 15 maps 17..32 to 1..15 and 0 with the bases swapped, so 20 acts as mode 4 swapped and
    // 32 as mode 0 swapped.
    const bool merge = (mm >= 1 && mm <= 15) || (mm >= 17 && mm <= 32);
    uint32_t out[3];
    if (!merge) {
        // Plain sum (0 and 16, and any mode outside the list).
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = RoundByte(static_cast<float>(K[ch] * T[ch]));
    } else {
        uint32_t c[4];
        int32_t bright[4];
        for (int l = 0; l < 4; ++l) {
            uint32_t v[3];
            for (int ch = 0; ch < 3; ++ch)
                v[ch] = RoundByte(Ls[l].Diffuse[ch] * D[l] * K[ch]);
            c[l] = Pack(v[0], v[1], v[2]);
            // The weights 77, 150 and 29 on R, G and B sum to 256. Skipped lights give black and
            // brightness 0 but still take part in the blends.
            bright[l] = 77 * static_cast<int32_t>(v[2]) + 150 * static_cast<int32_t>(v[1]) +
                        29 * static_cast<int32_t>(v[0]);
        }
        const int32_t mode = mm & 15;
        const float alpha = static_cast<float>(B_.MergeModeAlpha * 0.1);
        const bool opposite = mm >= 17;
        uint32_t m;
        // Which colour is the base depends on light 1's brightness against each other light.
        const auto blend = [&](bool firstIsBase, uint32_t first, uint32_t second) {
            if (opposite)
                firstIsBase = !firstIsBase;
            return firstIsBase ? BlendColor(mode, first, second, alpha) : BlendColor(mode, second, first, alpha);
        };
        // Lights 2 to 4 are folded in one by one, and each base choice still compares them with
        // light 1.
        m = blend(bright[0] > bright[1], c[0], c[1]);
        m = blend(bright[0] > bright[2], m, c[2]);
        m = blend(bright[0] > bright[3], m, c[3]);
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = RoundByte(K[ch] * Ls[0].Ambient[ch] + Channel(m, ch) + K[ch] * spec[ch]);
    }
    return Pack(out[0], out[1], out[2]);
}

uint32_t TQuatThread::RenderPixel(float px, float py)
{
    // The pattern's offsets are in units of delta_. The weighted sums are divided by 3 in mode 1
    // and by 4 in mode 2; other modes keep the sum as it is.
    const TMandelThread::SamplePattern &pat = TMandelThread::PatternOf(job_.AntialiasMode);
    if (pat.Count == 1)
        return Sample(px, py);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < pat.Count; ++i) {
        const uint32_t c = Sample(static_cast<float>(px + pat.Dx[i] * delta_),
                                  static_cast<float>(py + pat.Dy[i] * delta_));
        for (int ch = 0; ch < 3; ++ch)
            sum[ch] += pat.Weight[i] * Channel(c, ch);
    }
    const double scale = job_.AntialiasMode == 1 ? 1.0 / 3 : job_.AntialiasMode == 2 ? 0.25 : 1.0;
    return Pack(RoundByte(sum[0] * scale), RoundByte(sum[1] * scale), RoundByte(sum[2] * scale));
}

void TQuatThread::StorePixel(int32_t column, int32_t row, uint32_t colour)
{
    const TRenderTarget &T = Target();
    // Rows are stored bottom-up: at 400 x 300, row 0, column 0 starts at 299 * 400 * 3 = 358800,
    // and the colour buffer uses the same offset.
    const size_t at = (static_cast<size_t>(h4_ - 1 - row) * static_cast<size_t>(w4_) + column) * 3;
    if (T.HoldsBytesPerPixel(3)) {
        uint8_t *kept = reinterpret_cast<uint8_t *>(T.FloatData) + at;
        kept[0] = static_cast<uint8_t>(colour);
        kept[1] = static_cast<uint8_t>(colour >> 8);
        kept[2] = static_cast<uint8_t>(colour >> 16);
    }
    uint32_t c = job_.Levels.ApplyLevels(colour);
    c = job_.Texture.MergePixel(column, row, c, paletteInfinity_);
    uint8_t *p = T.Bits + at;
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c >> 16);
}

void TQuatThread::Compute()
{
    const TRenderTarget &T = Target();
    // A failed Prepare still stores infinityColour_ in every pixel.
    if (!T.Bits || T.StoredWidth <= 0 || T.StoredHeight <= 0 || !job_.Palette)
        return;
    const bool ok = Prepare();
    const int width = T.Width > 0 ? T.Width : 1;
    for (int32_t c = 0; c < w4_; ++c) {
        for (int32_t r = 0; r < h4_; ++r) {
            uint32_t colour = infinityColour_;
            if (ok) {
                const float px = static_cast<float>(c + ox_);
                // py counts upward, so row 0 takes the top of the window.
                const float py = static_cast<float>(h4_ - 1 - r + oy_);
                colour = RenderPixel(px, py);
            }
            StorePixel(c, r, colour);
            if (Terminated())
                return;
        }
        // When there is no panel, every eighth column posts progress in per mille of T.Width (at
        // least 1): column 200 of 400 posts 500.
        if (c % 2 == 0) {
            Column = c;
            if (T.Panel)
                ColumnDone();
            else if (c % 8 == 0 && T.NotifyWindow)
                PostProgress(RoundToInt64(c * 1000.0L / width), Stage());
        }
    }
}
