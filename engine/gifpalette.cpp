/*
 * Builds GIF palettes and maps pixels onto them. A palette comes either from a fixed table or from
 * QuantizePalette, which reads every image row once into a 32-level-per-channel histogram and then
 * returns either the exact colours or a median-cut split of that histogram. TNearestColor answers
 * nearest-entry queries through per-cell candidate lists and a hash cache. TGifDitherer wraps one
 * and feeds it each row's pixels corrected by error carried over from earlier pixels and rows. The
 * ditherer keeps that error in a ring of row buffers, so rows must be passed top to bottom, one
 * call per row.
 */
#include "engine/gifpalette.h"

#include "engine/imagewriters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>

// ---- fixed palettes ------------------------------------------------------------------------

const std::vector<TRgb> &SystemPalette20()
{
    // Built on the first call and kept for the program's life. The halftone palette below relies
    // on this order: it takes entries 0..9 first and entries 10..19 last.
    static const std::vector<TRgb> colors = {
        MakeRgb(0, 0, 0),       MakeRgb(128, 0, 0),     MakeRgb(0, 128, 0),
        MakeRgb(128, 128, 0),   MakeRgb(0, 0, 128),     MakeRgb(128, 0, 128),
        MakeRgb(0, 128, 128),   MakeRgb(192, 192, 192), MakeRgb(192, 220, 192),
        MakeRgb(166, 202, 240), MakeRgb(255, 251, 240), MakeRgb(160, 160, 164),
        MakeRgb(128, 128, 128), MakeRgb(255, 0, 0),     MakeRgb(0, 255, 0),
        MakeRgb(255, 255, 0),   MakeRgb(0, 0, 255),     MakeRgb(255, 0, 255),
        MakeRgb(0, 255, 255),   MakeRgb(255, 255, 255)};
    return colors;
}

namespace {

// The 6 x 6 x 6 cube of levels 0, 51, ..., 255, red varying slowest.
void AppendColorCube(std::vector<TRgb> &out)
{
    // An entry's position is 36*r + 6*g + b. For example, (255, 0, 51) is entry 36*5 + 0 + 1 =
    // 181.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                out.push_back(MakeRgb(r * 51, g * 51, b * 51));
}

} // namespace

// Returns a fresh vector on each call. Reductions without a fixed table, and unknown values, give
// an empty vector; BuildGifPalette only calls this for the six fixed cases.
std::vector<TRgb> FixedGifPalette(int reduction)
{
    std::vector<TRgb> p;
    switch (reduction) {
    case gcrWindows20:
        p = SystemPalette20();
        break;
    case gcrWindows256: {
        // The halftone palette: the first ten system colours, the colour cube, 20 grey
        // levels between the cube's grey steps, the last ten system colours.
        const auto &sys = SystemPalette20();
        p.assign(sys.begin(), sys.begin() + 10);
        AppendColorCube(p);
        for (int k = 1; k <= 20; ++k) {
            // This is 255*k/21 rounded. k = 1 gives 265/21 = 12 and k = 20 gives 5110/21 = 243, so
            // the greys fall strictly between black and white.
            const int v = (255 * k + 10) / 21;
            p.push_back(MakeRgb(v, v, v));
        }
        // The total is 10 + 216 + 20 + 10 = 256 entries.
        p.insert(p.end(), sys.begin() + 10, sys.end());
        break;
    }
    case gcrWindowsGray:
        p = {MakeRgb(0, 0, 0), MakeRgb(128, 128, 128), MakeRgb(192, 192, 192),
             MakeRgb(255, 255, 255)};
        break;
    case gcrMonochrome:
        p = {MakeRgb(0, 0, 0), MakeRgb(255, 255, 255)};
        break;
    case gcrGrayScale:
        for (int v = 0; v < 256; ++v)
            p.push_back(MakeRgb(v, v, v));
        break;
    case gcrWeb:
        AppendColorCube(p);
        break;
    default:
        break;
    }
    return p;
}

// Smallest power of two that holds colorCount, never below 2 nor above 256. So 1 gives 2, 3 gives
// 4, 200 gives 256, and 300 is capped at 256.
int GifTableSize(int colorCount)
{
    int n = 2;
    while (n < colorCount && n < 256)
        n *= 2;
    return n;
}

// ---- median cut ----------------------------------------------------------------------------

namespace {

// Each 8-bit channel value keeps only its top five bits, so the histogram has 32 * 32 * 32 = 32768
// bins.
constexpr int kBins = 32;
// Packs three 5-bit levels with red highest; valid only for inputs 0..31.
inline int BinIndex(int r5, int g5, int b5) { return (r5 << 10) | (g5 << 5) | b5; }

// For each bin it keeps the pixel count and the sums of the exact red, green and blue values. A
// box's colour can then be the mean of the real pixels rather than a bin centre.
struct Histogram
{
    std::vector<uint64_t> count = std::vector<uint64_t>(kBins * kBins * kBins);
    std::vector<std::array<uint64_t, 3>> sum =
        std::vector<std::array<uint64_t, 3>>(kBins * kBins * kBins);
};

struct Box
{
    int lo[3], hi[3]; // inclusive bin ranges per channel (r, g, b)
    // Number of pixels inside the box, refreshed by ShrinkBox; it decides which box is split next.
    uint64_t count = 0;
};

// Recounts the box and tightens each range to the bins that hold pixels. When the box holds none,
// count becomes 0 and the old ranges stay, which keeps lo <= hi for the loops elsewhere.
void ShrinkBox(const Histogram &h, Box &box)
{
    int lo[3] = {kBins, kBins, kBins}, hi[3] = {-1, -1, -1};
    uint64_t count = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const uint64_t c = h.count[BinIndex(r, g, b)];
                if (!c)
                    continue;
                count += c;
                const int v[3] = {r, g, b};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
    box.count = count;
    if (count)
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = lo[k];
            box.hi[k] = hi[k];
        }
}

// A box whose ranges have all collapsed to one bin cannot be cut further, so QuantizePalette may
// end with fewer boxes than asked for.
bool Splittable(const Box &b)
{
    return b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
}

// Splits box at the median of its longest side; the upper part goes to upper.
void SplitBox(const Histogram &h, Box &box, Box &upper)
{
    // Picks the axis with the widest bin range; on equal widths the earlier channel (red, then
    // green) wins.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis])
            axis = k;
    std::vector<uint64_t> slice(kBins, 0);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const int v[3] = {r, g, b};
                slice[v[axis]] += h.count[BinIndex(r, g, b)];
            }
    uint64_t acc = 0;
    int cut = box.lo[axis]; // last bin of the lower part
    // Stops at hi - 1 at the latest, so the upper part always keeps at least one bin. Example:
    // counts 1, 1, 6, 2 in bins 2..5 (count 10) reach acc 8, and 16 >= 10, at bin 4, so the lower
    // part is 2..4 and the upper part 5..5.
    for (int i = box.lo[axis]; i < box.hi[axis]; ++i) {
        acc += slice[i];
        cut = i;
        if (acc * 2 >= box.count)
            break;
    }
    upper = box;
    upper.lo[axis] = cut + 1;
    box.hi[axis] = cut;
    // Both halves are shrunk so that later splits, and the choice of the fullest box, work on
    // their real extents and counts.
    ShrinkBox(h, box);
    ShrinkBox(h, upper);
}

// Gives the mean of the exact pixel values, rounded by adding n/2 before dividing; an empty box
// gives black.
TRgb BoxColor(const Histogram &h, const Box &box)
{
    uint64_t n = 0, s[3] = {0, 0, 0};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const int i = BinIndex(r, g, b);
                n += h.count[i];
                for (int k = 0; k < 3; ++k)
                    s[k] += h.sum[i][k];
            }
    if (!n)
        return 0;
    return MakeRgb(static_cast<int>((s[0] + n / 2) / n), static_cast<int>((s[1] + n / 2) / n),
                   static_cast<int>((s[2] + n / 2) / n));
}

} // namespace

std::vector<TRgb> QuantizePalette(const TRowSource &image, int maxColors)
{
    maxColors = std::clamp(maxColors, 1, 256);
    const int32_t w = image.Width(), hgt = image.Height();
    Histogram h;
    std::unordered_set<TRgb> distinct;
    // While few holds, distinct collects the image's colours. Once it passes maxColors it is
    // cleared and no longer fed, but the histogram keeps filling for median cut.
    bool few = true;
    TRgb last = 0;
    // Holds one row of B, G, R bytes; a negative width is treated as zero.
    std::vector<uint8_t> row(static_cast<size_t>(std::max(w, 0)) * 3);
    for (int32_t y = 0; y < hgt; ++y) {
        image.ReadRow(y, row.data());
        for (int32_t x = 0; x < w; ++x) {
            const int b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
            const int i = BinIndex(r >> 3, g >> 3, b >> 3);
            ++h.count[i];
            h.sum[i][0] += static_cast<uint64_t>(r);
            h.sum[i][1] += static_cast<uint64_t>(g);
            h.sum[i][2] += static_cast<uint64_t>(b);
            // Comparing with the previous pixel skips the set lookup inside runs of one colour. x
            // == 0 forces a lookup at each row start, because last still holds the previous row's
            // final pixel.
            if (few && (x == 0 || MakeRgb(r, g, b) != last)) {
                last = MakeRgb(r, g, b);
                distinct.insert(last);
                if (distinct.size() > static_cast<size_t>(maxColors)) {
                    few = false;
                    distinct.clear();
                }
            }
        }
    }
    // Exact colours come back sorted by their 0xRRGGBB value; an image with no pixels yields a
    // single black entry.
    if (few) {
        std::vector<TRgb> exact(distinct.begin(), distinct.end());
        std::sort(exact.begin(), exact.end());
        if (exact.empty())
            exact.push_back(0);
        return exact;
    }
    std::vector<Box> boxes(1);
    Box &all = boxes[0];
    for (int k = 0; k < 3; ++k) {
        all.lo[k] = 0;
        all.hi[k] = kBins - 1;
    }
    ShrinkBox(h, all);
    // Each round splits the splittable box with the most pixels (the first one on equal counts)
    // and appends its upper half. It stops when maxColors boxes exist or no box can be split.
    while (static_cast<int>(boxes.size()) < maxColors) {
        int pick = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
            if (Splittable(boxes[i]) && (pick < 0 || boxes[i].count > boxes[pick].count))
                pick = i;
        if (pick < 0)
            break;
        Box upper;
        SplitBox(h, boxes[pick], upper);
        boxes.push_back(upper);
    }
    std::vector<TRgb> palette;
    palette.reserve(boxes.size());
    for (const Box &b : boxes)
        palette.push_back(BoxColor(h, b));
    return palette;
}

std::vector<TRgb> BuildGifPalette(const TRowSource &image, int reduction)
{
    switch (reduction) {
    case gcrWindows20:
    case gcrWindows256:
    case gcrWindowsGray:
    case gcrMonochrome:
    case gcrGrayScale:
    case gcrWeb:
        return FixedGifPalette(reduction);
    // The palette is 20 fixed entries followed by at most 236 quantized ones, so never more than
    // 256.
    case gcrQuantizeWindows: {
        std::vector<TRgb> p = SystemPalette20();
        const std::vector<TRgb> q = QuantizePalette(image, 236);
        p.insert(p.end(), q.begin(), q.end());
        return p;
    }
    default: // none, optimal 2^n, custom
        return QuantizePalette(image, 256);
    }
}

// ---- nearest colour ------------------------------------------------------------------------

namespace {
// The cache is direct-mapped with 65536 slots; a colour landing on a slot overwrites whatever
// answer was there.
constexpr uint32_t kCacheSize = 1u << 16;
// The used bit lies above the 24 colour bits, so a slot still holding its initial zero matches no
// colour, black included.
constexpr uint32_t kCacheUsed = 0x1000000u;
// Multiplies with 32-bit wraparound and keeps the top 16 bits, giving an index below kCacheSize.
inline uint32_t CacheSlot(uint32_t c) { return (c * 2654435761u) >> 16; }
} // namespace

// There are 512 cells, three bits per channel. An empty palette gets one black entry and a longer
// one is cut to 256 entries, so every index fits in uint8_t and Index always has an answer.
TNearestColor::TNearestColor(std::vector<TRgb> palette)
    : palette_(std::move(palette)), cells_(512), cellReady_(512, false),
      cacheKey_(kCacheSize, 0), cacheIndex_(kCacheSize, 0)
{
    if (palette_.empty())
        palette_.push_back(0);
    if (palette_.size() > 256)
        palette_.resize(256);
}

// The entries that can be nearest to a colour of the cell: those whose smallest distance to
// the cell is at most the smallest largest distance of any entry.
const std::vector<uint8_t> &TNearestColor::Candidates(int cell)
{
    std::vector<uint8_t> &list = cells_[static_cast<size_t>(cell)];
    if (cellReady_[static_cast<size_t>(cell)])
        return list;
    // Cell bits are rrrgggbbb, and each channel of the cell spans lo to lo + 31; cell 0, for
    // instance, covers 0..31 on all three channels.
    const int lo[3] = {(cell >> 6) * 32, ((cell >> 3) & 7) * 32, (cell & 7) * 32};
    const size_t n = palette_.size();
    std::vector<int> nearDist(n);
    int bound = 1 << 30;
    for (size_t i = 0; i < n; ++i) {
        const int v[3] = {RgbR(palette_[i]), RgbG(palette_[i]), RgbB(palette_[i])};
        int dmin = 0, dmax = 0;
        for (int k = 0; k < 3; ++k) {
            // dmin is the squared distance from the entry to the closest point of the cell, and
            // dmax the squared distance to its farthest corner.
            const int a = lo[k], b = lo[k] + 31;
            const int inside = v[k] < a ? a - v[k] : (v[k] > b ? v[k] - b : 0);
            const int far = std::max(std::abs(v[k] - a), std::abs(v[k] - b));
            dmin += inside * inside;
            dmax += far * far;
        }
        nearDist[i] = dmin;
        bound = std::min(bound, dmax);
    }
    // An entry whose closest point is farther than bound loses, at every colour of the cell, to
    // the entry that set bound. Entries go in by index, so Index's strict comparison keeps the
    // lowest index on a tie.
    for (size_t i = 0; i < n; ++i)
        if (nearDist[i] <= bound)
            list.push_back(static_cast<uint8_t>(i));
    // Each cell's list is built once and reused for the life of the object.
    cellReady_[static_cast<size_t>(cell)] = true;
    return list;
}

uint8_t TNearestColor::Index(int r, int g, int b)
{
    const uint32_t c = MakeRgb(r, g, b);
    const uint32_t slot = CacheSlot(c);
    if (cacheKey_[slot] == (c | kCacheUsed))
        return cacheIndex_[slot];
    int best = 0;
    int bestDist = 1 << 30;
    // The cell comes from the top three bits of each channel, the same layout Candidates decodes.
    for (const uint8_t i : Candidates(((r >> 5) << 6) | ((g >> 5) << 3) | (b >> 5))) {
        const TRgb p = palette_[i];
        const int dr = r - RgbR(p), dg = g - RgbG(p), db = b - RgbB(p);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    cacheKey_[slot] = c | kCacheUsed;
    cacheIndex_[slot] = static_cast<uint8_t>(best);
    return static_cast<uint8_t>(best);
}

// ---- dithering -----------------------------------------------------------------------------

TGifDitherer::TGifDitherer(std::vector<TRgb> palette, int dithering, int32_t width)
    : nearest_(std::move(palette)), width_(std::max(width, 0))
{
    // Each weight is {dx, dy, w}: w/divisor_ of a pixel's error goes to the pixel dx columns to
    // the right and dy rows below. Any other value, gdNearest included, leaves weights_ empty, and
    // MapRow then maps without diffusion.
    switch (dithering) {
    case gdFloydSteinberg:
        weights_ = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
        divisor_ = 16;
        break;
    case gdStucki:
        weights_ = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                    {2, 1, 2},  {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
        divisor_ = 42;
        break;
    case gdSierra:
        weights_ = {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                    {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
        divisor_ = 32;
        break;
    case gdJarvisJudiceNinke:
        weights_ = {{1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                    {2, 1, 3},  {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},  {1, 2, 3}, {2, 2, 1}};
        divisor_ = 48;
        break;
    case gdStevensonArce:
        weights_ = {{2, 0, 32},  {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
                    {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},  {-3, 3, 5}, {-1, 3, 12},
                    {1, 3, 12},  {3, 3, 5}};
        divisor_ = 200;
        break;
    case gdBurkes:
        weights_ = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
        divisor_ = 32;
        break;
    default:
        break;
    }
    // rows_ is the current row plus the deepest dy: 2 for Floyd-Steinberg, 3 for Stucki, 4 for
    // Stevenson-Arce.
    rows_ = 1;
    for (const Weight &w : weights_)
        rows_ = std::max(rows_, w.dy + 1);
    // Each buffer holds three ints per pixel plus three pixels of margin on both sides, matching
    // the widest dx of 3.
    if (!weights_.empty())
        error_.assign(static_cast<size_t>(rows_),
                      std::vector<int32_t>((static_cast<size_t>(width_) + 6) * 3, 0));
}

namespace {
// Rounded quotient of an accumulated error by the divisor (half away from zero).
inline int DivRound(int32_t v, int d) { return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d); }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
} // namespace

void TGifDitherer::MapRow(const uint8_t *bgr, uint8_t *indices)
{
    // Without weights, each pixel is looked up directly and no error state is kept.
    if (weights_.empty()) {
        for (int32_t x = 0; x < width_; ++x)
            indices[x] = nearest_.Index(bgr[x * 3 + 2], bgr[x * 3 + 1], bgr[x * 3]);
        return;
    }
    // This ring slot belongs to the current row and holds the error pushed into it by earlier rows
    // and by earlier pixels of this row.
    std::vector<int32_t> &cur = error_[static_cast<size_t>(first_)];
    for (int32_t x = 0; x < width_; ++x) {
        const size_t e = (static_cast<size_t>(x) + 3) * 3;
        // Errors are stored as sums of error times weight and divided only when read, so
        // contributions from several neighbours add up before rounding. With divisor 16, an
        // accumulated -24 becomes -((24 + 8) / 16) = -2.
        const int r = Clamp255(bgr[x * 3 + 2] + DivRound(cur[e], divisor_));
        const int g = Clamp255(bgr[x * 3 + 1] + DivRound(cur[e + 1], divisor_));
        const int b = Clamp255(bgr[x * 3] + DivRound(cur[e + 2], divisor_));
        const uint8_t i = nearest_.Index(r, g, b);
        indices[x] = i;
        const TRgb p = nearest_.Palette()[i];
        // The error is measured from the clamped value, so any amount pushed past 255 or below 0
        // is not carried on.
        const int er = r - RgbR(p), eg = g - RgbG(p), eb = b - RgbB(p);
        if (!er && !eg && !eb)
            continue;
        for (const Weight &w : weights_) {
            const int32_t tx = x + w.dx;
            // Error that falls outside the row's columns is dropped rather than wrapped.
            if (tx < 0 || tx >= width_)
                continue;
            // This is the ring slot dy rows below the current one; dy 0 is this very row, ahead of
            // x.
            std::vector<int32_t> &row = error_[static_cast<size_t>((first_ + w.dy) % rows_)];
            const size_t t = (static_cast<size_t>(tx) + 3) * 3;
            row[t] += er * w.w;
            row[t + 1] += eg * w.w;
            row[t + 2] += eb * w.w;
        }
    }
    // Clearing the used slot and advancing first_ turns that slot into the row furthest below,
    // which is why exactly one call per row, top to bottom, is needed.
    std::fill(cur.begin(), cur.end(), 0);
    first_ = (first_ + 1) % rows_;
}
