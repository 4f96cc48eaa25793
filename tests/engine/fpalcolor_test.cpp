// The palette colour function: infinity test, iteration mappings, the colour function of every
// palette type, channel order, contrast, brightness and saturation, and the fault cases.
#include "engine/fpal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RGB {
    int r, g, b;
};

::testing::AssertionResult ColorIs(const TPalColor &c, RGB want)
{
    if (c.r == want.r && c.g == want.g && c.b == want.b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(c.r) << ", " << int(c.g) << ", " << int(c.b)
                                         << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// Type 0 with step 1 and shift 0: a value v in 0..255 comes out as the channel value v.
TFPal Plain()
{
    TFPal p;
    p.RedStep = p.GreenStep = p.BlueStep = 1;
    p.RedShift = p.GreenShift = p.BlueShift = 0;
    return p;
}

const TPalColor kInf = PalColorRGB(1, 2, 3);

} // namespace

TEST(FPalColor, ValuesSummingToZeroGiveTheInfinityColourOnly)
{
    TFPal p = Plain();
    p.InfinityColor = kInf;
    p.ColorOrder = 7;
    p.Brightness = 50;
    p.Saturation = 0;
    EXPECT_TRUE(ColorIs(p.GetColor(0, 0, 0, 100), {1, 2, 3}));
    EXPECT_TRUE(ColorIs(p.GetColor(2, -2, 0, 100), {1, 2, 3}));
    EXPECT_TRUE(ColorIs(p.GetColor(0, 0, 0, 0), {1, 2, 3}));
    EXPECT_FALSE(ColorIs(p.GetColor(2, -1, 0, 100), {1, 2, 3}));
    // The infinity colour as a colour setting holds red in the low byte.
    EXPECT_EQ(p.GetInfinityColor(), 0x030201u);
    p.SetInfinityColor(0x0A0B0C);
    EXPECT_TRUE(ColorIs(p.InfinityColor, {0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(p.InfinityPixel(), 0x0C0B0Au);
    EXPECT_EQ(p.GetColorPixel(0, 0, 0, 100), 0x0C0B0Au);
    EXPECT_EQ(Plain().GetColorPixel(10, 20, 30, 100), 0x0A141Eu); // R 10, G 20, B 30
}

TEST(FPalColor, StandardTypeIsATriangleWave)
{
    TFPal p; // steps 5, shifts 128, 0, -255
    // Red: Tri(5 v + 128); green: Tri(5 v); blue: Tri(5 v - 255).
    EXPECT_TRUE(ColorIs(p.GetColor(20, 20, 20, 100), {228, 100, 511 - 357}));
    EXPECT_EQ(p.GetColor(30, 1, 1, 100).r, 233);          // 278 -> 511 - 278
    EXPECT_EQ(p.GetColor(1, 1, 0, 100).b, 254);           // -255 and 511 = 257 -> 254
    EXPECT_EQ(p.GetColor(1, 103, 1, 100).g, 3);             // 515 and 511 = 3
    EXPECT_EQ(p.GetColor(1, 25.5f, 1, 100).g, 128);       // 127.5 rounds to even
    EXPECT_EQ(p.GetColor(1, 24.5f, 1, 100).g, 122);       // 122.5 rounds to even
}

TEST(FPalColor, IterationMappings)
{
    // v = 50, limit M = 100, read through type 0 with step 1 and shift 0.
    struct Case {
        int mode;
        float v;
        int channel;
    };
    const Case cases[] = {
        {0, 50, 50},
        {1, 50, 71},  // sqrt(5000) = 70.71
        {2, 50, 69},  // |100 ln(0.5)| = 69.31
        {3, 50, 98},  // 100 sin(100 deg) = 98.48
        {4, 50, 77},  // 100 sin(50 deg) = 76.60
        {5, 50, 16},  // 100 cos(100 deg) = -17.36 -> Tri(-17) = 16
        {6, 50, 63},  // atan(2) in degrees = 63.43
        {6, 0.005f, 90},
        {6, -0.0099f, 90},
        {7, 50, 113}, // 625 -> Tri(625) = 113
        {8, 50, 16},  // ln(50^4) = 15.65
        {9, 50, 50},
        {-1, 50, 50},
    };
    for (const Case &c : cases) {
        TFPal p = Plain();
        p.IterChanging = c.mode;
        TPalColor col = p.GetColor(c.v, c.v, c.v, 100);
        EXPECT_TRUE(ColorIs(col, {c.channel, c.channel, c.channel})) << "mode " << c.mode << " v " << c.v;
    }
}

TEST(FPalColor, CurveTypesUseATriangleOfPeriod128)
{
    TFPal p; // default linear levels: red and green 0 -> 255, blue 128 -> 0
    p.PaletteType = 1;
    // 64: h = 63 (k and 64 set, 63 - 0), f = 63/64.
    EXPECT_TRUE(ColorIs(p.GetColor(64, 64, 64, 100), {251, 251, 2}));
    EXPECT_TRUE(ColorIs(p.GetColor(63, 63, 63, 100), {251, 251, 2}));
    EXPECT_TRUE(ColorIs(p.GetColor(128, 10, 10, 100), {0, 40, 108})); // 128: h = 0; 10: f = 10/64
    EXPECT_TRUE(ColorIs(p.GetColor(-1, 1, 1, 100), {0, 4, 126}));      // -1: 63, and 64 set -> h = 0
    // No iteration mapping for the curve types: mapping 7 would turn 64 into 1024 (h = 0).
    p.IterChanging = 7;
    EXPECT_EQ(p.GetColor(64, 64, 64, 100).r, 247); // (63/64)^2 x 255 = 247.09
}

TEST(FPalColor, CurveColorByIterChangingAndCurveType)
{
    // Red levels: linear 0 -> 255, parabola 255 at the ends and 0 in the middle, square 0 -> 128.
    struct Case {
        int ic, h, linear, parabola, square;
    };
    const Case cases[] = {
        {0, 0, 0, 255, 0},
        {0, 10, 40, 121, 51},
        {0, 63, 251, 239, 127},
        {1, 10, 101, 11, 80},
        {2, 0, 196, 111, 211},   // ln(1e-24) / 4.158883 = -13.29: -3388, 193903, 467 as bytes
        {2, 10, 141, 3, 95},
        {3, 63, 255, 255, 128},
        {4, 10, 120, 1, 88},
        {5, 0, 255, 255, 128},
        {5, 63, 6, 231, 20},
        {6, 10, 119, 194, 155},  // atan(10) = 1.47: 375, 962 as bytes
        {7, 10, 6, 231, 20},
        {8, 63, 243, 210, 125},
        {9, 10, 40, 121, 51},
    };
    for (const Case &c : cases) {
        TFPal p;
        p.IterChanging = c.ic;
        p.Parabola.Red1 = 255;
        p.Parabola.Red2 = 0;
        p.BuildGradient();
        TPalColor col;
        p.PaletteType = 1;
        p.CurveColor(c.h, 0, 0, col);
        EXPECT_EQ(col.r, c.linear) << "linear ic " << c.ic << " h " << c.h;
        p.PaletteType = 2;
        p.CurveColor(c.h, 0, 0, col);
        EXPECT_EQ(col.r, c.parabola) << "parabola ic " << c.ic << " h " << c.h;
        p.PaletteType = 3;
        p.CurveColor(c.h, 0, 0, col);
        EXPECT_EQ(col.r, c.square) << "square ic " << c.ic << " h " << c.h;
    }
}

TEST(FPalColor, FormulaTypes)
{
    // Default steps (5) and shifts (128, 0, -255), values (123.25, 456.5, 789.75); expected values
    // from an independent evaluation at 64-bit mantissa precision (none lies near a rounding edge).
    struct Case {
        int type;
        RGB want;
    };
    const Case cases[] = {
        {4, {14, 72, 107}},   {5, {236, 253, 27}},  {6, {172, 16, 186}}, {7, {222, 230, 221}},
        {8, {70, 80, 60}},    {9, {193, 232, 209}}, {10, {146, 87, 204}}, {11, {55, 98, 167}},
        {12, {128, 128, 128}}, {-1, {128, 128, 128}}, {98, {128, 128, 128}},
    };
    for (const Case &c : cases) {
        TFPal p;
        p.PaletteType = c.type;
        EXPECT_TRUE(ColorIs(p.GetColor(123.25f, 456.5f, 789.75f, 100), c.want)) << "type " << c.type;
    }
}

TEST(FPalColor, GradientTypeIndexAndInterpolation)
{
    // Default nodes: g[0] = (255, 210, 0), g[1] = (255, 211, 1), g[90] = (191, 128, 129),
    // g[91] = (189, 128, 131), g[270] = (1, 0, 0), g[271] = (3, 0, 0).
    TFPal p;
    p.PaletteType = 99;
    ASSERT_TRUE(ColorIs(p.Gradient[90], {191, 128, 129}));
    ASSERT_TRUE(ColorIs(p.Gradient[91], {189, 128, 131}));

    // Density 4: -90 x 4 / 360 = -1, fractional part 0: entry 0.
    EXPECT_TRUE(ColorIs(p.GetColor(-90, -90, -90, 100), {255, 210, 0}));

    // Density 360: n = 360 frac(v); the fraction of v itself weighs entries n and n + 1.
    p.UFDensity = 360;
    // 190.5 and 129.5 round to even.
    EXPECT_TRUE(ColorIs(p.GetColor(10.25f, 10.25f, 10.25f, 100), {190, 128, 130}));
    // Negative: n = -90 -> 270, fraction -0.25.
    EXPECT_TRUE(ColorIs(p.GetColor(-10.25f, -10.25f, -10.25f, 100), {0, 0, 0}));
    p.NewUFpalette = false; // older palettes hold entry 0 for negative indexes
    EXPECT_TRUE(ColorIs(p.GetColor(-10.25f, -10.25f, -10.25f, 100), {255, 210, 0}));

    // Magnitudes above 1e6 become +1e6.
    p.UFDensity = 4;
    p.NewUFpalette = true;
    const TPalColor big = p.GetColor(1e6f, 1e6f, 1e6f, 100);
    EXPECT_EQ(p.GetColor(-5e6f, -5e6f, -5e6f, 100), big);
    EXPECT_EQ(p.GetColor(3e38f, 2e7f, -1.5e6f, 100), big);
}

TEST(FPalColor, GradientMappingModes)
{
    TFPal p;
    p.PaletteType = 99;
    p.UFDensity = 360;
    const float a = 10.25f, b = 0.5f, c = 0.75f;
    auto at = [&](float v) {
        TFPal q = p;
        q.UFmappingMode = 4;
        return q.GetColor(v, v, v, 100);
    };
    p.UFmappingMode = 0;
    EXPECT_EQ(p.GetColor(a, b, c, 100), at(a));
    p.UFmappingMode = 1;
    EXPECT_EQ(p.GetColor(a, b, c, 100), at(b));
    p.UFmappingMode = 2;
    EXPECT_EQ(p.GetColor(a, b, c, 100), at(c));
    p.UFmappingMode = 3;
    EXPECT_EQ(p.GetColor(a, b, c, 100), at(static_cast<float>((77.0L * a + 150.0L * b + 29.0L * c) / 255)));
    p.UFmappingMode = 7;
    const TPalColor mixed = p.GetColor(a, b, c, 100);
    EXPECT_EQ(mixed.r, at(a).r);
    EXPECT_EQ(mixed.g, at(b).g);
    EXPECT_EQ(mixed.b, at(c).b);
}

TEST(FPalColor, ChannelOrderAndInversion)
{
    const RGB cases[] = {
        {10, 20, 30}, {10, 30, 20}, {20, 10, 30}, {20, 30, 10}, {30, 10, 20}, {30, 20, 10},
        {245, 235, 225}, {245, 225, 235}, {235, 245, 225}, {235, 225, 245}, {225, 245, 235}, {225, 235, 245},
        {245, 235, 225}, // above 11: order unchanged, still inverted
    };
    for (int order = 0; order < 13; ++order) {
        TFPal p = Plain();
        p.ColorOrder = order;
        EXPECT_TRUE(ColorIs(p.GetColor(10, 20, 30, 100), cases[order])) << order;
    }
    TFPal p = Plain();
    p.ColorOrder = -1;
    EXPECT_TRUE(ColorIs(p.GetColor(10, 20, 30, 100), {10, 20, 30}));
}

TEST(FPalColor, ContrastAndBrightness)
{
    TFPal p = Plain();
    p.Contrast = 10;
    // 100 + (-28 x 10) / 128: -2.19 truncates toward zero to -2.
    EXPECT_TRUE(ColorIs(p.GetColor(100, 200, 128, 100), {98, 205, 128}));
    p.Contrast = 64;
    EXPECT_TRUE(ColorIs(p.GetColor(10, 200, 250, 100), {0, 236, 255})); // -49 and 311 clamp
    p.Contrast = 0;
    p.Brightness = -20;
    EXPECT_TRUE(ColorIs(p.GetColor(10, 200, 250, 100), {0, 180, 230}));
}

TEST(FPalColor, Saturation)
{
    TFPal p = Plain();
    p.Saturation = 0;
    const int grey = (77 * 90 + 150 * 60 + 29 * 30) >> 8; // 65
    EXPECT_TRUE(ColorIs(p.GetColor(90, 60, 30, 100), {grey, grey, grey}));
    p.Saturation = 50; // halfway to the grey: 77.5, 62.5, 47.5 round to even
    EXPECT_TRUE(ColorIs(p.GetColor(90, 60, 30, 100), {78, 62, 48}));
    p.Saturation = 200; // grey 30 + 20 + 10
    EXPECT_TRUE(ColorIs(p.GetColor(90, 60, 30, 100), {120, 60, 0}));
    p.Saturation = -100; // counts as above 100
    EXPECT_TRUE(ColorIs(p.GetColor(90, 60, 30, 100), {30, 60, 90}));
    p.Saturation = 100;
    EXPECT_TRUE(ColorIs(p.GetColor(90, 60, 30, 100), {90, 60, 30}));
}

TEST(FPalColor, ValuesThatAreNotFiniteOrFaultGiveTheInfinityColour)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99}) {
        for (int ic : {0, 1, 2, 6, 8}) {
            TFPal p;
            p.PaletteType = type;
            p.IterChanging = ic;
            p.InfinityColor = kInf;
            p.NewUFpalette = false;
            for (float bad : {inf, -inf, nan}) {
                EXPECT_TRUE(ColorIs(p.GetColor(bad, 1, 1, 100), {1, 2, 3})) << type << " " << ic << " " << bad;
                EXPECT_TRUE(ColorIs(p.GetColor(1, 1, bad, 100), {1, 2, 3})) << type << " " << ic << " " << bad;
                EXPECT_TRUE(ColorIs(p.GetColor(1, 1, 1, bad), {1, 2, 3})) << type << " " << ic << " " << bad;
            }
        }
    }
    struct Case {
        int type, ic;
        float v, limit;
    };
    const Case faults[] = {
        {0, 0, 1e30f, 100},  // 5e30 has no integer
        {1, 0, 1e20f, 100},
        {6, 7, 1e20f, 100},  // v^2 / 4 overflows a 32-bit float
        {0, 2, 5, 0},        // v / M with M = 0
        {99, 1, 5, 3e38f},   // sqrt(v M) is fine, but ...
    };
    for (const Case &c : faults) {
        TFPal p;
        p.PaletteType = c.type;
        p.IterChanging = c.ic;
        p.InfinityColor = kInf;
        const TPalColor col = p.GetColor(c.v, c.v, c.v, c.limit);
        if (c.type == 99)
            EXPECT_FALSE(ColorIs(col, {1, 2, 3})); // ... bounded to 1e6: a normal colour
        else
            EXPECT_TRUE(ColorIs(col, {1, 2, 3})) << c.type << " " << c.ic << " " << c.v;
    }
    // A type without a colour function is grey and maps no value, so no mapping fault reaches it.
    for (const Case &c : std::initializer_list<Case>{{12, 2, 5, 0}, {-1, 7, 1e20f, 100}, {50, 1, 5, 100}}) {
        TFPal p;
        p.PaletteType = c.type;
        p.IterChanging = c.ic;
        p.InfinityColor = kInf;
        EXPECT_TRUE(ColorIs(p.GetColor(c.v, c.v, c.v, c.limit), {128, 128, 128})) << c.type << " " << c.ic;
    }
    // Huge values in the trigonometric types are colours: sine and cosine of arguments of 2^63
    // and more are taken as 0.
    for (int type : {4, 5, 7, 8, 9, 10, 11}) {
        TFPal p;
        p.PaletteType = type;
        p.InfinityColor = kInf;
        EXPECT_FALSE(ColorIs(p.GetColor(3e38f, -3e38f, 1e25f, 100), {1, 2, 3})) << type;
    }
    // Type 9 with all three arguments beyond 2^63: u1 = cos(128 / 180), u2 = -sin(0), u3 = cos(-255 / 180).
    {
        TFPal p;
        p.PaletteType = 9;
        const long double u1 = std::cos(128.0L / 180), u3 = std::cos(-255.0L / 180);
        const int r = int(std::nearbyint(79 * u1 + 16 * u3)) + 127;
        EXPECT_EQ(p.GetColor(3e38f, 3e38f, 3e38f, 100).r, r);
    }
}
