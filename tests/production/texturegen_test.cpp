// The texture generators: the random generator's order pinned by golden values (worked out
// independently of this code), lattice vectors, the generators on small images with fixed
// seeds, the tint and the density mapping.
#include "production/texturegen.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TextureRandom, AdvancesBeforeEachDraw)
{
    TRandom r(1);
    EXPECT_EQ(r.Below(0xFFFFFFFFu), static_cast<uint32_t>((134775814ull * 0xFFFFFFFFull) >> 32));
    EXPECT_EQ(r.State(), 134775814u);
    r.Below(1);
    EXPECT_EQ(r.State(), 3698175007u);
    TRandom s(12345);
    EXPECT_EQ(s.Below(1000), 385u); // state 1655067934
    EXPECT_DOUBLE_EQ(s.Real(), 1242767767.0 / 4294967296.0);
    TRandom z(0);
    EXPECT_EQ(z.Below(0), 0u);
    EXPECT_EQ(z.State(), 1u);
}

TEST(TextureRandom, LatticeVectorsDependOnlyOnThePoint)
{
    struct Case { int a, b; double c0, c1, c2; } cases[] = {
        {3, 5, 0.22971922100987285, 0.24370113597251475, -0.06172036414500326},
        {-4, 7, 0.08213425881695002, -0.19033236266113818, -0.12655927136074752},
        {100, -3, -0.13431211339775473, 0.20951505494304, -0.08696635568048805},
    };
    for (const Case &c : cases)
        for (uint32_t seed : {0u, 7u, 0xDEADBEEFu}) {
            TRandom r(seed);
            const TLatticeVector v = LatticeVector(r, c.a, c.b);
            EXPECT_DOUBLE_EQ(v.c[0], c.c0) << c.a << "," << c.b;
            EXPECT_DOUBLE_EQ(v.c[1], c.c1);
            EXPECT_DOUBLE_EQ(v.c[2], c.c2);
        }
    // At a lattice point the noise is component 0 of the point's vector.
    TRandom r(99);
    EXPECT_DOUBLE_EQ(LatticeNoise(r, 3.0, 5.0), 0.22971922100987285);
}

TEST(TextureDensity, PopupAndScale)
{
    struct Case { int position, density, scale; std::vector<int> octaves; } cases[] = {
        {11, 1500, 30, {1, 2, 4, 8, 16}},
        {1, 500, 10, {1, 2, 4, 8}},
        {20, 2400, 48, {1, 2, 4, 8, 16, 32}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DensityFromPosition(c.position), c.density);
        EXPECT_EQ(PositionFromDensity(c.density), c.position);
        EXPECT_EQ(DensityScale(c.density), c.scale);
        EXPECT_EQ(TurbulenceOctaves(c.density), c.octaves);
    }
}

TEST(TextureGenerators, PlasmaFillsEveryPixelWithinItsRange)
{
    // With a buffer side of 2^n + 1 the halving never degenerates, and the outer corners stay
    // unset; with other sides the thin strips at the end also set them.
    for (int side : {15, 16}) {
        const int bw = side + 2, bh = side + 2;
        TRandom r(4242);
        const std::vector<uint8_t> b = GenerateCloudBuffer(r, kNoise1, 1500, side, side);
        ASSERT_EQ(b.size(), size_t(bw) * bh * 3);
        std::set<int> values;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                const uint8_t *p = &b[(size_t(y) * bw + x) * 3];
                EXPECT_EQ(p[0], p[2]);
                EXPECT_EQ(p[1], p[2]);
                const bool corner = (x == 0 || x == bw - 1) && (y == 0 || y == bh - 1);
                if (corner && side == 15) {
                    EXPECT_EQ(p[2], 0) << x << "," << y;
                } else if (!corner) {
                    EXPECT_GE(p[2], 1) << x << "," << y;
                    EXPECT_LE(p[2], 250) << x << "," << y;
                    values.insert(p[2]);
                }
            }
        EXPECT_GT(values.size(), 5u);
    }
}

TEST(TextureGenerators, SeedFixesTheTextureAndTintSelectsChannels)
{
    for (int type = 1; type <= 5; ++type) {
        const QImage a = GenerateClouds(77, type, 1500, 12, 8, qRgb(255, 255, 255));
        const QImage b = GenerateClouds(77, type, 1500, 12, 8, qRgb(255, 255, 255));
        ASSERT_EQ(a.size(), QSize(12, 8)) << type;
        EXPECT_EQ(a.format(), QImage::Format_RGB888);
        EXPECT_EQ(a, b) << type;
        const QImage black = GenerateClouds(77, type, 1500, 12, 8, qRgb(0, 0, 0));
        const QImage red = GenerateClouds(77, type, 1500, 12, 8, qRgb(255, 0, 0));
        bool redPattern = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(black.pixel(x, y) & 0xFFFFFF, 0u);
                const QRgb p = red.pixel(x, y);
                EXPECT_EQ(qGreen(p), 0);
                EXPECT_EQ(qBlue(p), 0);
                // White tint: grey, the same pattern in the red channel.
                EXPECT_EQ(qRed(p), qRed(a.pixel(x, y)));
                EXPECT_EQ(qRed(a.pixel(x, y)), qGreen(a.pixel(x, y)));
                redPattern |= qRed(p) != 0;
            }
        EXPECT_TRUE(redPattern) << type;
    }
    // Another seed moves the noise offsets.
    EXPECT_NE(GenerateClouds(1, kNoise2, 1500, 12, 8, qRgb(255, 255, 255)),
              GenerateClouds(2, kNoise2, 1500, 12, 8, qRgb(255, 255, 255)));
}

TEST(TextureGenerators, TintSmoothsWithTheWeightsAndFlipsRows)
{
    // A buffer of 3 x 4 (texture 1 x 2): one lit byte at buffer (1, 1), the bottom texture row.
    const int w = 1, h = 2, bw = 3;
    std::vector<uint8_t> b(size_t(bw) * (h + 2) * 3, 0);
    auto set = [&](int x, int y, uint8_t v) {
        for (int c = 0; c < 3; ++c)
            b[(size_t(y) * bw + x) * 3 + c] = v;
    };
    set(1, 1, 100); // centre of pixel (1, 1), edge neighbour of (1, 2)
    set(0, 3, 200); // corner neighbour of (1, 2)
    const QImage img = TintCloudBuffer(b, w, h, qRgb(255, 255, 255));
    ASSERT_EQ(img.size(), QSize(1, 2));
    EXPECT_EQ(qRed(img.pixel(0, 1)), 20);        // bottom row: 0.2 x 100
    EXPECT_EQ(qRed(img.pixel(0, 0)), 15 + 10);   // top row: 0.15 x 100 + 0.05 x 200
    const QImage half = TintCloudBuffer(b, w, h, qRgb(0, 0, 102)); // 0.2 x 100 x 102 / 255 = 8
    EXPECT_EQ(qBlue(half.pixel(0, 1)), 8);
    EXPECT_TRUE(TintCloudBuffer(b, 5, 5, qRgb(1, 1, 1)).isNull()); // buffer too small
    EXPECT_TRUE(GenerateClouds(1, 1, 1500, 0, 4, qRgb(1, 1, 1)).isNull());
}

} // namespace
