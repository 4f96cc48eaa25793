// The attractor maps against an independent evaluation, their fault rule, the set-up routines
// and the search for a chaotic attractor.
#include "engine/attractormaps.h"
#include "kernels/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using LD = long double;

// Coefficients that are neither small nor regular: A<n><k> = 0.9 sin(14 n + k).
T3dFracData Sample(int type)
{
    // Sample fills the coefficient block as A(n, k) for rows 1 to 5 and columns 1 to 14; for
    // example A(1, 1) = 0.9 sin(15), about 0.585. The point starts at (0.3, -0.2, 0.1), and S is
    // read only by map 5.
    T3dFracData d;
    for (int n = 1; n <= 5; ++n) {
        for (int k = 1; k <= 14; ++k)
            d.A(n, k) = static_cast<float>(0.9 * std::sin(14.0 * n + k));
        // Every row weight starts at 0, so a test of map 1 can set one weight to 1 and know that
        // only that row can be taken.
        d.Rows[n - 1].P = 0;
    }
    d.AttractorType = type;
    // The map and set-up routines come from the table entry for the type, and that entry is null
    // outside 1 to 13, so Sample takes only those types.
    d.MapRoutine = AttractorMapEntry(type)->Map;
    d.SetupRoutine = AttractorMapEntry(type)->Setup;
    d.X = 0.3f;
    d.Y = -0.2f;
    d.Z = 0.1f;
    d.S = 0.7f;
    return d;
}

struct P3
{
    // These are long double, so the reference point keeps more precision than the float fields it
    // is compared with.
    LD x, y, z;
};

// The maps written out once more, term by term, from their definitions.
P3 Expected(int type, const T3dFracData &d)
{
    // The float fields are widened once here, so every product and sum below is done in long
    // double and rounded only at the comparison.
    const LD x = d.X, y = d.Y, z = d.Z, s = d.S;
    auto a = [&](int n, int k) -> LD { return d.A(n, k); };
    // sc is sin(v) cos(v) of one argument, used by maps 8 and 12.
    auto sc = [](LD v) { return std::sin(v) * std::cos(v); };
    switch (type) {
    case 2:
        // The linear coefficients run down the columns: x' takes A11, A14 and A17, y' takes A12,
        // A15 and A18, and z' takes A13, A16 and A19.
        return {a(1, 1) * x + a(1, 4) * y + a(1, 7) * z + x * y * z + 0.0001L,
                a(1, 2) * x + a(1, 5) * y + a(1, 8) * z + x * y * z + 0.0001L,
                a(1, 3) * x + a(1, 6) * y + a(1, 9) * z + x * y * z + 0.0001L};
    case 3: {
        // q is a full quadratic with the constant a(n, 1); row n gives coordinate n.
        auto q = [&](int n) {
            return a(n, 1) + a(n, 2) * x + a(n, 3) * x * x + a(n, 4) * x * y + a(n, 5) * x * z + a(n, 6) * y +
                   a(n, 7) * y * y + a(n, 8) * y * z + a(n, 9) * z + a(n, 10) * z * z;
        };
        return {q(1), q(2), q(3)};
    }
    case 4: {
        const LD dd = x * x + y * y + z * z;
        return {a(1, 1) * x + a(1, 2) * y + a(1, 3) * z + a(1, 4) * dd + 0.001L,
                a(1, 5) * x + a(1, 6) * y + a(1, 7) * z + a(1, 8) * dd + 0.001L,
                a(1, 9) * x + a(1, 10) * y + a(1, 11) * z + a(1, 12) * dd + 0.001L};
    }
    // Map 5 never reads x, y or z: each coordinate depends only on s and on rows 1 and 2.
    case 5:
        return {std::sin(a(1, 1) * s) * std::cos(a(1, 2) * s) + a(1, 3) * a(2, 3) + std::sin(a(2, 1) * s) * std::cos(a(2, 2) * s),
                std::sin(a(1, 4) * s) * std::cos(a(1, 5) * s) + a(1, 6) * a(2, 6) + std::sin(a(2, 4) * s) * std::cos(a(2, 5) * s),
                std::sin(a(1, 7) * s) * std::cos(a(1, 8) * s) + a(1, 9) * a(2, 9) + std::sin(a(2, 7) * s) * std::cos(a(2, 8) * s)};
    case 6:
        return {a(1, 1) * x + a(1, 4) * y + a(1, 7) * z + x * y + y * z + 0.001L,
                a(1, 2) * x + a(1, 5) * y + a(1, 8) * z + x * y + y * z + 0.001L,
                a(1, 3) * x + a(1, 6) * y + a(1, 9) * z + x * y + y * z + 0.001L};
    case 7: {
        // In m, two coefficients are summed for each mixed product, so a(n, 3) + a(n, 6)
        // multiplies x*y.
        auto m = [&](int n) {
            return a(n, 1) + a(n, 2) * x + a(n, 5) * y + a(n, 8) * z + (a(n, 3) + a(n, 6)) * x * y +
                   (a(n, 4) + a(n, 9)) * x * z + (a(n, 7) + a(n, 10)) * y * z;
        };
        return {m(1), m(2), m(3)};
    }
    case 8:
        return {a(1, 1) * x + a(1, 4) * y + a(1, 7) * z + sc(x) + 0.0001L,
                a(1, 2) * x + a(1, 5) * y + a(1, 8) * z + sc(y) + 0.0001L,
                a(1, 3) * x + a(1, 6) * y + a(1, 9) * z + sc(z) + 0.0001L};
    case 9:
        return {a(1, 1) * std::sin(x) + a(1, 4) * std::cos(y) + a(1, 7) * z + 0.0001L,
                a(1, 2) * std::sin(x) + a(1, 5) * std::cos(y) + a(1, 8) * z + 0.0001L,
                a(1, 3) * std::sin(x) + a(1, 6) * std::cos(y) + a(1, 9) * z + 0.0001L};
    case 10:
        return {a(1, 1) * x * std::sin(x) + a(1, 4) * y * std::sin(y) + a(1, 7) * z * std::sin(z) + 0.0001L,
                a(1, 2) * x * std::cos(x) + a(1, 5) * y * std::cos(y) + a(1, 8) * z * std::cos(z) + 0.0001L,
                a(1, 3) * x + a(1, 6) * y + a(1, 9) * z + 0.0001L};
    case 11: {
        // r is q without the constant, with 0.0001 added instead.
        auto r = [&](int n) {
            return a(n, 1) * x + a(n, 2) * x * x + a(n, 3) * x * y + a(n, 4) * x * z + a(n, 5) * y +
                   a(n, 6) * y * y + a(n, 7) * y * z + a(n, 8) * z + a(n, 9) * z * z + 0.0001L;
        };
        return {r(1), r(2), r(3)};
    }
    case 12:
        return {a(1, 1) * x + a(1, 4) * y + a(1, 7) * z + x * y + y * z + sc(x) + 0.001L,
                a(1, 2) * x + a(1, 5) * y + a(1, 8) * z + x * y + y * z + sc(y) + 0.001L,
                a(1, 3) * x + a(1, 6) * y + a(1, 9) * z + x * y + y * z + sc(z) + 0.001L};
    case 13:
        // Map 13 takes a separate row for each coordinate, rows 1 to 3, each scaled by the cosine
        // of its own coordinate.
        return {std::cos(x) * (a(1, 1) * x + a(1, 2) * y + a(1, 3) * z) + a(1, 4) * x * y * z + 0.0001L,
                std::cos(y) * (a(2, 1) * x + a(2, 2) * y + a(2, 3) * z) + a(2, 4) * x * y * z + 0.0001L,
                std::cos(z) * (a(3, 1) * x + a(3, 2) * y + a(3, 3) * z) + a(3, 4) * x * y * z + 0.0001L};
    }
    // This is reached only for types outside 2 to 13, which the test never passes.
    return {0, 0, 0};
}

TEST(AttractorMaps, FirstStepsMatchAnIndependentEvaluation)
{
    TAttractorRandom random(1);
    for (int type = 2; type <= 13; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        T3dFracData d = Sample(type);
        // Each of the four steps starts from the previous output, so a step that wrote back the
        // wrong coordinate would show up from the second step on.
        for (int step = 0; step < 4; ++step) {
            const P3 e = Expected(type, d);
            d.MapRoutine(d, random);
            // Results are 32-bit: the independent 80-bit value rounds to the same float
            // (within one unit of the last place, for the order of the additions).
            EXPECT_NEAR(d.X, static_cast<float>(e.x), 2e-6 * (1 + std::fabs(e.x)));
            EXPECT_NEAR(d.Y, static_cast<float>(e.y), 2e-6 * (1 + std::fabs(e.y)));
            EXPECT_NEAR(d.Z, static_cast<float>(e.z), 2e-6 * (1 + std::fabs(e.z)));
            // Without this, every step of map 5 would give the same point.
            if (type == 5)
                d.S += 0.3f; // the point of map 5 moves only through S
        }
    }
}

TEST(AttractorMaps, MapOneTakesTheRowChosenByTheWeights)
{
    TAttractorRandom random(7);
    T3dFracData d = Sample(1);
    // With rows 1, 2, 4 and 5 weighted 0, the map must take row 3 on every step.
    d.Rows[2].P = 1; // only row 3 can be taken
    for (int step = 0; step < 3; ++step) {
        const LD x = d.X, y = d.Y, z = d.Z;
        auto a = [&](int k) -> LD { return d.A(3, k); };
        // Row 3 is affine: A(3,1..3) and the constant A(3,4) give x', and each next group of four
        // gives y' and z'.
        const float ex = static_cast<float>(a(1) * x + a(2) * y + a(3) * z + a(4));
        const float ey = static_cast<float>(a(5) * x + a(6) * y + a(7) * z + a(8));
        const float ez = static_cast<float>(a(9) * x + a(10) * y + a(11) * z + a(12));
        AttractorMap1(d, random);
        EXPECT_FLOAT_EQ(d.X, ex);
        EXPECT_FLOAT_EQ(d.Y, ey);
        EXPECT_FLOAT_EQ(d.Z, ez);
    }
    // Weights that are not numbers take no row: the point stays.
    d.Rows[0].P = std::numeric_limits<float>::quiet_NaN();
    const float x = d.X;
    AttractorMap1(d, random);
    EXPECT_EQ(d.X, x);
}

TEST(AttractorMaps, AFaultingStepLeavesThePointUnlessFaultsAreMasked)
{
    TAttractorRandom random(1);
    T3dFracData d = Sample(2);
    // The largest float is about 3.4e38, so 3e38 x 10 = 3e39 overflows x'. All three coordinates
    // keep their old values, although only x' overflows.
    d.A(1, 1) = 3e38f; // 3e38 x 10 is beyond the 32-bit range
    d.X = 10;
    d.Y = 1;
    d.Z = 1;
    AttractorMap2(d, random);
    EXPECT_EQ(d.X, 10.0f);
    EXPECT_EQ(d.Y, 1.0f);
    EXPECT_EQ(d.Z, 1.0f);

    // Faults are masked only around this one call and unmasked at once, so later tests run with
    // the default rule.
    SetKernelFaultsMasked(true);
    AttractorMap2(d, random);
    SetKernelFaultsMasked(false);
    EXPECT_TRUE(std::isinf(d.X));
}

TEST(AttractorMaps, SineCosineProductIsOneBeyondTheProcessorRange)
{
    // Both arguments are at or beyond 2^63 in magnitude, where the product is defined as 1 rather
    // than computed.
    EXPECT_EQ(AttractorSinCos(0x1p63L), 1.0L);
    EXPECT_EQ(AttractorSinCos(-0x1p64L), 1.0L);
    EXPECT_NEAR(static_cast<double>(AttractorSinCos(0.5L)), std::sin(0.5) * std::cos(0.5), 1e-15);

    // Map 8 with x beyond 2^63: all coefficients 0, so x' = sc(x) + 0.0001 = 1.0001.
    TAttractorRandom random(1);
    T3dFracData d = Sample(8);
    // Value-initialised rows make every coefficient and weight zero.
    for (TAttractorRow &row : d.Rows)
        row = TAttractorRow{};
    // 1e20 is past 2^63 (about 9.2e18), so sc(x) = 1. With y = 0, sc(y) = 0 and Y becomes 0.0001.
    d.X = 1e20f;
    d.Y = 0;
    d.Z = 0;
    AttractorMap8(d, random);
    EXPECT_FLOAT_EQ(d.X, 1.0001f);
    EXPECT_FLOAT_EQ(d.Y, 0.0001f);
}

TEST(AttractorMaps, TableHasTheCaptionsAndViewsOfTheMenu)
{
    // Captions are indexed by type - 1.
    const char *captions[13] = {
        "01. IFS",
        "02. X + Y + Z + X*Y*Z",
        "03. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
        "04. X + Y + Z + X*X * Y*Y * Z*Z",
        "05. Strange lines",
        "06. X + Y + Z + X*Y + Y*Z",
        "07. X + X*Y + X*Z + Y + Y*X + Y*Z + Z + Z*X + Z*Y",
        "08. X + Y + Z + Sin*Cos",
        "09. Sin(X) + Cos(Y) + Z",
        "10. X*Sin(X) + Y*Sin(Y) + Z*Sin(Z)",
        "11. X + X*X + X*Y + X*Z + Y + Y*Y + Y*Z + Z + Z*Z",
        "12. X + Y + Z + X*Y + Y*Z + Sin*Cos",
        "13. X*Cos + Y*Cos + Z*Cos + X*Y*Z",
    };
    for (int t = 1; t <= 13; ++t) {
        const TAttractorMapEntry *e = AttractorMapEntry(t);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Type, t);
        EXPECT_STREQ(e->Caption, captions[t - 1]);
        // The view is a square centred on the origin: half-width 1 for IFS, 4 for map 8 (x from
        // -4, width 8) and 2 for the rest.
        const float half = t == 1 ? 1 : (t == 8 ? 4 : 2);
        EXPECT_EQ(e->ViewX, -half);
        EXPECT_EQ(e->ViewY, half);
        EXPECT_EQ(e->ViewW, 2 * half);
        EXPECT_EQ(e->Setup, t == 1 ? &SetupIFS : (t == 5 ? &SetupLines : &SearchLyapunov));
    }
    // Types 0 and 14 bracket the table, and neither has an entry.
    EXPECT_EQ(AttractorMapEntry(0), nullptr);
    EXPECT_EQ(AttractorMapEntry(14), nullptr);
}

TEST(AttractorSetup, IfsAndLinesDrawTheirCoefficientsInRange)
{
    TAttractorRandom random(3);
    T3dFracData d = Sample(1);
    // Every row's weight and every coefficient must be redrawn into its range, not only the rows
    // that map 1 would use.
    EXPECT_TRUE(SetupIFS(d, random));
    for (const TAttractorRow &row : d.Rows) {
        EXPECT_GE(row.P, 0.0f);
        EXPECT_LT(row.P, 1.0f);
        for (float a : row.A) {
            EXPECT_GE(a, -0.5f);
            EXPECT_LT(a, 0.5f);
        }
    }

    T3dFracData lines = Sample(5);
    // The copy lets the test check that only rows 1 and 2, columns 1 to 9, change, and that
    // everything else, rows 3 to 5 included, stays as Sample left it.
    const T3dFracData before = lines;
    EXPECT_TRUE(SetupLines(lines, random));
    for (int n = 1; n <= 5; ++n)
        for (int k = 1; k <= 14; ++k) {
            if (n <= 2 && k <= 9) {
                EXPECT_GE(lines.A(n, k), -0.25f);
                EXPECT_LT(lines.A(n, k), 0.25f);
                EXPECT_NE(lines.A(n, k), before.A(n, k));
            } else {
                EXPECT_EQ(lines.A(n, k), before.A(n, k)) << n << " " << k;
            }
        }
}

TEST(AttractorSetup, SearchFindsABoundedChaoticOrbitAndRepeatsWithTheSameSeed)
{
    // These are some of the types whose set-up is the Lyapunov search.
    for (int type : {2, 3, 4, 8, 13}) {
        SCOPED_TRACE("type " + std::to_string(type));
        T3dFracData d = Sample(type);
        // The same fixed seed is used again below, so the search can be compared with itself.
        TAttractorRandom random(20261217);
        const TLyapunovSearch r = SearchLyapunovDetailed(d, random);
        ASSERT_TRUE(r.Found);
        EXPECT_GT(r.Steps, 1000);
        // The exponent must lie between 0.01 and 1: positive, so the orbit is chaotic, but small.
        EXPECT_GE(r.Exponent, 0.01L);
        EXPECT_LE(r.Exponent, 1.0L);
        for (const TAttractorRow &row : d.Rows)
            for (float a : row.A) {
                EXPECT_GE(a, -1.5f);
                EXPECT_LE(a, 1.5f);
            }
        // The orbit stays bounded from where the search left it.
        T3dFracData orbit = d;
        // 2000 more steps from the state the search left must keep |x| + |y| + |z| at 1000 or
        // below.
        for (int i = 0; i < 2000; ++i) {
            orbit.MapRoutine(orbit, random);
            ASSERT_LE(std::fabs(orbit.X) + std::fabs(orbit.Y) + std::fabs(orbit.Z), 1000.0f) << i;
        }

        T3dFracData again = Sample(type);
        TAttractorRandom same(20261217);
        // The same data and the same seed must give byte-identical rows, so the search depends
        // only on the random source it is given.
        EXPECT_TRUE(SearchLyapunov(again, same));
        EXPECT_EQ(std::memcmp(again.Rows, d.Rows, sizeof d.Rows), 0);
    }
}

void Diverges(T3dFracData &d, TAttractorRandom &)
{
    // x doubles plus one on every step, so from 0.3 it passes the float range after roughly 128
    // steps whatever the coefficients are.
    d.X = d.X * 2 + 1;
}

TEST(AttractorSetup, SearchGivesUpAfterItsPassesWhenEveryOrbitEscapes)
{
    T3dFracData d = Sample(2);
    d.MapRoutine = &Diverges;
    TAttractorRandom random(5);
    const TLyapunovSearch r = SearchLyapunovDetailed(d, random);
    EXPECT_FALSE(r.Found);
    // The search stops after 100000 passes, and no orbit lasted long enough to add to the step
    // count.
    EXPECT_EQ(r.Passes, 100000);
    EXPECT_EQ(r.Steps, 0);

    T3dFracData none = Sample(2);
    // With no map routine, the search reports failure instead of stepping.
    none.MapRoutine = nullptr;
    EXPECT_FALSE(SearchLyapunov(none, random));
}

} // namespace
