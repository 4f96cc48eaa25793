// The trigonometric kernels: fixed escape limits, the start values and in-place clamps that
// stored pictures rely on, and the unguarded divisions under the fault emulation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "kernels/kernel.h"
#include "tests/kernels/kernelfixture.h"

namespace {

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

void SetParams(TFormulaParams &P)
{
    P.P1real = 0.5f, P.P1imag = -0.25f;
    P.P2real = 1.25f, P.P2imag = 0.5f;
}

struct MaskFaults
{
    MaskFaults() { SetKernelFaultsMasked(true); }
    ~MaskFaults() { SetKernelFaultsMasked(false); }
};

} // namespace

template <class T> class TrigKernelTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(TrigKernelTest, Precisions);

// 22, 27, 28, 29, 31, 32, 72 and 75 escape above 1000, 38 above 100, whatever BailOut holds.
TYPED_TEST(TrigKernelTest, FixedEscapeLimits)
{
    using T = TypeParam;
    struct Case { int32_t number; long double above, below; };
    const Case cases[] = {{22, 31.7L, 31.6L}, {27, 31.7L, 31.6L}, {28, 31.7L, 31.6L}, {29, 31.7L, 31.6L},
                          {31, 31.7L, 31.6L}, {32, 31.7L, 31.6L}, {72, 31.7L, 31.6L}, {75, 31.7L, 31.6L},
                          {38, 10.01L, 9.99L}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        OrbitFixture f(30, c.number), g(30, c.number);
        SetParams(f.P);
        SetParams(g.P);
        f.P.Function1 = g.P.Function1 = 7;
        g.P.BailOut = 1e30f;
        EXPECT_EQ(Grid<T>(f), Grid<T>(g));
        EXPECT_EQ(CalcFormula<T>(f.P, c.above, 0), 1);
        EXPECT_NE(CalcFormula<T>(f.P, c.below, 0), 1);
    }
}

// 54, 55 and 56 apply Fn1 once to c and never to z: Fn1 = COne in Mandelbrot mode is the
// Julia set of seed 1 without a selector.
TYPED_TEST(TrigKernelTest, Formulas54To56ApplyFn1OnceToC)
{
    using T = TypeParam;
    for (int32_t n : {54, 55, 56}) {
        SCOPED_TRACE(n);
        OrbitFixture a(30, n), b(30, n);
        a.P.Function1 = 22;
        b.P.JulieSet = true;
        b.P.PJreal = 1;
        EXPECT_EQ(Grid<T>(a), Grid<T>(b));
    }
}

TYPED_TEST(TrigKernelTest, PinnedStartsAndClamps)
{
    using T = TypeParam;
    { // 53 with P1 = (1, 1) at (0, 1): Im z comes from the new Re z, so z starts at (1, 0)
        OrbitFixture f(3, 53);
        f.P.P1real = f.P.P1imag = 1;
        f.P.BailOut = 1e6f;
        CalcFormula<T>(f.P, 0, 1);
        EXPECT_EQ(f.buf[1].real, 1);
        EXPECT_EQ(f.buf[1].imag, 0);
    }
    { // 75 inverted: R = conj(p) / norm(inverted point) = 2 / 0.25 = 8; z' = cos(0.5) / 0.25 + 8
        OrbitFixture f(3, 75);
        f.P.Inverted = true;
        CalcFormula<T>(f.P, 2, 0);
        EXPECT_EQ(f.buf[1].real, 0.5L);
        EXPECT_NEAR(double(f.buf[2].real), 8 + 4 * std::cos(0.5), 1e-5);
        EXPECT_EQ(f.buf[2].imag, 0);
    }
    { // 31: z^2 = (0, 800) has its imaginary part clamped to ExpLimit L in place, so the factor
      // s is (0, L) too: z' = (s sin s) c = (-L sinh L, 0) (20, 20)
        const long double L = KernelConst<T>::ExpLimit;
        OrbitFixture f(3, 31);
        f.P.BailOut = 1e6f;
        CalcFormula<T>(f.P, 20, 20);
        const long double v = -20 * L * std::sinh(L);
        EXPECT_NEAR(double(f.buf[2].real / v), 1, 1e-5);
        EXPECT_NEAR(double(f.buf[2].imag / v), 1, 1e-5);
    }
    { // 32: the c of the second step is 1 / (50 Fn1(pixel)) whatever the seed:
      // element 3 = sin(element 2) - 1 / (50 pixel)
        for (long double pjr : {0.1L, -0.5L}) {
            OrbitFixture f(4, 32);
            f.P.JulieSet = true;
            f.P.PJreal = pjr;
            f.P.PJimag = 0.2L;
            CalcFormula<T>(f.P, 0.375L, 0.25L);
            const std::complex<long double> z2(f.buf[2].real, f.buf[2].imag);
            const std::complex<long double> c2 = 1.0L / (50.0L * std::complex<long double>(0.375L, 0.25L));
            const std::complex<long double> z3 = std::sin(z2) - c2;
            EXPECT_NEAR(double(f.buf[3].real), double(z3.real()), 1e-5);
            EXPECT_NEAR(double(f.buf[3].imag), double(z3.imag()), 1e-5);
        }
    }
    { // 43: the start sine gives 0 (not 1) for a real part of 2^63 or more: c = 0, z' = 0
        OrbitFixture f(3, 43);
        f.P.JulieSet = true;
        f.P.PJreal = 1e30L;
        f.P.BailOut = 1e6f;
        CalcFormula<T>(f.P, 0.375L, 0.25L);
        EXPECT_EQ(f.buf[2].real, 0);
        EXPECT_EQ(f.buf[2].imag, 0);
    }
}

// Unguarded divisions: 26 divides by P1real, 49 by norm(pixel) before the loop, 50 by
// norm(z^2). With faults unmasked the pixel ends in a fault (inside) where the trap would have
// stopped it; masked, it runs on with infinities (26 even escapes: sin of an infinite part
// is taken as 1).
TYPED_TEST(TrigKernelTest, UnguardedDivisionsFault)
{
    using T = TypeParam;
    struct Case { int32_t number; long double x, y; int32_t iteration; };
    const Case cases[] = {
        {26, 0.375L, 0.25L, 1}, // P1real = 0 in every pixel
        {26, -1.5L, 0.75L, 1},
        {49, 0, 0, -1},         // 0 / 0 before the first iteration
        {50, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        OrbitFixture f(10, c.number);
        EXPECT_EQ(CalcFormula<T>(f.P, c.x, c.y), 0);
        if (c.iteration > 0) {
            EXPECT_EQ(f.P.Iteration, c.iteration);
        }
        MaskFaults masked;
        OrbitFixture g(10, c.number);
        CalcFormula<T>(g.P, c.x, c.y);
        EXPECT_FALSE(g.untouched(2)); // runs on past the division
    }
    // with P1real = 0.5 formula 26 has no fault: the same result masked and unmasked
    OrbitFixture f(10, 26);
    f.P.P1real = 0.5f;
    const int32_t r = CalcFormula<T>(f.P, 0.375L, 0.25L);
    MaskFaults masked;
    EXPECT_EQ(CalcFormula<T>(f.P, 0.375L, 0.25L), r);
}
