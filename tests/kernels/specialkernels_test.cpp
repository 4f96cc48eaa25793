// The constructor formula (1000), the user-formula adapter (3000) and the plug-in adapter (3100).
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <dlfcn.h>
#include <vector>

#include "kernels/kernel.h"
#include "kernels/specialkernels.h"
#include "tests/kernels/kernelfixture.h"
#include "tests/testpaths.h"

namespace {

template <class T> class ConstructorTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ConstructorTest, Precisions);

// With the document defaults (A1 = 1, C1 = 1) formula 1000 is z := z^2 + p: the counts and the
// orbits of formula 0 on a grid, Newton test and inversion included.
TYPED_TEST(ConstructorTest, DefaultsEqualFormulaZero)
{
    for (int variant = 0; variant < 3; ++variant) {
        for (int i = 0; i < 21; ++i) {
            for (int j = 0; j < 21; ++j) {
                const long double X = -2.2L + i * 0.14L, Y = -1.4L + j * 0.14L;
                OrbitFixture a(60, 0), b(60, 1000);
                for (OrbitFixture *f : {&a, &b}) {
                    f->P.FMethod = variant == 1;
                    f->P.Inverted = variant == 2;
                }
                b.P.ConstructorA1 = 1;
                b.P.ConstructorC1 = 1;
                const int32_t ra = CalcFormula<TypeParam>(a.P, X, Y);
                const int32_t rb = CalcFormula<TypeParam>(b.P, X, Y);
                ASSERT_EQ(ra, rb) << X << "," << Y << " variant " << variant;
                ASSERT_EQ(a.P.Iteration, b.P.Iteration);
                for (int32_t k = 0; k <= a.P.Iteration; ++k) {
                    ASSERT_EQ(a.buf[k].real, b.buf[k].real);
                    ASSERT_EQ(a.buf[k].imag, b.buf[k].imag);
                }
            }
        }
    }
}

TYPED_TEST(ConstructorTest, AllWeightsZeroKeepsTheConstant)
{
    OrbitFixture f(50, 1000);
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 0.5L, 0.5L), 0); // z = 0 after the first iteration
    EXPECT_EQ(f.P.Iteration, 50);
    EXPECT_EQ(f.buf[2].real, 0);
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 3, 0), 1);        // the pixel itself is beyond
    f.P.JulieSet = true;
    f.P.PJreal = 0.25L;
    f.P.PJimag = -0.5L;
    EXPECT_EQ(CalcFormula<TypeParam>(f.P, 0.5L, 0.5L), 0);
    EXPECT_EQ(static_cast<TypeParam>(f.buf[7].real), static_cast<TypeParam>(0.25L));
    EXPECT_EQ(static_cast<TypeParam>(f.buf[7].imag), static_cast<TypeParam>(-0.5L));
}

// Each weight alone, one step from z0 = 0.3 + 0.4i (80-bit, checked against std::complex).
TEST(ConstructorTerms, EachWeightAddsItsTerm)
{
    using C = std::complex<long double>;
    const C z(0.3L, 0.4L);
    const long double n = std::norm(z) + 1e-25L;
    const C recip(z.real() / n, -z.imag() / n);
    struct Case { float TFormulaParams::*weight; C term; };
    const Case cases[] = {
        {&TFormulaParams::ConstructorA1, z},
        {&TFormulaParams::ConstructorB1, z},
        {&TFormulaParams::ConstructorC1, z * z},
        {&TFormulaParams::ConstructorD1, z * z * z},
        {&TFormulaParams::ConstructorE1, (z * z) * (z * z)},
        {&TFormulaParams::ConstructorF1, recip},
        {&TFormulaParams::ConstructorG1, C(1) / (z * z)},
        {&TFormulaParams::ConstructorH1, std::sqrt(z)},
        {&TFormulaParams::ConstructorI1, std::exp(z)},
        {&TFormulaParams::ConstructorJ1, std::sin(z)},
        {&TFormulaParams::ConstructorK1, std::exp(recip)},
    };
    int index = 0;
    for (const Case &c : cases) {
        OrbitFixture f(2, 1000);
        f.P.*c.weight = 2;
        CalcFormula<long double>(f.P, z.real(), z.imag());
        // orbit[2] is the value after one step: 2 x term
        EXPECT_NEAR(static_cast<double>(f.buf[2].real), static_cast<double>(2 * c.term.real()), 1e-12) << index;
        EXPECT_NEAR(static_cast<double>(f.buf[2].imag), static_cast<double>(2 * c.term.imag()), 1e-12) << index;
        ++index;
    }
}

// An infinite z ends only the exp(1/z) term under its guard; with faults masked it runs on.
TEST(ConstructorTerms, ExpRecipTermFaultDropsOnlyItsTerm)
{
    TFormulaParams P;
    bool ok = true;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    const Cx<long double> nan{std::numeric_limits<long double>::infinity(), 0}; // inf / inf: invalid
    special::GuardedExpRecip(Cx<long double>{0.5L, 0.5L}, ok);
    EXPECT_TRUE(ok);
    special::GuardedExpRecip(nan, ok);
    EXPECT_FALSE(ok);
    // The flags are as they were before the term.
    EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
    SetKernelFaultsMasked(true);
    special::GuardedExpRecip(nan, ok);
    EXPECT_TRUE(ok);
    SetKernelFaultsMasked(false);
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)P;
}

// ---- 3000 --------------------------------------------------------------------------------

struct UserCall
{
    long double x, y, cr, ci, p[8];
    TComplex cA[4], pixel;
    bool julia, fmethod;
    void *orbit;
    int32_t maxIter;
    float bail;
    int32_t fn1, fn2;
    int calls = 0;
};
UserCall gCall;
int32_t gUserResult = 0;
enum class UserFault { None, IntDivide, Overflow } gFault = UserFault::None;
volatile int gZero = 0;

// Its integer division by zero is the fault under test (a compiled formula's SIGFPE), not a
// fault of ours: the undefined-behaviour checks leave this function alone.
__attribute__((no_sanitize("integer-divide-by-zero"))) int32_t FakeUser(long double *x, long double *y, long double *cr, long double *ci, long double p1r,
                 long double p1i, long double p2r, long double p2i, long double p3r, long double p3i,
                 long double p4r, long double p4i, TComplex *a1, TComplex *a2, TComplex *a3, TComplex *a4,
                 const TComplex *pixel, bool julia, bool fmethod, void *orbit, int32_t maxIter, float bail,
                 int32_t *cDim, int32_t fn1, int32_t fn2)
{
    UserCall &c = gCall;
    c = UserCall{*x, *y, *cr, *ci, {p1r, p1i, p2r, p2i, p3r, p3i, p4r, p4i}, {*a1, *a2, *a3, *a4}, *pixel,
                 julia, fmethod, orbit, maxIter, bail, fn1, fn2, gCall.calls + 1};
    // Scratch values are the formula's: dirty them, the next pixel must get zeros again.
    a1->real = 99;
    a4->imag = 99;
    *cDim = maxIter + 5; // a library that reports past its limit
    if (gFault == UserFault::IntDivide)
        return 1 / gZero;
    if (gFault == UserFault::Overflow) {
        volatile long double big = 1e4000L;
        *x = big * big;
    }
    return gUserResult;
}

TEST(UserFormulaAdapter, PassesThePixelParametersAndScratchValues)
{
    gCall = UserCall{};
    OrbitFixture f(100, 3000);
    f.P.UserFormulaEntry = reinterpret_cast<void *>(&FakeUser);
    f.P.P1real = 0.1f;
    f.P.P4imag = -4.5f;
    f.P.FMethod = true;
    f.P.BailOut = 16;
    f.P.Function1 = 3;
    f.P.Function2 = 41;
    gUserResult = 17;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(CalcFormula<float>(f.P, 0.75L, -0.25L), 17);
        EXPECT_EQ(gCall.calls, k + 1);
        for (const TComplex &a : gCall.cA) {
            EXPECT_EQ(a.real, 0);
            EXPECT_EQ(a.imag, 0);
        }
    }
    EXPECT_EQ(gCall.x, 0.75L);
    EXPECT_EQ(gCall.cr, 0.75L);
    EXPECT_EQ(gCall.ci, -0.25L);
    EXPECT_EQ(gCall.p[0], static_cast<long double>(0.1f));
    EXPECT_EQ(gCall.p[7], -4.5L);
    EXPECT_EQ(gCall.pixel.real, 0.75L);
    EXPECT_FALSE(gCall.julia);
    EXPECT_TRUE(gCall.fmethod);
    EXPECT_EQ(gCall.orbit, f.buf.data());
    EXPECT_EQ(gCall.maxIter, 100);
    EXPECT_EQ(gCall.bail, 16.0f);
    EXPECT_EQ(gCall.fn1, 3);
    EXPECT_EQ(gCall.fn2, 41);
    EXPECT_EQ(f.buf[0].real, 0.75L);
    EXPECT_EQ(f.P.Iteration, 100); // clamped to the limit

    // Julia: the seed; inversion: in 80-bit with the variant's DivEps, the pixel as passed.
    f.P.JulieSet = true;
    f.P.PJreal = 1.0L / 3;
    f.P.PJimag = -2;
    f.P.Inverted = true;
    const long double X = 0.1L, Y = 0.3L;
    CalcFormula<float>(f.P, X, Y);
    const long double d = X * X + Y * Y + static_cast<long double>(1e-10f);
    EXPECT_EQ(gCall.x, X / d);
    EXPECT_EQ(gCall.y, Y / d);
    EXPECT_EQ(gCall.cr, 1.0L / 3);
    EXPECT_EQ(gCall.pixel.real, X);
    EXPECT_EQ(f.buf[0].real, X);

    // The library never gets a limit past the orbit buffer; results outside 0..limit are 0.
    f.P.MaxIter = 1000;
    gUserResult = 5000;
    EXPECT_EQ(CalcFormula<double>(f.P, 0.1L, 0.1L), 0);
    EXPECT_EQ(gCall.maxIter, f.P.OrbitCapacity - 1);

    // No entry: inside, orbit element 0 written.
    f.P.UserFormulaEntry = nullptr;
    f.buf[0].real = kSentinel;
    EXPECT_EQ(CalcFormula<long double>(f.P, 0.5L, 0.5L), 0);
    EXPECT_EQ(f.buf[0].real, 0.5L);
    gUserResult = 0;
}

// An integer division by zero or a floating-point fault in the library ends that pixel with 0;
// the next pixel runs normally.
TEST(UserFormulaAdapter, FaultInTheLibraryGivesZero)
{
    OrbitFixture f(100, 3000);
    f.P.UserFormulaEntry = reinterpret_cast<void *>(&FakeUser);
    gUserResult = 9;
    for (UserFault fault : {UserFault::IntDivide, UserFault::Overflow}) {
        gFault = fault;
        EXPECT_EQ(CalcFormula<long double>(f.P, 0.5L, 0.5L), 0);
        EXPECT_FALSE(FpFaultRaised());
        gFault = UserFault::None;
        EXPECT_EQ(CalcFormula<long double>(f.P, 0.5L, 0.5L), 9);
    }
    // With faults masked a floating-point fault runs on.
    SetKernelFaultsMasked(true);
    gFault = UserFault::Overflow;
    EXPECT_EQ(CalcFormula<long double>(f.P, 0.5L, 0.5L), 9);
    gFault = UserFault::None;
    SetKernelFaultsMasked(false);
    std::feclearexcept(FE_ALL_EXCEPT);
    gUserResult = 0;
}

// ---- 3100 --------------------------------------------------------------------------------

TPluginFormulaData gSeen;
bool gReservedZero = false;
int32_t gReturnCount = 0;

int FakePlugin(TPluginFormulaData *d)
{
    gSeen = *d;
    gReservedZero = true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(d);
    // Every byte outside the named fields is 0.
    const std::pair<size_t, size_t> named[] = {
        {0x000, 0x020}, {0x108, 0x110}, {0x198, 0x198 + 2 * sizeof(double *)}, {0x1b4, 0x1c0}, {0x1d0, 0x1d4}};
    for (size_t i = 0; i < sizeof *d; ++i) {
        bool inField = false;
        for (auto [a, b] : named)
            inField = inField || (i >= a && i < b);
        if (!inField && bytes[i] != 0)
            gReservedZero = false;
    }
    const int32_t n = std::min<int32_t>(d->MaxIter + 1, 1001);
    for (int32_t i = 1; i <= n; ++i) {
        d->OrbitRe[i] = i;
        d->OrbitIm[i] = -i;
    }
    d->Count = gReturnCount;
    return 0;
}

struct PluginBinding
{
    explicit PluginBinding(TPluginFormulaProc p) { PluginFormulaProc = p; }
    ~PluginBinding() { PluginFormulaProc = nullptr; }
};

TEST(PluginAdapter, FillsTheRecord)
{
    PluginBinding bind(&FakePlugin);
    struct Case { float bail; int32_t bailSent; int32_t st, index; int32_t maxIter, maxSent; };
    const Case cases[] = {
        {4.6f, 5, 0, 0, 100, 100},   {4.5f, 4, 11, 11, 5000, 1000}, {5.5f, 6, 12, 18, 1000, 1000},
        {2.5f, 2, 49, 55, 50, 50},   {4, 4, -1, 5, 0, 0},
    };
    for (const Case &c : cases) {
        OrbitFixture f(c.maxIter, 3100);
        f.P.BailOut = c.bail;
        f.P.ST_Number = c.st;
        gReturnCount = 3;
        CalcFormula<double>(f.P, 0.25L, -0.5L);
        EXPECT_EQ(gSeen.Bailout, c.bailSent) << c.bail;
        EXPECT_EQ(gSeen.Index, c.index) << c.st;
        EXPECT_EQ(gSeen.MaxIter, c.maxSent);
        EXPECT_EQ(gSeen.Param, 0.05);
        EXPECT_EQ(gSeen.Invert, 0);
        EXPECT_EQ(gSeen.CRe, 0.25);
        EXPECT_EQ(gSeen.ZIm, -0.5);
        EXPECT_TRUE(gReservedZero);
    }
}

TEST(PluginAdapter, SelectorsInversionAndOrbitCopy)
{
    PluginBinding bind(&FakePlugin);
    OrbitFixture f(5000, 3100);
    f.P.Inverted = true;
    f.P.JulieSet = true;
    f.P.PJreal = 0.5L;
    f.P.PJimag = 0.25L;
    f.P.Function1 = 7; // conjugate
    f.P.Function2 = 6; // flip
    gReturnCount = 1001; // never escaped within the cap of 1000
    EXPECT_EQ(CalcFormula<long double>(f.P, 1, 1), 0);
    EXPECT_EQ(f.P.Iteration, 1001);
    EXPECT_EQ(gSeen.ZRe, 0.5);
    EXPECT_EQ(gSeen.ZIm, -0.5);
    EXPECT_EQ(gSeen.CRe, 0.25);
    EXPECT_EQ(gSeen.CIm, 0.5);
    EXPECT_EQ(f.buf[0].real, 0.5L); // element 0 is z after inversion and Fn1
    EXPECT_EQ(f.buf[0].imag, -0.5L);
    EXPECT_EQ(f.buf[1001].real, 1001);
    EXPECT_TRUE(f.untouched(1002));

    gReturnCount = 7;
    EXPECT_EQ(CalcFormula<long double>(f.P, 1, 1), 7);
    EXPECT_EQ(f.P.Iteration, 7);
}

// A Count beyond what the arrays and the orbit buffer hold is clamped before anything is copied.
TEST(PluginAdapter, HugeOrNegativeCountIsClamped)
{
    PluginBinding bind(&FakePlugin);
    OrbitFixture f(20, 3100);
    f.buf.resize(40, TComplex{kSentinel, kSentinel}); // room to see a write past the capacity
    SetOrbitBuffer(f.P, f.buf.data(), 25);
    gReturnCount = 2000000000;
    EXPECT_EQ(CalcFormula<double>(f.P, 0.1L, 0.1L), 0);
    EXPECT_EQ(f.P.Iteration, 21);
    EXPECT_EQ(f.buf[21].real, 21);
    EXPECT_TRUE(f.untouched(22));
    EXPECT_TRUE(f.untouched(25));
    gReturnCount = -5;
    EXPECT_EQ(CalcFormula<double>(f.P, 0.1L, 0.1L), 0);
    EXPECT_EQ(f.P.Iteration, 0);
}

// The real plug-in library: formula 0 of the list is the Mandelbrot set.
TEST(PluginAdapter, RealLibrary)
{
    void *h = dlopen(MV_BIN_DIR "/vardok01.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    PluginBinding bind(reinterpret_cast<TPluginFormulaProc>(dlsym(h, PluginFormulaExportName)));
    ASSERT_NE(PluginFormulaProc.load(), nullptr);
    OrbitFixture f(5000, 3100);
    f.P.ST_Number = 0;
    EXPECT_EQ(CalcFormula<double>(f.P, 0, 0), 0);
    EXPECT_EQ(f.P.Iteration, 1001);
    EXPECT_TRUE(f.untouched(1002));
    const int32_t far = CalcFormula<double>(f.P, 2, 2);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, 5);
    // Both outcomes on a small grid.
    int inside = 0, outside = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            (CalcFormula<double>(f.P, -2 + i * 0.35L, -1.2L + j * 0.35L) == 0 ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    PluginFormulaProc = nullptr;
    dlclose(h);
}

} // namespace
