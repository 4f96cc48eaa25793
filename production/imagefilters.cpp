/*
 * Implements the convolution pass and the in-place adjustments declared in the header.
 * ApplyImageFilters first convolves into a new buffer, then runs each adjustment whose setting
 * differs from neutral on that copy. ToByte is the shared step that limits and rounds every
 * result. Sharpen and blur both go through TowardsMean, which reads 3 x 3 block means from
 * BlockMeans. Convolve clamps samples to the shown picture, while BlockMeans and the sponge clamp
 * only to the stored buffer.
 */
#include "production/imagefilters.h"

#include "production/texturegen.h"

#include <algorithm>
#include <cmath>

namespace {

// Limits to 0..255 and rounds; the negated test also sends NaN to 0. Under the default rounding
// mode, nearbyint rounds halves to even, so 126.5 gives 126 and 127.5 gives 128.
uint8_t ToByte(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(std::nearbyint(v));
}

// The 3 x 3 block mean of every channel, with the stored buffer's edges repeated outwards.
std::vector<double> BlockMeans(const TImageBuffer &img)
{
    // Holds one double per byte, in the same order as bgr, so TowardsMean can pair mean[i] with
    // bgr[i].
    std::vector<double> mean(img.bgr.size());
    const int32_t w = img.storedWidth, h = img.storedHeight;
    double *out = mean.data();
    for (int32_t y = 0; y < h; ++y) {
        // Row pointers start at column 0 and are clamped into the stored rows. At y = 0 the rows
        // are 0, 0 and 1, so the edge row counts twice.
        const uint8_t *rows[3] = {img.At(0, std::max(y - 1, 0)), img.At(0, y), img.At(0, std::min(y + 1, h - 1))};
        for (int32_t x = 0; x < w; ++x) {
            // Byte offsets of the left, centre and right columns, clamped the same way as the
            // rows.
            const int32_t cols[3] = {std::max(x - 1, 0) * 3, x * 3, std::min(x + 1, w - 1) * 3};
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (const uint8_t *row : rows)
                    for (const int32_t col : cols)
                        sum += row[col + c];
                *out++ = sum / 9.0;
            }
        }
    }
    return mean;
}

// channel := channel + factor (mean - channel) for every channel.
void TowardsMean(TImageBuffer &img, double factor)
{
    // All means are taken from the unchanged image before any write, so no pixel sees a neighbour
    // that was already moved.
    const std::vector<double> mean = BlockMeans(img);
    for (size_t i = 0; i < img.bgr.size(); ++i)
        img.bgr[i] = ToByte(img.bgr[i] + factor * (mean[i] - img.bgr[i]));
}

} // namespace

// The table is built once as a function-local static. The dialog lists the filters in this order,
// so a list row is also the index here.
const std::array<TConvolutionFilter, kConvolutionFilterCount> &ConvolutionFilters()
{
    static const std::array<TConvolutionFilter, kConvolutionFilterCount> filters{{
        {"(None)", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},
        {"Soften", {1, 3, 1, 3, 9, 3, 1, 3, 1}, 25},
        {"Soften (more)", {2, 2, 2, 2, 0, 2, 2, 2, 2}, 16},
        {"Soften (less)", {0, 1, 0, 1, 2, 1, 0, 1, 0}, 6},
        {"Smooth", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
        {"Edge detection", {1, 0, 1, 0, -4, 0, 1, 0, 1}, 1},
        {"Edge enhance (less)", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
        {"Edge enhance (more)", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
        {"Emboss", {-1, 0, 1, -1, 0, 1, -1, 0, 1}, 1},
        {"Relief", {1, -1, -1, 1, 1, -1, 1, 1, -1}, 2},
        {"Prints", {-1, 2, -1, 2, -1, 2, -1, 2, -1}, 4},
        {"Sharpen (low)", {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8},
        {"Diagonal \"shatter\"", {1, 0, 1, 0, 0, 0, 1, 0, 1}, 4},
        {"Fire", {0, 0, 0, 0, 1, 0, 1, 1, 1}, 4},
        {"Blur", {3, 3, 3, 3, 8, 3, 3, 3, 3}, 32},
        {"Horizontal blur", {0, 0, 0, 1, 2, 1, 0, 0, 0}, 4},
        {"Gradient (low)", {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1},
        {"Gradient (high)", {-4, -2, 0, -2, 1, 2, 0, 2, 4}, 1},
        {"Find edges", {1, 1, 1, 1, -2, 1, -1, -1, -1}, 1},
    }};
    return filters;
}

TImageBuffer Convolve(const TImageBuffer &in, const TConvolutionFilter &filter)
{
    // A zero divisor would divide by zero, so such a filter returns the input unchanged, as an
    // invalid buffer does.
    if (!in.IsValid() || filter.divisor == 0)
        return in;
    // Reads come only from in and writes go to out, so each result uses unfiltered neighbours.
    TImageBuffer out = in;
    const int32_t w = in.storedWidth, h = in.storedHeight;
    // The shown picture: columns 0 .. width-1, stored rows h - height .. h - 1.
    const int32_t lastX = in.width - 1, firstY = h - in.height, lastY = h - 1;
    for (int32_t y = 0; y < h; ++y) {
        // The rows below, at and above y, then the columns left, at and right of x.
        const uint8_t *rows[3];
        for (int r = 0; r < 3; ++r)
            rows[r] = in.At(0, std::clamp(y + r - 1, firstY, lastY));
        uint8_t *o = out.At(0, y);
        for (int32_t x = 0; x < w; ++x, o += 3) {
            int32_t cols[3];
            for (int c = 0; c < 3; ++c)
                cols[c] = std::clamp(x + c - 1, 0, lastX) * 3;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int i = 0; i < 9; ++i)
                    sum += filter.k[i] * rows[i / 3][cols[i % 3] + c];
                // The quotient is rounded to float before ToByte, so float precision decides the
                // halves.
                const float v = static_cast<float>(static_cast<double>(sum) / filter.divisor);
                o[c] = ToByte(v);
            }
        }
    }
    return out;
}

void AdjustBrightness(TImageBuffer &img, int amount)
{
    for (uint8_t &b : img.bgr)
        b = ToByte(b + amount);
}

void AdjustContrast(TImageBuffer &img, int amount)
{
    const int c = std::clamp(amount, -255, 255);
    // c = 0 gives f = 1. c = 255 gives 259 x 510 / (255 x 4) = 129.5. c = -255 gives 0, so every
    // channel becomes 128. Because c is at most 255, the divisor is at least 4.
    const double f = 259.0 * (c + 255) / (255.0 * (259 - c));
    for (uint8_t &b : img.bgr)
        b = ToByte(128 + f * (b - 128));
}

void AdjustSaturation(TImageBuffer &img, int amount)
{
    // Negative amounts act like 0 (grey). 256 gives s = 1, and 512 doubles each channel's distance
    // from the luminance.
    const double s = std::max(amount, 0) / 256.0;
    // The i + 2 bound stops before a trailing partial pixel.
    for (size_t i = 0; i + 2 < img.bgr.size(); i += 3) {
        uint8_t *p = img.bgr.data() + i;
        // p[2] is R and p[0] is B. The weights add up to 256, so a grey pixel's luminance equals
        // its own value.
        const double lum = (77.0 * p[2] + 150.0 * p[1] + 29.0 * p[0]) / 256.0;
        for (int c = 0; c < 3; ++c)
            p[c] = ToByte(lum + (p[c] - lum) * s);
    }
}

void AdjustSharpen(TImageBuffer &img, int amount)
{
    // Sharpening pushes away from the block mean.
    TowardsMean(img, -std::clamp(amount, -20, 20) / 10.0);
}

void AdjustBlur(TImageBuffer &img, int amount)
{
    // 128 replaces each channel by its block mean, and -128 gives factor -1, which pushes away
    // from it.
    TowardsMean(img, std::clamp(amount, -128, 128) / 128.0);
}

void AdjustSponge(TImageBuffer &img, int amount, uint32_t seed)
{
    const int r = std::clamp(amount, 0, 100);
    if (r == 0 || img.bgr.empty())
        return;
    // Samples come from this untouched copy, so a pixel moved earlier is never moved again.
    const TImageBuffer src = img;
    TRandom rng(seed);
    const int32_t w = img.storedWidth, h = img.storedHeight;
    // The number of offsets drawn for each axis. With r = 3 this is 7, which subtracting r turns
    // into the range -3..3.
    const uint32_t span = static_cast<uint32_t>(2 * r + 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Two draws per pixel, x then y, in row order. Changing this order changes which
            // picture a given seed produces.
            const int32_t sx = std::clamp(x + static_cast<int32_t>(rng.Below(span)) - r, 0, w - 1);
            const int32_t sy = std::clamp(y + static_cast<int32_t>(rng.Below(span)) - r, 0, h - 1);
            const uint8_t *s = src.At(sx, sy);
            uint8_t *o = img.At(x, y);
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
        }
}

TImageBuffer ApplyImageFilters(const TImageBuffer &in, const TFilterSettings &s)
{
    const auto &filters = ConvolutionFilters();
    // An out-of-range index picks the first or last filter rather than reading outside the table.
    const int index = std::clamp(s.filter, 0, kConvolutionFilterCount - 1);
    TImageBuffer out = Convolve(in, filters[static_cast<size_t>(index)]);
    // Convolve returns an invalid input unchanged, so the adjustments are skipped for it.
    if (!out.IsValid())
        return out;
    if (s.brightness != 0)
        AdjustBrightness(out, s.brightness);
    if (s.contrast != 0)
        AdjustContrast(out, s.contrast);
    // For saturation the neutral value is -1, not 0, because 0 means full grey.
    if (s.saturation != -1)
        AdjustSaturation(out, s.saturation);
    if (s.sharpen != 0)
        AdjustSharpen(out, s.sharpen);
    if (s.blur != 0)
        AdjustBlur(out, s.blur);
    if (s.sponge != 0)
        AdjustSponge(out, s.sponge, s.spongeSeed);
    return out;
}
