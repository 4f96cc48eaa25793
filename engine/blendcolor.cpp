#include "engine/blendcolor.h"

#include <cmath>

const char *const BlendModeNames[kBlendModeCount] = {
    "0. Normal",  "1. Multiply", "2. Screen",    "3. Overlay",    "4. Hard light",
    "5. Darken",  "6. Lighten",  "7. Soft light", "8. Difference", "9. Exception"};

namespace {

// Products of channels are formed as integers and scaled by 1/255 in extended precision.
constexpr long double kInv255 = 1.0L / 255.0L;

// Round half to even (the default rounding mode, which the program never changes; rintl is
// one instruction where nearbyintl saves and restores the floating-point environment) and keep
// the result a channel value.
inline int ToChannel(long double v)
{
    v = std::rintl(v);
    if (!(v >= 0.0L)) // negative or NaN
        return 0;
    if (v > 255.0L)
        return 255;
    return static_cast<int>(v);
}

// (1 - a) x b + a x v, rounded, capped.
inline int Mix(int b, long double v, long double a)
{
    return ToChannel((1.0L - a) * b + a * v);
}

} // namespace

int BlendChannel(int32_t mode, int b, int t, float alpha)
{
    const long double a = alpha;
    switch (mode) {
    case bmNormal:
        return Mix(b, t, a);
    case bmMultiply:
        return Mix(b, static_cast<long double>(b * t) * kInv255, a);
    case bmScreen: {
        const long double q = std::rintl(static_cast<long double>((255 - b) * (255 - t)) * kInv255);
        return Mix(b, 255.0L - q, a);
    }
    case bmOverlay:
    case bmHardLight: {
        const bool low = (mode == bmOverlay) ? b < 128 : t < 128;
        double v;
        if (low)
            v = static_cast<double>(static_cast<long double>(2 * b * t) * kInv255);
        else
            v = static_cast<double>(255.0L - static_cast<long double>(2 * (255 - b) * (255 - t)) * kInv255);
        return Mix(b, v, a);
    }
    case bmDarken:
        return t < b ? ToChannel((1.0L - a) * b + a * t) : b;
    case bmLighten:
        return t > b ? ToChannel((1.0L - a) * b + a * t) : b;
    case bmSoftLight: {
        const double g = t * 0.5 + 64;
        double v;
        if (b < 128)
            v = static_cast<double>(static_cast<long double>(2 * b) * g * kInv255);
        else
            v = static_cast<double>(255.0L - (255.0L - g) * 2 * (255 - b) * kInv255);
        return Mix(b, v, a);
    }
    case bmDifference:
        // Alpha scales only the layer: no (1 - a) term.
        return ToChannel(std::fabs(static_cast<long double>(b) - a * t));
    case bmException: {
        const int s = (std::abs(2 * b - 255) * t) / 255;
        const int v = b <= 128 ? b + s : b - s;
        return Mix(b, v, a);
    }
    default:
        return b;
    }
}

uint32_t BlendColor(int32_t mode, uint32_t base, uint32_t layer, float alpha)
{
    if (mode < 0 || mode >= kBlendModeCount)
        return base;
    const int r = BlendChannel(mode, (base >> 16) & 0xFF, (layer >> 16) & 0xFF, alpha);
    const int g = BlendChannel(mode, (base >> 8) & 0xFF, (layer >> 8) & 0xFF, alpha);
    const int b = BlendChannel(mode, base & 0xFF, layer & 0xFF, alpha);
    return (base & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
