#pragma once
// Pieces shared by the Newton, mixed and trigonometric kernel families: the inline complex
// sine, cosine and hyperbolic functions, the scaled logarithm and power, the start without a
// seed, and the iteration loop with a free escape limit and Newton test.
#include <cmath>
#include <limits>

#include "kernels/complexfn.h"
#include "kernels/cx.h"
#include "kernels/kernelconst.h"
#include "kernels/skeleton.h"

namespace kparts {

// Pins v in memory at this point, so that arithmetic on it cannot be moved ahead of a
// floating-point flag test made before (the compiler may otherwise compute it earlier, and a
// fault in it would be taken for a fault of what came before the test).
template <class V> inline void FpFence(V &v) { asm volatile("" : "+m"(v)); }

template <class T> inline Cx<T> Par(float re, float im) { return {static_cast<T>(re), static_cast<T>(im)}; }

// A parameter pair that a step reads at every iteration: the 80-bit kernels read the kernel's
// own 32-bit copies (re and im must outlive the loop) and widen them at each use (see
// Widened), the others convert them once; the value is the same as Par's.
template <class T> struct WidenedPar
{
    const float *re, *im;
    operator Cx<T>() const { return {Widened<T>(*re), Widened<T>(*im)}; }
};
template <class T> inline auto LoopPar(const float &re, const float &im)
{
    if constexpr (std::is_same_v<T, long double>)
        return WidenedPar<T>{&re, &im};
    else
        return Par<T>(re, im);
}

// E = exp(t) 0.5 and F = 0.25 / E for the bounded t (the bound acts on the copy only), so
// E + F = cosh t and E - F = sinh t.
template <class T> inline void Halves(T t, T &E, T &F)
{
    E = std::exp(ClampExp(t)) * T(0.5);
    F = T(0.25) / E;
}

// sin w = (sin a (E + F), cos a (E - F)) with E, F from b; sin and cos of a are both 1 for
// |a| >= 2^63.
template <class T> inline Cx<T> SinOf(Cx<T> w)
{
    T E, F, s, c;
    Halves(w.im, E, F);
    SinCos1(w.re, s, c);
    return {s * (E + F), c * (E - F)};
}

// cos w = (cos a (E + F), -sin a (E - F))
template <class T> inline Cx<T> CosOf(Cx<T> w)
{
    T E, F, s, c;
    Halves(w.im, E, F);
    SinCos1(w.re, s, c);
    return {c * (E + F), -s * (E - F)};
}

// sinh w = (cos b (E - F), sin b (E + F)) with E, F from a
template <class T> inline Cx<T> SinhOf(Cx<T> w)
{
    T E, F, s, c;
    Halves(w.re, E, F);
    SinCos1(w.im, s, c);
    return {c * (E - F), s * (E + F)};
}

// cosh w = (cos b (E + F), sin b (E - F)) with E, F from a
template <class T> inline Cx<T> CoshOf(Cx<T> w)
{
    T E, F, s, c;
    Halves(w.re, E, F);
    SinCos1(w.im, s, c);
    return {c * (E + F), s * (E - F)};
}

// The sine and cosine of the Newton kernels with a sine term: F = 0.25 / (E + DivEps).
template <class T> inline void NewtonSinCos(Cx<T> z, Cx<T> &sn, Cx<T> &cs)
{
    const T E = std::exp(ClampExp(z.im)) * T(0.5);
    const T F = T(0.25) / (E + KernelConst<T>::DivEps);
    T s, c;
    SinCos1(z.re, s, c);
    sn = {s * (E + F), c * (E - F)};
    cs = {c * (E + F), -s * (E - F)};
}

// a / b as a conj(b) / (norm(b) + DivEps)
template <class T> inline Cx<T> Q(Cx<T> a, Cx<T> b) { return Div(a, b, KernelConst<T>::DivEps); }
// a / b as a conj(b) / norm(b), with no guard constant
template <class T> inline Cx<T> QBare(Cx<T> a, Cx<T> b) { return Div(a, b, T(0)); }
// 1 / b as conj(b) / (norm(b) + DivEps)
template <class T> inline Cx<T> Recip(Cx<T> b)
{
    const T d = b.re * b.re + b.im * b.im + KernelConst<T>::DivEps;
    return {b.re / d, -b.im / d};
}

// w^e with SmallValue in the logarithm of the complex power.
template <class T> inline Cx<T> PowerSmall(Cx<T> w, Cx<T> e)
{
    CPowerEps(w.re, w.im, e.re, e.im, KernelConst<T>::SmallValue);
    return w;
}

// The scaled logarithm: (log2(norm(w) + SmallValue) 0.3678794411658997, atan2(Im w, Re w)),
// the first two steps of the complex power; not the natural logarithm.
template <class T> inline Cx<T> LogOf(Cx<T> w)
{
    const long double L =
        std::log2(static_cast<long double>(w.re * w.re + w.im * w.im + KernelConst<T>::SmallValue)) * kPowerLogFactor;
    const long double t = std::atan2(static_cast<long double>(w.im), static_cast<long double>(w.re));
    return {static_cast<T>(L), static_cast<T>(t)};
}

// Steps 1 and 5 of the skeleton for a kernel that reads no seed: inversion and orbit element
// 0. Neither the Julia flag nor the seed is read.
template <class T, bool Checked>
[[gnu::always_inline]] inline bool BeginNoSeed(TFormulaParams &P, KernelArg<T> X, KernelArg<T> Y, KStart<T> &s)
{
    T x = X, y = Y;
    s.X = x;
    s.Y = y;
    if (P.Inverted) {
        const T d = x * x + y * y + KernelConst<T>::DivEps;
        x = x / d;
        y = y / d;
    }
    s.z0 = {x, y};
    s.c = s.z0;
    if constexpr (Checked) {
        if (FpFaultRaised())
            return false;
        FpFence(s.z0);
    }
    StoreOrbit(P.OrbitBuffer, 0, s.X, s.Y);
    return true;
}

// Steps 7 to 9 from the start value z with the escape limit `bail` (+infinity: no escape
// test), the Newton test when `newton` is set, and Fn1 on z before the step when Fn1OnZ.
template <class T, bool Checked, bool Fn1OnZ, class B, class Step>
[[gnu::always_inline]] inline int32_t Loop(TFormulaParams &P, Cx<T> z, B bail, bool newton, Step &&step)
{
    const int32_t lim = KernelIterLimit(P);
    if (lim <= 0)
        return 0;
    const int32_t f1 = Fn1OnZ ? P.Function1 : 0;
    return skel::LoopVariant<T, Checked, true, Fn1OnZ>(P, z, lim, bail, newton, f1, step);
}

template <class T> constexpr T NoEscape() { return std::numeric_limits<T>::infinity(); }
template <class T> inline T BailOf(const TFormulaParams &P) { return static_cast<T>(P.BailOut); }

} // namespace kparts

namespace kparts {

// The usual start (seed, Fn2 on it when Fn2OnC) and the loop with the escape limit Limit
// (0: BailOut) and the Newton test under "F-Set". `step(z, c, i)` may change c.
template <class T, bool Checked, bool Fn2OnC, bool Fn1OnZ, int Limit = 0, class Step>
[[gnu::always_inline]] inline int32_t Run(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, Step &&step)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, Fn2OnC, s))
        return kKernelFault;
    // Kept 32-bit and widened at each test (see Widened): these steps use most of the x87
    // registers, so the bound would otherwise be spilled as an 80-bit value.
    static_assert(Limit >= -(1 << 24) && Limit <= (1 << 24), "a limit exact as a 32-bit float");
    const float bail = Limit == 0 ? P.BailOut : static_cast<float>(Limit);
    return Loop<T, Checked, Fn1OnZ>(P, s.z0, bail, P.FMethod,
                                    [c = s.c, step](Cx<T> &z, int32_t i) mutable { return step(z, c, i); });
}

} // namespace kparts
