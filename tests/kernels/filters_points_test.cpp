// The colouring filters themselves, on hand-made orbits: traps, maxima, tentacles and stalks;
// orbit counting, angle and weight filters; log counting and Gaussian filters; the orbit
// statistics filters. Each case runs ApplyFilter in the three precisions. Expected figures
// were worked out by hand or computed independently (Python with mpmath, every operation
// rounded to the precision where the copies differ).
#include "kernels/applyfilter.h"
#include "kernels/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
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
    // Owns the orbit storage. P keeps buf.data(), so buf must not grow or be reassigned after
    // construction, or P would read freed memory.
    std::vector<TComplex> buf;
    // The record ApplyFilter reads. FilterCounts and FilterValues hold the three channels'
    // outcomes after Run.
    TFormulaParams P;

    // Builds the buffer from pts, points P at it and sets the filter number and S. BailOut is
    // fixed at 9 for every hand-made orbit.
    OrbitRun(const Points &pts, int32_t filter, float S)
    {
        for (auto [re, im] : pts)
            buf.push_back({re, im});
        // Registers the buffer before Iteration is set. The buffer size passed is the full point
        // count, including point 0.
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        // Point 0 is the start value, so an orbit of four points has Iteration 3. A single-point
        // list gives Iteration 0, the zero-length case.
        P.Iteration = static_cast<int32_t>(pts.size()) - 1;
        P.Filter = filter;
        P.Strange = S;
        P.BailOut = 9.0f;
    }

    // Runs the filter in precision T on the stored orbit. It returns *this so a test can build and
    // run in one expression; some filters rewrite buf in place.
    template <class T> OrbitRun &Run()
    {
        ApplyFilter<T>(P);
        return *this;
    }
};

// n points (x, y) after point 0 = (0.3, 0.3), with some of them replaced.
Points Orbit(int n, long double x, long double y, std::vector<std::tuple<int, long double, long double>> at = {})
{
    // Builds n + 1 points. For example, Orbit(4, 0.5, 0.1, {{2, −0.5, 0.2}}) gives (0.3, 0.3),
    // (0.5, 0.1), (−0.5, 0.2), (0.5, 0.1), (0.5, 0.1).
    Points p{{0.3L, 0.3L}};
    for (int i = 1; i <= n; ++i)
        p.push_back({x, y});
    // Replacement indices count from point 0, so an index must lie in 0..n. Replacements are
    // applied in list order, so a later entry for the same index overwrites an earlier one.
    for (auto [i, px, py] : at)
        p[static_cast<size_t>(i)] = {px, py};
    return p;
}

template <class T> double Tol()
{
    // Same per-precision tolerance as the selector tests: float is much looser than double and
    // long double.
    return std::is_same_v<T, float> ? 2e-6 : 1e-13;
}

void ExpectNearRel(double got, double want, double rel, const char *what, int k)
{
    // The 1e-300 keeps the tolerance positive when want is 0, so an expected zero still demands an
    // essentially exact zero.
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
    // Expected trap counts per channel. In these cases a count is the index of the point that
    // decided the channel, or 0 when none did.
    int32_t c[3];
    // Expected FilterValues per channel, compared relatively.
    double v[3];
    // A case that sets tol overrides the precision's own, for figures that are sensitive to
    // rounding in float.
    double tol = 0; // relative; 0: the precision's own
};

template <class T> void RunCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ": " << c.what);
        // A fresh OrbitRun per case, so no counts or values carry over from the previous filter.
        OrbitRun r(c.pts, c.filter, c.S);
        r.Run<T>();
        // A non-positive tol means the precision's default.
        const double tol = c.tol > 0 ? c.tol : Tol<T>();
        for (int k = 0; k < 3; ++k) {
            // Counts are integers and must match exactly in every precision; only the values get a
            // tolerance.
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
    // Per the inline note, the expected channel-2 value of filter 43 is 0.707 times channel 1's
    // value of 0.25, i.e. 0.17675.
    const double tent = 0.25 * 0.707; // 0.707 V1
    // Expected value of filter 41 after folding, as given by the formula beside it.
    const double fold41 = 0.84836699753113923; // sqrt(0.5^2 + 0.5^2 + 0.46875^2)
    // With S = 0.5, a point traps only when |x| < S strictly. In the second case the last trap, at
    // point 8 with |x| = 0.125, sets C = 8 and V = S − |x| = 0.5 − 0.125 = 0.375 in every channel.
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
    // Runs the whole table in the fixture's precision.
    RunCases<TypeParam>(cases);
}

// Stalk 73 at (1e-9, 0): the test divides x^2 by y^2 + SmallValue (1e-3 in the 64-bit copy,
// below S), the value by y^2 + DivEps (1e7), so the graded amount goes far below 0 there; in
// the 32-bit copy (SmallValue 1e-8, DivEps 1e-10) both are small.
TYPED_TEST(FilterPoints, StalkTestAndValueUseTheirOwnEpsilon)
{
    using T = TypeParam;
    // A single point after the start, at (1e-9, 0), for stalk filter 73 with S = 0.5.
    OrbitRun r(Orbit(1, 1e-9L, 0.0L), 73, 0.5f);
    r.Run<T>();
    // x² is formed in T, as the filter forms it. In float, 1e-9 squared is about 1e-18.
    const double x2 = static_cast<double>(static_cast<T>(1e-9L) * static_cast<T>(1e-9L));
    // For double and long double, the value is 0.02 · (1 − 2e7) ≈ −399999.98, per the epsilons
    // named above. Float keeps both quotients small.
    const double want0 = std::is_same_v<T, float> ? 0.02 * (1 - x2 / 1e-10 / 0.5) : 0.02 * (1 - 2e7);
    // A relative check, since the 64-bit expectation is of order 4e5.
    EXPECT_NEAR(r.P.FilterValues[0], want0, std::fabs(want0) * 1e-6);
    EXPECT_NEAR(r.P.FilterValues[1], 0.02, 1e-8);
    EXPECT_NEAR(r.P.FilterValues[2], 0.02, 1e-8);
    // The point counts as a trap on all three channels, whatever its graded amount.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r.P.FilterCounts[k], 1);
}

// ---- orbit counting, angle, weights ----

TYPED_TEST(FilterPoints, CountingAngleAndWeightOutcomes)
{
    // q0 = |2a - b - sin b^2| vanishes at x = sqrt((1 + sin 1)/2), y = 1; q1 stays above S.
    const long double x62 = 0.9595496299847904445L;
    // Half of ln 1.016, the extra term the one point at |x| = S/2 adds to every channel of filter
    // 96.
    const double ln1016 = 0.0079366745781450746; // ln(1.016)/2
    // The first case shows the start value scaled: no trap leaves 0.02 on all channels. The x62
    // case puts the zero of q0 at points 1, 3 and 5. Filter 86 checks that q equal to S still
    // counts, since the bound is 2 S.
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
    // Runs the counting, angle and weight cases in the fixture's precision.
    RunCases<TypeParam>(cases);
}

// Filter 66 clamps x to the 32-bit float 1e15 for its own step; the stored orbit keeps 1e20.
TYPED_TEST(FilterPoints, Counting66ClampsForItsStepOnly)
{
    using T = TypeParam;
    // The float copy clamps to 1e8 before the 1e15 step, so the comparison only holds in the two
    // wider precisions.
    if constexpr (!std::is_same_v<T, float>) { // the 32-bit copy clamps to 1e8 first
        // The float 1e15 widened to long double, so the clamped orbit holds exactly the value
        // filter 66 substitutes.
        const long double clamp = static_cast<long double>(1e15f);
        OrbitRun big(Orbit(2, 0.5L, 0.25L, {{1, 1e20L, 0.75L}}), 66, 0.3f);
        OrbitRun clamped(Orbit(2, 0.5L, 0.25L, {{1, clamp, 0.75L}}), 66, 0.3f);
        big.Run<T>();
        clamped.Run<T>();
        // The filter's clamp affects its own arithmetic only; the stored point keeps 1e20.
        EXPECT_EQ(big.buf[1].real, 1e20L);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(big.P.FilterValues[k], clamped.P.FilterValues[k]);
        // Channel 1 traps at the big point with sin(1e15) in its quantity (sin1 of 1e20
        // itself would be 1 and give 0.01962). 1e15 lies far out for the sine, hence the
        // tolerance.
        EXPECT_DOUBLE_EQ(big.P.FilterValues[0], 0.02);
        // Loose, because sin(1e15) depends on how each library reduces so large an argument.
        EXPECT_NEAR(big.P.FilterValues[1], 0.019983650035214362, 2e-6);
    }
}

// ---- log counting, Gaussian ----

TYPED_TEST(FilterPoints, LogCountingAndGaussianOutcomes)
{
    using T = TypeParam;
    // Expectations differ by precision because SmallValue and the rounding of gE differ between
    // the copies.
    constexpr bool f32 = std::is_same_v<T, float>, f64 = std::is_same_v<T, double>;
    // 93 at x = y: each channel gains 1/(1 + gE(1)); n = 1, so V = 0.1 of that.
    const double g93 = f32 ? 0.025552744267283846 : f64 ? 0.022031038311086208 : 0.022016326446185174;
    // 64 at a point where a' = 3 and b' = -2: the distances are what SmallValue leaves.
    const double d64[3] = {f32 ? 0.0 : f64 ? 1.9721522630525295e-29 : 2.5003404310916903e-29,
                           f32 ? 0.0 : f64 ? 3.0814879110195774e-29 : 2.4997983224844498e-29,
                           f32 ? 0.0 : f64 ? 2.5268200870360534e-29 : 2.50006937678807e-29};
    // Filter 64 with n = 1 leaves its start value of 1e20 on every channel. Filter 117's channel
    // 2, 5e19, is half of that.
    const std::vector<Case> cases = {
        {"93 with x = y", 93, 0.5f, Orbit(1, 0.7L, 0.7L), {0, 0, 0}, {g93, g93, g93}, 1e-12},
        {"64 with n = 1 handles no point", 64, 0.5f, Orbit(1, 0.5L, 0.5L), {0, 0, 0}, {1e20, 1e20, 1e20}},
        {"64 with integer a' and b'", 64, 0.5f, Orbit(2, 5.0L, 5.0L, {{1, 2.0L, 1.0L}}), {0, 0, 0},
         {d64[0], d64[1], d64[2]}, 1e-12},
        {"117: a distance of SmallValue does not count", 117, 0.5f, Orbit(2, 5.0L, 5.0L, {{1, 2.0L, 0.0L}}),
         {0, 0, 0}, {1e20, 0.82269567804425665, 5e19}, 2e-6},
    };
    // Runs the log-counting and Gaussian cases in the fixture's precision.
    RunCases<T>(cases);
}

// Filter 92 adds a positive term for every point; with n = 0 its finishing divides by zero
// and the values fall to 0.
TYPED_TEST(FilterPoints, LogCounting92GrowsWithTheOrbitAndFaultsAtZeroLength)
{
    using T = TypeParam;
    // Prefixes of this list give orbits with Iteration 1 through 5.
    const Points all{{0.3L, 0.3L}, {0.5L, -1.0L}, {2.0L, 0.25L}, {-1.5L, 1.5L}, {0.0L, 0.0L}, {7.0L, -3.0L}};
    // The sum must exceed the filter's start value of 1 even for the one-point orbit.
    double prev = 1.0; // the start value
    for (size_t n = 1; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        // Takes points 0..n, so Iteration equals n.
        OrbitRun r(Points(all.begin(), all.begin() + static_cast<long>(n) + 1), 92, 0.5f);
        r.Run<T>();
        // The reconstruction assumes finishing divides V0 by 10 n. For example, V0 = 0.05 with n =
        // 2 gives a sum of 1.0.
        const double sum = r.P.FilterValues[0] * static_cast<double>(n) * 10; // V0 before finishing
        // Every added point must raise the sum strictly, so each term is positive.
        EXPECT_GT(sum, prev);
        prev = sum;
    }
    // Only the start point, so Iteration 0. Per the note above, the finishing division gives 0 on
    // all channels.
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
    // Runs filter 85 on a two-point orbit whose first point has the given x, and returns the three
    // values as a vector for whole-vector comparison.
    const auto values = [](long double x) {
        OrbitRun r(Orbit(2, 0.5L, 0.5L, {{1, x, 0.3L}}), 85, 0.5f);
        r.Run<T>();
        return std::vector<double>(r.P.FilterValues, r.P.FilterValues + 3);
    };
    // x = ±250 must give exactly what x = 100 gives, so the cap acts on |x| and the sign of x is
    // lost.
    EXPECT_EQ(values(250.0L), values(100.0L));
    EXPECT_EQ(values(-250.0L), values(100.0L));
    // Just below the cap the values must differ, so the cap is not hiding all sensitivity to x.
    EXPECT_NE(values(99.75L), values(100.0L));
}

// ---- orbit statistics ----

TYPED_TEST(FilterPoints, StatisticsOutcomes)
{
    // The short-orbit rows show the minimum lengths: 113 needs n of at least 3, and 112 with n = 0
    // and 114 with n = 2 give nothing. The not-escaped 114 orbit counts n = 4 on channel 0 only.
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
        {"114 with A = 0: the division faults, the counts stay those of the run", 114, 0.5f,
         {{0.3L, 0.3L}, {0.5L, 0}, {2.5L, 0}, {3.5L, 0}}, {3, 3, 3}, {0, 0, 0}},
    };
    // Runs the statistics cases in the fixture's precision.
    RunCases<TypeParam>(cases);
}

// 50..61: too short an orbit, and a rewritten sum equal to n, give no output; the rewrite
// stays in the orbit.
TYPED_TEST(FilterPoints, DimensionFiltersEndEarly)
{
    using T = TypeParam;
    // Two points after the start, enough for 57 but not for 52 or 59.
    const Points two{{0.3L, 0.3L}, {0.25L, 0.5L}, {-0.75L, 0.125L}};
    {
        OrbitRun r(two, 52, 0.5f);
        r.Run<T>();
        // Too short an orbit returns before the rewrite, so the stored points are untouched.
        EXPECT_EQ(r.buf[1].real, 0.25L); // not rewritten
        EXPECT_EQ(r.buf[2].imag, 0.125L);
        EXPECT_EQ(r.P.FilterValues[0], 0.0);
    }
    {
        // 57 needs two points, 59 three.
        OrbitRun r57(two, 57, 0.5f), r59(two, 59, 0.5f);
        // Filter 57 must produce nonzero values with two points, while 59 must leave all three
        // channels at 0.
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
        // With S = 0.125 the threshold is 10 S = 1.25. Point 1 sits exactly on it and is still
        // rewritten, so the test is |re| >= 10 S.
        r.Run<T>();
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(r.buf[static_cast<size_t>(i)].real, 1.0L) << i;
        // The imaginary part of a rewritten point changes as well, to something below 1.
        EXPECT_LT(r.buf[1].imag, 1.0L); // im rewritten too
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.P.FilterValues[k], 0.0);
    }
}

// Filters 53 and 54 are compared on the same orbits to show that 54 is 53 plus the trap terms.
TYPED_TEST(FilterPoints, DimensionStatistics)
{
    using T = TypeParam;
    // Points whose cubes stay above S = 0.5: no trap term for 54, so its values are 53's.
    const Points noTrap{{0.3L, 0.3L}, {1.0L, 1.25L}, {1.5L, -1.0L}, {-1.25L, 2.0L}, {1.125L, 1.5L}};
    // All cubes of x and y stay above S = 0.5, so 54 adds no trap term and must match 53 exactly,
    // with zero counts.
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
    // Point 2's y becomes 0.5, whose cube 0.125 is below S. Channel 1 then gains S − 0.125 = 0.375
    // and counts point 2.
    withTrap[2].second = 0.5L; // |y^3| = 0.125
    OrbitRun r53t(withTrap, 53, 0.5f), r54t(withTrap, 54, 0.5f);
    r53t.Run<T>();
    r54t.Run<T>();
    EXPECT_EQ(r54t.P.FilterCounts[0], 0);
    EXPECT_EQ(r54t.P.FilterCounts[1], 2);
    EXPECT_NEAR(r54t.P.FilterValues[1], r53t.P.FilterValues[1] + 0.375, 1e-6);

    // 55: a small spread gives a negative deviation value.
    OrbitRun r55({{0.3L, 0.3L}, {1.0L, 1.0L}, {1.01L, 0.99L}, {0.99L, 1.02L}}, 55, 0.5f);
    // Three points clustered near (1, 1): the small spread must push all three deviation values
    // below zero.
    r55.Run<T>();
    EXPECT_LT(r55.P.FilterValues[0], 0.0);
    EXPECT_LT(r55.P.FilterValues[1], 0.0);
    EXPECT_LT(r55.P.FilterValues[2], 0.0);
}

// ---- every number against independent figures ----

// One orbit through every filter in the 64-bit copy, against figures computed from the
// filter definitions by an independent program (Python doubles). S = the 32-bit float 0.3.
TEST(FilterFigures, EveryNumberOnOneOrbit)
{
    // One filter's expected counts and values on the shared orbit.
    struct Row
    {
        int32_t filter;
        int32_t c[3];
        double v[3];
    };
    // Rows cover filters 1 through 117 in order. For filter 1, the last point with |x| < S is
    // point 5, at |x| = 0.015, so C = 5 and V = 0.3f − 0.015 ≈ 0.2850000119.
    const Row rows[] = {
        {1, {5, 5, 5}, {0.28500001192092894, 0.28500001192092894, 0.28500001192092894}},
        {2, {5, 5, 5}, {0.050000011920928955, 0.050000011920928955, 0.050000011920928955}},
        {3, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {4, {5, 5, 5}, {0.050000011920928955, 0.050000011920928955, 0.050000011920928955}},
        {5, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {6, {5, 5, 5}, {0.296250011920929, 0.296250011920929, 0.296250011920929}},
        {7, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {8, {5, 5, 5}, {0.294750011920929, 0.294750011920929, 0.294750011920929}},
        {9, {5, 5, 5}, {0.25000001192092897, 0.25000001192092897, 0.25000001192092897}},
        {10, {5, 5, 5}, {0.25000001192092897, 0.25000001192092897, 0.25000001192092897}},
        {11, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {12, {3, 3, 3}, {0.020000011920928984, 0.020000011920928984, 0.020000011920928984}},
        {13, {5, 5, 5}, {0.25000001192092897, 0.25000001192092897, 0.25000001192092897}},
        {14, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {15, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {16, {5, 5, 5}, {0.06500001192092897, 0.06500001192092897, 0.06500001192092897}},
        {17, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {18, {5, 5, 5}, {0.299775011920929, 0.299775011920929, 0.299775011920929}},
        {19, {5, 5, 5}, {0.23750001192092896, 0.23750001192092896, 0.23750001192092896}},
        {20, {5, 5, 5}, {0.23750001192092896, 0.23750001192092896, 0.23750001192092896}},
        {21, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {22, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {23, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {24, {5, 5, 5}, {0.29998594942092893, 0.29998594942092893, 0.29998594942092893}},
        {25, {5, 5, 5}, {0.23727501192092895, 0.23727501192092895, 0.23727501192092895}},
        {26, {5, 5, 5}, {0.2999966369209289, 0.2999966369209289, 0.2999966369209289}},
        {27, {5, 5, 5}, {0.28437501192092896, 0.28437501192092896, 0.28437501192092896}},
        {28, {6, 6, 6}, {0.7216117636243211, 0.7216117636243211, 0.7216117636243211}},
        {29, {5, 5, 5}, {0.29640001192092896, 0.29640001192092896, 0.29640001192092896}},
        {30, {4, 4, 4}, {0.2997633255303964, 0.2997633255303964, 0.2997633255303964}},
        {31, {6, 6, 6}, {0.7500000298023224, 0.7500000298023224, 0.7500000298023224}},
        {32, {6, 6, 6}, {0.570000022649765, 0.570000022649765, 0.570000022649765}},
        {33, {6, 6, 6}, {0.6450000256299973, 0.6450000256299973, 0.6450000256299973}},
        {34, {6, 6, 6}, {0.5100000202655792, 0.5100000202655792, 0.5100000202655792}},
        {35, {6, 6, 6}, {1.4250000566244125, 1.4250000566244125, 1.4250000566244125}},
        {36, {6, 6, 6}, {0.9904763333389478, 0.9904763333389478, 0.9904763333389478}},
        {37, {5, 5, 5}, {0.3741983955993126, 0.3741983955993126, 0.3741983955993126}},
        {38, {5, 5, 5}, {0.4500785983766741, 0.4500785983766741, 0.4500785983766741}},
        {39, {4, 4, 4}, {0.48374626580661706, 0.48374626580661706, 0.48374626580661706}},
        {40, {5, 5, 5}, {0.46694509967973236, 0.46694509967973236, 0.46694509967973236}},
        {41, {3, 3, 3}, {0.46694509967973236, 0.46694509967973236, 0.46694509967973236}},
        {42, {5, 5, 5}, {1.0227381717907678, 1.0227381717907678, 1.0227381717907678}},
        {43, {5, 5, 7}, {0.28500001192092894, 0.050000011920928955, 0.23684501685619352}},
        {44, {5, 5, 7}, {0.2999966369209289, 0.28437501192092896, 0.4131507557311935}},
        {45, {5, 5, 7}, {0.2843716369209289, 0.284378386920929, 0.4021062668561935}},
        {46, {5, 5, 7}, {0.06500001192092897, 0.03500001192092894, 0.07070001685619354}},
        {47, {5, 5, 7}, {0.28500057441460086, 0.05259605266640602, 0.23868081534627186}},
        {48, {4, 0, 3}, {0.037635747453437896, 0.0, 0.026608473449580592}},
        {49, {5, 4, 6}, {0.29640001192092896, 0.2997633255303964, 0.42148747957808697}},
        {50, {0, 0, 0}, {0.04774879572069301, 0.04774879572069301, 0.04774879572069301}},
        {51, {0, 0, 0}, {0.06173841583948025, 0.06173841583948025, 0.06173841583948025}},
        {52, {0, 0, 0}, {0.04774879572069301, 0.06173841583948025, 0.05579881904798199}},
        {53, {0, 0, 0}, {0.0005031975189344291, 0.01276394380743618, 0.010630988881041503}},
        {54, {5, 5, 5}, {0.30049983443986333, 0.29713895572836513, 0.31061693830197046}},
        {55, {0, 0, 0}, {-0.0002515987594672143, -0.006381971903718093, -0.005315494440520753}},
        {56, {0, 0, 0}, {0.03584477501463508, 0.017168395766524853, 0.03732265693899488}},
        {57, {0, 0, 0}, {0.1925470119331465, 0.18254222347483126, -0.027899409523990996}},
        {58, {0, 0, 0}, {0.027413834357849658, 0.027364505233180264, 0.03289482616606673}},
        {59, {0, 0, 0}, {0.370188007520192, 0.24099310365315363, -0.005315494440520753}},
        {60, {0, 0, 0}, {0.19971851195194393, 0.22447280005066364, -0.01866132846949744}},
        {61, {0, 0, 0}, {0.21653112154134108, 0.20569469415366318, -0.016447413083033366}},
        {62, {0, 0, 0}, {0.0030197966917082973, 0.002697623800755263, 0.00285871024623178}},
        {63, {0, 0, 0}, {0.02, 0.019986674312646276, 0.01999333715632314}},
        {64, {0, 0, 0}, {0.9801000778913558, 0.01814409144196369, 0.49912208466665975}},
        {65, {0, 0, 0}, {0.01702121955847659, 0.02, 0.018510609779238296}},
        {66, {0, 0, 0}, {0.02, 0.010635315078016787, 0.015317657539008394}},
        {67, {0, 0, 0}, {0.2705260093310343, 0.2762777741931767, 0.19496114257064373}},
        {68, {0, 0, 0}, {-0.23312686576336883, 0.16948661303354987, 0.10529037661532073}},
        {69, {5, 5, 5}, {0.009992500000298023, 0.007916666749450893, 0.007909166749748914}},
        {70, {5, 4, 5}, {0.009880430455129903, 0.009992112320868721, 0.007909166749748914}},
        {71, {5, 5, 5}, {0.009825000006953875, 0.008333333399560714, 0.0096602395968342}},
        {72, {5, 4, 1}, {0.009978571429422923, 0.009933333335982428, 0.006533333471086284}},
        {73, {5, 4, 5}, {0.019760000009536743, 0.019984220907924836, 0.019737704968756004}},
        {74, {5, 4, 0}, {0.019760860910259807, 0.019984224641737443, 0.0}},
        {75, {5, 5, 5}, {0.03634916681173775, 0.032216666975948535, 0.033200411749358026}},
        {76, {5, 4, 5}, {0.019432819255231163, 0.015061146047379709, 0.033200411749358026}},
        {77, {5, 5, 5}, {0.03410833356744712, 0.041133333685663, 0.033200411749358026}},
        {78, {5, 4, 5}, {0.011904762226437752, 0.008333333796924997, 0.033200411749358026}},
        {79, {5, 4, 5}, {0.03885259263818647, 0.02841014729376312, 0.06640082349871605}},
        {80, {5, 4, 0}, {0.038865638510462326, 0.030122292094759417, 0.0}},
        {81, {0, 0, 0}, {0.016662221080628845, 0.010126572659661152, 0.013394396870144999}},
        {82, {0, 0, 0}, {0.011595815903816599, 0.010641627544193946, 0.011118721724005272}},
        {83, {0, 0, 0}, {0.0, 0.0, 0.0}},
        {84, {0, 0, 0}, {0.0, 0.0077621413336724275, 0.0038810706668362138}},
        {85, {0, 0, 0}, {1.4754962072618891, 2.144174660403672, 1.8098354338327807}},
        {86, {0, 0, 0}, {0.0034112396305692573, 0.004074728695974549, 0.0037429841632719034}},
        {87, {0, 0, 0}, {0.04, 0.025348161677428763, 0.032674080838714384}},
        {88, {0, 0, 0}, {0.0038844314803993534, 0.007074933947513561, 0.005479682713956457}},
        {89, {0, 0, 0}, {0.0030240028224893666, 0.007783979719621548, 0.005403991271055457}},
        {90, {0, 0, 0}, {1.744440346226537, 2.00364571655702, 1.8740430313917784}},
        {91, {0, 0, 0}, {0.34999056415106167, 1.925675837378137, 1.1378332007645993}},
        {92, {0, 0, 0}, {0.08342610094117343, 0.06617047236414463, 0.07479828665265903}},
        {93, {0, 0, 0}, {0.042107874036551834, 0.0433960684424739, 0.04275197123951287}},
        {94, {0, 0, 0}, {0.02711430558638164, 0.02718015614809177, 0.027147230867236704}},
        {95, {0, 0, 0}, {0.043459811149090685, 0.05953934122452445, 0.027116548149815654}},
        {96, {4, 3, 0}, {0.11265287368218929, 0.10549797340974322, 0.05379797268077845}},
        {97, {0, 0, 0}, {0.054608345004863904, 0.04274269265264791, 0.023329178964439597}},
        {98, {0, 0, 0}, {0.04282723789776757, 0.03806203912360655, 0.019817277359539844}},
        {99, {0, 0, 0}, {0.07194753825646895, 0.04576306765171809, 0.05885530295409352}},
        {100, {0, 0, 0}, {0.04576306765171809, 0.059959785922550836, 0.05286142678713446}},
        {101, {0, 0, 0}, {0.02266363543750811, 0.04583103455109424, 0.03424733499430117}},
        {102, {0, 0, 0}, {0.026374197069788982, 0.05124678260901551, 0.038810489839402246}},
        {103, {0, 0, 0}, {0.034944982512410044, 0.027210338823798186, 0.031077660668104114}},
        {104, {0, 0, 0}, {0.02496409429921169, 0.024440393459735844, 0.024702243879473767}},
        {105, {0, 0, 0}, {0.02650085528471226, 0.01947467559747224, 0.02298776544109225}},
        {106, {0, 0, 0}, {0.05581714015949453, 0.025824789195846184, 0.04082096467767036}},
        {107, {0, 0, 0}, {0.012242861820481432, 0.0125235670893231, 0.012383214454902265}},
        {108, {0, 0, 0}, {0.019431808539295162, 0.012377661228419885, 0.015904734883857526}},
        {109, {0, 0, 0}, {0.2658275154016402, 0.2581908824992118, 0.37057630759444277}},
        {110, {0, 0, 0}, {0.2696909474434463, 0.266647341246297, 0.37925454740406594}},
        {111, {0, 0, 0}, {0.1592077456670915, 0.14582310996594922, 0.21589693300401144}},
        {112, {0, 0, 0}, {0.04235376687838432, 0.10196709042584758, 0.11041344618614846}},
        {113, {0, 0, 0}, {0.18622781060886426, 0.21433484069420175, 0.5770381683148632}},
        {114, {6, 6, 6}, {0.0, 0.0, 0.0}},
        {115, {0, 0, 0}, {0.6273227250643656, 0.8306639806530308, 1.2884958879943877}},
        {116, {0, 0, 0}, {0.8647370532797936, 1.4624418187533195, 1.1635894360165566}},
        {117, {0, 0, 0}, {0.8078416480066066, 1.9997824940565168, 1.4038120710315618}},
    };
    // Seven points, so Iteration is 6. This is the figure that the counts of 6 in rows 28 and
    // 31–36 reach.
    const Points pts{{0.35L, -0.2L}, {0.12L, 0.05L}, {-0.3L, 0.41L}, {0.07L, -0.6L},
                     {1.3L, 0.02L},  {-0.015L, -0.25L}, {2.5L, -1.9L}};
    // Fails unless there is exactly one row per filter number from 1 up to kFilterCount − 1, so a
    // newly added filter must get a row here.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kFilterCount - 1));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.filter);
        // S is passed as the float 0.3, so the expected figures carry float 0.3's error, e.g.
        // 0.30000001192092896.
        OrbitRun r(pts, row.filter, 0.3f);
        // Only the double copy is checked, because the reference figures are plain double
        // arithmetic.
        r.Run<double>();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.P.FilterCounts[k], row.c[k]) << "channel " << k;
            // A relative 1e-9 plus an absolute 1e-15, so expected zeros still allow roundoff-size
            // residues.
            EXPECT_NEAR(r.P.FilterValues[k], row.v[k], std::fabs(row.v[k]) * 1e-9 + 1e-15) << "channel " << k;
        }
    }
}

// ---- filter 114 on a real orbit ----

// Formula 0 in the 80-bit copy, MaxIter 150, BailOut 9, S = 0.25. Counts worked out with
// 64-bit-mantissa arithmetic (mpmath), including the escape position t of each pixel.
TEST(FilterGradient, CountsOnFormulaZeroOrbitsExact)
{
    // One pixel of formula 0: its point, the expected iteration count and the expected channel-0
    // and channel-1 counts.
    struct Pixel
    {
        long double re, im;
        int32_t n, c0, c1;
    };
    // The t comments give the escape position the counts depend on. Escaped pixels with a large t
    // count every point on both channels, those with a small t count none, and a non-escaped one
    // counts only on channel 0.
    const Pixel pixels[] = {
        {-0.75L, 0.12L, 28, 0, 0},  // t = 0.0017
        {-1.3L, 0.3L, 8, 0, 0},     // t = 0.176
        {0.28L, 0.01L, 40, 40, 40}, // t = 0.612
        {-0.1L, 0.9L, 24, 24, 24},  // t = 0.747
        {0.5L, 0.5L, 5, 5, 5},      // t = 0.723
        {0.3L, 0.5L, 150, 150, 0},  // not escaped
        {-2.0L, 1.0L, 2, 0, 0},     // too short
    };
    // One buffer sized for 150 iterations is shared by every pixel; each CalcFormula overwrites it
    // from the start.
    std::vector<TComplex> buf(static_cast<size_t>(OrbitBufferSizeFor(150)));
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(testing::Message() << p.re << ", " << p.im);
        // A fresh record per pixel, so no iteration count or filter output leaks between pixels.
        TFormulaParams P;
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        P.Number = 0;
        P.MaxIter = 150;
        P.BailOut = 9.0f;
        P.Strange = 0.25f;
        P.Filter = 114;
        // Fills the orbit buffer and P.Iteration; ApplyFilter then works on that orbit.
        CalcFormula<long double>(P, p.re, p.im);
        // Stops at the first mismatched iteration count, since the hand-worked filter counts
        // assume that exact orbit length.
        ASSERT_EQ(P.Iteration, p.n);
        ApplyFilter<long double>(P);
        EXPECT_EQ(P.FilterCounts[0], p.c0);
        EXPECT_EQ(P.FilterCounts[1], p.c1);
        // Channel 2 is expected to repeat channel 1.
        EXPECT_EQ(P.FilterCounts[2], p.c1);
        // Filter 114 produces counts only; every value must stay 0 on these orbits.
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
    // Shared across all filters and pixels; each CalcFormula rewrites it before ApplyFilter reads
    // it.
    std::vector<TComplex> buf(static_cast<size_t>(OrbitBufferSizeFor(kMaxIter)));
    // Every filter number from 1 to kFilterCount − 1 is rendered separately.
    for (int32_t filter = 1; filter < kFilterCount; ++filter) {
        SCOPED_TRACE(filter);
        // Distinct combinations of three counts and three values; a filter that leaves every pixel
        // at 0 yields a single entry.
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
                // Column and row map onto the real span −2.2..0.6 and the imaginary span
                // 1.4..−1.4, stepping 0.175 per pixel.
                CalcFormula<T>(P, -2.2L + 2.8L * col / kSize, 1.4L - 2.8L * row / kSize);
                ApplyFilter<T>(P);
                const int32_t *C = P.FilterCounts;
                const double *V = P.FilterValues;
                // Any infinite or NaN value on any pixel and channel fails the filter.
                finite = finite && std::isfinite(V[0]) && std::isfinite(V[1]) && std::isfinite(V[2]);
                outcomes.insert({C[0], C[1], C[2], V[0], V[1], V[2]});
            }
        EXPECT_TRUE(finite);
        // At least two distinct outcomes are needed, which catches a filter number that is not
        // wired.
        EXPECT_GT(outcomes.size(), 1u);
    }
}

} // namespace
