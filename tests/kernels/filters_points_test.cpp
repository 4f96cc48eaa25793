// The colouring filters themselves, on hand-made orbits: traps, maxima, tentacles and stalks;
// orbit counting, angle and weight filters; log counting and Gaussian filters; the orbit
// statistics filters. Each case runs ApplyFilter in the three precisions. Expected figures
// were worked out by hand or computed independently (Python with mpmath, every operation
// rounded to the precision where the copies differ).
#include "kernels/applyfilter.h"
#include "kernels/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<long double, long double>>;

// An orbit buffer built from a list of points (point 0 first; Iteration = the number of
// points after it) and a record that reads it.
struct OrbitRun
{
    std::vector<TComplex> buf;
    TFormulaParams P;

    OrbitRun(const Points &pts, int32_t filter, float S)
    {
        for (auto [re, im] : pts)
            buf.push_back({re, im});
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        P.Iteration = static_cast<int32_t>(pts.size()) - 1;
        P.Filter = filter;
        P.Strange = S;
        P.BailOut = 9.0f;
    }

    template <class T> OrbitRun &Run()
    {
        ApplyFilter<T>(P);
        return *this;
    }
};

// n points (x, y) after point 0 = (0.3, 0.3), with some of them replaced.
Points Orbit(int n, long double x, long double y, std::vector<std::tuple<int, long double, long double>> at = {})
{
    Points p{{0.3L, 0.3L}};
    for (int i = 1; i <= n; ++i)
        p.push_back({x, y});
    for (auto [i, px, py] : at)
        p[static_cast<size_t>(i)] = {px, py};
    return p;
}

template <class T> double Tol()
{
    return std::is_same_v<T, float> ? 2e-6 : 1e-13;
}

void ExpectNearRel(double got, double want, double rel, const char *what, int k)
{
    EXPECT_NEAR(got, want, std::fabs(want) * rel + 1e-300) << what << " channel " << k;
}

// One row of the outcome tables: the orbit, the filter and S, the counts and values after
// the call. A per-case tolerance widens the precision's own where the figure is sensitive.
struct Case
{
    const char *what;
    int32_t filter;
    float S;
    Points pts;
    int32_t c[3];
    double v[3];
    double tol = 0; // relative; 0: the precision's own
};

template <class T> void RunCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ": " << c.what);
        OrbitRun r(c.pts, c.filter, c.S);
        r.Run<T>();
        const double tol = c.tol > 0 ? c.tol : Tol<T>();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.P.FilterCounts[k], c.c[k]) << c.what << " channel " << k;
            ExpectNearRel(r.P.FilterValues[k], c.v[k], tol, c.what, k);
        }
    }
}

template <class T> class FilterPoints : public ::testing::Test {};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(FilterPoints, Precisions);

// ---- traps, maxima, tentacles, stalks ----

TYPED_TEST(FilterPoints, TrapMaximumTentacleAndStalkOutcomes)
{
    const double tent = 0.25 * 0.707; // 0.707 V1
    const double fold41 = 0.84836699753113923; // sqrt(0.5^2 + 0.5^2 + 0.46875^2)
    const std::vector<Case> cases = {
        {"|x| = S never traps", 1, 0.5f, Orbit(4, 0.5L, 0.1L, {{2, -0.5L, 0.2L}}), {0, 0, 0}, {0, 0, 0}},
        {"points 3 and 8 trap: the last wins, merged into all channels", 1, 0.5f,
         Orbit(9, 1.0L, 0.0L, {{3, 0.25L, 0}, {8, 0.125L, 0}}), {8, 8, 8}, {0.375, 0.375, 0.375}},
        {"5: channels 0 and 2 trap, channel 2 wins the merge", 5, 0.25f,
         Orbit(4, 1.0L, 1.0L, {{1, 0.125L, 1.0L}, {3, 0.3125L, 0.3125L}}), {3, 3, 3},
         {0.0546875, 0.0546875, 0.0546875}},
        {"31 with x = 0 everywhere", 31, 0.5f, Orbit(5, 0.0L, 2.0L), {0, 0, 0}, {0, 0, 0}},
        {"31: of equal maxima the earlier stays", 31, 0.5f, Orbit(4, 0.25L, 1.0L, {{2, 0.5L, 0}, {3, -0.5L, 0}}),
         {2, 2, 2}, {0.25, 0.25, 0.25}},
        {"42: three bands of r2", 42, 0.25f, Orbit(3, 2.0L, 0.0L, {{1, 0.5L, 0.5L}, {2, 0.75L, 0.25L}}),
         // only channel 2 (r2 < 3 S) traps, at points 1 and 2: V2 = 0.75 - 0.625; the fold
         // gives V0 = 0.125 and C0 = (0 + 0 + 2) div 3 = 0
         {0, 0, 0}, {0.125, 0.125, 0.125}},
        {"43: only channel 1 traps, last at point 7", 43, 0.5f,
         Orbit(8, 1.0L, 1.0L, {{4, 1.0L, 0.375L}, {7, 1.0L, 0.25L}}), {0, 7, 5}, {0, 0.25, tent}},
        {"41 counts 4, 3 and 2 traps and folds them to 3", 41, 0.5f,
         {{0.3L, 0.3L}, {0.125L, 0.125L}, {0.75L, -0.75L}, {0.75L, 0.75L}, {0.125L, 0.125L}, {0.75L, -0.75L}},
         {3, 3, 3}, {fold41, fold41, fold41}},
        {"75 adds both graded amounts", 75, 0.5f, Orbit(5, 1.0L, 1.0L, {{2, 0.5L, 1.0L}, {4, 0.0L, 1.0L}}),
         {4, 0, 0}, {0.015, 0, 0}, 1e-7},
        {"69 keeps only the last graded amount", 69, 0.5f, Orbit(5, 1.0L, 1.0L, {{2, 0.5L, 1.0L}, {4, 0.0L, 1.0L}}),
         {4, 0, 0}, {0.01, 0, 0}, 1e-7},
        {"28 traps a negative sine", 28, 0.5f, Orbit(2, 1.0L, 1.0L, {{1, 2.0L, 0.0L}}), {1, 1, 1},
         {1.2568024953079283, 1.2568024953079283, 1.2568024953079283}, 1e-6},
    };
    RunCases<TypeParam>(cases);
}

// Stalk 73 at (1e-9, 0): the test divides x^2 by y^2 + SmallValue (1e-3 in the 64-bit copy,
// below S), the value by y^2 + DivEps (1e7), so the graded amount goes far below 0 there; in
// the 32-bit copy (SmallValue 1e-8, DivEps 1e-10) both are small.
TYPED_TEST(FilterPoints, StalkTestAndValueUseTheirOwnEpsilon)
{
    using T = TypeParam;
    OrbitRun r(Orbit(1, 1e-9L, 0.0L), 73, 0.5f);
    r.Run<T>();
    const double x2 = static_cast<double>(static_cast<T>(1e-9L) * static_cast<T>(1e-9L));
    const double want0 = std::is_same_v<T, float> ? 0.02 * (1 - x2 / 1e-10 / 0.5) : 0.02 * (1 - 2e7);
    EXPECT_NEAR(r.P.FilterValues[0], want0, std::fabs(want0) * 1e-6);
    EXPECT_NEAR(r.P.FilterValues[1], 0.02, 1e-8);
    EXPECT_NEAR(r.P.FilterValues[2], 0.02, 1e-8);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r.P.FilterCounts[k], 1);
}

// ---- orbit counting, angle, weights ----

TYPED_TEST(FilterPoints, CountingAngleAndWeightOutcomes)
{
    // q0 = |2a - b - sin b^2| vanishes at x = sqrt((1 + sin 1)/2), y = 1; q1 stays above S.
    const long double x62 = 0.9595496299847904445L;
    const double ln1016 = 0.0079366745781450746; // ln(1.016)/2
    const std::vector<Case> cases = {
        {"62 without a trap: the start value scaled", 62, 0.01f, Orbit(3, 3.0L, 3.0L, {{2, 3.0L, -3.0L}}),
         {0, 0, 0}, {0.02, 0.02, 0.02}},
        {"62 with three traps on channel 0", 62, 0.01f,
         Orbit(5, 3.0L, 3.0L, {{1, x62, 1.0L}, {3, x62, 1.0L}, {5, x62, 1.0L}}), {0, 0, 0}, {0.0025, 0.02, 0.01125},
         1e-4},
        {"81 without a trap", 81, 0.01f, Orbit(3, 3.0L, 3.0L), {0, 0, 0}, {0, 0, 0}},
        {"86: q = S still qualifies (below 2 S)", 86, 0.25f, Orbit(1, 0.5L, 0.0L), {0, 0, 0},
         {0.026666666666666667, 0.024616617177969354, 0.025641641922318011}, 1e-6},
        {"67 with n = 2 writes nothing", 67, 0.5f, Orbit(2, 1.0L, 2.0L), {0, 0, 0}, {0, 0, 0}},
        {"67: the last point decides", 67, 0.5f, {{0.5L, 0.25L}, {9, 9}, {9, 9}, {1.0L, 2.0L}}, {0, 0, 0},
         {0.13914982950255568, 0.23182380450040306, 0.55357435889704525}, 1e-6},
        {"96 with no point near an axis", 96, 0.5f, Orbit(3, 2.0L, 2.0L), {0, 0, 0}, {0, 0, 0}},
        {"96 with one point at |x| = S/2", 96, 0.5f, Orbit(3, 2.0L, 2.0L, {{2, 0.25L, 2.0L}}), {1, 0, 0},
         {0.016 + ln1016, ln1016, ln1016}, 1e-6},
    };
    RunCases<TypeParam>(cases);
}

// Filter 66 clamps x to the 32-bit float 1e15 for its own step; the stored orbit keeps 1e20.
TYPED_TEST(FilterPoints, Counting66ClampsForItsStepOnly)
{
    using T = TypeParam;
    if constexpr (!std::is_same_v<T, float>) { // the 32-bit copy clamps to 1e8 first
        const long double clamp = static_cast<long double>(1e15f);
        OrbitRun big(Orbit(2, 0.5L, 0.25L, {{1, 1e20L, 0.75L}}), 66, 0.3f);
        OrbitRun clamped(Orbit(2, 0.5L, 0.25L, {{1, clamp, 0.75L}}), 66, 0.3f);
        big.Run<T>();
        clamped.Run<T>();
        EXPECT_EQ(big.buf[1].real, 1e20L);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(big.P.FilterValues[k], clamped.P.FilterValues[k]);
        // Channel 1 traps at the big point with sin(1e15) in its quantity (sin1 of 1e20
        // itself would be 1 and give 0.01962). 1e15 lies far out for the sine, hence the
        // tolerance.
        EXPECT_DOUBLE_EQ(big.P.FilterValues[0], 0.02);
        EXPECT_NEAR(big.P.FilterValues[1], 0.019983650035214362, 2e-6);
    }
}

// ---- log counting, Gaussian ----

TYPED_TEST(FilterPoints, LogCountingAndGaussianOutcomes)
{
    using T = TypeParam;
    constexpr bool f32 = std::is_same_v<T, float>, f64 = std::is_same_v<T, double>;
    // 93 at x = y: each channel gains 1/(1 + gE(1)); n = 1, so V = 0.1 of that.
    const double g93 = f32 ? 0.025552744267283846 : f64 ? 0.022031038311086208 : 0.022016326446185174;
    // 64 at a point where a' = 3 and b' = -2: the distances are what SmallValue leaves.
    const double d64[3] = {f32 ? 0.0 : f64 ? 1.9721522630525295e-29 : 2.5003404310916903e-29,
                           f32 ? 0.0 : f64 ? 3.0814879110195774e-29 : 2.4997983224844498e-29,
                           f32 ? 0.0 : f64 ? 2.5268200870360534e-29 : 2.50006937678807e-29};
    const std::vector<Case> cases = {
        {"93 with x = y", 93, 0.5f, Orbit(1, 0.7L, 0.7L), {0, 0, 0}, {g93, g93, g93}, 1e-12},
        {"64 with n = 1 handles no point", 64, 0.5f, Orbit(1, 0.5L, 0.5L), {0, 0, 0}, {1e20, 1e20, 1e20}},
        {"64 with integer a' and b'", 64, 0.5f, Orbit(2, 5.0L, 5.0L, {{1, 2.0L, 1.0L}}), {0, 0, 0},
         {d64[0], d64[1], d64[2]}, 1e-12},
        {"117: a distance of SmallValue does not count", 117, 0.5f, Orbit(2, 5.0L, 5.0L, {{1, 2.0L, 0.0L}}),
         {0, 0, 0}, {1e20, 0.82269567804425665, 5e19}, 2e-6},
    };
    RunCases<T>(cases);
}

// Filter 92 adds a positive term for every point; with n = 0 its finishing divides by zero
// and the values fall to 0.
TYPED_TEST(FilterPoints, LogCounting92GrowsWithTheOrbitAndFaultsAtZeroLength)
{
    using T = TypeParam;
    const Points all{{0.3L, 0.3L}, {0.5L, -1.0L}, {2.0L, 0.25L}, {-1.5L, 1.5L}, {0.0L, 0.0L}, {7.0L, -3.0L}};
    double prev = 1.0; // the start value
    for (size_t n = 1; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        OrbitRun r(Points(all.begin(), all.begin() + static_cast<long>(n) + 1), 92, 0.5f);
        r.Run<T>();
        const double sum = r.P.FilterValues[0] * static_cast<double>(n) * 10; // V0 before finishing
        EXPECT_GT(sum, prev);
        prev = sum;
    }
    OrbitRun zero({{0.3L, 0.3L}}, 92, 0.5f);
    zero.Run<T>();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(zero.P.FilterValues[k], 0.0);
        EXPECT_EQ(zero.P.FilterCounts[k], 0);
    }
}

// Filter 85 caps |x| at 100.
TYPED_TEST(FilterPoints, Gaussian85CapsAt100)
{
    using T = TypeParam;
    const auto values = [](long double x) {
        OrbitRun r(Orbit(2, 0.5L, 0.5L, {{1, x, 0.3L}}), 85, 0.5f);
        r.Run<T>();
        return std::vector<double>(r.P.FilterValues, r.P.FilterValues + 3);
    };
    EXPECT_EQ(values(250.0L), values(100.0L));
    EXPECT_EQ(values(-250.0L), values(100.0L));
    EXPECT_NE(values(99.75L), values(100.0L));
}

// ---- orbit statistics ----

TYPED_TEST(FilterPoints, StatisticsOutcomes)
{
    const std::vector<Case> cases = {
        {"109 with every re equal", 109, 0.5f,
         {{0.3L, 0.3L}, {0.5L, 0.1L}, {0.5L, 0.4L}, {0.5L, -0.3L}, {0.5L, 0.2L}}, {0, 0, 0},
         {0.93863351331128431, 0.40121830344266322, 1.0207884204518064}, 1e-6},
        {"112", 112, 0.5f, {{0.3L, 0.3L}, {0.3L, -0.7L}, {1.2L, 0.4L}, {-0.9L, 2.5L}}, {0, 0, 0},
         {0.12068664521481757, 0.21450581171238566, 0.24612600348520003}, 2e-5},
        {"113 with n = 3", 113, 0.5f, {{0.5L, 0.25L}, {1, 1}, {-0.5L, 2}, {2.5L, -2}}, {0, 0, 0},
         {0.35013423465139713, 0.33697965758572693, 1.390128084604071}, 1e-6},
        {"115 with n = 3", 115, 0.5f, {{0.5L, 0.25L}, {1, 1}, {-0.5L, 2}, {2.5L, -2}}, {0, 0, 0},
         {1.2494251542790269, 1.6475276449844209, 2.6314666465000326}, 1e-6},
        {"113 with n = 2: too short", 113, 0.5f, {{0.5L, 0.25L}, {1, 1}, {-0.5L, 2}}, {0, 0, 0}, {0, 0, 0}},
        {"112 with n = 0", 112, 0.5f, {{0.5L, 0.25L}}, {0, 0, 0}, {0, 0, 0}},
        {"114 with n = 2", 114, 0.5f, {{0.5L, 0.25L}, {1, 1}, {3, 3}}, {0, 0, 0}, {0, 0, 0}},
        {"114 not escaped", 114, 0.5f, Orbit(4, 1.0L, 1.0L), {4, 0, 0}, {0, 0, 0}},
    };
    RunCases<TypeParam>(cases);
}

// 50..61: too short an orbit, and a rewritten sum equal to n, give no output; the rewrite
// stays in the orbit.
TYPED_TEST(FilterPoints, DimensionFiltersEndEarly)
{
    using T = TypeParam;
    const Points two{{0.3L, 0.3L}, {0.25L, 0.5L}, {-0.75L, 0.125L}};
    {
        OrbitRun r(two, 52, 0.5f);
        r.Run<T>();
        EXPECT_EQ(r.buf[1].real, 0.25L); // not rewritten
        EXPECT_EQ(r.buf[2].imag, 0.125L);
        EXPECT_EQ(r.P.FilterValues[0], 0.0);
    }
    {
        // 57 needs two points, 59 three.
        OrbitRun r57(two, 57, 0.5f), r59(two, 59, 0.5f);
        r57.Run<T>();
        r59.Run<T>();
        EXPECT_NE(r57.P.FilterValues[0], 0.0);
        EXPECT_NE(r57.P.FilterValues[1], 0.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r59.P.FilterValues[k], 0.0);
    }
    {
        // S = 0.125: every |re| >= 10 S rewrites to 1, X = n (|re| = 10 S included).
        OrbitRun r({{0.3L, 0.3L}, {1.25L, 0.5L}, {-2.0L, 0.25L}, {1.5L, 0.75L}}, 52, 0.125f);
        r.Run<T>();
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(r.buf[static_cast<size_t>(i)].real, 1.0L) << i;
        EXPECT_LT(r.buf[1].imag, 1.0L); // im rewritten too
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.P.FilterValues[k], 0.0);
    }
}

TYPED_TEST(FilterPoints, DimensionStatistics)
{
    using T = TypeParam;
    // Points whose cubes stay above S = 0.5: no trap term for 54, so its values are 53's.
    const Points noTrap{{0.3L, 0.3L}, {1.0L, 1.25L}, {1.5L, -1.0L}, {-1.25L, 2.0L}, {1.125L, 1.5L}};
    OrbitRun r53(noTrap, 53, 0.5f), r54(noTrap, 54, 0.5f);
    r53.Run<T>();
    r54.Run<T>();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r54.P.FilterValues[k], r53.P.FilterValues[k]) << k;
        EXPECT_EQ(r54.P.FilterCounts[k], 0) << k;
    }
    EXPECT_GT(r53.P.FilterValues[0], 0.0);

    // With a trap on y at point 2: C1 = 2 and V1 gains S - |y^3|.
    Points withTrap = noTrap;
    withTrap[2].second = 0.5L; // |y^3| = 0.125
    OrbitRun r53t(withTrap, 53, 0.5f), r54t(withTrap, 54, 0.5f);
    r53t.Run<T>();
    r54t.Run<T>();
    EXPECT_EQ(r54t.P.FilterCounts[0], 0);
    EXPECT_EQ(r54t.P.FilterCounts[1], 2);
    EXPECT_NEAR(r54t.P.FilterValues[1], r53t.P.FilterValues[1] + 0.375, 1e-6);

    // 55: a small spread gives a negative deviation value.
    OrbitRun r55({{0.3L, 0.3L}, {1.0L, 1.0L}, {1.01L, 0.99L}, {0.99L, 1.02L}}, 55, 0.5f);
    r55.Run<T>();
    EXPECT_LT(r55.P.FilterValues[0], 0.0);
    EXPECT_LT(r55.P.FilterValues[1], 0.0);
    EXPECT_LT(r55.P.FilterValues[2], 0.0);
}

// ---- filter 114 on a real orbit ----

// Formula 0 in the 80-bit copy, MaxIter 150, BailOut 9, S = 0.25. Counts worked out with
// 64-bit-mantissa arithmetic (mpmath), including the escape position t of each pixel.
TEST(FilterGradient, CountsOnFormulaZeroOrbitsExact)
{
    struct Pixel
    {
        long double re, im;
        int32_t n, c0, c1;
    };
    const Pixel pixels[] = {
        {-0.75L, 0.12L, 28, 0, 0},  // t = 0.0017
        {-1.3L, 0.3L, 8, 0, 0},     // t = 0.176
        {0.28L, 0.01L, 40, 40, 40}, // t = 0.612
        {-0.1L, 0.9L, 24, 24, 24},  // t = 0.747
        {0.5L, 0.5L, 5, 5, 5},      // t = 0.723
        {0.3L, 0.5L, 150, 150, 0},  // not escaped
        {-2.0L, 1.0L, 2, 0, 0},     // too short
    };
    std::vector<TComplex> buf(static_cast<size_t>(OrbitBufferSizeFor(150)));
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(testing::Message() << p.re << ", " << p.im);
        TFormulaParams P;
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        P.Number = 0;
        P.MaxIter = 150;
        P.BailOut = 9.0f;
        P.Strange = 0.25f;
        P.Filter = 114;
        CalcFormula<long double>(P, p.re, p.im);
        ASSERT_EQ(P.Iteration, p.n);
        ApplyFilter<long double>(P);
        EXPECT_EQ(P.FilterCounts[0], p.c0);
        EXPECT_EQ(P.FilterCounts[1], p.c1);
        EXPECT_EQ(P.FilterCounts[2], p.c1);
        for (double v : P.FilterValues)
            EXPECT_EQ(v, 0.0);
    }
}

// ---- every number through a small render ----

// Formula 0 over its default view, 16 x 16 pixels: every filter number gives finite outputs
// and more than one outcome (a number that is not wired leaves every pixel at 0).
TYPED_TEST(FilterPoints, EveryFilterColoursASmallRender)
{
    using T = TypeParam;
    constexpr int kSize = 16;
    constexpr int32_t kMaxIter = 60;
    std::vector<TComplex> buf(static_cast<size_t>(OrbitBufferSizeFor(kMaxIter)));
    for (int32_t filter = 1; filter < kFilterCount; ++filter) {
        SCOPED_TRACE(filter);
        std::set<std::tuple<int32_t, int32_t, int32_t, double, double, double>> outcomes;
        bool finite = true;
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                TFormulaParams P;
                SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
                P.Number = 0;
                P.MaxIter = kMaxIter;
                P.BailOut = 9.0f;
                P.Strange = 0.3f;
                P.Filter = filter;
                CalcFormula<T>(P, -2.2L + 2.8L * col / kSize, 1.4L - 2.8L * row / kSize);
                ApplyFilter<T>(P);
                const int32_t *C = P.FilterCounts;
                const double *V = P.FilterValues;
                finite = finite && std::isfinite(V[0]) && std::isfinite(V[1]) && std::isfinite(V[2]);
                outcomes.insert({C[0], C[1], C[2], V[0], V[1], V[2]});
            }
        EXPECT_TRUE(finite);
        EXPECT_GT(outcomes.size(), 1u);
    }
}

} // namespace
