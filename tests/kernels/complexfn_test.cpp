// The function library behind the selectors, the selector clamps and the complex power,
// in all three precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kernels/complexfn.h"

// Empty typed fixture: each TYPED_TEST below is instantiated once per type in Precisions, so every
// expectation runs in float, double and long double.
template <class T> class ComplexFnTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
// The three precisions share one set of expected values. Results are widened to long double before
// they are compared, so a single table serves all three.
TYPED_TEST_SUITE(ComplexFnTest, Precisions);

namespace {

// Relative tolerance of the transcendental results per precision (the exact functions are
// compared exactly below).
template <class T> long double Tol() { return std::is_same_v<T, float> ? 2e-6L : 1e-13L; }

template <class T> void ExpectNear(long double got, long double want, const char *what)
{
    const long double tol = Tol<T>() * std::max(1.0L, std::fabs(want));
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want), static_cast<double>(tol)) << what;
}

// Points and results are held in long double so one table can describe all three precisions.
struct Pt { long double x, y; };
// All six coordinates are short dyadic fractions, exactly representable even in float. Converting
// them to T in Apply adds no rounding, which is what lets ExactCode rows be compared bit for bit.
const Pt kPoints[3] = {{0.75L, -0.375L}, {-1.25L, 0.875L}, {0.3125L, 2.5L}};

// Reference values computed independently at high precision from the mathematical
// definitions (library functions where the selector is the textbook function, the stated
// formula where it is not: CCotanh, CCosh, CACos, CACosh, the rounding codes).
struct Row { int code; Pt want[3]; };
// Rows are in code order 0..41, and want[k] is the result for kPoints[k]. The size check in
// FortyTwoFunctions makes a dropped row fail instead of silently testing fewer codes.
const Row kTable[] = {
    {0, {{0.75, -0.375}, {-1.25, 0.875}, {0.3125, 2.5}}},
    {1, {{0.78374146868539142929L, 0.26164776596626886658L}, {0.44393247081162007255L, 0.94045005632923810559L}, {5.8352901170009674165L, -1.8600658785584362124L}}},
    {2, {{0.7305405159655327238L, -0.60224431972403272333L}, {-0.27668043370251077588L, 1.2900400873750723556L}, {0.0077991224062254015562L, 0.98910035817238023466L}}},
    {3, {{0.69040579153372876701L, -0.22101718331426023302L}, {-1.0161505468095430629L, 0.16526348177194468922L}, {0.44869068261011007484L, -0.64555946155023256L}}},
    {4, {{0.81498278433283244508L, 0.67185699055804569572L}, {-0.15894273226927897623L, -0.74108057978814963702L}, {0.0079714626804412461875L, -1.0109568976746135136L}}},
    {5, {{-1.4606125902029122366L, 1.2107380479983672605L}, {0.88797856751492081557L, -0.31312855972910856873L}, {1.0037459508948284977L, 0.01297135730938299271L}}},
    {6, {{-0.375, 0.75}, {0.875, -1.25}, {2.5, 0.3125}}},
    {7, {{0.75, 0.375}, {-1.25, -0.875}, {0.3125, -2.5}}},
    {8, {{0, 0}, {0, 0}, {0, 0}}},
    {9, {{0.73355816541981327274L, -0.48554438957016083051L}, {-0.8511951187568424932L, 1.0951666473155568687L}, {0.11564795836064832539L, 1.6534568349138872524L}}},
    {10, {{0.72085497288761585684L, -0.29943683802106468621L}, {-1.1621819272401758817L, 0.52200319093602725034L}, {1.576810679305263123L, 1.4354779651805592598L}}},
    {11, {{-0.83723816137508334649L, -0.48554438957016083051L}, {-2.4219914455517391124L, 1.0951666473155568687L}, {1.4551483684342482938L, -1.6534568349138872524L}}},
    {12, {{0.48554438957016083051L, -0.83723816137508334649L}, {-1.0951666473155568687L, -2.4219914455517391124L}, {1.6534568349138872524L, 1.4551483684342482938L}}},
    {13, {{0.68770238613916175436L, -0.23634298529374920217L}, {-1.0295651389256510715L, 0.29217616637211950859L}, {1.5126234235172618203L, 0.41501219442010253707L}}},
    {14, {{0.6895151554192178606L, -0.59694352823503780741L}, {-0.4878216265229234268L, 1.1099936373063351709L}, {0.042633591649576343742L, 1.1948897205583437014L}}},
    {15, {{0.83852549156242113615L, 0}, {1.525819451966712869L, 0}, {2.5194555463432967664L, 0}}},
    {16, {{0.75, -0.375}, {1.25, 0.875}, {0.3125, 2.5}}},
    {17, {{0.89121419747511348097L, -0.21038713311704822049L}, {0.3713619878007931421L, 1.1780958050953905483L}, {1.1899486430815610553L, 1.0504655030850124891L}}},
    {18, {{0, -1}, {-2, 0}, {0, 2}}},
    {19, {{0, 0}, {-1, 0}, {0, 2}}},
    {20, {{0, 0}, {-1, 0}, {0, 2}}},
    {21, {{1, 0}, {-1, 1}, {0, 2}}},
    {22, {{1, 0}, {1, 0}, {1, 0}}},
    {23, {{0.73013077773867877782L, -0.28085955369772084598L}, {-1.336045701397648292L, 0.31248655397372982822L}, {1.8853019686047002642L, 5.7571806632948870011L}}},
    {24, {{0.78374146868539142929L, -0.26164776596626886658L}, {0.44393247081162007255L, -0.94045005632923810559L}, {5.8352901170009674165L, 1.8600658785584362124L}}},
    {25, {{0.7651719866923151864L, -0.47420692104401919095L}, {-1.0268250975047125713L, 1.4494474763823029349L}, {-0.25445214994687290685L, 0.62793300370629041816L}}},
    {26, {{1.2047126643542745674L, -0.47420692104401919095L}, {1.2104737721408161242L, 1.4494474763823029349L}, {-0.84058134011182940729L, 0.62793300370629041816L}}},
    {27, {{1.9698846510465897538L, -0.77539895015992905316L}, {0.18364867463610355289L, 0.21990489518949179303L}, {-1.0950334900587023141L, 0.81801443329691946619L}}},
    {28, {{-0.17611029679467604956L, -0.46364760900080611621L}, {0.42253161129289364224L, 2.5308666892005846219L}, {0.92404282514213769226L, 1.4464413322481351842L}}},
    {29, {{0.421875, -0.5625}, {0.796875, -2.1875}, {-6.15234375, 1.5625}}},
    {30, {{1.0666666666666666667L, 0.53333333333333333333L}, {-0.53691275167785234899L, -0.3758389261744966443L}, {0.049230769230769230769L, -0.39384615384615384615L}}},
    {31, {{0.10546875, -0.580078125}, {0.91796875, 3.431640625}, {-5.828857421875, -14.892578125}}},
    {32, {{-0.138427734375, -0.474609375}, {-4.150146484375, -3.486328125}, {35.4099273681640625, -19.22607421875}}},
    {33, {{0.85333333333333333333L, 1.1377777777777777778L}, {0.1470204044862844016L, 0.40358542407999639656L}, {-0.15269112426035502959L, -0.038778698224852071006L}}},
    {34, {{0.30340740740740740741L, 1.6687407407407407407L}, {0.072745982480382859591L, -0.27194615152772911553L}, {-0.022789942649066909422L, 0.058227706873008648157L}}},
    {35, {{-0.56636049382716049383L, 1.9418074074074074074L}, {-0.14126619519451986065L, 0.11867058458601938997L}, {0.021810791991877035118L, 0.011842326058611393159L}}},
    {36, {{0.47597766749410591383L, -0.54067524940499077194L}, {3.2272646298763198215L, -3.0756049423165554348L}, {0.3248891738086629482L, 2.2610676846921935763L}}},
    {37, {{1.0605011028358082732L, 0.24266768171708870885L}, {3.154024402628363L, 3.1470241756974030848L}, {2.4688874076250334846L, -0.29754147950868453791L}}},
    {38, {{0.75, 0}, {-1.25, 0}, {0.3125, 0}}},
    {39, {{-0.375, 0}, {0.875, 0}, {2.5, 0}}},
    {40, {{0.75, 0.375}, {1.25, 0.875}, {0.3125, 2.5}}},
    {41, {{1.2047126643542745674L, -0.30119202911590986221L}, {1.2104737721408161242L, -1.2295425811928111419L}, {-0.84058134011182940729L, 0.19008142959062904803L}}},
};

// Codes whose result is exact at these dyadic points (no transcendental function, no division).
bool ExactCode(int code)
{
    // These codes only move, negate, zero, round or multiply the dyadic inputs, so their results
    // are exact in every precision. Code 29's first point, for example, gives 0.75² − 0.375² =
    // 0.421875 and 2·0.75·(−0.375) = −0.5625, both exact in float.
    switch (code) {
    case 0: case 6: case 7: case 8: case 16: case 18: case 19: case 20: case 21: case 22:
    case 29: case 31: case 32: case 38: case 39: case 40:
        return true;
    default:
        return false;
    }
}

// Narrows the point to T, lets FuncDisp overwrite the pair in place, then widens the result back.
// A non-dyadic input such as 2.7 is therefore rounded to T before the function sees it.
template <class T> Pt Apply(int code, long double x, long double y)
{
    T a = static_cast<T>(x), b = static_cast<T>(y);
    FuncDisp<T>(code, a, b);
    return {a, b};
}

} // namespace

TYPED_TEST(ComplexFnTest, FortyTwoFunctions)
{
    // Guards the table length so a missing row fails here rather than leaving one code untested.
    ASSERT_EQ(std::size(kTable), 42u);
    for (const Row &row : kTable)
        for (int k = 0; k < 3; ++k) {
            // Names the code and the point index in any failure message, since one loop covers 126
            // checks per precision.
            SCOPED_TRACE(testing::Message() << "code " << row.code << " point " << k);
            const Pt got = Apply<TypeParam>(row.code, kPoints[k].x, kPoints[k].y);
            // Exact codes must match bit for bit; every other code gets the precision's tolerance
            // through ExpectNear.
            if (ExactCode(row.code)) {
                EXPECT_EQ(got.x, row.want[k].x);
                EXPECT_EQ(got.y, row.want[k].y);
            } else {
                ExpectNear<TypeParam>(got.x, row.want[k].x, "real");
                ExpectNear<TypeParam>(got.y, row.want[k].y, "imag");
            }
        }
}

TYPED_TEST(ComplexFnTest, SelectorClampAndOddResults)
{
    using T = TypeParam;
    struct Case { const char *what; int code; long double x, y, wx, wy; };
    // The clamp replaces any part beyond ±1e9 by +1e9, even a negative one: −5e9 gives 1e9. Codes
    // 42 and −1 fall outside the table and leave only the clamp. Code 29 at (1e5, 0) produces
    // 1e10, and that is clamped afterwards, so the clamp follows the function.
    const Case exact[] = {
        {"clamp gives +1e9 for a negative part", 0, -5e9L, 3, 1e9L, 3},
        {"clamp of both parts", 0, 2e9L, -2e9L, 1e9L, 1e9L},
        {"code 42 applies only the clamps", 42, -5e9L, 0.5L, 1e9L, 0.5L},
        {"code -1 applies only the clamps", -1, 3, -7e9L, 3, 1e9L},
        {"clamp after the function", 29, 1e5L, 0, 1e9L, 0},
        {"CCeil truncates", 19, 2.7L, -2.7L, 2, -2},
        {"CTrunc", 20, 2.7L, -2.7L, 2, -2},
        {"CFloor", 18, 2.7L, -2.7L, 2, -3},
        {"CRound halves to even", 21, 2.5L, 3.5L, 2, 4},
        {"CRound of negative halves", 21, -2.5L, -0.5L, -2, 0},
        {"CRecip of 0", 30, 0, 0, 0, 0},
    };
    for (const Case &c : exact) {
        SCOPED_TRACE(c.what);
        const Pt got = Apply<T>(c.code, c.x, c.y);
        // The expected values pass through T first, so each comparison uses T's own rounding of
        // the figure, e.g. float's nearest value to 1e9.
        EXPECT_EQ(got.x, static_cast<long double>(static_cast<T>(c.wx)));
        EXPECT_EQ(got.y, static_cast<long double>(static_cast<T>(c.wy)));
    }

    // The expected real part of CLog at 0 is ln(DivEps)/2, the log of sqrt(DivEps). It is taken
    // from KernelConst<T> so it tracks each precision's own DivEps.
    const long double lnEps = std::log(static_cast<long double>(KernelConst<T>::DivEps)) / 2;
    // At 1 + i, codes 26 and 41 share the real part 0.8337 and differ only in the imaginary part.
    // The kTable rows show the same pattern: 26 repeats 25's imaginary part, and 41 repeats 26's
    // real part.
    const Case near[] = {
        {"CCosh uses cosh in both parts", 26, 1, 1, 0.83373002513114904888L, 1.2984575814159772948L},
        {"CCosh2 is the true cosh", 41, 1, 1, 0.83373002513114904888L, 0.98889770576286509638L},
        {"CLog of 0", 28, 0, 0, lnEps, 0},
    };
    for (const Case &c : near) {
        SCOPED_TRACE(c.what);
        const Pt got = Apply<T>(c.code, c.x, c.y);
        ExpectNear<T>(got.x, c.wx, "real");
        ExpectNear<T>(got.y, c.wy, "imag");
    }

    // CCotanh depends on y only.
    const Pt a = Apply<T>(5, 5, 1), b = Apply<T>(5, -3, 1);
    // Code 5 at (5, 1) and (−3, 1) must agree exactly, which pins down that x has no influence on
    // the result.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // Sine and cosine of an argument of 2^63 or more are both 1 (NaN still propagates).
    T sn, cs;
    // An argument of 2^64 must give sine and cosine both equal to 1, not values reduced from the
    // argument.
    SinCos1(static_cast<T>(18446744073709551616.0L), sn, cs);
    EXPECT_EQ(sn, 1);
    EXPECT_EQ(cs, 1);
    // The bound applies by magnitude: −2^63 also gives 1 and 1.
    SinCos1(static_cast<T>(-9223372036854775808.0L), sn, cs);
    EXPECT_EQ(sn, 1);
    EXPECT_EQ(cs, 1);
    // A NaN argument is not caught by the bound; only the sine is checked for NaN.
    SinCos1(std::numeric_limits<T>::quiet_NaN(), sn, cs);
    EXPECT_TRUE(std::isnan(sn));
}

// Each case feeds an argument far beyond ExpLimit and checks that the result stays finite and
// matches the bounded value.
TYPED_TEST(ComplexFnTest, ExponentBounds)
{
    using T = TypeParam;
    // CTan(0, 200): 2y is bounded to ExpLimit, the result is (0, 1) within rounding.
    {
        // With y = 200, 2y = 400 is cut to ExpLimit. The imaginary part comes out 1 only within
        // rounding, so it is compared with a tolerance, while x must stay exactly 0.
        T x = 0, y = 200;
        CTan(x, y);
        EXPECT_EQ(x, 0);
        ExpectNear<T>(y, 1, "CTan imag");
    }
    // CExp(1000, 0) = exp(ExpLimit).
    {
        T x = 1000, y = 0;
        CExp(x, y);
        // std::exp is chosen by T's overload here, so the comparison is exact only because the
        // kernel computes exp(ExpLimit) in the same precision.
        EXPECT_EQ(x, std::exp(KernelConst<T>::ExpLimit));
        EXPECT_EQ(y, 0);
    }
    // CSinh(-1000, 0): sinh(-ExpLimit), finite.
    {
        // Only the sign and finiteness are checked; the exact value of sinh(−ExpLimit) is left to
        // rounding.
        T x = -1000, y = 0;
        CSinh(x, y);
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_LT(x, 0);
    }
}

// CPower(x, y, a, b) overwrites (x, y) with the kernel's power of z by the exponent a + bi.
TYPED_TEST(ComplexFnTest, CPowerIsTheScaledPower)
{
    using T = TypeParam;
    struct Case { long double x, y, a, b, wx, wy; };
    // As the inline note says, 2 to the power 1 yields exp(2/e) ≈ 2.0871 rather than 2. Expected
    // values must therefore come from CPower's own scaled formula, not from std::pow.
    const Case cases[] = {
        {1, 0, 2, 0, 1, 0},
        {2, 0, 1, 0, 2.0870652286113973342L, 0}, // exp(log2(4) * 0.36787944...), not 2
        {1.5L, 0.5L, 0.75L, -0.25L, 1.5495813404536048994L, 0.18643148209373783857L},
    };
    for (const Case &c : cases) {
        // Base and exponent are narrowed to T first, matching how Apply feeds the selector
        // functions.
        T x = static_cast<T>(c.x), y = static_cast<T>(c.y);
        CPower<T>(x, y, static_cast<T>(c.a), static_cast<T>(c.b));
        ExpectNear<T>(x, c.wx, "real");
        ExpectNear<T>(y, c.wy, "imag");
    }
    // The exponent's real part is bounded: a huge power stays finite.
    T x = 1e6, y = 0;
    // Raising 1e6 to the power 1000 would overflow every precision; the bounded real part of the
    // exponent makes the result exp(ExpLimit).
    CPower<T>(x, y, T(1000), T(0));
    // The expectation is computed in long double and then narrowed to T. Equality therefore
    // assumes the kernel's result rounds to the same T value.
    EXPECT_EQ(x, static_cast<T>(std::exp(static_cast<long double>(KernelConst<T>::ExpLimit))));
}

TEST(FunctionSelectorNames, CodeOrderAndTrailingBlanks)
{
    // Spot checks tie array indices to selector codes: index 22 is code 22's name, index 41 the
    // last.
    EXPECT_STREQ(FunctionSelectorNames[0], "CIdent");
    EXPECT_STREQ(FunctionSelectorNames[22], "COne ");
    EXPECT_STREQ(FunctionSelectorNames[24], "CCosxx ");
    EXPECT_STREQ(FunctionSelectorNames[28], "CLog ");
    EXPECT_STREQ(FunctionSelectorNames[30], "CRecip ");
    EXPECT_STREQ(FunctionSelectorNames[36], "CSin(Z*Z)");
    EXPECT_STREQ(FunctionSelectorNames[41], "CCosh2");
    // Counts names whose last character is a blank. The four spot-checked names with a trailing
    // blank (22, 24, 28 and 30) already make four, so this pins that no other name has one.
    int blanks = 0;
    for (const char *n : FunctionSelectorNames)
        blanks += n[std::strlen(n) - 1] == ' ';
    EXPECT_EQ(blanks, 4);
}
