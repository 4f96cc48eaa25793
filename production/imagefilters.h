#pragma once
// The image filters of the "Filters" dialog, on a document's 24-bit image buffer: nineteen
// fixed 3 x 3 convolutions and the adjustments brightness, contrast, saturation, sharpen, blur
// and sponge. Everything works on a copy (TImageBuffer); the dialog hands the result back to
// the document in one call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A picture in the layout of a document's image buffer: 3 bytes a pixel (B, G, R), rows of
// exactly storedWidth x 3 bytes, row 0 at the bottom. The picture shown is the top-left
// width x height of it (the stored rows storedHeight - height up to storedHeight - 1).
struct TImageBuffer
{
    int32_t storedWidth = 0, storedHeight = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgr;

    bool IsValid() const
    {
        return width >= 1 && height >= 1 && width <= storedWidth && height <= storedHeight &&
               bgr.size() == static_cast<size_t>(storedWidth) * storedHeight * 3;
    }
    uint8_t *At(int32_t x, int32_t y) { return bgr.data() + (static_cast<size_t>(y) * storedWidth + x) * 3; }
    const uint8_t *At(int32_t x, int32_t y) const
    {
        return bgr.data() + (static_cast<size_t>(y) * storedWidth + x) * 3;
    }
};

struct TConvolutionFilter
{
    const char *name;
    int k[9];    // k0..k2 the row below, k3..k5 the pixel's row, k6..k8 the row above (left to right)
    int divisor;
};

constexpr int kConvolutionFilterCount = 19;
const std::array<TConvolutionFilter, kConvolutionFilterCount> &ConvolutionFilters();

// One convolution pass into a new buffer of the same size. Every stored pixel is computed;
// samples outside the shown picture take the nearest shown pixel. Each channel is
// (sum of weight x sample) / divisor as a 32-bit float, limited to 0..255 and rounded half to
// even. An invalid buffer comes back unchanged.
TImageBuffer Convolve(const TImageBuffer &in, const TConvolutionFilter &filter);

// The adjustments, each in place on the whole stored buffer, neutral at 0:
// brightness -255..255 added to every channel;
void AdjustBrightness(TImageBuffer &img, int amount);
// contrast -255..255: channel := 128 + f (channel - 128), f = 259 (c + 255) / (255 (259 - c));
void AdjustContrast(TImageBuffer &img, int amount);
// saturation 0..65535 (256 leaves the colour, 0 gives grey): channel := L + (channel - L) s / 256
// around the luminance L = (77 R + 150 G + 29 B) / 256; neutral at -1 (the caller skips it);
void AdjustSaturation(TImageBuffer &img, int amount);
// sharpen -20..20: channel := channel + (amount / 10) (channel - mean of the 3 x 3 block);
void AdjustSharpen(TImageBuffer &img, int amount);
// blur -128..128: channel := channel + (amount / 128) (mean of the 3 x 3 block - channel);
void AdjustBlur(TImageBuffer &img, int amount);
// sponge 0..100: every pixel is taken from a random position at most amount pixels away in
// each direction (inside the stored buffer), drawn with the program's random generator.
void AdjustSponge(TImageBuffer &img, int amount, uint32_t seed);

// The filters dialog's settings of one "Apply".
struct TFilterSettings
{
    int filter = 0; // index into ConvolutionFilters()
    int brightness = 0, contrast = 0, saturation = -1, sharpen = 0, blur = 0, sponge = 0;
    uint32_t spongeSeed = 0;
};

// One "Apply": the convolution, then each adjustment that differs from its neutral value, in the
// order brightness, contrast, saturation, sharpen, blur, sponge.
TImageBuffer ApplyImageFilters(const TImageBuffer &in, const TFilterSettings &settings);
