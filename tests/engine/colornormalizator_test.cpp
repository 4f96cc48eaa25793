// Colour levels: the mapping, the automatic levels from histograms and the stream form.
#include "engine/colornormalizator.h"
#include "platform/binstream.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
} // namespace

TEST(ColorLevels, ResetKeepsScalesAndInactiveLevelsChangeNothing)
{
    TColorNormalizator n;
    n.Active = true;
    n.LowR = 9;
    n.ScaleR = 3.0f;
    n.Reset();
    EXPECT_FALSE(n.Active);
    EXPECT_EQ(n.LowR, 0);
    EXPECT_EQ(n.MidG, 128);
    EXPECT_EQ(n.HighB, 255);
    EXPECT_EQ(n.ScaleR, 3.0f);
    n.LowR = 100;
    n.UpdateScales();
    EXPECT_EQ(n.ScaleR, static_cast<float>(255.0L / 155));
    EXPECT_EQ(n.ApplyLevels(0x12345678u), 0x12345678u);
}

TEST(ColorLevels, StretchesEachChannel)
{
    TColorNormalizator n;
    n.Reset();
    n.Active = true;
    n.LowR = 50;
    n.HighR = 150;
    n.LowG = n.HighG = 100; // equal levels: scale 255, everything above Low is 255
    n.UpdateScales();
    EXPECT_EQ(n.ScaleG, 255.0f);
    EXPECT_EQ(n.ScaleB, 1.0f);
    struct Case { int c; int r; int g; };
    // The scale is a 32-bit float: 255/100 is 2.54999995..., so 50 x scale = 127.4999... -> 127.
    const Case cases[] = {{0, 0, 0}, {50, 0, 0}, {51, 3, 0}, {100, 127, 0}, {101, 130, 255},
                          {149, 252, 255}, {150, 255, 255}, {255, 255, 255}};
    for (const Case &c : cases) {
        const uint32_t out = n.ApplyLevels(0xEE000000u | Rgb(c.c, c.c, c.c));
        EXPECT_EQ(out, 0xEE000000u | Rgb(c.r, c.g, c.c)) << c.c;
    }
}

TEST(ColorLevels, AutoLevelsFromHistograms)
{
    // 210 pixels (30 x 7). Blue: 60 at 0 (never chosen), 60 at 20, 60 at 220, 30 at 250 (too few).
    // Green: all 0. Red: all 128.
    std::vector<uint8_t> px;
    auto add = [&](int count, int b) {
        for (int i = 0; i < count; ++i)
            px.insert(px.end(), {uint8_t(b), 0, 128});
    };
    add(60, 0);
    add(60, 20);
    add(60, 220);
    add(30, 250);

    TColorNormalizator n;
    n.Reset();
    n.AutoLevels(30, 7, px.data()); // inactive: nothing
    EXPECT_EQ(n.LowB, 0);
    EXPECT_EQ(n.HighB, 255);

    n.Active = true;
    n.AutoLevels(30, 7, px.data());
    EXPECT_EQ(n.LowB, 20);
    EXPECT_EQ(n.HighB, 220);
    EXPECT_EQ(n.LowG, 0); // only level 0: kept
    EXPECT_EQ(n.HighG, 255);
    EXPECT_EQ(n.ScaleG, 1.0f);
    EXPECT_EQ(n.LowR, 128);
    EXPECT_EQ(n.HighR, 128);
    EXPECT_EQ(n.ScaleR, 255.0f);
    // B: 100 x float(1.275) = 127.4999... -> 127; G unchanged; R above the level -> 255.
    EXPECT_EQ(n.ApplyLevels(Rgb(129, 77, 120)), Rgb(255, 77, 127));
    EXPECT_EQ(n.ApplyLevels(Rgb(128, 77, 20)), Rgb(0, 77, 0));
}

TEST(ColorLevels, StreamFormAndAssign)
{
    TColorNormalizator a;
    a.Active = true;
    a.LowR = 1; a.MidR = 2; a.HighR = 3;
    a.LowG = 4; a.MidG = 5; a.HighG = 6;
    a.LowB = 7; a.MidB = 8; a.HighB = -9;
    a.ScaleR = 1.5f; a.ScaleG = 2.5f; a.ScaleB = -0.25f;
    BinWriter w;
    a.SaveToStream(w);
    const QByteArray &d = w.data();
    ASSERT_EQ(d.size(), 49);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(d[5], 2);
    EXPECT_EQ(d[33], char(-9));
    EXPECT_EQ(d[36], char(0xFF));
    float f;
    memcpy(&f, d.constData() + 41, 4);
    EXPECT_EQ(f, 2.5f);

    TColorNormalizator b;
    BinReader r(d);
    b.LoadFromStream(r);
    EXPECT_TRUE(r.atEnd());
    // A level outside 0..255 is damage and comes back clamped; every other field as written.
    EXPECT_EQ(b.HighB, 0);
    b.HighB = a.HighB;
    EXPECT_EQ(b, a);

    TColorNormalizator c;
    BinReader shortRead(d.left(48));
    EXPECT_THROW(c.LoadFromStream(shortRead), StreamError);
    EXPECT_EQ(c, TColorNormalizator{}); // untouched

    c.Assign(a);
    EXPECT_EQ(c, a);
}
