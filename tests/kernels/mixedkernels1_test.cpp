// The polynomial, second-register, rational and power kernels: fixed escape limits, kernels
// that read no seed, and the start values and quirks that stored pictures rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/kernel.h"
#include "tests/kernels/kernelfixture.h"

namespace {

void SetParams(TFormulaParams &P)
{
    P.P1real = 0.5f, P.P1imag = -0.25f;
    P.P2real = 1.25f, P.P2imag = 0.5f;
}

long double Key(long double v) { return std::isnan(v) ? -777.0L : v; }

// Results, iteration counts and second orbit elements over a 7 x 7 grid.
template <class T> std::vector<long double> Grid(OrbitFixture &f)
{
    std::vector<long double> out;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            out.push_back(CalcFormula<T>(f.P, -1.9L + 0.6L * i, -1.6L + 0.5L * j));
            out.push_back(f.P.Iteration);
            out.push_back(Key(f.buf[2].real));
            out.push_back(Key(f.buf[2].imag));
        }
    return out;
}

} // namespace

template <class T> class MixedKernelTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(MixedKernelTest, Precisions);

// 30 escapes above 1000, 61, 84, 85 and 86 above 50, whatever BailOut holds.
TYPED_TEST(MixedKernelTest, FixedEscapeLimits)
{
    using T = TypeParam;
    struct Case { int32_t number; long double above, below; };
    const Case cases[] = {{30, 31.7L, 31.6L}, {61, 7.08L, 7.07L}, {84, 7.08L, 7.07L}, {85, 7.08L, 7.07L}, {86, 7.08L, 7.07L}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        OrbitFixture f(30, c.number), g(30, c.number);
        SetParams(f.P);
        SetParams(g.P);
        f.P.Function1 = g.P.Function1 = 23;
        g.P.BailOut = 1e30f;
        EXPECT_EQ(Grid<T>(f), Grid<T>(g));
        EXPECT_EQ(CalcFormula<T>(f.P, c.above, 0), 1);
        EXPECT_NE(CalcFormula<T>(f.P, c.below, 0), 1);
    }
}

// 18, 42 and 44 read no seed: Julia mode changes nothing.
TYPED_TEST(MixedKernelTest, KernelsWithoutASeedIgnoreJuliaMode)
{
    using T = TypeParam;
    for (int32_t n : {18, 42, 44}) {
        SCOPED_TRACE(n);
        OrbitFixture a(30, n), b(30, n);
        SetParams(a.P);
        SetParams(b.P);
        a.P.Function1 = b.P.Function1 = 7;
        b.P.JulieSet = true;
        b.P.PJreal = 0.3L, b.P.PJimag = -0.6L;
        b.P.Function2 = 22;
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
    }
}

TYPED_TEST(MixedKernelTest, PinnedStartsAndQuirks)
{
    using T = TypeParam;
    { // 42: z stays at the pixel for the first two iterations
        OrbitFixture f(4, 42);
        SetParams(f.P);
        CalcFormula<T>(f.P, 0.375L, -0.25L);
        for (int i : {1, 2}) {
            EXPECT_EQ(f.buf[i].real, 0.375L);
            EXPECT_EQ(f.buf[i].imag, -0.25L);
        }
    }
    { // 36: element 0 is the point, element 1 is 2 / pixel
        OrbitFixture f(4, 36);
        SetParams(f.P);
        f.P.BailOut = 100;
        CalcFormula<T>(f.P, 0.5L, 0.5L);
        EXPECT_EQ(f.buf[0].real, 0.5L);
        EXPECT_EQ(f.buf[0].imag, 0.5L);
        EXPECT_EQ(f.buf[1].real, 2);
        EXPECT_EQ(f.buf[1].imag, -2);
    }
    { // 44 inverted: z starts at the inverted pixel, A = p^2 and the factor p stay at p = 2:
      // z = 0.5; C = 4 / 0.5 + 0.5 = 8.5; z' = (2 * 8.5)^2 = 289
        OrbitFixture f(4, 44);
        f.P.BailOut = 1e6f;
        f.P.Inverted = true;
        CalcFormula<T>(f.P, 2, 0);
        EXPECT_EQ(f.buf[1].real, 0.5L);
        EXPECT_NEAR(double(f.buf[2].real), 289.0, 289e-6);
        EXPECT_EQ(f.buf[2].imag, 0);
    }
    { // 33: the square root drops the sign of y, so with v = 0 (CZero) and a fixed seed the
      // mirrored points give the same second element
        OrbitFixture a(4, 33), b(4, 33);
        for (OrbitFixture *f : {&a, &b}) {
            f->P.Function1 = 8;
            f->P.JulieSet = true;
            f->P.PJreal = 0.25L, f->P.PJimag = 0.5L;
        }
        CalcFormula<T>(a.P, 0.375L, 0.25L);
        CalcFormula<T>(b.P, 0.375L, -0.25L);
        EXPECT_EQ(a.buf[2].real, b.buf[2].real);
        EXPECT_EQ(a.buf[2].imag, b.buf[2].imag);
    }
    { // 19 with P1 = (2, 0) is not z^2: 2^P1 = exp(2 log2(4) 0.36787944...) = 4.3558...; Fn1
      // (CZero) works on a copy of c and never on z
        OrbitFixture f(4, 19);
        f.P.BailOut = 100;
        f.P.P1real = 2;
        f.P.Function1 = 8;
        CalcFormula<T>(f.P, 2, 0);
        EXPECT_NEAR(double(f.buf[2].real), 4.355841268478745, 4.4e-5);
        EXPECT_NEAR(double(f.buf[2].imag), 0, 1e-6);
    }
}
