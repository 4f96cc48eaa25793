// The image filters on small buffers in the document's layout (bottom-up, stored size rounded
// up to multiples of 4): the table of convolutions, their orientation, edge clamping, rounding
// and the adjustments.
#include "production/imagefilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A picture of width x height (colour by column and row from the top); the padding of the
// stored size is filled with 255 so that reading it shows.
TImageBuffer Picture(int w, int h, const std::function<int(int x, int yTop, int channel)> &value)
{
    TImageBuffer b;
    b.width = w;
    b.height = h;
    b.storedWidth = (w + 3) / 4 * 4;
    b.storedHeight = (h + 3) / 4 * 4;
    b.bgr.assign(size_t(b.storedWidth) * b.storedHeight * 3, 255);
    for (int yTop = 0; yTop < h; ++yTop)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b.At(x, b.storedHeight - 1 - yTop)[c] = uint8_t(value(x, yTop, c));
    return b;
}

int Channel(const TImageBuffer &b, int x, int yTop, int c) { return b.At(x, b.storedHeight - 1 - yTop)[c]; }

const TConvolutionFilter &Filter(const char *name)
{
    for (const TConvolutionFilter &f : ConvolutionFilters())
        if (std::string(f.name) == name)
            return f;
    throw std::runtime_error(name);
}

TEST(ImageFilters, EveryFilterOnOneColour)
{
    // Sum of weights / divisor, worked out by hand from the weight table.
    const std::pair<const char *, double> factors[] = {
        {"(None)", 1},          {"Soften", 1},           {"Soften (more)", 1},       {"Soften (less)", 1},
        {"Smooth", 1},          {"Edge detection", 0},   {"Edge enhance (less)", 1}, {"Edge enhance (more)", 1},
        {"Emboss", 0},          {"Relief", 0.5},         {"Prints", 0.75},           {"Sharpen (low)", 1},
        {"Diagonal \"shatter\"", 1}, {"Fire", 1},        {"Blur", 1},                {"Horizontal blur", 1},
        {"Gradient (low)", 1},  {"Gradient (high)", 1},  {"Find edges", 0}};
    ASSERT_EQ(ConvolutionFilters().size(), std::size(factors));
    const int colour[3] = {20, 60, 100};
    const TImageBuffer in = Picture(5, 3, [&](int, int, int c) { return colour[c]; });
    for (size_t i = 0; i < std::size(factors); ++i) {
        EXPECT_STREQ(ConvolutionFilters()[i].name, factors[i].first);
        const TImageBuffer out = Convolve(in, ConvolutionFilters()[i]);
        for (int c = 0; c < 3; ++c) {
            const int expected = int(std::nearbyint(colour[c] * factors[i].second));
            // Every stored pixel, padding included, comes from the shown picture.
            for (int y = 0; y < out.storedHeight; ++y)
                for (int x = 0; x < out.storedWidth; ++x)
                    ASSERT_EQ(out.At(x, y)[c], expected) << factors[i].first << " " << x << "," << y;
        }
    }
}

TEST(ImageFilters, RowsCountFromTheBottom)
{
    // Fire weighs the pixel's own row and the row above it; the top row repeats upwards.
    const TImageBuffer lit = Picture(4, 4, [](int, int yTop, int) { return yTop == 0 ? 200 : 0; });
    const TImageBuffer fire = Convolve(lit, Filter("Fire"));
    const int expected[4] = {200, 150, 0, 0};
    for (int yTop = 0; yTop < 4; ++yTop)
        EXPECT_EQ(Channel(fire, 2, yTop, 1), expected[yTop]) << yTop;
    // Emboss: dark left half, light right half give a bright band at the border.
    const TImageBuffer halves = Picture(4, 4, [](int x, int, int) { return x < 2 ? 0 : 200; });
    const TImageBuffer emboss = Convolve(halves, Filter("Emboss"));
    const int band[4] = {0, 255, 255, 0};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Channel(emboss, x, 1, 0), band[x]) << x;
}

TEST(ImageFilters, EdgesRepeatTheShownPicture)
{
    // 5 x 3 shown in a stored 8 x 4: vertical stripes, then horizontal stripes.
    const int col[5] = {0, 40, 80, 120, 160};
    const TImageBuffer stripes = Picture(5, 3, [&](int x, int, int) { return col[x]; });
    const TImageBuffer h = Convolve(stripes, Filter("Horizontal blur"));
    EXPECT_EQ(Channel(h, 0, 0, 0), 10);  // (0 + 0 + 40) / 4
    EXPECT_EQ(Channel(h, 4, 0, 0), 150); // (120 + 2 x 160 + 160) / 4
    for (int x = 5; x < 8; ++x)
        EXPECT_EQ(h.At(x, 3)[0], 160) << x; // columns beyond the width repeat column 4
    const int row[3] = {10, 30, 90};
    const TImageBuffer bands = Picture(5, 3, [&](int, int yTop, int) { return row[yTop]; });
    const TImageBuffer s = Convolve(bands, Filter("Smooth"));
    EXPECT_EQ(Channel(s, 2, 0, 2), 17);   // (10 x 2 + 30) / 3 = 16.67
    EXPECT_EQ(Channel(s, 2, 2, 2), 70);   // (30 + 90 x 2) / 3
    EXPECT_EQ(s.At(2, 0)[2], 90);         // the stored row below the picture repeats its bottom row
}

TEST(ImageFilters, HalvesRoundToEven)
{
    struct Case { int left, centre, right, expected; } cases[] = {
        {1, 0, 1, 0},  // 0.5
        {3, 1, 1, 2},  // 1.5
        {5, 1, 3, 2},  // 2.5
        {3, 0, 0, 1},  // 0.75
    };
    for (const Case &c : cases) {
        const int v[4] = {c.left, c.centre, c.right, c.right};
        const TImageBuffer in = Picture(4, 1, [&](int x, int, int) { return v[x]; });
        EXPECT_EQ(Channel(Convolve(in, Filter("Horizontal blur")), 1, 0, 0), c.expected) << c.left << c.centre << c.right;
    }
}

TImageBuffer Noise()
{
    return Picture(7, 5, [](int x, int y, int c) { return (x * 37 + y * 91 + c * 53) % 256; });
}

// The shown picture of both buffers is the same (the padding may differ).
bool SameShownPicture(const TImageBuffer &a, const TImageBuffer &b)
{
    for (int yTop = 0; yTop < a.height; ++yTop)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (Channel(a, x, yTop, c) != Channel(b, x, yTop, c))
                    return false;
    return true;
}

TEST(ImageFilters, NeutralSettingsChangeNothing)
{
    const TImageBuffer in = Noise();
    EXPECT_TRUE(SameShownPicture(ApplyImageFilters(in, TFilterSettings{}), in));
    TFilterSettings s;
    s.saturation = 256;
    EXPECT_TRUE(SameShownPicture(ApplyImageFilters(in, s), in));
}

TEST(ImageFilters, Adjustments)
{
    const TImageBuffer in = Noise();
    TImageBuffer b = in;
    AdjustBrightness(b, 10);
    for (size_t i = 0; i < b.bgr.size(); ++i)
        ASSERT_EQ(b.bgr[i], std::min(255, in.bgr[i] + 10));
    b = in;
    AdjustBrightness(b, -255);
    for (uint8_t v : b.bgr)
        ASSERT_EQ(v, 0);
    b = in;
    AdjustContrast(b, -255);
    for (uint8_t v : b.bgr)
        ASSERT_EQ(v, 128);
    b = in;
    AdjustSaturation(b, 0);
    for (size_t i = 0; i < b.bgr.size(); i += 3) {
        ASSERT_EQ(b.bgr[i], b.bgr[i + 1]);
        ASSERT_EQ(b.bgr[i], b.bgr[i + 2]);
    }
    // Blur and sharpen leave one colour alone and move towards / away from the block mean.
    TImageBuffer flat = Picture(4, 4, [](int, int, int) { return 77; });
    const std::vector<uint8_t> flatBytes = flat.bgr;
    AdjustBlur(flat, 128);
    AdjustSharpen(flat, 20);
    EXPECT_EQ(flat.bgr, flatBytes);
    TImageBuffer dot = Picture(4, 4, [](int x, int y, int) { return x == 1 && y == 1 ? 90 : 0; });
    TImageBuffer blurred = dot, sharpened = dot;
    AdjustBlur(blurred, 128);
    AdjustSharpen(sharpened, 10);
    EXPECT_EQ(Channel(blurred, 1, 1, 0), 10);    // the 3 x 3 mean
    EXPECT_EQ(Channel(sharpened, 1, 1, 0), 170); // 90 + (90 - 10)
}

TEST(ImageFilters, SpongeIsSeededAndLocal)
{
    const TImageBuffer in = Noise();
    TImageBuffer a = in, b = in, c = in;
    AdjustSponge(a, 2, 1234);
    AdjustSponge(b, 2, 1234);
    AdjustSponge(c, 2, 4321);
    EXPECT_EQ(a.bgr, b.bgr);
    EXPECT_NE(a.bgr, c.bgr);
    EXPECT_NE(a.bgr, in.bgr);
    // Every pixel comes from at most 2 pixels away.
    for (int y = 0; y < a.storedHeight; ++y)
        for (int x = 0; x < a.storedWidth; ++x) {
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < a.storedWidth && sy < a.storedHeight)
                        found = std::equal(a.At(x, y), a.At(x, y) + 3, in.At(sx, sy));
                }
            ASSERT_TRUE(found) << x << "," << y;
        }
}

} // namespace
