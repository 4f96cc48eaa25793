// The palette colour function: three pixel values to one colour. Runs for every sample of
// every pixel: no allocation, no locks, no text.
#include "engine/fpal.h"

#include "platform/numeric.h"

#include <cfloat>
#include <cmath>

namespace {

using LD = long double;

constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kTwoPi = 2 * kPi;

// Sine and cosine of arguments the processor cannot reduce (2^63 and more) give 0. The
// arguments are formed in extended precision; the functions themselves are evaluated in double
// precision (the extended library routines are an order of magnitude slower, and the results
// are scaled to at most 255 and rounded, where the difference never shows).
inline LD Sin0(LD x) { return TrigOutOfRange(x) ? 0.0L : std::sin(static_cast<double>(x)); }
inline LD Cos0(LD x) { return TrigOutOfRange(x) ? 0.0L : std::cos(static_cast<double>(x)); }

// Logarithm and arctangent for results that are stored as 32-bit floats: double precision is
// ample. Arguments beyond the double range (only from fourth powers) keep the extended routine.
inline LD Ln(LD x) { return x < 1e300L ? std::log(static_cast<double>(x)) : std::log(x); }
inline LD Atan(LD x) { return std::atan(static_cast<double>(x)); }

// Round half to even (the default rounding mode) of a value known to fit 64 bits.
inline int64_t RoundFit(LD x)
{
#if defined(__x86_64__) || defined(__i386__)
    int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
#else
    return std::llrint(x);
#endif
}

// A fault in the colour function makes the pixel's colour the infinity colour, as a trap would.
// With finite inputs the only operations that can fault are conversions to integers out of
// range, stores of intermediates beyond the 32-bit float range and a division by a zero limit;
// each is tested where it happens, so no floating-point flags are read on this path.
struct Guard
{
    bool fault = false;

    // Round half to even to a 64-bit integer.
    int64_t Round(LD x)
    {
        if (!(std::fabs(x) < 9.2e18L)) {
            fault = true;
            return 0;
        }
        return RoundFit(x);
    }
    int64_t Trunc(LD x)
    {
        if (!(std::fabs(x) < 9.2e18L)) {
            fault = true;
            return 0;
        }
        return static_cast<int64_t>(x);
    }
    // Storing an intermediate as a 32-bit float.
    float Store(LD x)
    {
        float f = static_cast<float>(x);
        if (std::isinf(f) && !std::isinf(x))
            fault = true;
        return f;
    }
};

inline uint8_t ByteOf(int64_t v) { return static_cast<uint8_t>(v & 0xFF); }

// A triangle wave of period 512 between 0 and 255.
inline int Tri(int64_t x)
{
    const int y = static_cast<int>(x & 511);
    return y <= 255 ? y : 511 - y;
}

inline float MapIteration(int32_t mode, float v, LD M, Guard &g)
{
    switch (mode) {
    case 1:
        return g.Store(std::sqrt(std::fabs(v * M)));
    case 2:
        if (M == 0) {
            g.fault = true;
            return 0;
        }
        return g.Store(std::fabs(M * Ln(std::fabs(v / M) + 1e-24L)));
    case 3:
        return g.Store(M * Sin0(kPi * v / 90));
    case 4:
        return g.Store(M * Sin0(kPi * v / 180));
    case 5:
        return g.Store(M * Cos0(kPi * v / 90));
    case 6:
        if (std::fabs(v) < 0.01L)
            return 90.0f;
        return g.Store(Atan(M / v) * 180 / kPi);
    case 7:
        return g.Store(static_cast<LD>(v) * v / 4);
    case 8: {
        const LD v4 = static_cast<LD>(v) * v * v * v;
        return g.Store(Ln(v4 + 1e-24L));
    }
    default:
        return v;
    }
}

inline int Clamp255(int64_t c) { return c < 0 ? 0 : c > 255 ? 255 : static_cast<int>(c); }

// The mix of the types 8 to 11.
inline void Mix(LD u1, LD u2, LD u3, int &R, int &G, int &B, Guard &g)
{
    R = ByteOf(g.Round(79 * u1 + 32 * u2 + 16 * u3) + 127);
    G = ByteOf(g.Round(16 * u1 + 79 * u2 + 32 * u3) + 127);
    B = ByteOf(g.Round(32 * u1 + 16 * u2 + 79 * u3) + 127);
}

inline LD Frac(LD x) { return x - std::trunc(x); }

} // namespace

void TFPal::CurveColor(int hR, int hG, int hB, TPalColor &out) const
{
    const int h[3] = {hR, hG, hB};
    const std::array<CurveTerms, 3> *terms =
        PaletteType == ptParabola ? &parabolaTerms_ : PaletteType == ptSquare ? &squareTerms_ : &linearTerms_;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const LD hv = h[i];
        float f;
        switch (IterChanging) {
        case 1: f = static_cast<float>(std::sqrt(hv) / 8); break;
        case 2: f = static_cast<float>(Ln(hv + 1e-24L) / 4.158883L); break;
        case 3: f = static_cast<float>(std::sin(static_cast<double>(kPi * hv / 128))); break;
        case 4: f = static_cast<float>(std::sin(static_cast<double>(kPi * hv / 64))); break;
        case 5: f = static_cast<float>(std::cos(static_cast<double>(kPi * hv / 128))); break;
        case 6: f = static_cast<float>(Atan(hv)); break;
        case 7: f = static_cast<float>((hv / 64) * (hv / 64)); break;
        case 8: f = static_cast<float>((hv / 64) * (hv / 64) * (hv / 64)); break;
        default: f = static_cast<float>(hv / 64); break;
        }
        const CurveTerms &t = (*terms)[size_t(i)];
        const LD F = f;
        LD v;
        if (PaletteType == ptParabola)
            v = t.C + static_cast<LD>(t.A) * (F * F - F);
        else if (PaletteType == ptSquare)
            v = t.C + std::sqrt(std::fabs(F)) * t.B;
        else
            v = t.C + F * t.B;
        c[i] = ByteOf(RoundFit(v));
    }
    out = PalColorRGB(c[0], c[1], c[2]);
}

void TFPal::GetColor(TPalColor &out, float V1, float V2, float V3, float limit) const
{
    // 1. Infinity test on the 32-bit sum; values that are not finite never reach a table.
    const float sum = V1 + V2 + V3;
    if (sum == 0.0f || !std::isfinite(V1) || !std::isfinite(V2) || !std::isfinite(V3) || !std::isfinite(limit)) {
        out = InfinityColor;
        return;
    }

    // 2. The rest runs guarded.
    Guard g;
    const LD M = limit;
    const int32_t type = PaletteType;

    // 3. Iteration mapping: for the standard, formula and gradient types only (the curve types
    // map inside CurveColor; the types without a colour function map nothing).
    const bool mapped = type == 0 || (type >= 4 && type <= 11) || type == ptGradient;
    if (mapped && IterChanging != 0) {
        V1 = MapIteration(IterChanging, V1, M, g);
        V2 = MapIteration(IterChanging, V2, M, g);
        V3 = MapIteration(IterChanging, V3, M, g);
    }

    // 4. Colour function of the palette type.
    int R = 128, G = 128, B = 128;
    const LD SR = RedStep, SG = GreenStep, SB = BlueStep;
    const LD HR = RedShift, HG = GreenShift, HB = BlueShift;
    switch (type) {
    case 0:
        R = Tri(g.Round(SR * V1) + RedShift);
        G = Tri(g.Round(SG * V2) + GreenShift);
        B = Tri(g.Round(SB * V3) + BlueShift);
        break;
    case 1:
    case 2:
    case 3: {
        int h[3];
        const float V[3] = {V1, V2, V3};
        for (int i = 0; i < 3; ++i) {
            const int64_t k = g.Round(V[i]);
            int hv = static_cast<int>(k & 63);
            if (k & 64)
                hv = 63 - hv;
            h[i] = hv;
        }
        if (g.fault)
            break;
        TPalColor c;
        CurveColor(h[0], h[1], h[2], c);
        R = c.r;
        G = c.g;
        B = c.b;
        break;
    }
    case 4: {
        const LD c001 = 0.01f, tp = 6.2831855f, k127 = 127.0f, inv255 = 1.0f / 255.0f;
        R = ByteOf(g.Round(k127 + k127 * Sin0(tp * (SR * (k127 + k127 * Sin0(-tp * Cos0(c001 * V1))) + HR) * inv255)));
        G = ByteOf(g.Round(k127 + k127 * Cos0(tp * (SG * (k127 - k127 * Sin0(tp * Sin0(c001 * V2))) + HG) * inv255)));
        B = ByteOf(g.Round(k127 - k127 * Sin0(tp * (SB * (k127 + k127 * Sin0(tp * Sin0(c001 * V3))) + HB) * inv255)));
        break;
    }
    case 5: {
        const float a1 = g.Store((0.001L * V1 + 0.001L * V3) / 2);
        const float a2 = g.Store((0.001L * V2 + 0.001L * V3) / 2);
        const float a3 = g.Store(0.001L * V3);
        R = ByteOf(g.Round(127 - 127 * Sin0(kTwoPi * (SR * (127 + 127 * Sin0(kTwoPi * a1)) + HR) / 255)));
        G = ByteOf(g.Round(127 + 127 * Sin0(kTwoPi * (SG * (127 - 127 * Sin0(kTwoPi * a2)) + HG) / 255)));
        B = ByteOf(g.Round(127 - 127 * Cos0(kTwoPi * (SB * (127 + 127 * Cos0(kTwoPi * a3)) + HB) / 255)));
        break;
    }
    case 6: {
        const float a1 = g.Store((0.0001L * V1 + 0.0001L * V3) / 2);
        const float a2 = g.Store((0.0001L * V2 + a1) / 2);
        const float a3 = g.Store(0.0001L * V3);
        const float pR = g.Store(127 - 127 * Sin0(kTwoPi * (SR * (127 + 127 * Sin0(kTwoPi * a1)) + HR) / 255));
        const float pG = g.Store(127 + 127 * Sin0(kTwoPi * (SG * (127 - 127 * Sin0(kTwoPi * a2)) + HG) / 255));
        const float pB = g.Store(127 + 127 * Sin0(kTwoPi * (SB * (127 + 127 * Sin0(kTwoPi * a3)) + HB) / 255));
        R = Tri(g.Round(SR * pR) + RedShift);
        G = Tri(g.Round(SG * pG) + GreenShift);
        B = Tri(g.Round(SB * pB) + BlueShift);
        break;
    }
    case 7: {
        const float w = g.Store(kTwoPi / 1000);
        const float s1 = g.Store(Sin0(w * static_cast<LD>(V1)));
        const float s2 = g.Store(Sin0(w * static_cast<LD>(V2)));
        const float s3 = g.Store(-Sin0(w * static_cast<LD>(V3)));
        const float a1 = g.Store(std::sqrt(static_cast<LD>(s1) * s1 + static_cast<LD>(s3) * s3));
        const float a2 = g.Store(std::sqrt(static_cast<LD>(s2) * s2 + static_cast<LD>(s3) * s3));
        const float a3 = g.Store(std::sqrt(static_cast<LD>(a1) * a1 + static_cast<LD>(a2) * a2));
        const float p = g.Store(127 - 127 * Cos0(kPi * (SR * (127 + 127 * Sin0(kTwoPi * a1)) + HR) / 255));
        const float q = g.Store(127 + 127 * Cos0(kPi * (SG * (127 - 127 * Cos0(kTwoPi * a2)) + HG) / 255));
        const float r = g.Store(127 + 127 * Sin0(kPi * (SB * (127 - 127 * Sin0(kTwoPi * a3)) + HB) / 255));
        const LD pq = (static_cast<LD>(p) + q) / 2, pr = (static_cast<LD>(p) + r) / 2;
        R = ByteOf(g.Round(pq));
        B = ByteOf(g.Round(pr));
        G = ByteOf(g.Round((pq + q + pr) * 0.33L));
        break;
    }
    case 8: {
        const float w = g.Store(kTwoPi / 1000);
        const float s1 = g.Store(Sin0(w * static_cast<LD>(V1)));
        const float s2 = g.Store(-Sin0(w * static_cast<LD>(V2)));
        const float s3 = g.Store(Sin0(w * static_cast<LD>(V3)));
        const float a1 = g.Store(std::sqrt(static_cast<LD>(s1) * s1 + 1e-12L + static_cast<LD>(s3) * s3));
        const float a2 = g.Store(std::sqrt(static_cast<LD>(s2) * s2 + 1e-12L + static_cast<LD>(s3) * s3));
        const float a3 = g.Store(std::sqrt(static_cast<LD>(a1) * a1 + 1e-12L + static_cast<LD>(a2) * a2));
        const float u1 = g.Store(Sin0(kPi * (SR * (127 + 127 * Cos0(kTwoPi * a1)) + HR) / 255));
        const float u2 = g.Store(Cos0(kPi * (SG * (127 + 127 * Sin0(kTwoPi * a2)) + HG) / 255));
        const float u3 = g.Store(Sin0(kPi * (SB * (127 - 127 * Cos0(kTwoPi * a3)) + HB) / 255));
        Mix(u1, u2, u3, R, G, B, g);
        break;
    }
    case 9: {
        const LD sR = int16_t(RedStep), sG = int16_t(GreenStep), sB = int16_t(BlueStep);
        const LD hR = int16_t(RedShift), hG = int16_t(GreenShift), hB = int16_t(BlueShift);
        const float u1 = g.Store(Cos0(hR / 180 + kPi * sR * Sin0(kPi * V1 / 180)));
        const float u2 = g.Store(-Sin0(hG / 180 + kPi * sG * Cos0(kPi * V2 / 180)));
        const float u3 = g.Store(Cos0(hB / 180 + kPi * sB * Sin0(kPi * V3 / 180)));
        Mix(u1, u2, u3, R, G, B, g);
        break;
    }
    case 10: {
        const LD sR = int16_t(RedStep), sG = int16_t(GreenStep), sB = int16_t(BlueStep);
        const LD hR = int16_t(RedShift), hG = int16_t(GreenShift), hB = int16_t(BlueShift);
        const float u1 = g.Store(Sin0(hR / 360 - kPi * sR * Cos0(kPi * V1 / 180)));
        const float u2 = g.Store(Cos0(hG / 360 - kPi * sG * Sin0(kPi * V2 / 180)));
        const float u3 = g.Store(-Sin0(hB / 360 + kPi * sB * Cos0(kPi * V3 / 180)));
        Mix(u1, u2, u3, R, G, B, g);
        break;
    }
    case 11: {
        const float u1 = g.Store(-Sin0((Cos0(kPi * V1 / 180) + Sin0(kPi * V2 / 180)) * kPi * SR + HR / 360));
        const float u2 = g.Store(Cos0((-Sin0(kPi * V2 / 180) - Cos0(kPi * V3 / 180)) * kPi * SG + HG / 360));
        const float u3 = g.Store(-Sin0((Cos0(kPi * V3 / 180) + Sin0(kPi * u1 / 180)) * kPi * SB + HB / 360));
        Mix(u1, u2, u3, R, G, B, g);
        break;
    }
    case 99: {
        float V[3] = {V1, V2, V3};
        for (float &v : V)
            if (std::fabs(v) > 1e6f)
                v = 1e6f;
        switch (UFmappingMode) {
        case 0: V[1] = V[2] = V[0]; break;
        case 1: V[0] = V[2] = V[1]; break;
        case 2: V[0] = V[1] = V[2]; break;
        case 3: V[0] = V[1] = V[2] = g.Store((77.0L * V[0] + 150.0L * V[1] + 29.0L * V[2]) / 255); break;
        default: break;
        }
        int c[3];
        for (int i = 0; i < 3; ++i) {
            const LD x = static_cast<LD>(V[i]) * UFDensity / 360;
            int64_t n = g.Trunc(360 * Frac(x));
            if (g.fault)
                break;
            if (NewUFpalette) {
                while (n < 0)
                    n += 360;
                while (n > 360)
                    n -= 360;
            } else if (n < 0) {
                n = 0; // the older form has no entries below 0: hold the first one
            }
            if (n > kGradientSize - 2)
                n = kGradientSize - 2;
            const TPalColor &e0 = Gradient[size_t(n)];
            const TPalColor &e1 = Gradient[size_t(n + 1)];
            const int g0 = i == 0 ? e0.r : i == 1 ? e0.g : e0.b;
            const int g1 = i == 0 ? e1.r : i == 1 ? e1.g : e1.b;
            c[i] = ByteOf(g.Round(g0 + Frac(V[i]) * (g1 - g0)));
        }
        if (g.fault)
            break;
        R = c[0];
        G = c[1];
        B = c[2];
        break;
    }
    default:
        break;
    }

    if (g.fault) {
        out = InfinityColor;
        return;
    }

    // 5. Channel order, then the inverted forms.
    int r = R, gg = G, b = B;
    switch (ColorOrder) {
    case 1: case 7: r = R; gg = B; b = G; break;
    case 2: case 8: r = G; gg = R; b = B; break;
    case 3: case 9: r = G; gg = B; b = R; break;
    case 4: case 10: r = B; gg = R; b = G; break;
    case 5: case 11: r = B; gg = G; b = R; break;
    default: break;
    }
    if (ColorOrder >= 6) {
        r = 255 - r;
        gg = 255 - gg;
        b = 255 - b;
    }

    // 6. Contrast and brightness.
    if (Contrast != 0 || Brightness != 0) {
        const int64_t k = Contrast, br = Brightness;
        r = Clamp255(r + (r - 128) * k / 128 + br);
        gg = Clamp255(gg + (gg - 128) * k / 128 + br);
        b = Clamp255(b + (b - 128) * k / 128 + br);
    }

    // 7. Saturation, compared as an unsigned number.
    const uint32_t sat = static_cast<uint32_t>(Saturation);
    if (sat < 100) {
        const float s = static_cast<float>(1 - Saturation * 0.01L);
        const int grey = (77 * r + 150 * gg + 29 * b) >> 8;
        const LD ks = 1 - static_cast<LD>(s), gs = static_cast<LD>(s) * grey;
        auto desat = [&](int c) {
            const int64_t v = RoundFit(ks * c + gs);
            return v > 255 ? 255 : static_cast<int>(v);
        };
        r = desat(r);
        gg = desat(gg);
        b = desat(b);
    } else if (sat > 100) {
        const int grey = r / 3 + gg / 3 + b / 3;
        auto sat3 = [&](int c) {
            LD v = grey + static_cast<LD>(int64_t(c - grey) * Saturation) * 0.01L;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            return static_cast<int>(RoundFit(v));
        };
        r = sat3(r);
        gg = sat3(gg);
        b = sat3(b);
    }

    // 8. Stored as B, G, R.
    out = PalColorRGB(r, gg, b);
}
