#pragma once
// Colour reduction for GIF files: the fixed palettes, the optimal palettes made from an
// image, the nearest-colour search and the error-diffusion dithering.
#include <cstdint>
#include <vector>

class TRowSource;

// A colour as 0xRRGGBB.
using TRgb = uint32_t;

constexpr TRgb MakeRgb(int r, int g, int b)
{
    return (static_cast<TRgb>(r) << 16) | (static_cast<TRgb>(g) << 8) | static_cast<TRgb>(b);
}
constexpr int RgbR(TRgb c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int RgbG(TRgb c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int RgbB(TRgb c) { return static_cast<int>(c & 0xFF); }

// Colour reductions (the GIFcolorreduction setting).
enum TGifColorReduction : int {
    gcrNone = 0,            // the image's own colours when it has at most 256, else as gcrQuantize
    gcrWindows20 = 1,       // the 20 colours of the system palette
    gcrWindows256 = 2,      // the 256-colour halftone palette
    gcrWindowsGray = 3,     // 4 grey levels
    gcrMonochrome = 4,      // black and white
    gcrGrayScale = 5,       // 256 grey levels
    gcrWeb = 6,             // the 216-colour web palette (6 levels per channel)
    gcrQuantize = 7,        // an optimal palette of at most 256 colours (table of 2^n entries)
    gcrQuantizeWindows = 8, // the 20 system colours and 236 optimal colours
    gcrCustom = 9           // no custom palette is kept: as gcrQuantize
};

// Dithering methods (the GIFdithering setting).
enum TGifDithering : int {
    gdNearest = 0,
    gdFloydSteinberg = 1,
    gdStucki = 2,
    gdSierra = 3,
    gdJarvisJudiceNinke = 4,
    gdStevensonArce = 5,
    gdBurkes = 6
};

// The 20 colours of the system palette, in palette order.
const std::vector<TRgb> &SystemPalette20();
// The fixed palette of reductions 1..6; empty for the others.
std::vector<TRgb> FixedGifPalette(int reduction);
// The palette of a reduction for an image (reads the image once for 0, 7, 8 and 9). At most
// 256 colours.
std::vector<TRgb> BuildGifPalette(const TRowSource &image, int reduction);
// An optimal palette of at most maxColors colours (median cut on a 5-bit-per-channel
// histogram; the image's exact colours when it has no more than maxColors).
std::vector<TRgb> QuantizePalette(const TRowSource &image, int maxColors);
// The entries of the GIF colour table: the palette size rounded up to a power of 2 (2..256).
int GifTableSize(int colorCount);

// Finds the nearest palette entry (squared RGB distance, the lowest index on a tie). The
// colour space is cut into 8 x 8 x 8 cells, each with the list of entries that can be nearest
// to some colour in it (made when first needed), and recent answers are cached.
class TNearestColor
{
public:
    explicit TNearestColor(std::vector<TRgb> palette);
    uint8_t Index(int r, int g, int b);
    const std::vector<TRgb> &Palette() const { return palette_; }

private:
    const std::vector<uint8_t> &Candidates(int cell);

    std::vector<TRgb> palette_;
    std::vector<std::vector<uint8_t>> cells_; // candidate entries per cell
    std::vector<bool> cellReady_;
    std::vector<uint32_t> cacheKey_; // colour | 0x1000000 when the slot is used
    std::vector<uint8_t> cacheIndex_;
};

// Maps rows of an image to palette indices, top row first, one row after the other,
// spreading the error of each pixel over its neighbours by the dithering method.
class TGifDitherer
{
public:
    TGifDitherer(std::vector<TRgb> palette, int dithering, int32_t width);
    // Maps the next row (B, G, R bytes) to width indices.
    void MapRow(const uint8_t *bgr, uint8_t *indices);

private:
    struct Weight
    {
        int dx, dy, w;
    };
    TNearestColor nearest_;
    std::vector<Weight> weights_;
    int divisor_ = 1;
    int rows_ = 1; // rows of error kept (current row and those below it)
    int32_t width_;
    std::vector<std::vector<int32_t>> error_; // ring of rows, 3 ints per pixel, margin of 3
    int first_ = 0;                           // ring slot of the current row
};
