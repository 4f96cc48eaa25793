#pragma once
// Kernels of the Newton family: formulas 14, 15, 24, 57, 69, 70, 73, 74, 76, 77, 78, 79, 80,
// 81, 82, 83, 88, 97 and 104. Each step is built around a Newton-style quotient; most kernels
// end a pixel only by convergence (the Newton test runs in every iteration whatever the
// "F-Set" flag holds, and there is no escape test). All of them apply Fn1 to z before the step.
//
// The 32-bit variant has overflow stops: right after Fn1, a squared modulus above the
// formula's limit ends the pixel at that iteration.
//
// Several steps look odd and are kept because stored pictures depend on them: 81's new z is
// the quotient itself, 97's Im D uses the new Re D, 77 subtracts 2zc, 78's Im M uses the new
// Re M, 78 and 79 add no c.
#include <cmath>

#include "kernels/kernel.h"
#include "kernels/kernelparts.h"
#include "kernels/skeleton.h"
#include "platform/numeric.h"

// The largest degree formulas 81, 82, 88 and 97 accept: each iteration costs N complex
// multiplications, and a degree read from a file could otherwise stall a render for hours.
constexpr int32_t kMaxNewtonDegree = 10000;

// The degree N from P1real: truncated toward zero; below 3 in magnitude, |10 P1real| truncated
// (or rounded half to even when `roundTenths`); then raised to `minimum` and capped at
// kMaxNewtonDegree. A value outside the 32-bit range (or NaN) converts to INT32_MIN and so
// gives the minimum.
inline int32_t NewtonDegree(float p1real, bool roundTenths, int32_t minimum)
{
    const long double p = p1real;
    int32_t n = TruncToInt32(p);
    if (std::fabs(p) < 3) {
        const long double t = std::fabs(p * 10);
        n = roundTenths ? RoundToInt32(t) : TruncToInt32(t);
    }
    if (n < minimum)
        n = minimum;
    if (n > kMaxNewtonDegree)
        n = kMaxNewtonDegree;
    return n;
}

namespace newton {

using kparts::Par;
using kparts::Q;

// z^k by repeated multiplication: w := z, then w := z w, k - 1 times (k >= 1).
template <class T> inline Cx<T> IntPow(Cx<T> z, int32_t k)
{
    Cx<T> w = z;
    for (int32_t j = 1; j < k; ++j)
        w = z * w;
    return w;
}

template <class T> inline Cx<T> Sc(T s, Cx<T> v) { return {s * v.re, s * v.im}; }

// The overflow stop of the 32-bit variant (nothing in the others): result i when the squared
// modulus of z (after Fn1) is above the limit. On the checked path a fault of Fn1 comes first.
template <class T, bool Checked> inline int32_t OverflowStop(Cx<T> z, int32_t i, float limit)
{
    if constexpr (KernelConst<T>::OverflowStops) {
        if constexpr (Checked) {
            if (FpFaultRaised())
                return kKernelFault;
            kparts::FpFence(z);
        }
        if (z.re * z.re + z.im * z.im > static_cast<T>(limit))
            return i;
    }
    return 0;
}

// The common start (seed, optional Fn2 on it) and a convergence-only loop.
template <class T, bool Checked, bool Fn2, class Step>
[[gnu::always_inline]] inline int32_t RunConverging(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, Step &&step)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, Fn2, s))
        return kKernelFault;
    const Cx<T> c = s.c;
    return kparts::Loop<T, Checked, true>(P, s.z0, kparts::NoEscape<T>(), true,
                                           [&](Cx<T> &z, int32_t i) -> int32_t { return step(z, c, i); });
}

// The same for a kernel that reads no seed.
template <class T, bool Checked, class Step>
[[gnu::always_inline]] inline int32_t RunConvergingNoSeed(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y,
                                                          Step &&step)
{
    KStart<T> s;
    if (!kparts::BeginNoSeed<T, Checked>(P, x, y, s))
        return kKernelFault;
    return kparts::Loop<T, Checked, true>(P, s.z0, kparts::NoEscape<T>(), true, step);
}

// 14 "2nd Mandel/Newton": z := z - (z^2 - z) / (2z - 1) + c
template <class T, bool Checked> int32_t K14(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, true>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t) -> int32_t {
        z = z - Q(Sqr(z) - z, Sc(T(2), z) - Cx<T>{1, 0}) + c;
        return 0;
    });
}

// 15 "3rd Mandel/Newton": s := z^2; z := z - (s z - z) / (3s - 1) + c
template <class T, bool Checked> int32_t K15(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, true>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t) -> int32_t {
        const Cx<T> s = Sqr(z);
        z = z - Div(s * z - z, Sc(T(3), s) - Cx<T>{1, 0}, KernelConst<T>::DivEps2) + c;
        return 0;
    });
}

// 24 "3rd Newton variation 1": A := z c; z := z - (A (z^2 - 1) - 1) / (3 A z); nothing added.
template <class T, bool Checked> int32_t K24(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, false>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e8f))
            return r;
        const Cx<T> A = z * c;
        z = z - Q(A * (Sqr(z) - Cx<T>{1, 0}) - Cx<T>{1, 0}, Sc(T(3), A) * z);
        return 0;
    });
}

// 57 "Newton var by Faldrin": q := (z^3 - 1) / (3 z^2); z := z - P1 q + c
template <class T, bool Checked> int32_t K57(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunConverging<T, Checked, false>(P, x, y, [p1](Cx<T> &z, const Cx<T> &c, int32_t) -> int32_t {
        const Cx<T> q = Q(Cube(z) - Cx<T>{1, 0}, Sc(T(3), Sqr(z)));
        z = z - p1 * q + c;
        return 0;
    });
}

// 69 "4th Mandel/Newton": z := z - (z^4 - z) / (4 z^3 - 1) + c
template <class T, bool Checked> int32_t K69(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, false>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e8f))
            return r;
        z = z - Q(Sqr(Sqr(z)) - z, Sc(T(4), Cube(z)) - Cx<T>{1, 0}) + c;
        return 0;
    });
}

// 73 "3rd Newton variation 2": the skeleton's tests; s := z^2; A := z s - 1; under a fault
// guard w := z - 3 A conj(s) / (9 norm(s) + DivEps), a fault there giving w := 0; z := w^3 c.
template <class T, bool Checked> int32_t K73(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s0;
    if (!KernelBegin<T, Checked>(P, x, y, false, s0))
        return kKernelFault;
    const Cx<T> c = s0.c;
    return kparts::Loop<T, Checked, true>(P, s0.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) -> int32_t {
        if constexpr (Checked) {
            if (FpFaultRaised()) // Fn1 is outside the guard
                return kKernelFault;
        }
        const Cx<T> s = Sqr(z);
        const Cx<T> A = z * s - Cx<T>{1, 0};
        Cx<T> s1 = s, A1 = A, z1 = z;
        if constexpr (Checked) {
            if (FpFaultRaised())
                return kKernelFault;
            kparts::FpFence(s1);
            kparts::FpFence(A1);
            kparts::FpFence(z1);
        }
        const T d = 9 * (s1.re * s1.re + s1.im * s1.im) + KernelConst<T>::DivEps;
        const Cx<T> n = Sc(T(3), A1) * Conj(s1);
        Cx<T> w = z1 - Cx<T>{n.re / d, n.im / d};
        if constexpr (Checked) {
            kparts::FpFence(w);
            if (FpFaultRaised()) {
                FpClearFaults();
                w = {};
            }
            kparts::FpFence(w);
        }
        z = Cube(w) * c;
        return 0;
    });
}

// 74 "4th Newton variation 1": z := z - (z^4 - P1 z) / (4 z^3 - z^2 - P1) + c
template <class T, bool Checked> int32_t K74(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunConverging<T, Checked, false>(P, x, y, [p1](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e8f))
            return r;
        const Cx<T> z2 = Sqr(z);
        z = z - Q(Sqr(z2) - p1 * z, Sc(T(4), Cube(z)) - z2 - p1) + c;
        return 0;
    });
}

// 76 "3rd Newton variation 3": z := z - (z^3 + z^2 - z + c) / (3 z^2 + 2z - P1) + c
template <class T, bool Checked> int32_t K76(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunConverging<T, Checked, false>(P, x, y, [p1](Cx<T> &z, const Cx<T> &c, int32_t) -> int32_t {
        const Cx<T> z2 = Sqr(z);
        z = z - Q(Cube(z) + z2 - z + c, Sc(T(3), z2) + Sc(T(2), z) - p1) + c;
        return 0;
    });
}

// 77 "4th Newton variation 2": z := z - (z^4 + z^2 c - z) / (4 z^3 - 2 z c - 1) + c
template <class T, bool Checked> int32_t K77(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, false>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e8f))
            return r;
        const Cx<T> z2 = Sqr(z);
        z = z - Q(Sqr(z2) + z2 * c - z, Sc(T(4), Cube(z)) - Sc(T(2), z) * c - Cx<T>{1, 0}) + c;
        return 0;
    });
}

// 80 "4th+3rd Newton var": the escape test, then the Newton test in every iteration;
// z := z - (z^4 + P1 z^3 - z) / (4 z^3 + 3 P1 z^2 - 1) + c
template <class T, bool Checked> int32_t K80(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const Cx<T> c = s.c;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return kparts::Loop<T, Checked, true>(P, s.z0, kparts::BailOf<T>(P), true, [&](Cx<T> &z, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e6f))
            return r;
        const Cx<T> z2 = Sqr(z), z3 = Cube(z);
        z = z - Q(Sqr(z2) + p1 * z3 - z, Sc(T(4), z3) + Sc(T(3), p1) * z2 - Cx<T>{1, 0}) + c;
        return 0;
    });
}

// 83 "4th Newton var": no seed; Q := P1 z^3; z := z - ((Q - P2) z + P1) / (4Q)
template <class T, bool Checked> int32_t K83(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return RunConvergingNoSeed<T, Checked>(P, x, y, [=](Cx<T> &z, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e8f))
            return r;
        const Cx<T> q = p1 * Cube(z);
        z = z - Q((q - p2) * z + p1, Sc(T(4), q));
        return 0;
    });
}

// 104 "5th Mandel/Newton": q := z^4; z := z - (z q - P1 z) / (5q - P1) + c
template <class T, bool Checked> int32_t K104(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunConverging<T, Checked, false>(P, x, y, [p1](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e6f))
            return r;
        const Cx<T> q = Sqr(Sqr(z));
        z = z - Q(z * q - p1 * z, Sc(T(5), q) - p1) + c;
        return 0;
    });
}

// 70 "5th Mandel/Newton var": z := z - (c z^4 + z^5 - sin z) / (c z^3 + 5 z^4 - cos z)
template <class T, bool Checked> int32_t K70(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunConverging<T, Checked, false>(P, x, y, [](Cx<T> &z, const Cx<T> &c, int32_t) -> int32_t {
        Cx<T> sn, cs;
        kparts::NewtonSinCos(z, sn, cs);
        const Cx<T> z3 = Cube(z), z4 = Sqr(Sqr(z));
        z = z - Q(c * z4 + z4 * z - sn, c * z3 + Sc(T(5), z4) - cs);
        return 0;
    });
}

// 78 "6th Mandel/Newton var": u := z^5; Re M := Re(c u) + Re(z^6) - Re(sin z) + P1real;
// Im M := Re c Im u + Im c Re M + Im(z^6) - Im(sin z) + P1imag (with the new Re M);
// D := 6 z^5 + 5 c z^4 - cos z; z := z - M / D
template <class T, bool Checked> int32_t K78(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const T p1r = static_cast<T>(P.P1real), p1i = static_cast<T>(P.P1imag);
    return RunConverging<T, Checked, false>(P, x, y, [=](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        Cx<T> sn, cs;
        kparts::NewtonSinCos(z, sn, cs);
        const Cx<T> z4 = Sqr(Sqr(z));
        const Cx<T> u = z4 * z;
        const Cx<T> z6 = Sqr(Cube(z));
        Cx<T> M;
        M.re = (c * u).re + z6.re - sn.re + p1r;
        M.im = c.re * u.im + c.im * M.re + z6.im - sn.im + p1i;
        const Cx<T> D = Sc(T(6), u) + Sc(T(5), c) * z4 - cs;
        z = z - Q(M, D);
        return 0;
    });
}

// 81 "Generalized Newton": no seed; w := z^(N-1); z := ((N - 1) z w + P2) / (N w) + P3.
// The 32-bit variant also has the escape test, after the Newton test and before Fn1.
template <class T, bool Checked> int32_t K81(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t N = NewtonDegree(P.P1real, false, 3);
    const T n = static_cast<T>(N), n1 = static_cast<T>(N - 1);
    const Cx<T> p2 = Par<T>(P.P2real, P.P2imag), p3 = Par<T>(P.P3real, P.P3imag);
    const int32_t f1 = P.Function1;
    const T bail = kparts::BailOf<T>(P);
    KStart<T> s;
    if (!kparts::BeginNoSeed<T, Checked>(P, x, y, s))
        return kKernelFault;
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::NoEscape<T>(), true, [&](Cx<T> &z, int32_t i) -> int32_t {
        if constexpr (KernelConst<T>::OverflowStops) {
            if (z.re * z.re + z.im * z.im > bail)
                return i;
        }
        ApplyFn(f1, z);
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        const Cx<T> w = IntPow(z, N - 1);
        z = Div(Sc(n1, z) * w + p2, Sc(n, w), KernelConst<T>::DivEps2) + p3;
        return 0;
    });
}

// 82 "Generalized Newton II": no seed; w := z^(N-1); A := P3 w;
// z := z - ((z - 1) A - P2) / (N A - P3 z - z)
template <class T, bool Checked> int32_t K82(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t N = NewtonDegree(P.P1real, false, 3);
    const T n = static_cast<T>(N);
    const Cx<T> p2 = Par<T>(P.P2real, P.P2imag), p3 = Par<T>(P.P3real, P.P3imag);
    return RunConvergingNoSeed<T, Checked>(P, x, y, [=](Cx<T> &z, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        const Cx<T> A = p3 * IntPow(z, N - 1);
        z = z - Div((z - Cx<T>{1, 0}) * A - p2, Sc(n, A) - p3 * z - z, KernelConst<T>::DivEps2);
        return 0;
    });
}

// 88 "Generalized Newton III": w := z^(N-2); A := w z;
// z := z - (z A - A - P2) / (N A - (N - 1) w) + c
template <class T, bool Checked> int32_t K88(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t N = NewtonDegree(P.P1real, false, 3);
    const T n = static_cast<T>(N), n1 = static_cast<T>(N - 1);
    const Cx<T> p2 = Par<T>(P.P2real, P.P2imag);
    return RunConverging<T, Checked, true>(P, x, y, [=](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        const Cx<T> w = IntPow(z, N - 2);
        const Cx<T> A = w * z;
        z = z - Div(z * A - A - p2, Sc(n, A) - Sc(n1, w), KernelConst<T>::DivEps2) + c;
        return 0;
    });
}

// 97 "Generalized Newton IV": w := z^(N-1); A := w z; M := P2 A - P3 z + 1;
// Re D := Re(P2 w) N - P3real; Im D := (P2imag Re D + P2real Im w) N - P3imag (the new Re D);
// z := z - M / D + c
template <class T, bool Checked> int32_t K97(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t N = NewtonDegree(P.P1real, true, 2);
    const T n = static_cast<T>(N);
    const Cx<T> p2 = Par<T>(P.P2real, P.P2imag), p3 = Par<T>(P.P3real, P.P3imag);
    return RunConverging<T, Checked, true>(P, x, y, [=](Cx<T> &z, const Cx<T> &c, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        const Cx<T> w = IntPow(z, N - 1);
        const Cx<T> A = w * z;
        const Cx<T> M = p2 * A - p3 * z + Cx<T>{1, 0};
        Cx<T> D;
        D.re = (p2 * w).re * n - p3.re;
        D.im = (p2.im * D.re + p2.re * w.im) * n - p3.im;
        z = z - Div(M, D, KernelConst<T>::DivEps2) + c;
        return 0;
    });
}

// 79 "6th Mandel/Newton var": receives the point unconverted and inverts it in 80-bit before
// converting; z := z - (z^6 + P2 z^4 - sin z + P1) / (6 z^5 + 4 c z^3 - cos z)
template <class T, bool Checked> int32_t K79(TFormulaParams &P, long double X, long double Y)
{
    long double xi = X, yi = Y;
    if (P.Inverted) {
        const long double d = xi * xi + yi * yi + static_cast<long double>(KernelConst<T>::DivEps);
        xi = xi / d;
        yi = yi / d;
    }
    Cx<T> z0{static_cast<T>(xi), static_cast<T>(yi)};
    Cx<T> c = z0;
    if (P.JulieSet)
        c = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
        kparts::FpFence(z0);
        kparts::FpFence(c);
    }
    StoreOrbit(P.OrbitBuffer, 0, X, Y);
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return kparts::Loop<T, Checked, true>(P, z0, kparts::NoEscape<T>(), true, [&](Cx<T> &z, int32_t i) -> int32_t {
        if (const int32_t r = OverflowStop<T, Checked>(z, i, 1e5f))
            return r;
        Cx<T> sn, cs;
        kparts::NewtonSinCos(z, sn, cs);
        const Cx<T> z2 = Sqr(z), z3 = Cube(z);
        const Cx<T> z4 = Sqr(z2);
        z = z - Q(Sqr(z3) + p2 * z4 - sn + p1, Sc(T(6), z4 * z) + Sc(T(4), c) * z3 - cs);
        return 0;
    });
}

} // namespace newton

template <class T, bool Checked> constexpr TKernelFunc<T> NewtonFamilyKernel(int32_t number)
{
    using namespace newton;
    switch (number) {
    case 14: return &K14<T, Checked>;
    case 15: return &K15<T, Checked>;
    case 24: return &K24<T, Checked>;
    case 57: return &K57<T, Checked>;
    case 69: return &K69<T, Checked>;
    case 70: return &K70<T, Checked>;
    case 73: return &K73<T, Checked>;
    case 74: return &K74<T, Checked>;
    case 76: return &K76<T, Checked>;
    case 77: return &K77<T, Checked>;
    case 78: return &K78<T, Checked>;
    case 80: return &K80<T, Checked>;
    case 81: return &K81<T, Checked>;
    case 82: return &K82<T, Checked>;
    case 83: return &K83<T, Checked>;
    case 88: return &K88<T, Checked>;
    case 97: return &K97<T, Checked>;
    case 104: return &K104<T, Checked>;
    default: return nullptr;
    }
}

// Formula 79 takes the point unconverted (see WideKernel).
template <class T, bool Checked>
constexpr int32_t (*NewtonWideKernel(int32_t number))(TFormulaParams &, long double, long double)
{
    return number == 79 ? &newton::K79<T, Checked> : nullptr;
}
