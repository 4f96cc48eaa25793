// CalcFormula: the common skeleton, the dispatcher, the fault handling and the entry points,
// in all three precisions.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <climits>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "kernels/kernel.h"
#include "kernels/skeleton.h"
#include "tests/kernels/kernelfixture.h"

template <class T> class CalcFormulaTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(CalcFormulaTest, Precisions);

// Iteration counts of formula 0 at dyadic points whose orbits stay exactly representable in a
// 32-bit float until they escape (counted independently with exact rational arithmetic), so
// every precision must give the same count. BailOut 4, MaxIter 100.
TYPED_TEST(CalcFormulaTest, ClassicMandelbrotCountsAtDyadicPoints)
{
    struct Case { long double x, y; int32_t count; };
    const Case cases[] = {
        {1, 0, 3},       // 1, 2, 5: |2|^2 = 4 is not above the bailout
        {0.5L, 0, 5},    {2, 0, 2},       {-2, 0, 0}, // -2 -> 2 -> 2 ... stays at |z|^2 = 4
        {-1, 0, 0},      {0, 1, 0},       {0.5L, 0.5L, 5}, {0.5L, -0.5L, 5},
        {-1.5L, 0.5L, 3}, {-1.25L, 0.5L, 4}, {-0.5L, 1, 4}, {0.125L, 1, 4},
    };
    for (const Case &c : cases) {
        OrbitFixture f(100, 0);
        EXPECT_EQ(CalcFormula<TypeParam>(f.P, c.x, c.y), c.count) << c.x << "," << c.y;
        EXPECT_EQ(f.P.Iteration, c.count == 0 ? 100 : c.count);
    }
}

// The skeleton's edge cases as one table.
TYPED_TEST(CalcFormulaTest, SkeletonEdgeCases)
{
    struct Case
    {
        const char *what;
        int32_t number = 0, maxIter = 100, function2 = 0;
        bool inverted = false, julia = false, fmethod = false;
        long double pjr = 0, pji = 0, x = 0, y = 0;
        int32_t result = 0, iteration = 0; // iteration -1: unchanged (sentinel 77)
        int32_t lastWritten = 0;             // highest orbit index written, -1: none
    };
    const Case cases[] = {
        {.what = "already outside: returns 1", .x = 3, .result = 1, .iteration = 1, .lastWritten = 1},
        {.what = "exactly on the bailout is not outside", .x = 2, .result = 2, .iteration = 2, .lastWritten = 2},
        {.what = "MaxIter 0 writes element 0 only", .maxIter = 0, .x = 3, .result = 0, .iteration = -1, .lastWritten = 0},
        {.what = "negative MaxIter", .maxIter = -3, .x = 3, .result = 0, .iteration = -1, .lastWritten = 0},
        {.what = "inside runs to MaxIter", .maxIter = 7, .x = -1, .result = 0, .iteration = 7, .lastWritten = 7},
        {.what = "number 149", .number = 149, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "number -1", .number = -1, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "number 999", .number = 999, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "number 4000", .number = 4000, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "INT32_MIN", .number = INT32_MIN, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "INT32_MAX", .number = INT32_MAX, .x = 3, .result = 0, .iteration = -1, .lastWritten = -1},
        {.what = "inversion at the origin gives the origin", .maxIter = 5, .inverted = true, .result = 0, .iteration = 5, .lastWritten = 5},
        {.what = "inversion of 2 is 1/2", .inverted = true, .x = 2, .result = 5, .iteration = 5, .lastWritten = 5},
        {.what = "Julia seed with Fn2 = COne: c = 1", .function2 = 22, .julia = true, .pjr = 5, .pji = 5, .result = 4, .iteration = 4, .lastWritten = 4},
        {.what = "Fn2 = CZero outside Julia mode: z := z^2", .function2 = 8, .x = 1.5L, .result = 2, .iteration = 2, .lastWritten = 2},
        {.what = "Fn2 = CZero, a pixel inside the unit circle", .maxIter = 20, .function2 = 8, .x = 0.5L, .result = 0, .iteration = 20, .lastWritten = 20},
        {.what = "Newton test at a fixed point: iteration 2 at the earliest", .fmethod = true, .result = 2, .iteration = 2, .lastWritten = 2},
        {.what = "Newton test, Julia fixed point 1", .julia = true, .fmethod = true, .x = 1, .result = 2, .iteration = 2, .lastWritten = 2},
        {.what = "escape test comes before the Newton test", .julia = true, .fmethod = true, .x = 3, .result = 1, .iteration = 1, .lastWritten = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OrbitFixture f(c.maxIter, c.number);
        f.resize(OrbitBufferSizeFor(c.maxIter < 0 ? 0 : c.maxIter) + 4);
        f.P.Iteration = 77;
        f.P.Function2 = c.function2;
        f.P.Inverted = c.inverted;
        f.P.JulieSet = c.julia;
        f.P.FMethod = c.fmethod;
        f.P.PJreal = c.pjr;
        f.P.PJimag = c.pji;
        EXPECT_EQ(CalcFormula<TypeParam>(f.P, c.x, c.y), c.result);
        EXPECT_EQ(f.P.Iteration, c.iteration < 0 ? 77 : c.iteration);
        for (int32_t i = 0; i <= c.lastWritten; ++i)
            EXPECT_FALSE(f.untouched(i)) << i;
        EXPECT_TRUE(f.untouched(c.lastWritten + 1));
        if (c.lastWritten >= 0) {
            // element 0 is the point as passed, before inversion
            EXPECT_EQ(f.buf[0].real, static_cast<long double>(static_cast<TypeParam>(c.x)));
            EXPECT_EQ(f.buf[0].imag, static_cast<long double>(static_cast<TypeParam>(c.y)));
        }
    }
}

TYPED_TEST(CalcFormulaTest, InversionIsInTheUnitCircleNotReciprocal)
{
    OrbitFixture f(3, 0);
    f.P.Inverted = true;
    CalcFormula<TypeParam>(f.P, 0, 2);
    EXPECT_EQ(f.buf[1].real, 0);
    EXPECT_EQ(f.buf[1].imag, 0.5L); // 1/z would give -0.5i

    OrbitFixture g(3, 0);
    g.P.Inverted = true;
    CalcFormula<TypeParam>(g.P, 0, 0);
    EXPECT_EQ(g.buf[1].real, 0); // 0 / DivEps, not NaN
    EXPECT_EQ(g.buf[1].imag, 0);
}

TYPED_TEST(CalcFormulaTest, JuliaFunction2ActsOnTheSeedNotThePixel)
{
    // Seed 1 with CZero: c = 0, so the pixel 0.5 iterates z^2 and stays inside; without the
    // selector the seed 1 makes it escape.
    OrbitFixture f(50, 0);
    f.P.JulieSet = true;
    f.P.PJreal = 1;
    f.P.Function2 = 8;
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 0.5L, 0), 0);
    EXPECT_EQ(f.buf[1].real, 0.5L); // the pixel itself was not zeroed
    f.P.Function2 = 0;
    EXPECT_GT(CalcFormula<TypeParam>(f.P, 0.5L, 0), 0);
}

TYPED_TEST(CalcFormulaTest, Number16IsNumber0)
{
    for (long double x = -2; x <= 1; x += 0.375L)
        for (long double y = -1.125L; y <= 1.125L; y += 0.375L) {
            OrbitFixture a(60, 0), b(60, 16);
            EXPECT_EQ(CalcFormula<TypeParam>(a.P, x, y), CalcFormula<TypeParam>(b.P, x, y));
            EXPECT_EQ(a.P.Iteration, b.P.Iteration);
            for (int32_t i = 0; i <= a.P.Iteration; ++i) {
                EXPECT_EQ(a.buf[i].real, b.buf[i].real);
                EXPECT_EQ(a.buf[i].imag, b.buf[i].imag);
            }
        }
}

TYPED_TEST(CalcFormulaTest, EveryBuiltKernelWithMaxIter0WritesOnlyElement0)
{
    const int32_t numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 20, 34, 35,
                               39, 40, 46, 47, 48, 67, 71, 90, 95, 96, 145, 146};
    for (int32_t n : numbers) {
        OrbitFixture f(0, n);
        f.P.Iteration = 77;
        f.P.Function1 = 29;
        f.P.Function2 = 23;
        f.P.Inverted = true;
        EXPECT_EQ(CalcFormula<TypeParam>(f.P, 0.25L, -0.5L), 0) << n;
        EXPECT_EQ(f.P.Iteration, 77) << n;
        EXPECT_FALSE(f.untouched(0)) << n;
        EXPECT_EQ(f.buf[0].real, 0.25L) << n;
        EXPECT_EQ(f.buf[0].imag, -0.5L) << n;
        EXPECT_TRUE(f.untouched(1)) << n;
    }
}

// A buffer smaller than MaxIter + 1 (a stale record) never gets written past its end, and a
// record without a buffer is left alone.
TYPED_TEST(CalcFormulaTest, OrbitBufferCapacityBoundsTheKernel)
{
    OrbitFixture f(1000, 0);
    f.resize(12);
    f.buf.resize(16, TComplex{kSentinel, kSentinel}); // guard elements behind the capacity
    SetOrbitBuffer(f.P, f.buf.data(), 12);
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 0, 0), 0);
    EXPECT_EQ(f.P.Iteration, 11);
    for (int32_t i = 12; i < 16; ++i)
        EXPECT_TRUE(f.untouched(i));

    TFormulaParams p;
    p.MaxIter = 10;
    p.BailOut = 4;
    p.Iteration = 5;
    EXPECT_EQ(CalcFormula<TypeParam>(p, 3, 0), 0);
    EXPECT_EQ(p.Iteration, 5);
}

TEST(UsableIteration, ClampsToTheBuffer)
{
    OrbitFixture f(10, 0);
    f.P.Iteration = 5;
    EXPECT_EQ(UsableIteration(f.P), 5);
    f.P.Iteration = 5000; // stale value from a stream or an unknown formula
    EXPECT_EQ(UsableIteration(f.P), f.P.OrbitCapacity - 1);
    f.P.Iteration = -3;
    EXPECT_EQ(UsableIteration(f.P), 0);
    SetOrbitBuffer(f.P, nullptr, 100);
    EXPECT_EQ(UsableIteration(f.P), -1);
}

// A floating-point fault in a kernel ends the pixel as a trap would: result 0, Iteration and
// the orbit as far as they got. Formula 0 from 2 with an infinite bailout overflows in the
// escape test at iteration 7 (float), 10 (double), 14 (80-bit). Masked, it runs on.
TYPED_TEST(CalcFormulaTest, FaultEndsThePixelWhereATrapWould)
{
    const int32_t faultAt = std::is_same_v<TypeParam, float> ? 7 : std::is_same_v<TypeParam, double> ? 10 : 14;
    OrbitFixture f(50, 0);
    f.P.BailOut = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 2, 0), 0);
    EXPECT_EQ(f.P.Iteration, faultAt);
    EXPECT_TRUE(std::isfinite(f.buf[faultAt].real)); // the last element stored before the fault
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)); // flags left clear

    SetKernelFaultsMasked(true);
    OrbitFixture g(50, 0);
    g.P.BailOut = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CalcFormula<TypeParam>(g.P, 2, 0), 0);
    EXPECT_EQ(g.P.Iteration, 50);
    SetKernelFaultsMasked(false);
}

// The flags are read once, after the kernel: a flag that was up before the call (raised by
// the caller) costs the pixel a second run but changes nothing of its result, and the flags
// are clear afterwards.
TYPED_TEST(CalcFormulaTest, FlagRaisedBeforeTheCallChangesNothing)
{
    OrbitFixture clean(100, 0);
    clean.P.BailOut = 4;
    const int32_t expected = CalcFormula<TypeParam>(clean.P, 0.375L, 0.5L);
    ASSERT_GT(expected, 0);
    OrbitFixture stale(100, 0);
    stale.P.BailOut = 4;
    std::feraiseexcept(FE_DIVBYZERO);
    EXPECT_EQ(CalcFormula<TypeParam>(stale.P, 0.375L, 0.5L), expected);
    EXPECT_EQ(stale.P.Iteration, clean.P.Iteration);
    for (int32_t i = 0; i <= expected; ++i)
        EXPECT_EQ(stale.buf[size_t(i)].real, clean.buf[size_t(i)].real) << i;
    EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT & ~FE_UNDERFLOW));
}

// The orbit store of the 32- and 64-bit kernels widens with integer operations: bit for bit
// the processor's conversion, subnormals, infinities and NaN included.
template <class T> void ExpectWideningMatchesTheProcessor(std::initializer_list<T> values)
{
    for (T v : values) {
        TComplex ours{}, processor{};
        StoreOrbit(&ours, 0, v, -v);
        processor.real = static_cast<long double>(v);
        processor.imag = -static_cast<long double>(v);
        EXPECT_EQ(std::memcmp(&ours.real, &processor.real, 10), 0) << v;
        EXPECT_EQ(std::memcmp(&ours.imag, &processor.imag, 10), 0) << v;
    }
}

TEST(OrbitStore, WideningMatchesTheProcessor)
{
    using D = std::numeric_limits<double>;
    ExpectWideningMatchesTheProcessor<double>({0.0, -0.0, 1.0, -1.5, 0.1, 3e300, -2.2250738585072014e-308, D::max(),
                                               D::denorm_min(), -4.9e-320, D::infinity(), -D::infinity(),
                                               D::quiet_NaN()});
    using F = std::numeric_limits<float>;
    ExpectWideningMatchesTheProcessor<float>({0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 3e38f, -1.17549435e-38f, F::max(),
                                              F::min(), F::denorm_min(), -1e-40f, F::infinity(), -F::infinity(),
                                              F::quiet_NaN()});
}

// A squared modulus too large for the working type in the escape test is still an escape
// (the test is made on extended intermediates, which never overflow there): a pixel whose
// finite z jumps far past a large bailout escapes at that iteration in every precision.
TYPED_TEST(CalcFormulaTest, EscapeTestOverflowStillEscapes)
{
    struct Case { int32_t number; float bailOut; long double x; int32_t result; };
    const Case cases[] = {
        {0, 1e30f, 1e14L, 2}, // z1 = 1e28 + 1e14, |z1|^2 = 1e56
        {4, 1e6f, 900, 2},    // z1 = 900^8 + 900 = 4.3e23, |z1|^2 = 1.9e47
    };
    for (const Case &c : cases) {
        OrbitFixture f(50, c.number);
        f.P.BailOut = c.bailOut;
        EXPECT_EQ(CalcFormula<TypeParam>(f.P, c.x, 0), c.result) << c.number;
        EXPECT_EQ(f.P.Iteration, c.result) << c.number;
        EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)) << c.number;
    }
}

// Formula 90 guards its step: a fault there ends the pixel as escaped at that iteration.
TEST(CalcFormula90, FaultInTheGuardedStepEscapes)
{
    OrbitFixture f(20, 90);
    f.P.P1real = 3e38f; // u^2 overflows a 32-bit float in the first step
    EXPECT_EQ(CalcFormula<float>(f.P, 1, 0), 1);
    EXPECT_EQ(f.P.Iteration, 1);
}

TEST(FormulaEntries, ThreePrecisionsAndPlaceholders)
{
    EXPECT_EQ(FormulaEntries[0].CalcFormula, &CalcFormula<float>);
    EXPECT_EQ(FormulaEntries[1].CalcFormula, &CalcFormula<double>);
    EXPECT_EQ(FormulaEntries[2].CalcFormula, &CalcFormula<long double>);
    EXPECT_EQ(FormulaEntries[2].ApplyFilter, &ApplyFilter<long double>);

    OrbitFixture f(10, 0);
    f.P.Iteration = 9;
    EXPECT_EQ(NullCalcFormula(f.P, 3, 0), 10);
    EXPECT_EQ(f.P.Iteration, 9);
    EXPECT_TRUE(f.untouched(0));

    SelectFormulaEntries(1);
    EXPECT_EQ(CurrentCalcFormula.load(), &CalcFormula<double>);
    EXPECT_EQ(CurrentApplyFilter.load(), &ApplyFilter<double>);
    SelectFormulaEntries(2);
    EXPECT_EQ(CurrentCalcFormula.load(), &CalcFormula<long double>);
    EXPECT_EQ(CurrentCalcFormula.load()(f.P, 3, 0), 1);
}

// Renders without a colouring filter let the kernel write only the orbit's tail; counts,
// Iteration and the elements smoothing reads must be those of the whole-orbit run.
TEST(OrbitTail, SameCountsAndTailAsTheWholeOrbit)
{
    const long double pts[][2] = {{0.3L, 0.5L}, {-0.75L, 0.1L}, {0.26L, 0.0L}, {-1.9L, 0.01L},
                                  {2.0L, 2.0L}, {0.0L, 0.0L},   {-0.1L, 0.9L}, {0.4L, -0.3L}};
    for (const TFormulaEntry &entry : FormulaEntries) {
        for (int formula = 0; formula <= 148; ++formula) {
            for (int fm = 0; fm < 2; ++fm) {
                for (const auto &pt : pts) {
                    std::vector<TComplex> whole(60), tail(60);
                    TFormulaParams a;
                    a.Number = formula;
                    a.MaxIter = 50;
                    a.BailOut = 4;
                    a.FMethod = fm != 0;
                    a.P1real = 0.3f;
                    a.P1imag = -0.2f;
                    SetOrbitBuffer(a, whole.data(), 60);
                    TFormulaParams b = a;
                    SetOrbitBuffer(b, tail.data(), 60);
                    b.KeepOrbit = false;
                    const int32_t ra = entry.CalcFormula(a, pt[0], pt[1]);
                    const int32_t rb = entry.CalcFormula(b, pt[0], pt[1]);
                    ASSERT_EQ(ra, rb) << formula;
                    ASSERT_EQ(a.Iteration, b.Iteration) << formula;
                    const int32_t n = UsableIteration(a);
                    const int32_t keep = ra > 0 ? 3 : 2;
                    // a NaN (a pixel whose kernel faulted, e.g. 0 / 0) matches a NaN
                    auto same = [](long double u, long double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
                    for (int32_t i = std::max(0, n - keep + 1); i <= n; ++i) {
                        ASSERT_TRUE(same(whole[i].real, tail[i].real)) << formula << " element " << i;
                        ASSERT_TRUE(same(whole[i].imag, tail[i].imag)) << formula << " element " << i;
                    }
                    ASSERT_EQ(whole[0].real, tail[0].real);
                }
            }
        }
    }
}
