// The Newton family: the degree N, the convergence-only tests, the seed and Fn2 rules, the
// fault guard of formula 73, the 32-bit overflow stops and formula 79's unconverted point.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "kernels/kernel.h"
#include "kernels/newtonkernels.h"
#include "tests/kernels/kernelfixture.h"

namespace {

const int32_t kConvergenceOnly[] = {14, 15, 24, 57, 69, 70, 74, 76, 77, 78, 79, 81, 82, 83, 88, 97, 104};

struct Run
{
    int32_t result, iteration;
};

template <class T> Run RunAt(TFormulaParams &P, long double x, long double y)
{
    const int32_t r = CalcFormula<T>(P, x, y);
    return {r, P.Iteration};
}

// NaN compares equal to NaN here.
long double Key(long double v) { return std::isnan(v) ? -777.0L : v; }

// Results, iteration counts and second orbit elements over a 7 x 7 grid around the origin.
template <class T> std::vector<long double> Grid(OrbitFixture &f)
{
    std::vector<long double> out;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            out.push_back(CalcFormula<T>(f.P, -1.3L + 0.4L * i, -1.1L + 0.35L * j));
            out.push_back(f.P.Iteration);
            out.push_back(Key(f.buf[2].real));
            out.push_back(Key(f.buf[2].imag));
        }
    return out;
}

void SetParams(TFormulaParams &P)
{
    P.P1real = 0.5f, P.P1imag = -0.25f;
    P.P2real = 1.25f, P.P2imag = 0.5f;
    P.P3real = 0.25f, P.P3imag = 0.125f;
}

} // namespace

TEST(NewtonDegree, FromP1real)
{
    struct Case { float p1; int32_t n, n97; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.25f, 3, 2},  // 2.5: truncated to 2 and raised to 3; rounded to even 2
        {0.75f, 7, 8},  // 7.5: 7; rounded to even 8
        {0.5f, 5, 5},   {4.7f, 4, 4},   {-4.7f, 3, 2}, {-3, 3, 2}, {-0.45f, 4, 4},
        {0, 3, 2},      {2.9f, 29, 29}, {3, 3, 3},     {12, 12, 12},
        {1e9f, kMaxNewtonDegree, kMaxNewtonDegree}, // capped: N multiplications per iteration
        {20000, kMaxNewtonDegree, kMaxNewtonDegree},
        {1e10f, 3, 2},  // beyond the 32-bit range: INT32_MIN, raised to the minimum
        {-1e10f, 3, 2}, {nan, 3, 2},
        {std::numeric_limits<float>::infinity(), 3, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NewtonDegree(c.p1, false, 3), c.n) << c.p1;
        EXPECT_EQ(NewtonDegree(c.p1, true, 2), c.n97) << c.p1;
    }
}

template <class T> class NewtonKernelTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(NewtonKernelTest, Precisions);

// Convergence-only kernels read neither BailOut nor F-Set (except formula 81 in the 32-bit
// variant, which has an escape test).
TYPED_TEST(NewtonKernelTest, ConvergenceOnlyKernelsIgnoreBailOutAndFSet)
{
    using T = TypeParam;
    for (int32_t n : kConvergenceOnly) {
        if (n == 81 && std::is_same_v<T, float>)
            continue;
        SCOPED_TRACE(n);
        OrbitFixture a(40, n), b(40, n);
        SetParams(a.P);
        SetParams(b.P);
        b.P.BailOut = 0.001f;
        b.P.FMethod = true;
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
        // a pixel far outside is not an escape at iteration 1
        EXPECT_NE(RunAt<T>(b.P, 3, 0).result, 1);
    }
}

// Formulas 81, 82 and 83 read no seed; 14, 15, 88 and 97 apply Fn2 to the seed in Julia mode;
// the others have no Fn2 at all.
TYPED_TEST(NewtonKernelTest, SeedAndFn2)
{
    using T = TypeParam;
    for (int32_t n : {81, 82, 83}) {
        SCOPED_TRACE(n);
        OrbitFixture a(30, n), b(30, n);
        SetParams(a.P);
        SetParams(b.P);
        b.P.JulieSet = true;
        b.P.PJreal = 0.7L, b.P.PJimag = -0.3L;
        b.P.Function2 = 22;
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
    }
    for (int32_t n : {14, 15, 88, 97}) {
        SCOPED_TRACE(n);
        // seed (5, 5) with COne is the seed 1
        OrbitFixture a(30, n), b(30, n);
        SetParams(a.P);
        SetParams(b.P);
        a.P.JulieSet = b.P.JulieSet = true;
        a.P.PJreal = 1;
        b.P.PJreal = b.P.PJimag = 5;
        b.P.Function2 = 22;
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
        b.P.Function2 = 0;
        EXPECT_NE(Grid<T>(a), Grid<T>(b));
    }
    for (int32_t n : {24, 57, 69, 70, 73, 74, 76, 77, 78, 79, 80, 104}) {
        SCOPED_TRACE(n);
        OrbitFixture a(30, n), b(30, n);
        SetParams(a.P);
        SetParams(b.P);
        b.P.Function2 = 8; // CZero would zero the seed
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
    }
}

// Formulas 73 and 80 have the escape test; a pixel beyond BailOut returns 1.
TYPED_TEST(NewtonKernelTest, EscapeTestOf73And80)
{
    for (int32_t n : {73, 80}) {
        OrbitFixture f(20, n);
        SetParams(f.P);
        const Run r = RunAt<TypeParam>(f.P, 3, 0);
        EXPECT_EQ(r.result, 1) << n;
        EXPECT_EQ(r.iteration, 1) << n;
        EXPECT_TRUE(f.untouched(2)) << n;
    }
}

// A fault in formula 73's quotient makes w = 0: z stays 0, so with F-Set the pixel converges
// two iterations later; without it the pixel runs to MaxIter.
TYPED_TEST(NewtonKernelTest, Formula73GoesOnFromZeroAfterAFaultInItsQuotient)
{
    using T = TypeParam;
    // 9 norm(z^2) overflows the working type; norm(z) itself does not
    const long double big = std::is_same_v<T, float> ? 1e10L : std::is_same_v<T, double> ? 1e80L : 1e1300L;
    OrbitFixture f(10, 73);
    f.P.BailOut = std::numeric_limits<float>::infinity();
    f.P.FMethod = true;
    EXPECT_EQ(CalcFormula<T>(f.P, big, 0), 3);
    EXPECT_EQ(f.P.Iteration, 3);
    EXPECT_EQ(f.buf[1].real, static_cast<long double>(static_cast<T>(big)));
    for (int i : {2, 3}) {
        EXPECT_EQ(f.buf[i].real, 0) << i;
        EXPECT_EQ(f.buf[i].imag, 0) << i;
    }
    f.P.FMethod = false;
    EXPECT_EQ(CalcFormula<T>(f.P, big, 0), 0);
    EXPECT_EQ(f.P.Iteration, 10);
    EXPECT_EQ(f.buf[10].real, 0);
}

// The 32-bit variant ends the pixel when z after Fn1 is beyond the formula's limit; 81 also
// has an escape test there. The other variants run on.
TYPED_TEST(NewtonKernelTest, OverflowStopsOfThe32BitVariant)
{
    using T = TypeParam;
    struct Case { int32_t number; long double above, below; };
    const Case cases[] = {
        {78, 400, 300}, {79, 400, 300}, {81, 400, 300}, {82, 400, 300}, {88, 400, 300}, {97, 400, 300}, // 1e5
        {80, 1100, 990}, {104, 1100, 990},                                                         // 1e6
        {24, 11000, 9900}, {69, 11000, 9900}, {74, 11000, 9900}, {77, 11000, 9900}, {83, 11000, 9900}, // 1e8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        OrbitFixture f(5, c.number);
        SetParams(f.P);
        f.P.BailOut = std::numeric_limits<float>::infinity();
        const Run r = RunAt<T>(f.P, c.above, 0);
        if constexpr (std::is_same_v<T, float>) {
            EXPECT_EQ(r.result, 1);
            EXPECT_EQ(r.iteration, 1);
        } else {
            EXPECT_NE(r.result, 1);
        }
        // below the limit the first iteration runs on
        OrbitFixture g(1, c.number);
        SetParams(g.P);
        g.P.BailOut = std::numeric_limits<float>::infinity();
        EXPECT_EQ(RunAt<T>(g.P, c.below, 0).result, 0);
    }
    OrbitFixture f(5, 81);
    SetParams(f.P);
    f.P.BailOut = 4;
    EXPECT_EQ(RunAt<T>(f.P, 3, 0).result == 1, (std::is_same_v<T, float>));
}

// Whole runs at points where the last bit of a step decides between settling, cycling and
// running to MaxIter; every precision agrees. P1 = P2 = 0.5 + 0.5i, BailOut 9, MaxIter 150.
TYPED_TEST(NewtonKernelTest, OutcomesWhereRoundingDecides)
{
    struct Case { int32_t number; long double x, y; int32_t f1, f2, result; };
    const Case cases[] = {
        // z^3 by complex multiplication: the expanded form settled at 97 and 96 in 32 bits
        {57, -0.75L, 0.125L, 7, 6, 0},
        {57, -1.25L, 0.0625L, 7, 6, 0},
    };
    for (const Case &c : cases) {
        OrbitFixture f(150, c.number);
        f.P.BailOut = 9;
        f.P.P1real = f.P.P1imag = f.P.P2real = f.P.P2imag = 0.5f;
        f.P.Function1 = c.f1;
        f.P.Function2 = c.f2;
        const Run r = RunAt<TypeParam>(f.P, c.x, c.y);
        EXPECT_EQ(r.result, c.result) << c.number << " at " << c.x << "," << c.y;
        EXPECT_EQ(r.iteration, c.result == 0 ? 150 : c.result) << c.number;
    }
}

// Formula 79 takes the point unconverted: element 0 is the point as passed, and the
// inversion runs in 80-bit before the conversion.
TYPED_TEST(NewtonKernelTest, Formula79InvertsBeforeConverting)
{
    using T = TypeParam;
    OrbitFixture f(5, 79);
    CalcFormula<T>(f.P, 0.1L, 0.3L);
    EXPECT_EQ(f.buf[0].real, 0.1L);
    EXPECT_EQ(f.buf[0].imag, 0.3L);
    EXPECT_EQ(f.buf[1].real, static_cast<long double>(static_cast<T>(0.1L)));

    // 1e20 squared overflows a 32-bit float, not an 80-bit one
    OrbitFixture g(5, 79);
    g.P.Inverted = true;
    CalcFormula<T>(g.P, 1e20L, 0);
    EXPECT_GE(g.P.Iteration, 1);
    EXPECT_NEAR(double(g.buf[1].real), 1e-20, 1e-26);
    EXPECT_EQ(g.buf[0].real, 1e20L);
}

// A degree from a file costs at most kMaxNewtonDegree multiplications per iteration.
TYPED_TEST(NewtonKernelTest, HugeDegreeIsCapped)
{
    for (int32_t n : {81, 82, 88, 97}) {
        OrbitFixture a(3, n), b(3, n);
        SetParams(a.P);
        SetParams(b.P);
        a.P.P1real = 1e9f;
        b.P.P1real = static_cast<float>(kMaxNewtonDegree);
        EXPECT_EQ(RunAt<TypeParam>(a.P, 0.99L, 0.05L).result, RunAt<TypeParam>(b.P, 0.99L, 0.05L).result) << n;
        for (int i = 0; i <= 3; ++i)
            EXPECT_EQ(Key(a.buf[i].real), Key(b.buf[i].real)) << n;
    }
}
