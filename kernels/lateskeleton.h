#pragma once
// Pieces of the kernel skeleton shared by the mixed-II, ZR and late formula families: a start
// for kernels that never read the Julia seed, a loop whose Newton test and escape bound can
// differ from the skeleton's, and the small helpers their steps share.
#include "kernels/kernel.h"
#include "kernels/kernelparts.h"
#include "kernels/skeleton.h"

namespace lateskel {

// A parameter pair P1..P4 in the working type (the record holds 32-bit floats).
template <class T> inline Cx<T> Par(float re, float im) { return {static_cast<T>(re), static_cast<T>(im)}; }
template <class T> inline Cx<T> P1(const TFormulaParams &P) { return Par<T>(P.P1real, P.P1imag); }
template <class T> inline Cx<T> P2(const TFormulaParams &P) { return Par<T>(P.P2real, P.P2imag); }
template <class T> inline Cx<T> P3(const TFormulaParams &P) { return Par<T>(P.P3real, P.P3imag); }

// a / b with the working type's guard constant.
template <class T> inline Cx<T> Q(Cx<T> a, Cx<T> b) { return Div(a, b, KernelConst<T>::DivEps); }
// 1 / b with the guard constant.
template <class T> inline Cx<T> Recip(Cx<T> b) { return Div(Cx<T>{1, 0}, b, KernelConst<T>::DivEps); }

// v times a real constant held in 80 bits (the product is formed in 80 bits).
template <class T> inline Cx<T> ScaleL(Cx<T> v, long double k)
{
    return {static_cast<T>(static_cast<long double>(v.re) * k), static_cast<T>(static_cast<long double>(v.im) * k)};
}

// n * v for a small whole number n (exact in every type).
template <class T> inline Cx<T> Times(T n, Cx<T> v) { return {n * v.re, n * v.im}; }

// a conj(b) / (k (|b|^2 + g)) with the 80-bit guard constant g and the whole number k.
template <class T> inline Cx<T> DivConjL(Cx<T> a, Cx<T> b, long double k, long double g)
{
    const Cx<T> n = a * Conj(b);
    const long double d = k * (static_cast<long double>(b.re * b.re + b.im * b.im) + g);
    return {static_cast<T>(n.re / d), static_cast<T>(n.im / d)};
}

// z^e (CPower: DivEps in the logarithm, the exponent's real part bounded by ExpLimit).
template <class T> inline Cx<T> Pow(Cx<T> z, Cx<T> e)
{
    CPower(z.re, z.im, e.re, e.im);
    return z;
}
// z^e with SmallValue in the logarithm.
template <class T> inline Cx<T> PowSmall(Cx<T> z, Cx<T> e)
{
    CPowerEps(z.re, z.im, e.re, e.im, KernelConst<T>::SmallValue);
    return z;
}

// Direct calls of the complex functions on a copy (no selector clamp).
template <class T> inline Cx<T> Sin(Cx<T> v) { CSin(v.re, v.im); return v; }
template <class T> inline Cx<T> Sinh(Cx<T> v) { CSinh(v.re, v.im); return v; }
template <class T> inline Cx<T> Tan(Cx<T> v) { CTan(v.re, v.im); return v; }
template <class T> inline Cx<T> Tanh(Cx<T> v) { CTanh(v.re, v.im); return v; }
template <class T> inline Cx<T> Log(Cx<T> v) { CLog(v.re, v.im); return v; }

// The selector with a fixed code, clamps included, on a copy.
template <class T> inline Cx<T> Sel(int32_t code, Cx<T> v)
{
    FuncDisp(code, v.re, v.im);
    return v;
}

// Runs `body(has)` with has = std::true_type when the selector code is not 0, else with
// std::false_type, so that a kernel without a selector has no test of it in its loop.
template <class Body> inline auto WithSelector(int32_t code, Body &&body)
{
    if (code != 0)
        return body(std::true_type{});
    return body(std::false_type{});
}
// Fn(code, v) when Has, else v.
template <bool Has, class T> inline Cx<T> FnIf(int32_t code, Cx<T> v)
{
    if constexpr (Has)
        FuncDisp(code, v.re, v.im);
    return v;
}

// Steps 1 and 5 of the skeleton for a kernel that reads neither the Julia mode nor the seed:
// c is the pixel after inversion.
template <class T, bool Checked>
[[gnu::always_inline]] inline bool BeginPixelOnly(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, KStart<T> &s)
{
    return kparts::BeginNoSeed<T, Checked>(P, x, y, s);
}

// The skeleton with values fixed for the pixel computed once from the seed before the loop:
// `pre(c)` gives them, and the step gets them as `step(z, c, k, i)` (k may be changed).
template <class T, bool Checked, SkelOpts O, class Pre, class Step>
[[gnu::always_inline]] inline int32_t RunSkeletonPre(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, Pre &&pre,
                                                     Step &&step)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, O.fn2OnC, s))
        return kKernelFault;
    Cx<T> c = s.c;
    auto k = pre(c);
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
    }
    return KernelLoop<T, Checked, O>(P, s.z0,
                                     [c, k, step](Cx<T> &z, int32_t i) mutable { return step(z, c, k, i); });
}

// When the Newton test of the loop runs.
enum class NewtonTest { ByFMethod, Always, Never };

// Steps 7 to 9 with the escape bound `bail` and the Newton test as given; Fn1 on z when
// Fn1OnZ. `step(z, i)` as for KernelLoop.
template <class T, bool Checked, bool Fn1OnZ, NewtonTest N, class B, class Step>
[[gnu::always_inline]] inline int32_t LoopWith(TFormulaParams &P, Cx<T> z, B bail, Step &&step)
{
    const int32_t lim = KernelIterLimit(P);
    if (lim <= 0)
        return 0;
    const int32_t f1 = Fn1OnZ ? P.Function1 : 0;
    const bool newton = N == NewtonTest::Always || (N == NewtonTest::ByFMethod && P.FMethod);
    return skel::LoopVariant<T, Checked, N != NewtonTest::Never, Fn1OnZ>(P, z, lim, bail, newton, f1, step);
}

// Skeleton options of the later families beside those of kernels/skeleton.h.
constexpr SkelOpts kNoNewton{false, true, true, false};       // no Fn2 on c, Fn1 on z, no Newton test
constexpr SkelOpts kNoNewtonNoFn1{false, false, true, false}; // no Fn2 on c, no Fn1, no Newton test

// A guarded step: a fault inside `body` ends the pixel as escaped at iteration i (checked
// path only; the fast path never looks). The kernels that guard their step do nothing else
// that can fault: a flag pending from the escape or Newton test (a square beyond the range
// of a narrow working type) is no fault of theirs and is cleared.
template <bool Checked, class Body> inline int32_t Guarded(int32_t i, Body &&body)
{
    if constexpr (Checked) {
        if (FpFaultRaised())
            FpClearFaults();
    }
    body();
    if constexpr (Checked) {
        if (FpFaultRaised()) {
            FpClearFaults();
            return i;
        }
    }
    return 0;
}

} // namespace lateskel
