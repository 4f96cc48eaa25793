// Blend modes against hand-worked values, the texture merge and its picture lifetime.
#include "engine/blendcolor.h"
#include "engine/texture.h"

#include <QPainter>
#include <gtest/gtest.h>

// Each case blends one channel through BlendChannel and checks the hand-worked value. A failing
// case names its mode through BlendModeNames, so every mode in the table must be a valid index
// there.
TEST(BlendColor, ChannelValuesByMode)
{
    // b is the base channel, t the layer channel, a the layer's alpha from 0 to 1, and want the
    // expected result in 0..255.
    struct Case { int mode; int b; int t; float a; int want; };
    // Worked by hand; "mix" is (1 - a) b + a v rounded half to even.
    const Case cases[] = {
        {bmNormal, 100, 200, 0.5f, 150},
        {bmNormal, 100, 200, 0.25f, 125},
        {bmNormal, 101, 200, 0.5f, 150}, // 150.5 -> 150
        {bmNormal, 103, 200, 0.5f, 152}, // 151.5 -> 152
        {bmNormal, 0, 255, 0.8f, 204},
        {bmMultiply, 200, 100, 1.0f, 78},   // 20000/255 = 78.43
        {bmMultiply, 200, 100, 0.5f, 139},  // 100 + 39.22
        {bmMultiply, 255, 255, 1.0f, 255},
        {bmScreen, 100, 200, 1.0f, 222},    // q = round(155*55/255 = 33.43) = 33
        {bmScreen, 100, 200, 0.5f, 161},    // 50 + 111
        {bmScreen, 0, 0, 1.0f, 0},
        {bmOverlay, 127, 200, 1.0f, 199},   // 2*127*200/255 = 199.22
        {bmOverlay, 128, 200, 1.0f, 200},   // 255 - 2*127*55/255 = 200.22
        {bmOverlay, 127, 200, 0.5f, 163},   // 63.5 + 99.61
        {bmOverlay, 50, 200, 1.0f, 78},     // product form (b < 128)
        {bmHardLight, 200, 127, 1.0f, 199}, // product form (t < 128)
        {bmHardLight, 200, 128, 1.0f, 200}, // screen form
        {bmHardLight, 50, 200, 1.0f, 167},  // 255 - 2*205*55/255 = 166.57
        {bmDarken, 200, 100, 0.5f, 150},
        {bmDarken, 200, 100, 0.25f, 175},
        {bmDarken, 100, 200, 1.0f, 100},
        {bmLighten, 100, 200, 0.5f, 150},
        {bmLighten, 200, 100, 1.0f, 200},
        {bmSoftLight, 100, 200, 1.0f, 129}, // g = 164; 2*100*164/255 = 128.63
        {bmSoftLight, 200, 100, 1.0f, 194}, // g = 114; 255 - 141*2*55/255 = 194.18
        {bmSoftLight, 100, 1, 1.0f, 51},    // g = 64.5; 50.59
        {bmDifference, 200, 100, 1.0f, 100},
        {bmDifference, 100, 200, 1.0f, 100},
        {bmDifference, 100, 200, 0.5f, 0},  // alpha scales only the layer
        {bmDifference, 10, 255, 0.5f, 118}, // 117.5 -> 118
        {bmDifference, 11, 255, 0.5f, 116}, // 116.5 -> 116
        {bmException, 128, 254, 1.0f, 128}, // b + s, s = 254/255 truncated = 0
        {bmException, 128, 255, 1.0f, 129},
        {bmException, 129, 255, 1.0f, 126}, // b - s, s = 3
        {bmException, 0, 200, 1.0f, 200},
        {bmException, 255, 200, 1.0f, 55},
        {bmException, 100, 200, 1.0f, 143}, // 100 + 43
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlendChannel(c.mode, c.b, c.t, c.a), c.want)
            << BlendModeNames[c.mode] << " b=" << c.b << " t=" << c.t << " a=" << c.a;
}

TEST(BlendColor, ChannelsModesOutsideTheTableAndZeroAlpha)
{
    const uint32_t base = 0xAA123456u, layer = 0x00ABCDEFu;
    // Bytes are B (low), G, R; the top byte of the base passes through.
    EXPECT_EQ(BlendColor(bmNormal, base, layer, 1.0f), 0xAAABCDEFu);
    // Difference is taken byte by byte: R 0xC8 against 0x64 gives 0x64, G 0x64 against 0xC8 gives
    // 0x64, and B 0x32 against 0x32 gives 0, hence 0x00646400.
    EXPECT_EQ(BlendColor(bmDifference, 0x00C86432u, 0x0064C832u, 1.0f), 0x00646400u);
    // Modes the blend table does not cover leave the base colour untouched, top byte included.
    for (int mode : {-1, 10, 1000})
        EXPECT_EQ(BlendColor(mode, base, layer, 1.0f), base) << mode;
    // For every mode, zero alpha returns the base unchanged. Edge channel values around 0, 128 and
    // 255, at partial and full alpha, never push a result outside 0..255.
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        EXPECT_EQ(BlendColor(mode, base, layer, 0.0f), base) << mode;
        for (int b : {0, 1, 127, 128, 129, 254, 255})
            for (int t : {0, 1, 127, 128, 255})
                for (float a : {0.3f, 1.0f}) {
                    const int v = BlendChannel(mode, b, t, a);
                    EXPECT_TRUE(v >= 0 && v <= 255) << mode << ' ' << b << ' ' << t;
                }
    }
    // Each name carries its index as a prefix, so the display string at index 7 starts with "7.".
    EXPECT_STREQ(BlendModeNames[7], "7. Soft light");
}

namespace {

// 64 x 2 picture: pixel (x, y) has R = x, G = y, B = 7.
QImage Picture64x2()
{
    // x runs 0..63 and y 0..1, so the R and G bytes of each texel give back its own coordinates,
    // and a wrong wrap shows in the failing value.
    QImage img(64, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, qRgb(x, y, 7));
    return img;
}

// Texel is the colour MergePixel returns when the picture wins outright: R in bits 16..23, G in
// bits 8..15, B equal to 7 and the top byte zero.
uint32_t Texel(int x, int y) { return (uint32_t(x) << 16) | (uint32_t(y) << 8) | 7u; }

} // namespace

TEST(Texture, DefaultsAndNoPicture)
{
    TTexture t;
    EXPECT_FALSE(t.HasPicture());
    EXPECT_EQ(t.Opacity(), 80);
    EXPECT_EQ(t.Flags(), 1);
    EXPECT_EQ(t.OffsetX(), 0);
    EXPECT_EQ(t.OffsetY(), 0);
    EXPECT_EQ(t.BlendMode(), 0);
    // With no picture the base colour passes through, whatever the coordinates.
    EXPECT_EQ(t.MergePixel(3, 4, 0x123456u, 0x123456u), 0x123456u);
    // A zero-width image is not kept: the texture still has no picture and reports width 0.
    t.LoadFromBitmap(QImage(0, 5, QImage::Format_RGB32));
    EXPECT_FALSE(t.HasPicture());
    EXPECT_EQ(t.Width(), 0);
    t.LoadFromBitmap(Picture64x2());
    EXPECT_EQ(t.Width(), 64);
    EXPECT_EQ(t.Height(), 2);
    // Clear drops the picture, so merging goes back to passing the base through.
    t.Clear();
    EXPECT_FALSE(t.HasPicture());
    EXPECT_EQ(t.MergePixel(0, 0, 0x10u, 0x10u), 0x10u);
}

TEST(Texture, TilingWrapsBothWays)
{
    TTexture t;
    t.LoadFromBitmap(Picture64x2());
    // Full opacity with flags 0 makes every pixel take the texture colour as it is, not only
    // pixels whose base matches the infinity colour.
    t.SetOpacity(100);
    t.SetFlags(0);
    EXPECT_EQ(t.MergePixel(0, 0, 0, 0), Texel(0, 0)); // normal, full opacity: the texture pixel
    EXPECT_EQ(t.MergePixel(5, 1, 0, 0), Texel(5, 1)); // rows count from the top
    // Coordinates wrap on the picture size: x 69 mod 64 = 5 and y 3 mod 2 = 1.
    EXPECT_EQ(t.MergePixel(64 + 5, 2 + 1, 0, 0), Texel(5, 1));
    t.SetOffsetX(-1);
    // The offset is added to the coordinate before wrapping, and the wrap stays non-negative: 0 +
    // (-1) reads column 63.
    EXPECT_EQ(t.MergePixel(0, 0, 0, 0), Texel(63, 0));
    t.SetOffsetX(-129);
    // -129 mod 64 is also 63, so offsets of several picture widths wrap the same way.
    EXPECT_EQ(t.MergePixel(0, 0, 0, 0), Texel(63, 0));
    t.SetOffsetX(70);
    t.SetOffsetY(3);
    // (0 + 70) mod 64 = 6 and (0 + 3) mod 2 = 1.
    EXPECT_EQ(t.MergePixel(0, 0, 0, 0), Texel(6, 1));
    t.SetOffsetX(INT32_MAX);
    t.SetOffsetY(INT32_MIN);
    // The sums must not overflow 32 bits. INT32_MAX + INT32_MAX = 4294967294, which is 62 mod 64.
    // INT32_MIN + INT32_MIN is even, which gives row 0.
    EXPECT_EQ(t.MergePixel(INT32_MAX, INT32_MIN, 0, 0), Texel((2 * int64_t(INT32_MAX)) % 64, 0));
}

TEST(Texture, OpacityModeAndInfinityOnly)
{
    TTexture t;
    t.LoadFromBitmap(Picture64x2());
    // The infinity colour is the fourth argument. With the default flags only base pixels equal to
    // it take the texture.
    const uint32_t inf = 0x00102030u;
    // Default: infinity only, 80 %, normal.
    EXPECT_EQ(t.MergePixel(10, 0, inf, inf), BlendColor(bmNormal, inf, Texel(10, 0), 0.8f));
    // A base one step away from infinity in any of the B, G or R bytes is left as it is.
    for (uint32_t near : {inf + 1, inf + 0x100, inf + 0x10000})
        EXPECT_EQ(t.MergePixel(10, 0, near, inf), near);
    // Only the colour bytes are compared.
    EXPECT_NE(t.MergePixel(10, 0, inf | 0xFF000000u, inf), inf | 0xFF000000u);
    // Flags 0 drop the infinity test, so below a white base blended with multiply at half opacity
    // gives what BlendColor gives.
    t.SetFlags(0);
    t.SetBlendMode(bmMultiply);
    t.SetOpacity(50);
    EXPECT_EQ(t.MergePixel(10, 1, 0x00FFFFFFu, inf), BlendColor(bmMultiply, 0x00FFFFFFu, Texel(10, 1), 0.5f));
    // An out-of-range blend mode leaves the base unchanged, as BlendColor does for such modes.
    t.SetBlendMode(12);
    EXPECT_EQ(t.MergePixel(10, 1, 0x00ABCDEFu, inf), 0x00ABCDEFu);
}

TEST(Texture, SnapshotKeepsItsPictureAcrossALoad)
{
    TTexture t;
    t.LoadFromBitmap(Picture64x2());
    t.SetOpacity(100);
    t.SetFlags(0);
    // The snapshot keeps a reference to the current picture and the merge parameters in force now;
    // later loads and setters do not reach it.
    const TTextureSnapshot before = t.Snapshot();
    QImage other(4, 4, QImage::Format_RGB32);
    other.fill(qRgb(1, 2, 3));
    t.LoadFromBitmap(other);
    t.SetOpacity(0);
    // The render that took the snapshot still reads the old picture and parameters.
    EXPECT_EQ(before.MergePixel(9, 1, 0, 0), Texel(9, 1));
    // After the reload the texture no longer refers to the old picture, so the snapshot is its
    // only owner.
    EXPECT_EQ(before.picture.use_count(), 1);
    EXPECT_EQ(t.Snapshot().picture->width, 4);
    t.SetOpacity(100);
    // Flags are still 0 from above, so at full opacity the new picture's colour qRgb(1, 2, 3)
    // comes back as 0x00010203.
    EXPECT_EQ(t.MergePixel(9, 1, 0, 0), 0x00010203u);
}

TEST(Texture, StoredRowsAndDrawing)
{
    // RGB888 has three bytes a pixel, so a 3-wide row is 9 bytes, and the stored copy adds no
    // padding.
    QImage img(3, 2, QImage::Format_RGB888);
    img.setPixel(0, 0, qRgb(10, 20, 30));
    img.setPixel(1, 0, qRgb(11, 21, 31));
    img.setPixel(2, 0, qRgb(12, 22, 32));
    img.setPixel(0, 1, qRgb(40, 50, 60));
    img.setPixel(1, 1, qRgb(41, 51, 61));
    img.setPixel(2, 1, qRgb(42, 52, 62));
    TTexture t;
    t.LoadFromBitmap(img);
    const auto snap = t.Snapshot();
    // Bottom row first, B G R, no padding (3 x 3 bytes a row).
    const std::vector<uint8_t> want = {60, 50, 40, 61, 51, 41, 62, 52, 42, 30, 20, 10, 31, 21, 11, 32, 22, 12};
    // The first stored row is the image's bottom row (40.., 41.., 42..), with each pixel written
    // B, G, R.
    EXPECT_EQ(snap.picture->pixels, want);
    EXPECT_EQ(snap.picture->rowLength, 3);
    EXPECT_EQ(snap.picture->rowCount, 2);
    // ToImage turns the bottom-up BGR rows back into an image equal to the one loaded.
    EXPECT_EQ(t.ToImage(), img);

    QImage canvas(5, 5, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        // Draw paints the picture at the painter's origin, so canvas (2, 1) gets picture pixel (2,
        // 1). A null painter draws nothing.
        t.Draw(&p);
        t.Draw(nullptr);
    }
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(42, 52, 62));
    // Column 3 lies outside the 3-wide picture, so the canvas stays black there.
    EXPECT_EQ(canvas.pixel(3, 0), qRgb(0, 0, 0));
}
