#pragma once
// A document's colour levels: each channel stretched between a low and a high level.
// Applied after the palette and before the texture. A plain value type: a render works on its
// own copy taken when it starts (documents stop their render before they change the levels).
#include <cmath>
#include <cstdint>

class BinReader;
class BinWriter;

class TColorNormalizator
{
public:
    bool Active = false;
    int32_t LowR = 0, MidR = 128, HighR = 255;
    int32_t LowG = 0, MidG = 128, HighG = 255;
    int32_t LowB = 0, MidB = 128, HighB = 255;
    float ScaleR = 255.0f, ScaleG = 255.0f, ScaleB = 255.0f; // 255 / (High - Low)

    static constexpr int kStreamSize = 49;

    // Active false, every Low 0, Mid 128, High 255; the scales stay as they are.
    void Reset();
    // Each scale 255 / (High - Low), or 255 where High equals Low.
    void UpdateScales();
    // Low and High of each channel from the histograms of a 24-bit image of rowLength x
    // rowCount pixels (B, G, R, rows back to back); nothing when Active is false.
    void AutoLevels(int32_t rowLength, int32_t rowCount, const uint8_t *pixels);
    // A colour value (B low byte) through the levels; unchanged when Active is false.
    uint32_t ApplyLevels(uint32_t colour) const
    {
        if (!Active)
            return colour;
        return (colour & 0xFF000000u) | (uint32_t(Level((colour >> 16) & 0xFF, LowR, HighR, ScaleR)) << 16) |
               (uint32_t(Level((colour >> 8) & 0xFF, LowG, HighG, ScaleG)) << 8) |
               uint32_t(Level(colour & 0xFF, LowB, HighB, ScaleB));
    }
    // Copies Active and the twelve levels and scales.
    void Assign(const TColorNormalizator &source) { *this = source; }

    // The 49-byte stream form: Active, Low/Mid/High of R, G, B (int32), ScaleR/G/B (float32).
    void SaveToStream(BinWriter &w) const;
    void LoadFromStream(BinReader &r);

    bool operator==(const TColorNormalizator &) const = default;

    // One channel: 0 at or below low, 255 at or above high, else (c - low) x scale rounded.
    static int Level(int c, int32_t low, int32_t high, float scale)
    {
        if (c <= low)
            return 0;
        if (c >= high)
            return 255;
        const long double v = std::rintl(static_cast<long double>(c - low) * scale);
        if (!(v >= 0.0L)) // a damaged scale (negative or NaN) from a stream
            return 0;
        return v > 255.0L ? 255 : static_cast<int>(v);
    }
};
