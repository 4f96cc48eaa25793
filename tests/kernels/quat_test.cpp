// Quaternion arithmetic, the function selector, the quaternion kernels and their parameter
// block, checked against an independent double-precision quaternion evaluation.
#include "kernels/quatkernels.h"
#include "platform/binstream.h"
#include "platform/fpfault.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// ---- an independent quaternion in double: products through the 4 x 4 matrix form -----------

struct DQ
{
    double r = 0, i = 0, j = 0, k = 0;
};

DQ D(const TQuat &q) { return {q.r, q.i, q.j, q.k}; }
DQ operator+(DQ a, DQ b) { return {a.r + b.r, a.i + b.i, a.j + b.j, a.k + b.k}; }
DQ operator-(DQ a, DQ b) { return {a.r - b.r, a.i - b.i, a.j - b.j, a.k - b.k}; }
DQ operator*(double s, DQ a) { return {s * a.r, s * a.i, s * a.j, s * a.k}; }

// p q as the left-multiplication matrix of p applied to q.
DQ operator*(DQ p, DQ q)
{
    // Row a of this matrix holds the coefficients of p that give component a of p q. For example,
    // p = i and q = j leave only the k row's p.i * q.j = 1, so i j = k.
    const double m[4][4] = {{p.r, -p.i, -p.j, -p.k},
                            {p.i, p.r, -p.k, p.j},
                            {p.j, p.k, p.r, -p.i},
                            {p.k, -p.j, p.i, p.r}};
    const double v[4] = {q.r, q.i, q.j, q.k};
    double o[4] = {0, 0, 0, 0};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            o[a] += m[a][b] * v[b];
    return {o[0], o[1], o[2], o[3]};
}

// The squared norm, with no square root. Inv, Log, ExpectNear and the Reference bailout test all
// rely on it being squared.
double Norm(DQ q) { return q.r * q.r + q.i * q.i + q.j * q.j + q.k * q.k; }
// The kernels' "inverse": the quaternion scaled by its squared norm, not conjugated.
DQ Inv(DQ q) { return (1 / Norm(q)) * q; }
DQ Exp(DQ q)
{
    // n is the length of the vector part. The result is e^r (cos n + sin n * v / n), and f is set
    // to 0 at n = 0 so that a real quaternion avoids 0 / 0.
    const double n = std::sqrt(q.i * q.i + q.j * q.j + q.k * q.k);
    const double e = std::exp(q.r);
    const double f = n == 0 ? 0 : e * std::sin(n) / n;
    return {e * std::cos(n), f * q.i, f * q.j, f * q.k};
}
DQ Log(DQ q)
{
    const double n = std::sqrt(q.i * q.i + q.j * q.j + q.k * q.k);
    // The real part is the log of the length, taken as half the log of the squared norm. The
    // vector part is the unit direction scaled by the angle atan2(n, r).
    const double f = std::atan2(n, q.r) / n;
    return {0.5 * std::log(Norm(q)), f * q.i, f * q.j, f * q.k};
}

void ExpectNear(const TQuat &got, DQ want, double tol, const char *what)
{
    // The tolerance is absolute while |want| is at most 1 and relative above it. For a wanted
    // length of 4, the allowed error per component is 4 * tol.
    const double scale = std::max(1.0, std::sqrt(Norm(want)));
    EXPECT_NEAR(got.r, want.r, tol * scale) << what;
    EXPECT_NEAR(got.i, want.i, tol * scale) << what;
    EXPECT_NEAR(got.j, want.j, tol * scale) << what;
    EXPECT_NEAR(got.k, want.k, tol * scale) << what;
}

// All eight components are nonzero, so every entry of the product matrix contributes. D widens
// these float values exactly, so both evaluations start from the same numbers.
const TQuat kP{0.7f, -1.3f, 0.4f, 2.1f};
const TQuat kQ{-0.6f, 0.9f, -1.7f, 0.3f};

} // namespace

TEST(QuatAlgebra, OperationsAgreeWithAnIndependentEvaluation)
{
    const DQ p = D(kP), q = D(kQ);
    ExpectNear(QAdd(kP, kQ), p + q, 1e-7, "QAdd");
    ExpectNear(QSub(kP, kQ), p - q, 1e-7, "QSub");
    // QSubR takes a real scalar off the real part only, leaving i, j and k as they are.
    ExpectNear(QSubR(kP, 0.25L), p - DQ{0.25, 0, 0, 0}, 1e-7, "QSubR");
    ExpectNear(QMul(kP, kQ), p * q, 1e-6, "QMul");
    ExpectNear(QMul(kQ, kP), q * p, 1e-6, "QMul reversed");
    ExpectNear(QSqr(kP), p * p, 1e-6, "QSqr");
    ExpectNear(QRecip(kQ), Inv(q), 1e-6, "QRecip");
    // The quotient is compared with p times the kernels' inverse of q on the right, not on the
    // left.
    ExpectNear(QDiv(kP, kQ), p * Inv(q), 1e-6, "QDiv");
    ExpectNear(QExp(kP), Exp(p), 1e-6, "QExp");
    ExpectNear(QLog(kP), Log(p), 1e-6, "QLog");
    // The products do not commute: the two orders really differ.
    EXPECT_GT(std::fabs(QMul(kP, kQ).i - QMul(kQ, kP).i), 0.1f);
}

TEST(QuatAlgebra, ExpLogAndPowerIdentities)
{
    // The two-step float chains get a looser tolerance than the single operations.
    ExpectNear(QExp(QLog(kP)), D(kP), 1e-5, "exp(log q) = q");
    ExpectNear(QPow(kP, TQuat{2, 0, 0, 0}), D(kP) * D(kP), 1e-5, "q^2");
    ExpectNear(QPow(kP, TQuat{1, 0, 0, 0}), D(kP), 1e-5, "q^1");
    ExpectNear(QMul(QSqrt(kP), QSqrt(kP)), D(kP), 1e-5, "sqrt(q)^2");
    const TQuat c = QSqrt3(kP);
    ExpectNear(QMul(QMul(c, c), c), D(kP), 1e-5, "cbrt(q)^3");
    // A pure vector's exponential lies on the unit sphere.
    EXPECT_NEAR(QNorm(QExp(TQuat{0, 0.3f, -1.2f, 2.0f})), 1.0L, 1e-6L);
    // The logarithm of a negative real number.
    const TQuat l = QLog(TQuat{-1, 0, 0, 0});
    // log(-1) has a zero vector part; the expected values place pi on i and leave the real part
    // exactly 0.5 log 1 = 0.
    EXPECT_EQ(l.r, 0.0f);
    EXPECT_FLOAT_EQ(l.i, static_cast<float>(M_PI));
    EXPECT_EQ(l.j, 0.0f);
    EXPECT_EQ(l.k, 0.0f);
    // Powers of zero: 0 for a positive or non-real exponent.
    EXPECT_EQ(QPow(TQuat{}, TQuat{2, 0, 0, 0}), TQuat{});
    EXPECT_EQ(QPow(TQuat{}, TQuat{-1, 0.5f, 0, 0}), TQuat{});
}

TEST(QuatAlgebra, RecipOfZeroIsGuarded)
{
    // The fault state is cleared first, so FpFaultRaised reports only what QRecip of zero raises.
    FpClearFaults();
    EXPECT_EQ(QRecip(TQuat{}), TQuat{});
    EXPECT_FALSE(FpFaultRaised());
    // No conjugation: the imaginary parts keep their signs.
    EXPECT_EQ(QRecip(TQuat{0, 1, 0, 0}), (TQuat{0, 1, 0, 0}));
    EXPECT_EQ(QRecip(TQuat{2, 0, 0, 0}), (TQuat{0.5f, 0, 0, 0}));
}

TEST(QuatAlgebra, FunctionSelector)
{
    struct Case
    {
        int32_t code;
        TQuat in, out;
    };
    // The table pins each code by exact values: 8 maps 3i to -9, which is a square; 9 maps 2 to 8,
    // a cube; 10 maps 2j to 16, a fourth power. 10 maps 100 to 1e6 although 100^4 is 1e8. Code 3
    // turns only the real part positive, while code 4 turns every component positive.
    const Case cases[] = {
        {0, {-2000000, 0, 0, 0}, {1000000, 0, 0, 0}},  // the bound drops the sign
        {0, {1, -2, 3, -4}, {1, -2, 3, -4}},
        {1, {1, -2, 3, -4}, {0, 0, 0, 0}},
        {2, {1, -2, 3, -4}, {1, 0, 0, 0}},
        {3, {-1, -2, 3, -4}, {1, -2, 3, -4}},
        {4, {-1, -2, 3, -4}, {1, 2, 3, 4}},
        {5, {2, 0, 0, 0}, {0.5f, 0, 0, 0}},
        {5, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {8, {0, 3, 0, 0}, {-9, 0, 0, 0}},
        {9, {2, 0, 0, 0}, {8, 0, 0, 0}},
        {10, {0, 0, 2, 0}, {16, 0, 0, 0}},
        {10, {100, 0, 0, 0}, {1000000, 0, 0, 0}},    // the result is bounded as well
        {13, {1, -2, 3, -4}, {1, -2, 3, -4}},         // unknown codes leave the value
        {-1, {1, -2, 3, -4}, {1, -2, 3, -4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Exact equality holds because every value in the table is exactly representable in float.
        EXPECT_EQ(QFuncDisp(c.code, c.in), c.out);
    }
    // The transcendental codes round in float, so they are compared with a tolerance instead.
    ExpectNear(QFuncDisp(6, TQuat{4, 0, 0, 0}), DQ{2, 0, 0, 0}, 1e-6, "QSqrt");
    ExpectNear(QFuncDisp(7, TQuat{8, 0, 0, 0}), DQ{2, 0, 0, 0}, 1e-6, "QSqrt3");
    ExpectNear(QFuncDisp(11, kP), Exp(D(kP)), 1e-6, "QExp");
    ExpectNear(QFuncDisp(12, kP), Log(D(kP)), 1e-6, "QLog");
    // The name table is indexed by the same code that QFuncDisp takes.
    EXPECT_STREQ(QuatFunctionNames[11], "QExp");
}

// ---- kernels ---------------------------------------------------------------------------------

namespace {

// The shared start for the kernel tests: a pixel, the constant C, P1, P2 and Bailout 16. Fn1 and
// Fn2 keep their defaults, and the caller picks the formula and MaxIter.
TQuatBlock TestBlock(int32_t number, int32_t maxIter)
{
    TQuatBlock b;
    b.Number = number;
    b.X = 0.3;
    b.Y = -0.2;
    b.Z = 0.1;
    b.W = 0.05;
    b.C = {-0.456426f, 0.510553f, 0.1224f, -0.0924f};
    b.P1 = {0.1f, 0.2f, -0.1f, 0.3f};
    b.P2 = {0.2f, -0.1f, 0.05f, 0.1f};
    b.MaxIter = maxIter;
    b.Bailout = 16;
    return b;
}

// The squared norm after n + 1 steps of the formula, in double.
double Reference(const TQuatBlock &b, int steps)
{
    const DQ C = D(b.C), P1 = D(b.P1), P2 = D(b.P2), one{1, 0, 0, 0};
    DQ q{b.X, b.Y, b.Z, b.W};
    // 4010 multiplies by Inv(old), so a zero start would divide by zero. It starts at 1 instead;
    // every other formula starts at zero.
    DQ old = b.Number == 4010 ? one : DQ{};
    // The value is rounded to float before QFuncDisp, so the reference applies the same float
    // functions as the kernels do, then widens the result back.
    const auto fn = [](int32_t code, DQ v) { return D(QFuncDisp(code, TQuat{float(v.r), float(v.i), float(v.j), float(v.k)})); };
    DQ K;
    // K depends on no iterate, so it is computed once before the loop.
    if (b.Number == 4019)
        K = C * P1;
    if (b.Number == 4021) {
        K = Exp(Log(C) * P2);
        // Only a positive code applies Fn1 here and in cases 4019 and 4020. Case 4000 applies it
        // for any nonzero code.
        if (b.Fn1 > 0)
            K = fn(b.Fn1, K);
    }
    double s = 0;
    // The caller passes MaxIter + 1, so MaxIter 0 still runs one step.
    for (int n = 0; n < steps; ++n) {
        const DQ q2 = q * q;
        DQ next;
        switch (b.Number) {
        case 4000: next = q2 * (P1 + one); if (b.Fn1 != 0) next = fn(b.Fn1, next); next = next + C; break;
        case 4001: next = q * q2 + C; break;
        case 4002: next = q2 * q2 + C; break;
        case 4003: next = (q * (one - q)) * C; break;
        case 4004: next = q2 + q * C; break;
        case 4005: next = q * q2 - q2 + C; break;
        case 4006: next = q2 + Inv(q) * C; break;
        case 4007: next = (q - C) * (q2 + C) + q2; break;
        case 4008: next = q * (one - q) + C; break;
        case 4009: next = q * (one - q) + old + C; break;
        case 4010: next = q2 * Inv(old) + C; break;
        case 4011: next = q2 * q2 - q2 + C; break;
        case 4012: { const DQ t = q2 - C * C; next = t * t + q * C; break; }
        case 4013: next = q2 + old * old + C; break;
        case 4014: next = q * ((q2 - q) * Inv(q - one)) + C; break;
        case 4015: next = q * ((q * old) * Inv(q + one)) + C * q; break;
        case 4016: next = q * ((q2 - q) * Inv(2 * q - one)) - C; break;
        case 4017: next = q2 * Inv(C) + (C * C) * Inv(q) + C; break;
        case 4018: next = (q2 + C * C) * Inv(C) + q; break;
        case 4019: { DQ t = q2; if (b.Fn1 > 0) t = fn(b.Fn1, t); next = t - K - Exp(q + P2); break; }
        case 4020: {
            DQ t = q2;
            if (b.Fn1 > 0) t = fn(b.Fn1, t);
            DQ u = Exp(q + P1) + C;
            if (b.Fn2 > 0) u = fn(b.Fn2, u);
            next = t + u;
            break;
        }
        case 4021: next = Exp(Log(q) * P1) + K; break;
        default: ADD_FAILURE() << "no reference for " << b.Number; return 0;
        }
        q = next;
        s = Norm(q);
        // The loop stops at the first squared norm above Bailout and returns that norm, so an
        // escape at step 1 returns the first norm.
        if (s > b.Bailout)
            break;
        // old keeps the previous iterate for 4009, 4010, 4013 and 4015, and is updated only on
        // steps that do not escape.
        old = q;
    }
    return s;
}

} // namespace

TEST(QuatKernels, FirstIterationsOfEveryFormula)
{
    struct Case
    {
        int32_t number;
        int32_t fn1 = 0, fn2 = 0;
    };
    const Case cases[] = {
        {4000}, {4000, 8}, {4001}, {4002}, {4003}, {4004}, {4005}, {4006}, {4007}, {4008}, {4009},
        {4010}, {4011}, {4012}, {4013}, {4014}, {4015}, {4016}, {4017}, {4018}, {4019},
        {4019, 11}, {4020}, {4020, 8, 4}, {4021}, {4021, 3},
    };
    for (const Case &c : cases) {
        for (int32_t maxIter : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.number << " fn " << c.fn1 << "/" << c.fn2 << " MaxIter " << maxIter);
            TQuatBlock b = TestBlock(c.number, maxIter);
            b.Fn1 = c.fn1;
            b.Fn2 = c.fn2;
            const TQuatKernel kernel = QuatKernelOf(c.number);
            // ASSERT ends the test rather than calling a null kernel.
            ASSERT_NE(kernel, nullptr);
            const double want = Reference(b, maxIter + 1);
            const float got = kernel(b);
            // Within 1e-4 absolute below 1 and relative above it, because the kernels work in
            // float.
            EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, want));
        }
    }
}

TEST(QuatKernels, IterationLimitsAndSpecialStarts)
{
    TQuatBlock b = TestBlock(4001, 0);
    // From a zero pixel, MaxIter 0 runs one step.
    b.X = b.Y = b.Z = b.W = 0;
    // From q = 0, one iteration of q q^2 + C leaves C.
    EXPECT_FLOAT_EQ(QuatKernelOf(4001)(b), static_cast<float>(QNorm(b.C)));
    // With a negative MaxIter, both a plain formula and one that reads old are expected to return
    // 0.
    b.MaxIter = -1;
    EXPECT_EQ(QuatKernelOf(4001)(b), 0.0f);
    EXPECT_EQ(QuatKernelOf(4015)(b), 0.0f);

    // 4010 starts with old = 1: its first iteration is q^2 + C.
    TQuatBlock c = TestBlock(4010, 0);
    // The pixel of TestBlock, built here as a TQuat.
    const TQuat q{0.3f, -0.2f, 0.1f, 0.05f};
    EXPECT_FLOAT_EQ(QuatKernelOf(4010)(c), static_cast<float>(QNorm(QAdd(QSqr(q), c.C))));

    // A point far outside escapes in its first iteration and returns that norm.
    TQuatBlock far = TestBlock(4001, 50);
    // For q = 10, q^3 = 1000, whose squared norm of about 1e6 is far above 16.
    far.X = 10;
    EXPECT_GT(QuatKernelOf(4001)(far), 16.0f);

    // The kernel works on its own copy: the block is unchanged.
    const TQuatBlock before = c;
    QuatKernelOf(4009)(c);
    EXPECT_EQ(c, before);
}

TEST(QuatKernels, InversionStartsFromTheReciprocal)
{
    TQuatBlock b = TestBlock(4002, 0);
    // With Inverted set, the start is the reciprocal of the pixel; MaxIter 0 then gives one step
    // of q^4 + C.
    b.Inverted = 1;
    const TQuat q = QRecip(TQuat{0.3f, -0.2f, 0.1f, 0.05f});
    const float want = static_cast<float>(QNorm(QAdd(QSqr(QSqr(q)), b.C)));
    EXPECT_NEAR(QuatKernelOf(4002)(b), want, want * 1e-5);
}

namespace {

// The fake formula is a plain function with no context pointer, so it records its last call in the
// global gUser.
struct UserCall
{
    TQuat Q, C, P1, P2, pixel;
    int32_t maxIter = 0, bailout = 0, fn1 = 0, fn2 = 0;
    int calls = 0;
};
UserCall gUser;

float FakeUserFormula(TQuat *Q, TQuat *C, const TQuat *P1, const TQuat *P2, TQuat *a1, TQuat *a2, TQuat *a3,
                      TQuat *a4, const TQuat *pixel, int32_t maxIter, int32_t bailout, int32_t fn1, int32_t fn2)
{
    ++gUser.calls;
    gUser.Q = *Q;
    gUser.C = *C;
    gUser.P1 = *P1;
    gUser.P2 = *P2;
    gUser.pixel = *pixel;
    gUser.maxIter = maxIter;
    gUser.bailout = bailout;
    gUser.fn1 = fn1;
    gUser.fn2 = fn2;
    EXPECT_EQ(*a1, TQuat{});
    EXPECT_EQ(*a4, TQuat{});
    *Q = TQuat{};  // the formula may change its copies
    *C = TQuat{};
    *a2 = *a3 = TQuat{1, 1, 1, 1};
    return 42.5f;
}

} // namespace

TEST(QuatKernels, UserFormulaAdapter)
{
    // MaxIter 7 and the distinct Fn codes 3 and 11 make any swapped or dropped argument visible.
    TQuatBlock b = TestBlock(4800, 7);
    b.Fn1 = 3;
    b.Fn2 = 11;
    // Without an entry every point is 0.
    EXPECT_EQ(QuatKernelOf(4800)(b), 0.0f);

    b.UserEntry = &FakeUserFormula;
    // With inversion on, Q must get the reciprocal while pixel stays the raw point.
    b.Inverted = 1;
    // Reset so that calls counts only the calls below.
    gUser = UserCall{};
    const TQuatBlock before = b;
    EXPECT_EQ(QuatKernelOf(4800)(b), 42.5f);
    EXPECT_EQ(gUser.calls, 1);
    const TQuat point{0.3f, -0.2f, 0.1f, 0.05f};
    EXPECT_EQ(gUser.Q, QRecip(point));
    EXPECT_EQ(gUser.pixel, point);
    EXPECT_EQ(gUser.C, b.C);
    EXPECT_EQ(gUser.P1, b.P1);
    EXPECT_EQ(gUser.P2, b.P2);
    EXPECT_EQ(gUser.maxIter, 7);
    EXPECT_EQ(gUser.bailout, 16);
    EXPECT_EQ(gUser.fn1, 3);
    EXPECT_EQ(gUser.fn2, 11);
    EXPECT_EQ(b, before); // the formula changed the kernel's copies only

    // Through the call guard: the same call, and 0 when the guard reports a fault.
    static bool faulted = false;
    // The guard runs the call and then reports success unless faulted is set. When the guard
    // reports a fault, the kernel returns 0 even though the formula did run.
    QuatUserCallGuard = [](void (*fn)(void *), void *context) {
        fn(context);
        return !faulted;
    };
    EXPECT_EQ(QuatKernelOf(4800)(b), 42.5f);
    EXPECT_EQ(gUser.calls, 2);
    faulted = true;
    EXPECT_EQ(QuatKernelOf(4800)(b), 0.0f);
    // Reset the global guard so that later tests call the entry directly.
    QuatUserCallGuard = nullptr;
}

// ---- table and block -------------------------------------------------------------------------

TEST(QuatFormulaTable, RecordsInDialogOrder)
{
    // 22 listed formulas numbered 4000 to 4021 in order, then the unlisted user entry 4800 at
    // index 22.
    ASSERT_EQ(kQuatFormulaCount, 23);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(QuatFormulaTable[i].Number, 4000 + i);
        EXPECT_EQ(QuatFormulaTable[i].Listed, 1);
        EXPECT_NE(QuatFormulaTable[i].Kernel, nullptr);
    }
    const TQuatFormulaInfo *user = QuatFormulaOf(4800);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user, &QuatFormulaTable[22]);
    EXPECT_EQ(user->Listed, 0);
    EXPECT_STREQ(user->Name, "Formula compiler");
    EXPECT_EQ(user->Kernel, &QuatUserKernel);
    EXPECT_STREQ(QuatFormulaOf(4003)->Name, "QF04. (1-Z)*Q*Q° (Lambda)");
    EXPECT_EQ(QuatFormulaOf(4003)->CameraDistance, 8.0f);
    EXPECT_EQ(QuatFormulaOf(4020)->FnCount, 2);
    EXPECT_EQ(QuatFormulaOf(4020)->ParamCount, 1);
    // No record exists past 4021, and no kernel below 4000.
    EXPECT_EQ(QuatFormulaOf(4022), nullptr);
    EXPECT_EQ(QuatKernelOf(3999), nullptr);
}

TEST(QuatBlock, StreamLayoutAndRoundTrip)
{
    // Every field gets a non-default value, so a field written at the wrong offset or left out
    // shows in the byte checks.
    TQuatBlock b = TestBlock(4019, 12);
    b.Rx = 30;
    b.Ry = -45;
    b.Rz = 90;
    b.StepBig = 321;
    b.StepSmall = 17;
    b.Inverted = 1;
    b.QTrims = false;
    b.Fn1 = 5;
    b.Fn2 = 12;
    b.MergeMode = 19;
    b.MergeModeAlpha = 7;
    b.UserEntry = &FakeUserFormula;

    QByteArray data;
    BinWriter w(&data);
    b.SaveToStream(w);
    ASSERT_EQ(data.size(), TQuatBlock::kStreamSize);
    // The value's own type sets the width read, so int32_t(4019) reads 4 bytes and 0.3 reads 8.
    // memcpy avoids an unaligned read.
    const auto at = [&](int offset, auto value) {
        decltype(value) v;
        std::memcpy(&v, data.constData() + offset, sizeof v);
        return v == value;
    };
    EXPECT_TRUE(at(0, int32_t(4019)));
    // Layout as checked: Number 0; X to W as doubles at 4 to 35; C, P1 and P2 as four floats each
    // at 36, 52 and 68; Rx, Ry and Rz at 84 to 95; StepBig 96, StepSmall 100, MaxIter 104, Bailout
    // 108; Inverted and QTrims as bytes at 112 and 113; two zero bytes at 114; Fn1 116, Fn2 120,
    // MergeMode 124, MergeModeAlpha 128.
    EXPECT_TRUE(at(4, 0.3));
    EXPECT_TRUE(at(28, 0.05));
    EXPECT_TRUE(at(36, -0.456426f));
    EXPECT_TRUE(at(52, 0.1f));
    EXPECT_TRUE(at(80, 0.1f));  // P2d
    EXPECT_TRUE(at(88, -45.0f)); // Ry
    EXPECT_TRUE(at(96, int32_t(321)));
    EXPECT_TRUE(at(100, int32_t(17)));
    EXPECT_TRUE(at(104, int32_t(12)));
    EXPECT_TRUE(at(108, int32_t(16)));
    EXPECT_TRUE(at(112, uint8_t(1)));
    EXPECT_TRUE(at(113, uint8_t(0)));
    EXPECT_TRUE(at(114, uint16_t(0)));
    EXPECT_TRUE(at(116, int32_t(5)));
    EXPECT_TRUE(at(120, int32_t(12)));
    EXPECT_TRUE(at(124, int32_t(19)));
    EXPECT_TRUE(at(128, int32_t(7)));
    EXPECT_TRUE(at(132, int32_t(0))); // the entry is never written

    TQuatBlock back;
    BinReader r(data);
    back.LoadFromStream(r);
    // The load consumed exactly the bytes that were written.
    EXPECT_TRUE(r.atEnd());
    TQuatBlock want = b;
    // The entry is not stored, so a round trip brings back null.
    want.UserEntry = nullptr;
    EXPECT_EQ(back, want);

    // A short block throws and leaves the target as it was.
    TQuatBlock untouched;
    // 135 bytes, one or more short of the block, since the check at offset 132 reads 4 bytes.
    BinReader shortReader(data.constData(), 135);
    EXPECT_THROW(untouched.LoadFromStream(shortReader), StreamError);
    // The failed load left every field at its default; no partial values were kept.
    EXPECT_EQ(untouched, TQuatBlock{});
}
