// The colouring filter evaluator: the transform phase with its clamp, the orbit transforms,
// start values, the area filters, the finishing steps and channel merge, fault handling and
// the orbit length. Reference figures were computed independently (Python, IEEE doubles;
// the 32-bit figures with every operation rounded to a 32-bit float).
#include "kernels/applyfilter.h"
#include "kernels/kernel.h"
#include "kernels/orbittransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// A record with its own orbit buffer: point 0 and points 1..n as given, Iteration = n.
struct OrbitRecord
{
    std::vector<TComplex> buf;
    TFormulaParams P;

    OrbitRecord(std::vector<std::pair<long double, long double>> pts, int32_t filter, int32_t transformer = 0)
    {
        for (auto [re, im] : pts)
            buf.push_back({re, im});
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        P.Iteration = static_cast<int32_t>(pts.size()) - 1;
        P.Filter = filter;
        P.Transformer = transformer;
        P.Strange = 0.01f;
        P.BailOut = 9.0f;
    }
};

void ExpectOutputs(const TFormulaParams &P, int32_t c, double v)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(P.FilterCounts[k], c) << "channel " << k;
        EXPECT_EQ(P.FilterValues[k], v) << "channel " << k;
    }
}

void ExpectNear3(const double *V, const double (&want)[3], double relTol)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(V[k], want[k], std::fabs(want[k]) * relTol) << "channel " << k;
}

// Leaves the thread's fault setting as it found it.
struct MaskFaults
{
    bool old = KernelFaultsMasked();
    explicit MaskFaults(bool on) { SetKernelFaultsMasked(on); }
    ~MaskFaults() { SetKernelFaultsMasked(old); }
};

template <class T> constexpr double RelTol() { return std::is_same_v<T, float> ? 2e-6 : 1e-14; }

// The figure of the copy T: the 80-bit copy differs from the 64-bit one where 1 + SmallValue
// is rounded (the triple logarithms).
template <class T> const double (&Pick(const double (&f)[3], const double (&d)[3], const double (&ld)[3]))[3]
{
    if constexpr (std::is_same_v<T, float>)
        return f;
    else if constexpr (std::is_same_v<T, double>)
        return d;
    else
        return ld;
}

template <class T> class ApplyFilterTyped : public ::testing::Test {};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ApplyFilterTyped, Precisions);

// ---- transform phase ----

TYPED_TEST(ApplyFilterTyped, TransformZeroWritesBackClampedInTheWorkingType)
{
    using T = TypeParam;
    // The value each precision writes back for 1e9, 1e200 and NaN / -infinity.
    long double big9, big200, negNaN;
    if constexpr (std::is_same_v<T, float>) {
        big9 = 1e8L;
        big200 = 1e8L;
        negNaN = -1e8L;
    } else if constexpr (std::is_same_v<T, double>) {
        big9 = 1e9L;
        big200 = static_cast<long double>(1e128);
        negNaN = -static_cast<long double>(1e128);
    } else {
        big9 = 1e9L;
        big200 = 1e200L;
        negNaN = -kInf;
    }
    for (int32_t transformer : {0, 16, -1}) {
        SCOPED_TRACE(transformer);
        OrbitRecord r({{1e300L, kNaN}, {1e9L, -1e9L}, {1e200L, -1e200L}, {kNaN, 0.1L}, {0.1L, -kInf}}, 118,
                      transformer);
        ApplyFilter<T>(r.P);
        EXPECT_EQ(r.buf[0].real, 1e300L); // point 0 is never changed
        EXPECT_TRUE(std::isnan(r.buf[0].imag));
        EXPECT_EQ(r.buf[1].real, big9);
        EXPECT_EQ(r.buf[1].imag, -big9);
        EXPECT_EQ(r.buf[2].real, big200);
        EXPECT_EQ(r.buf[2].imag, -big200);
        EXPECT_EQ(r.buf[3].real, negNaN);
        EXPECT_EQ(r.buf[3].imag, static_cast<long double>(static_cast<T>(0.1L)));
        EXPECT_EQ(r.buf[4].real, static_cast<long double>(static_cast<T>(0.1L)));
        EXPECT_EQ(r.buf[4].imag, negNaN);
        ExpectOutputs(r.P, 0, 0.0);
    }
}

// Each transform at (0.7, -0.4), e = the 32-bit float 1e-15.
TYPED_TEST(ApplyFilterTyped, EachTransformAtOnePoint)
{
    using T = TypeParam;
    struct Case
    {
        int32_t k;
        double x, y;
    };
    const Case cases[] = {
        {0, 0.69999999999999996, -0.40000000000000002},
        {1, 0.88635775630955871, 0.38575147512351332},
        {2, 0.30561251695328251, 0.99509137277628479},
        {3, -0.51914611424652146, 0.91430630706681471},
        {4, -0.26922944065693111, 0.99434533753526544},
        {5, 0.46300100197503641, 0.50257841417340854},
        {6, 0.95215596909407763, 0.97032678299330422},
        {7, -0.51914611424652146, -1.0516502125483735},
        {8, -0.51914611424652135, 2.0899424410414196},
        {9, 1.1566684138396091, -0.66095337933691956},
        {10, 0.79905369854200614, -0.48301400732422939},
        {11, 0.82796910140740987, 2.1270359098398162},
        {12, 0.64421768723769102, -0.38941834230865052},
        {13, 0.7648421872844885, 0.9210609940028851},
        {14, 0.84228838046307819, -0.42279321873816134},
        {15, 0.49272486499423013, -0.3586780454497614},
    };
    const double tol = std::is_same_v<T, float> ? 2e-6 : 4e-15;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        OrbitRecord r({{0.5L, 0.5L}, {0.7L, -0.4L}}, 118, c.k);
        ApplyFilter<T>(r.P);
        EXPECT_NEAR(static_cast<double>(r.buf[1].real), c.x, tol);
        EXPECT_NEAR(static_cast<double>(r.buf[1].imag), c.y, tol);
        // The per-point form gives the same. The point goes through volatiles so that the
        // compiler cannot evaluate the transform at build time: it folds atan2 of constants
        // correctly rounded, where the library's 80-bit atan2 may differ in the last bit.
        volatile T px = static_cast<T>(0.7L), py = static_cast<T>(-0.4L);
        T x = px, y = py;
        ApplyOrbitTransform<T>(c.k, x, y);
        EXPECT_EQ(static_cast<long double>(x), r.buf[1].real);
        EXPECT_EQ(static_cast<long double>(y), r.buf[1].imag);
    }
}

// sin and cos of an argument of magnitude 2^63 or more give 0 (the 32-bit copy clamps such
// a value to 1e8 first).
TYPED_TEST(ApplyFilterTyped, TransformTrigBeyondTwoToThe63GivesZero)
{
    using T = TypeParam;
    if constexpr (!std::is_same_v<T, float>) {
        OrbitRecord r({{0, 0}, {1e19L, 0}, {-1e19L, 1e19L}}, 118, 13);
        ApplyFilter<T>(r.P);
        EXPECT_EQ(r.buf[1].real, 0.0L);
        EXPECT_EQ(r.buf[1].imag, 1.0L); // cos 0
        EXPECT_EQ(r.buf[2].real, 0.0L);
        EXPECT_EQ(r.buf[2].imag, 0.0L);
        OrbitRecord s({{0, 0}, {1e19L, 0.5L}}, 118, 12);
        ApplyFilter<T>(s.P);
        EXPECT_EQ(s.buf[1].real, 0.0L);
        EXPECT_EQ(s.buf[1].imag, static_cast<long double>(std::sin(static_cast<T>(0.5L))));
    }
}

// Numbers outside 0..117, and numbers whose body is not built, compute nothing after the
// transform phase.
TYPED_TEST(ApplyFilterTyped, UnknownFilterTransformsOnly)
{
    using T = TypeParam;
    std::vector<int32_t> numbers{118, -1, 1000};
    for (int32_t f = 1; f < kFilterCount; ++f)
        if (!FilterImplemented(f)) {
            numbers.push_back(f);
            break;
        }
    for (int32_t f : numbers) {
        SCOPED_TRACE(f);
        OrbitRecord r({{0.25L, 0.25L}, {0.5L, 1.5L}, {-2.0L, 0.125L}}, f, 12);
        ApplyFilter<T>(r.P);
        EXPECT_EQ(r.buf[1].real, static_cast<long double>(std::sin(static_cast<T>(0.5L))));
        EXPECT_EQ(r.buf[2].imag, static_cast<long double>(std::sin(static_cast<T>(0.125L))));
        ExpectOutputs(r.P, 0, 0.0);
    }
}

// ---- start values and finishing ----

// n = 0: the start value passes straight through the finishing scale.
TYPED_TEST(ApplyFilterTyped, StartValuesAtZeroLength)
{
    using T = TypeParam;
    const std::pair<int32_t, double> cases[] = {
        {62, 0.02}, {108, 0.02}, {86, 0.04}, {89, 0.04}, {64, 1e20}, {117, 1e20}, {81, 0.0}, {67, 0.0},
    };
    for (auto [filter, want] : cases) {
        SCOPED_TRACE(filter);
        TFormulaParams P;
        P.Filter = filter;
        SetFilterStartValues(P, filter);
        FinishFilter<T>(P, filter, 0);
        ExpectOutputs(P, 0, want);
        if (FilterImplemented(filter)) { // the whole evaluator, once the family is in
            OrbitRecord r({{0.5L, 0.5L}}, filter);
            ApplyFilter<T>(r.P);
            ExpectOutputs(r.P, 0, want);
        }
    }
}

// The channel merge of filters 0..42, with and without "Filter only".
TEST(ApplyFilterMerge, ChannelsFoldByFilterOnly)
{
    struct Case
    {
        int32_t filter;
        int32_t c[3];
        double v[3];
        int32_t cPlain;
        double vPlain; // without FilterOnly
        int32_t cOnly;
        double vOnly; // with FilterOnly
    };
    const Case cases[] = {
        // channels 0 and 2 trapped: channel 2 wins; FilterOnly takes the larger of each
        {5, {9, 0, 6}, {0.002, 0, 0.004}, 6, 0.004, 9, 0.004},
        // channel 0 last at 12, channel 1 at 9: a count above 0 in channel 1 outranks channel 0
        {4, {12, 9, 0}, {0.007, 0.005, 0}, 9, 0.005, 12, 0.007},
        // channel 0 only
        {1, {8, 0, 0}, {0.003, 0, 0}, 8, 0.003, 8, 0.003},
        // nothing trapped
        {30, {0, 0, 0}, {0, 0, 0}, 0, 0.0, 0, 0.0},
        // 41: counts 4, 2, 5 fold to 11 div 3 = 3, values to sqrt(0.3^2 + 0.4^2 + 0^2)
        {41, {4, 2, 5}, {0.3, 0.4, 0}, 3, 0.5, 3, 0.5},
    };
    for (const Case &c : cases) {
        for (bool only : {false, true}) {
            SCOPED_TRACE(testing::Message() << "filter " << c.filter << " FilterOnly " << only);
            TFormulaParams P;
            P.FilterOnly = only;
            for (int k = 0; k < 3; ++k) {
                P.FilterCounts[k] = c.c[k];
                P.FilterValues[k] = c.v[k];
            }
            FinishFilter<double>(P, c.filter, 20);
            if (only)
                ExpectOutputs(P, c.cOnly, c.vOnly);
            else
                ExpectOutputs(P, c.cPlain, c.vPlain);
        }
    }
}

// Filters above 42 keep their channels apart; the log counting scale divides by n.
TEST(ApplyFilterMerge, FiltersAbove42KeepTheirChannels)
{
    TFormulaParams P;
    P.FilterOnly = true;
    const int32_t c[3] = {3, 7, 5};
    const double v[3] = {0.25, 0.5, 0.125};
    for (int k = 0; k < 3; ++k) {
        P.FilterCounts[k] = c[k];
        P.FilterValues[k] = v[k];
    }
    FinishFilter<double>(P, 43, 10);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(P.FilterCounts[k], c[k]);
        EXPECT_EQ(P.FilterValues[k], v[k]);
    }
    FinishFilter<double>(P, 93, 10); // V := (V/n) * 0.1, V2 := (V0 + V1) / 2
    EXPECT_DOUBLE_EQ(P.FilterValues[0], 0.0025);
    EXPECT_DOUBLE_EQ(P.FilterValues[1], 0.005);
    EXPECT_DOUBLE_EQ(P.FilterValues[2], 0.00375);
    EXPECT_EQ(P.FilterCounts[1], 7);
}

// ---- the area filters ----

TYPED_TEST(ApplyFilterTyped, AreaFiltersMatchIndependentFigures)
{
    using T = TypeParam;
    struct Case
    {
        int32_t filter;
        double d[3], f[3], ld[3]; // 64-bit, 32-bit and 80-bit figures
    };
    const Case cases[] = {
        {95,
         {0.055708234660649808, 0.025962821980830022, 0.017889404082585277},
         {0.05746908764388961, 0.028645610480346584, 0.019078678972157891},
         {0.055700878728199281, 0.025955466048379495, 0.017885726116360013}},
        {97,
         {0.048170899866338157, 0.041392536888430746, 0.021814698335570096},
         {0.049931752854793329, 0.044103740531267886, 0.023013492299015642},
         {0.048163543933887644, 0.041385180955980233, 0.02181102036934484}},
        {98,
         {0.043697917054528856, 0.036667919600064491, 0.019493909380018867},
         {0.045458770012773271, 0.039369792689066811, 0.020689577602944972},
         {0.043690561122078343, 0.036660563667613978, 0.019490231413793611}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // the last point is below DivEps and is raised to it
        OrbitRecord r({{0.5L, -0.25L}, {0.3L, 0.2L}, {-1.5L, 0.75L}, {2.0L, -3.0L}, {1e-30L, 0}}, c.filter);
        ApplyFilter<T>(r.P);
        ExpectNear3(r.P.FilterValues, Pick<T>(c.f, c.d, c.ld), RelTol<T>());
        EXPECT_EQ(r.P.FilterCounts[0], 0);
        EXPECT_EQ(r.P.FilterCounts[1], 0);
        EXPECT_EQ(r.P.FilterCounts[2], 0);
    }
}

// The area clamp bound is 1e15 in the working type (the 32-bit float 1e15 is 999999986991104):
// 999999995000000 stays below it, 2e15 becomes 1e15. The 32-bit copy clamps both to 1e8 first.
TYPED_TEST(ApplyFilterTyped, AreaClampIsTheWorkingTypesBound)
{
    using T = TypeParam;
    if constexpr (!std::is_same_v<T, float>) {
        const auto v0 = [](long double x) {
            OrbitRecord r({{0.5L, 0.5L}, {x, 0.25L}}, 95);
            ApplyFilter<T>(r.P);
            return r.P.FilterValues[0];
        };
        EXPECT_EQ(v0(2e15L), v0(1e15L));
        EXPECT_NE(v0(999999995000000.0L), v0(1e15L));
    }
}

// ---- faults, NaN, the orbit length ----

// n = 0: the finishing division of the area filters faults; the values are dropped and the
// counts kept. With faults masked the NaNs stay.
TYPED_TEST(ApplyFilterTyped, FaultDropsValuesKeepsCounts)
{
    using T = TypeParam;
    {
        OrbitRecord r({{0.5L, 0.5L}}, 95);
        r.P.FilterCounts[0] = 7;
        r.P.FilterCounts[2] = 9;
        r.P.FilterValues[1] = 3.0;
        ApplyFilter<T>(r.P);
        EXPECT_EQ(r.P.FilterCounts[0], 7);
        EXPECT_EQ(r.P.FilterCounts[1], 0);
        EXPECT_EQ(r.P.FilterCounts[2], 9);
        for (double v : r.P.FilterValues)
            EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(FpFaultRaised()); // the flags are left clear
    }
    {
        MaskFaults masked(true);
        OrbitRecord r({{0.5L, 0.5L}}, 95);
        ApplyFilter<T>(r.P);
        EXPECT_TRUE(std::isnan(r.P.FilterValues[0]));
    }
}

// A division by zero in the transform (transform 3 at x = -e) is a fault of the call too.
TYPED_TEST(ApplyFilterTyped, FaultInTheTransformDropsValues)
{
    using T = TypeParam;
    const long double minusE = -static_cast<long double>(kTransformEps);
    {
        OrbitRecord r({{0.5L, 0.5L}, {0.3L, 0.2L}, {minusE, 0.5L}}, 97, 3);
        ApplyFilter<T>(r.P);
        ExpectOutputs(r.P, 0, 0.0);
    }
    {
        MaskFaults masked(true);
        OrbitRecord r({{0.5L, 0.5L}, {0.3L, 0.2L}, {minusE, 0.5L}}, 97, 3);
        ApplyFilter<T>(r.P);
        EXPECT_GT(r.P.FilterValues[0], 0.0);
        EXPECT_TRUE(std::isfinite(r.P.FilterValues[0]));
    }
}

// A NaN coordinate is read as -BigValue, quietly: the filter gives what it gives for that
// value, with no fault.
TYPED_TEST(ApplyFilterTyped, NaNCoordinateReadsAsMinusBigValue)
{
    using T = TypeParam;
    const long double negBig = -static_cast<long double>(KernelConst<T>::BigValue);
    OrbitRecord withNaN({{0.5L, 0.5L}, {0.3L, kNaN}, {kNaN, 0.2L}}, 97);
    OrbitRecord withBig({{0.5L, 0.5L}, {0.3L, negBig}, {negBig, 0.2L}}, 97);
    ApplyFilter<T>(withNaN.P);
    ApplyFilter<T>(withBig.P);
    EXPECT_GT(withNaN.P.FilterValues[0], 0.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(withNaN.P.FilterValues[k], withBig.P.FilterValues[k]);
    EXPECT_EQ(withNaN.buf[1].imag, negBig);
}

// The orbit length read is Iteration clamped to the buffer; points past it are not touched.
TYPED_TEST(ApplyFilterTyped, OrbitLengthClampedToTheBuffer)
{
    using T = TypeParam;
    OrbitRecord longer({{0.5L, -0.25L}, {0.3L, 0.2L}, {-1.5L, 0.75L}, {2.0L, -3.0L}, {0.25L, 1.0L}, {7.0L, 7.0L}},
                       98, 12);
    SetOrbitBuffer(longer.P, longer.buf.data(), 5); // element 5 lies outside the buffer
    longer.P.Iteration = 1000;
    ApplyFilter<T>(longer.P);
    EXPECT_EQ(longer.buf[5].real, 7.0L);

    OrbitRecord exact({{0.5L, -0.25L}, {0.3L, 0.2L}, {-1.5L, 0.75L}, {2.0L, -3.0L}, {0.25L, 1.0L}}, 98, 12);
    ApplyFilter<T>(exact.P);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(longer.P.FilterValues[k], exact.P.FilterValues[k]);
    EXPECT_GT(exact.P.FilterValues[0], 0.0);

    TFormulaParams none; // no buffer: nothing to read
    none.Filter = 98;
    none.Iteration = 10;
    ApplyFilter<T>(none);
    ExpectOutputs(none, 0, 0.0);
}

// ---- one pixel through the kernel and the filter ----

// Formula 0 at (-0.75, 0.12) escapes at iteration 28; "Sine vibration " and
// "Log counting,|Z|-area" then colour it.
TYPED_TEST(ApplyFilterTyped, OnePixelThroughKernelAndFilter)
{
    using T = TypeParam;
    constexpr bool f32 = std::is_same_v<T, float>;
    std::vector<TComplex> buf(static_cast<size_t>(OrbitBufferSizeFor(150)));
    TFormulaParams P;
    SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
    P.Number = 0;
    P.MaxIter = 150;
    P.BailOut = 9.0f;
    P.Strange = 0.01f;
    P.Transformer = 12;
    P.Filter = 98;
    const int32_t count = CalcFormula<T>(P, -0.75L, 0.12L);
    ASSERT_EQ(count, 28);
    ASSERT_EQ(P.Iteration, 28);
    ApplyFilter<T>(P);
    const double d[3] = {0.028215810255627475, 0.060466727531582797, 0.024911962415258775};
    const double f[3] = {0.031106750070737873, 0.06109524527841341, 0.025599520929940243};
    const double ld[3] = {0.028203725509459456, 0.060464100412850677, 0.024909088347365788};
    ExpectNear3(P.FilterValues, Pick<T>(f, d, ld), f32 ? 1e-5 : 1e-13);
    EXPECT_EQ(P.FilterCounts[0], 0);
}

// The entry table carries the three instances.
TEST(ApplyFilterEntries, TableHoldsThePrecisionInstances)
{
    EXPECT_EQ(FormulaEntries[0].ApplyFilter, &ApplyFilter<float>);
    EXPECT_EQ(FormulaEntries[1].ApplyFilter, &ApplyFilter<double>);
    EXPECT_EQ(FormulaEntries[2].ApplyFilter, &ApplyFilter<long double>);
}

TEST(ApplyFilterFamilies, EveryNumberHasOneFamily)
{
    EXPECT_EQ(FilterFamilyOf(-1), FilterFamily::Unknown);
    EXPECT_EQ(FilterFamilyOf(118), FilterFamily::Unknown);
    EXPECT_EQ(FilterFamilyOf(0), FilterFamily::None);
    const std::pair<FilterFamily, std::vector<int32_t>> spot[] = {
        {FilterFamily::Trap, {1, 42, 43, 49, 69, 80}},
        {FilterFamily::Counting, {62, 63, 65, 66, 67, 68, 81, 84, 86, 89, 96, 107, 108}},
        {FilterFamily::LogCount, {64, 85, 90, 95, 97, 98, 99, 106, 116, 117}},
        {FilterFamily::Stats, {50, 61, 109, 114, 115}},
    };
    for (const auto &[family, numbers] : spot)
        for (int32_t n : numbers)
            EXPECT_EQ(FilterFamilyOf(n), family) << n;
    EXPECT_TRUE(FilterImplemented(0));
    EXPECT_TRUE(FilterImplemented(95));
    EXPECT_TRUE(FilterImplemented(97));
    EXPECT_TRUE(FilterImplemented(98));
    EXPECT_FALSE(FilterImplemented(118));
    EXPECT_FALSE(FilterImplemented(-1));
}

} // namespace
