/*
 * Implements the quaternion formula kernels 4000..4021 and the user formula kernel 4800, their
 * lookup table, and the stream layout of the TQuatBlock parameter record. Each built-in kernel is
 * a step lambda. WideKernel runs the steps of QF01..QF11 and QuatKernel those of QF12..QF22. Both
 * start from the block's (X, Y, Z, W), reciprocal first when Inverted, and iterate MaxIter + 1
 * times or until the squared norm exceeds Bailout, returning that last squared norm. QuatFormulaOf
 * and QuatKernelOf look kernels up in QuatFormulaTable by number.
 */
#include "kernels/quatkernels.h"

#include "kernels/formulaguard.h"

#include "platform/binstream.h"

// Indexed by the QFuncDisp code, so the order here must follow its switch cases.
const char *const QuatFunctionNames[kQuatFunctionCount] = {
    "QIdent", "QZero", "QOne", "QAbs1", "QAbs2", "QRecip", "QSqrt",
    "QSqrt3", "QSqr",  "QTriple", "QFour", "QExp", "QLog",
};

// ---- the block in streams ------------------------------------------------------------------

namespace {

// Components go out in r, i, j, k order, the order ReadQuat reads them back.
void WriteQuat(BinWriter &w, const TQuat &q)
{
    w.f32(q.r);
    w.f32(q.i);
    w.f32(q.j);
    w.f32(q.k);
}

// Each component goes through the finite check, so a stored NaN or infinity is not taken into a
// parameter.
TQuat ReadQuat(BinReader &r)
{
    TQuat q;
    q.r = r.finiteF32("quaternion parameter");
    q.i = r.finiteF32("quaternion parameter");
    q.j = r.finiteF32("quaternion parameter");
    q.k = r.finiteF32("quaternion parameter");
    return q;
}

} // namespace

// UserEntry is not written; four zero bytes take its place so the record keeps the size
// LoadFromStream requires.
void TQuatBlock::SaveToStream(BinWriter &w) const
{
    w.i32(Number);
    w.f64(X);
    w.f64(Y);
    w.f64(Z);
    w.f64(W);
    WriteQuat(w, C);
    WriteQuat(w, P1);
    WriteQuat(w, P2);
    w.f32(Rx);
    w.f32(Ry);
    w.f32(Rz);
    w.i32(StepBig);
    w.i32(StepSmall);
    w.i32(MaxIter);
    w.i32(Bailout);
    w.u8(Inverted);
    // Written as exactly 0 or 1, while loading takes any non-zero byte as true.
    w.u8(QTrims ? 1 : 0);
    // The two zero bytes put Fn1 on a 4-byte offset and are matched by r.skip(2) when loading.
    w.zeros(2);
    w.i32(Fn1);
    w.i32(Fn2);
    w.i32(MergeMode);
    w.i32(MergeModeAlpha);
    w.zeros(4); // the user formula's entry: meaningless outside this run
}

void TQuatBlock::LoadFromStream(BinReader &r)
{
    // Field order and widths from here on must match SaveToStream exactly, including the skipped
    // pad and entry bytes.
    r.require(kStreamSize);
    // Fields are read into a local copy and assigned to *this only at the end, so *this changes
    // only after every read has returned.
    TQuatBlock b;
    b.Number = r.i32();
    b.X = r.f64();
    b.Y = r.f64();
    b.Z = r.f64();
    // Of the four coordinates, only W goes through the finite check; X, Y and Z are taken as
    // stored.
    b.W = r.finiteF64("W");
    b.C = ReadQuat(r);
    b.P1 = ReadQuat(r);
    b.P2 = ReadQuat(r);
    b.Rx = r.finiteF32("Rx");
    b.Ry = r.finiteF32("Ry");
    b.Rz = r.finiteF32("Rz");
    b.StepBig = r.i32();
    b.StepSmall = r.i32();
    b.MaxIter = r.i32();
    b.Bailout = r.i32();
    b.Inverted = r.u8();
    b.QTrims = r.u8() != 0;
    r.skip(2);
    b.Fn1 = r.i32();
    b.Fn2 = r.i32();
    b.MergeMode = r.i32();
    b.MergeModeAlpha = r.i32();
    r.skip(4);
    // The stored entry bytes carry no entry, so after loading QuatUserKernel returns 0 until an
    // entry is set.
    b.UserEntry = nullptr;
    *this = b;
}

// ---- kernels -------------------------------------------------------------------------------

namespace {

constexpr TQuat kOne{1, 0, 0, 0};

// 1 - q
inline TQuat OneMinus(const TQuat &q) { return QSub(kOne, q); }

// Strictly greater: with Bailout 4, s = 4 keeps iterating. The comparison is made in 80 bits, so a
// large Bailout is not rounded to float first.
inline bool Escaped(float s, int32_t bailout) { return static_cast<long double>(s) > bailout; }

// The kernels of 4000..4010: r, i and j are kept as 64-bit and k as 32-bit floats between
// iterations; every iteration starts from the point rounded to TQuat. step(q, old) gives the
// new point before it is stored; old starts as given and becomes the new point after every
// iteration that does not end the loop.
template <class Step> float WideKernel(const TQuatBlock &b, TQuat old, Step step)
{
    double r = b.X, i = b.Y, j = b.Z;
    float k = static_cast<float>(b.W);
    // Inversion goes through the 32-bit TQuat, so X, Y and Z lose their 64-bit precision here.
    if (b.Inverted) {
        const TQuat q = QRecip(TQuat{static_cast<float>(r), static_cast<float>(i), static_cast<float>(j), k});
        r = q.r;
        i = q.i;
        j = q.j;
        k = q.k;
    }
    // A negative MaxIter returns 0 without a single step, after the inversion has already been
    // made.
    if (b.MaxIter < 0)
        return 0;
    float s = 0;
    // The count is 64-bit so that MaxIter = INT32_MAX does not overflow when 1 is added. MaxIter 0
    // still gives one step.
    const int64_t count = static_cast<int64_t>(b.MaxIter) + 1;
    for (int64_t n = 0; n < count; ++n) {
        // The kept 64-bit values are rounded to float for every step, so their extra precision
        // only carries the stored result between iterations.
        const TQuat q{static_cast<float>(r), static_cast<float>(i), static_cast<float>(j), k};
        const LQuat next = step(q, old);
        r = static_cast<double>(next.r);
        i = static_cast<double>(next.i);
        j = static_cast<double>(next.j);
        k = static_cast<float>(next.k);
        const long double lr = r, li = i, lj = j, lk = k;
        // The norm is taken from the stored, rounded point rather than from the 80-bit result, and
        // is rounded to float before the bailout test.
        s = static_cast<float>(lr * lr + li * li + lj * lj + lk * lk);
        if (Escaped(s, b.Bailout))
            break;
        // old is updated only on a step that does not escape, so after the loop it still holds the
        // previous point.
        old = TQuat{static_cast<float>(r), static_cast<float>(i), static_cast<float>(j), k};
    }
    return s;
}

// The kernels of 4011..4021: TQuat values throughout.
template <class Step> float QuatKernel(const TQuatBlock &b, TQuat old, Step step)
{
    // All four coordinates are rounded to float at once, unlike WideKernel, which keeps X, Y and Z
    // as 64-bit values.
    TQuat q{static_cast<float>(b.X), static_cast<float>(b.Y), static_cast<float>(b.Z),
            static_cast<float>(b.W)};
    if (b.Inverted)
        q = QRecip(q);
    if (b.MaxIter < 0)
        return 0;
    float s = 0;
    const int64_t count = static_cast<int64_t>(b.MaxIter) + 1;
    for (int64_t n = 0; n < count; ++n) {
        q = step(q, old);
        s = static_cast<float>(QNorm(q));
        if (Escaped(s, b.Bailout))
            break;
        old = q;
    }
    return s;
}

float QF01(const TQuatBlock &b)
{
    // P1 + 1 is formed once per pixel, outside the step.
    const TQuat p1 = QAdd(b.P1, kOne);
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        TQuat t = QMul(QSqr(q), p1);
        // Fn1 = 0 skips QFuncDisp, which would otherwise bound components to 1000000 even for the
        // identity code. A negative Fn1 still passes through and is only bounded.
        if (b.Fn1 != 0)
            t = QFuncDisp(b.Fn1, t);
        return LAdd(t, b.C);
    });
}

float QF02(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return LAdd(QMul(q, QSqr(q)), b.C); });
}

float QF03(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return LAdd(QSqr(QSqr(q)), b.C); });
}

float QF04(const TQuatBlock &b)
{
    // The step forms q(1 - q) and then multiplies by C on the right, keeping the 80-bit product.
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return LMul(QMul(q, OneMinus(q)), b.C); });
}

float QF05(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return LAdd(QSqr(q), QMul(q, b.C)); });
}

float QF06(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        const TQuat q2 = QSqr(q);
        return LAdd(QSub(QMul(q, q2), q2), b.C);
    });
}

float QF07(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        return LAdd(QSqr(q), QMul(QRecip(q), b.C));
    });
}

float QF08(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        const TQuat q2 = QSqr(q);
        return LAdd(QMul(QSub(q, b.C), QAdd(q2, b.C)), q2);
    });
}

float QF09(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return LAdd(QMul(q, OneMinus(q)), b.C); });
}

float QF10(const TQuatBlock &b)
{
    return WideKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &old) {
        // old is zero on the first step, so that step is q(1 - q) + C.
        return LAdd(QAdd(QMul(q, OneMinus(q)), old), b.C);
    });
}

float QF11(const TQuatBlock &b)
{
    // old starts as 1, so the first division is by 1 / (1 + 1e-24), in effect none.
    return WideKernel(b, kOne, [&](const TQuat &q, const TQuat &old) {
        return LAdd(QMul(QSqr(q), QRecip(old)), b.C);
    });
}

float QF12(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        const TQuat q2 = QSqr(q);
        return QAdd(QSub(QSqr(q2), q2), b.C);
    });
}

float QF13(const TQuatBlock &b)
{
    // C squared is formed once per pixel, outside the loop.
    const TQuat c2 = QSqr(b.C);
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        return QAdd(QSqr(QSub(QSqr(q), c2)), QMul(q, b.C));
    });
}

float QF14(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &old) {
        // old starts at zero, so the first step is q^2 + C.
        return QAdd(QAdd(QSqr(q), QSqr(old)), b.C);
    });
}

float QF15(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        // QSubR(q, 1) subtracts 1 from the real part only, giving q - 1.
        return QAdd(QMul(q, QMul(QSub(QSqr(q), q), QRecip(QSubR(q, 1)))), b.C);
    });
}

float QF16(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &old) {
        // QSubR with -1 adds 1 to the real part, giving q + 1.
        return QAdd(QMul(q, QMul(QMul(q, old), QRecip(QSubR(q, -1)))), QMul(b.C, q));
    });
}

float QF17(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        // 2q is formed in float before 1 is taken from its real part.
        const TQuat twoQMinusOne = QSubR(TQuat{2 * q.r, 2 * q.i, 2 * q.j, 2 * q.k}, 1);
        return QSub(QMul(q, QMul(QSub(QSqr(q), q), QRecip(twoQMinusOne))), b.C);
    });
}

float QF18(const TQuatBlock &b)
{
    // 1/C and C^2 depend only on the block, so they are formed once per pixel.
    const TQuat invC = QRecip(b.C), c2 = QSqr(b.C);
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        return QAdd(QAdd(QMul(QSqr(q), invC), QMul(c2, QRecip(q))), b.C);
    });
}

float QF19(const TQuatBlock &b)
{
    const TQuat invC = QRecip(b.C), c2 = QSqr(b.C);
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        return QAdd(QMul(QAdd(QSqr(q), c2), invC), q);
    });
}

float QF20(const TQuatBlock &b)
{
    // The product is C times P1 in that order, which matters because the Hamilton product does not
    // commute.
    const TQuat K = QMul(b.C, b.P1);
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        TQuat t = QSqr(q);
        // Unlike QF01, only positive codes apply here, so a negative Fn1 leaves t unbounded.
        if (b.Fn1 > 0)
            t = QFuncDisp(b.Fn1, t);
        return QSub(QSub(t, K), QExp(QAdd(q, b.P2)));
    });
}

float QF21(const TQuatBlock &b)
{
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) {
        TQuat t = QSqr(q);
        if (b.Fn1 > 0)
            t = QFuncDisp(b.Fn1, t);
        TQuat u = QAdd(QExp(QAdd(q, b.P1)), b.C);
        if (b.Fn2 > 0)
            u = QFuncDisp(b.Fn2, u);
        return QAdd(t, u);
    });
}

float QF22(const TQuatBlock &b)
{
    // C^P2 and its Fn1 image are fixed per pixel, so the step only adds them to q^P1.
    TQuat K = QPow(b.C, b.P2);
    if (b.Fn1 > 0)
        K = QFuncDisp(b.Fn1, K);
    // QPow gives zero for a q with squared norm below 1e-100 when P1 has a positive real part or a
    // vector part.
    return QuatKernel(b, TQuat{}, [&](const TQuat &q, const TQuat &) { return QAdd(QPow(q, b.P1), K); });
}

} // namespace

float QuatUserKernel(const TQuatBlock &b)
{
    if (!b.UserEntry)
        return 0;
    // pixel keeps the point before inversion and is passed read-only next to the possibly inverted
    // Q.
    TQuat Q{static_cast<float>(b.X), static_cast<float>(b.Y), static_cast<float>(b.Z), static_cast<float>(b.W)};
    const TQuat pixel = Q;
    TQuat C = b.C;
    const TQuat P1 = b.P1, P2 = b.P2;
    // The four scratch quaternions start at zero on every call.
    TQuat a1{}, a2{}, a3{}, a4{};
    if (b.Inverted)
        Q = QRecip(Q);
    // With no guard set, the entry is called directly and any fault reaches the caller.
    const TUserCallGuard guard = QuatUserCallGuard.load(std::memory_order_relaxed);
    if (!guard)
        return b.UserEntry(&Q, &C, &P1, &P2, &a1, &a2, &a3, &a4, &pixel, b.MaxIter, b.Bailout, b.Fn1, b.Fn2);
    // Call gathers the arguments so a capture-free lambda can go to the guard as a plain function
    // with a context pointer.
    struct Call
    {
        const TQuatBlock &b;
        TQuat *Q, *C;
        const TQuat *P1, *P2;
        TQuat *a1, *a2, *a3, *a4;
        const TQuat *pixel;
        float result = 0;
    } call{b, &Q, &C, &P1, &P2, &a1, &a2, &a3, &a4, &pixel};
    const bool finished = guard(
        [](void *context) {
            Call &c = *static_cast<Call *>(context);
            c.result = c.b.UserEntry(c.Q, c.C, c.P1, c.P2, c.a1, c.a2, c.a3, c.a4, c.pixel, c.b.MaxIter,
                                     c.b.Bailout, c.b.Fn1, c.b.Fn2);
        },
        &call);
    // When the guard reports that the call did not finish, the pixel gets 0.
    return finished ? call.result : 0.0f;
}

// Starts as the formula fault guard; storing null makes QuatUserKernel call entries directly.
std::atomic<TUserCallGuard> QuatUserCallGuard{&CallWithFormulaFaultGuard};

// Names are UTF-8 ("°" marks the constant's place).
const TQuatFormulaInfo QuatFormulaTable[kQuatFormulaCount] = {
    {4000, 1, QF01, "QF01. Fn1(Q*Q*(P1+1)) + Q°", 3, 1, 1},
    {4001, 1, QF02, "QF02. Q*Q*Q + Q°", 3, 0, 0},
    {4002, 1, QF03, "QF03. Q*Q*Q*Q + Q°", 3, 0, 0},
    {4003, 1, QF04, "QF04. (1-Z)*Q*Q° (Lambda)", 8, 0, 0},
    {4004, 1, QF05, "QF05. Q*Q + Q*Q°", 6, 0, 0},
    {4005, 1, QF06, "QF06. Q*Q*Q - Q*Q + Q°", 4, 0, 0},
    {4006, 1, QF07, "QF07. Q*Q + Q°/Q", 4, 0, 0},
    {4007, 1, QF08, "QF08. (Q-Q°)*(Q*Q+Q°) + Q*Q", 4, 0, 0},
    {4008, 1, QF09, "QF09. Q*(1-Q)+ Q°  (Breeder)", 4, 0, 0},
    {4009, 1, QF10, "QF10. Q*Q+oldQ+Q°  (Manowar)", 4, 0, 0},
    {4010, 1, QF11, "QF11. Q*Q/oldQ + Q°", 4, 0, 0},
    {4011, 1, QF12, "QF12. Q*Q*Q*Q - Q*Q + Q°", 4, 0, 0},
    {4012, 1, QF13, "QF13. (Q*Q-Q°*Q°)^2 + Q*Q°", 4, 0, 0},
    {4013, 1, QF14, "QF14. Q*Q + oldQ*oldQ + Q°", 4, 0, 0},
    {4014, 1, QF15, "QF15. Q * (Q*Q-Q)/(Q-1) + Q°", 4, 0, 0},
    {4015, 1, QF16, "QF16. Q * (Q*oldQ)/(Q+1) + Q*Q°", 4, 0, 0},
    {4016, 1, QF17, "QF17. Q * (Q*Q-Q)/(2*Q-1) - Q°", 4, 0, 0},
    {4017, 1, QF18, "QF18. Q*Q/Q° + Q°*Q°/Q + Q°", 4, 0, 0},
    {4018, 1, QF19, "QF19. (Q*Q + Q°*Q°)/Q° + Q", 4, 0, 0},
    {4019, 1, QF20, "QF20. Fn1(Q*Q) - P1*Q° - Exp(Q+P2)", 4, 1, 2},
    {4020, 1, QF21, "QF21. Fn1(Q*Q) + Fn2(Exp(Q+P1)*Q°)", 4, 2, 1},
    {4021, 1, QF22, "QF22. Q^P1 + Fn1(Q°^P2)", 4, 1, 2},
    {4800, 0, QuatUserKernel, "Formula compiler", 4, 2, 2},
};

// Linear search in table order; the first entry with the number wins, and an unknown number gives
// nullptr.
const TQuatFormulaInfo *QuatFormulaOf(int32_t number)
{
    for (const TQuatFormulaInfo &f : QuatFormulaTable)
        if (f.Number == number)
            return &f;
    return nullptr;
}

TQuatKernel QuatKernelOf(int32_t number)
{
    const TQuatFormulaInfo *f = QuatFormulaOf(number);
    // An unknown number gives a null kernel, which the caller must check before calling.
    return f ? f->Kernel : nullptr;
}
