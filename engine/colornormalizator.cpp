/*
 * Implements the level operations of TColorNormalizator: resetting, deriving each channel's scale
 * from its low and high levels, picking low and high from the per-channel histograms of an image,
 * and the fixed 49-byte stream form. AutoLevels expects a Reset before it, because a channel whose
 * histogram never passes its threshold keeps its previous low and high. UpdateScales must follow
 * any change to the levels, since ApplyLevels uses the stored scales.
 */
#include "engine/colornormalizator.h"

#include "platform/binstream.h"

#include <algorithm>

#include <cmath>

void TColorNormalizator::Reset()
{
    Active = false;
    LowR = LowG = LowB = 0;
    MidR = MidG = MidB = 128;
    HighR = HighG = HighB = 255;
}

static float ScaleOf(int32_t low, int32_t high)
{
    if (high == low)
        return 255.0f;
    // The difference is taken in 64 bits, so extreme levels cannot overflow it; low 10 and high
    // 200 give 255 / 190, about 1.342.
    return static_cast<float>(255.0L / (static_cast<int64_t>(high) - low));
}

void TColorNormalizator::UpdateScales()
{
    ScaleR = ScaleOf(LowR, HighR);
    ScaleG = ScaleOf(LowG, HighG);
    ScaleB = ScaleOf(LowB, HighB);
}

void TColorNormalizator::AutoLevels(int32_t rowLength, int32_t rowCount, const uint8_t *pixels)
{
    if (!Active)
        return;
    uint64_t hist[3][256] = {}; // B, G, R
    // A null or empty image leaves every count zero, so pick changes nothing and the levels stay
    // as they were.
    if (pixels && rowLength > 0 && rowCount > 0) {
        const size_t n = static_cast<size_t>(rowLength) * static_cast<size_t>(rowCount);
        for (size_t i = 0; i < n; ++i) {
            ++hist[0][pixels[3 * i + 0]];
            ++hist[1][pixels[3 * i + 1]];
            ++hist[2][pixels[3 * i + 2]];
        }
    }
    // Low is the smallest value above 0 counted more than 50 times, high the largest; value 0 is
    // never picked, and a channel with no such value keeps its levels.
    auto pick = [](const uint64_t *h, int32_t &low, int32_t &high) {
        for (int v = 1; v <= 255; ++v)
            if (h[v] > 50) {
                low = v;
                break;
            }
        for (int v = 255; v >= 1; --v)
            if (h[v] > 50) {
                high = v;
                break;
            }
    };
    pick(hist[0], LowB, HighB);
    pick(hist[1], LowG, HighG);
    pick(hist[2], LowR, HighR);
    UpdateScales();
}

void TColorNormalizator::SaveToStream(BinWriter &w) const
{
    w.boolean(Active);
    for (int32_t v : {LowR, MidR, HighR, LowG, MidG, HighG, LowB, MidB, HighB})
        w.i32(v);
    w.f32(ScaleR);
    w.f32(ScaleG);
    w.f32(ScaleB);
}

void TColorNormalizator::LoadFromStream(BinReader &r)
{
    r.require(kStreamSize); // all or nothing
    Active = r.boolean();
    // Levels are channel values: a damaged stream cannot bring in values outside 0..255.
    for (int32_t *v : {&LowR, &MidR, &HighR, &LowG, &MidG, &HighG, &LowB, &MidB, &HighB})
        *v = std::clamp(r.i32(), 0, 255);
    // The scales are taken as stored, not recomputed from the clamped levels; Level maps a
    // negative or NaN scale to 0.
    ScaleR = r.f32();
    ScaleG = r.f32();
    ScaleB = r.f32();
}
