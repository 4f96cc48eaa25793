#pragma once
// Kernels of the mixed families II: formulas 62, 63, 68, 87, 89, 91, 92, 93, 94, 99, 100-103,
// 105-110, 121, 124, 125 and 129. Each kernel is the common skeleton (kernels/skeleton.h)
// with its own start and step.
//
// Constants that are not whole numbers (0.6 and the guard constants 1e-10 and 1e-20) are
// 80-bit values in every precision: the sums and quotients they enter are formed in 80 bits.
#include "kernels/kernel.h"
#include "kernels/lateskeleton.h"
#include "kernels/skeleton.h"

namespace mixed2 {

using namespace lateskel;

constexpr long double k06 = 0.6L;
constexpr long double kGuard10 = 1e-10L;
constexpr long double kGuard20 = 1e-20L;

// 87 "Polinom M": z' = z^2 + (sx (P1r - cr), sy (P1i - ci)), the signs taken from z
// (+1 for zero).
template <class T, bool Checked> int32_t K87(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const T sx = z.re >= 0 ? T(1) : T(-1);
        const T sy = z.im >= 0 ? T(1) : T(-1);
        z = {z.re * z.re - z.im * z.im + sx * (p1.re - c.re), 2 * z.re * z.im + sy * (p1.im - c.im)};
    });
}

// 62 "Quarlo 1": the real part takes P2real; the seed is not read.
template <class T, bool Checked> int32_t K62(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return KernelLoop<T, Checked, kTestsOnly>(P, s.z0, [=](Cx<T> &z, int32_t) {
        const T zx = z.re, zy = z.im;
        const T re = 6 * p2.re * zx * zy * zy - zx * zx * zx + p1.re;
        z.re = static_cast<T>(static_cast<long double>(re) + k06);
        z.im = zy * zy * zy - 6 * p2.im * zx * zx * zy + p1.im - T(0.5);
    });
}

// 63 "Mirobu4BIO": w := Fn1(z^2); z' = (c - P1) w^2 - c
template <class T, bool Checked> int32_t K63(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> w = Fn(f1, Sqr(z));
        z = (c - p1) * Sqr(w) - c;
    });
}

// 105 "Polinom C-FnC": z' = z^2 + c; c := c + P1 Fn2(c)
template <class T, bool Checked> int32_t K105(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + c;
        c = c + p1 * Fn(f2, c);
    });
}

// 106 "TWM Pick 4": z' = z c - c / (z^2 + P1)
template <class T, bool Checked> int32_t K106(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = z * c - Q(c, Sqr(z) + p1);
    });
}

// 109 "Polinom NV": q = Fn2((z^2 P1 - c) / (z^2 P2 + c)); z' = q^2 + c
template <class T, bool Checked> int32_t K109(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> s = Sqr(z);
        const Cx<T> q = Fn(f2, Q(s * p1 - c, s * p2 + c));
        z = Sqr(q) + c;
    });
}

// Hyperbolic cosine and sine of the bounded v: E = exp(v)/2, ch = E + 0.25/E, sh = E - 0.25/E.
template <class T> inline void ChSh(T v, T &ch, T &sh)
{
    T E, F;
    cfn::ExpHalves(v, E, F);
    ch = E + F;
    sh = E - F;
}

// 89 "ZMinCosZB (Drummet)": z' = z - (z - cos w) / (1 + sin z + P1), w = z^2 + c, with the
// guard constant 1e-10; the step runs under the fault guard.
template <class T, bool Checked> int32_t K89(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t i) -> int32_t {
        return Guarded<Checked>(i, [&] {
            const Cx<T> w = Sqr(z) + c;
            T chw, shw, s, co;
            ChSh(w.im, chw, shw);
            SinCos1(w.re, s, co);
            const Cx<T> N{z.re - chw * co, z.im + shw * s};
            T chy, shy, sx, cx;
            ChSh(z.im, chy, shy);
            SinCos1(z.re, sx, cx);
            const Cx<T> D{1 + p1.re + chy * sx, p1.im + shy * cx};
            z = z - DivConjL(N, D, 1, kGuard10);
        });
    });
}

// 91 "Tarvelli 1": T = (sin 2x, sin 2y) / (cos 2x + ch 2y); z' = P1 ((T + c) conj(z) /
// (|z|^2 + 1e-10)); the step runs under the fault guard.
template <class T, bool Checked> int32_t K91(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t i) -> int32_t {
        return Guarded<Checked>(i, [&] {
            const T x2 = 2 * z.re, y2 = 2 * z.im;
            T ch, sh;
            ChSh(y2, ch, sh);
            const T den = Cos1(x2) + ch;
            const Cx<T> t{Sin1(x2) / den, Sin1(y2) / den};
            const long double n = static_cast<long double>(z.re * z.re + z.im * z.im) + kGuard10;
            const Cx<T> r{static_cast<T>(z.re / n), static_cast<T>(-z.im / n)};
            z = p1 * ((t + c) * r);
        });
    });
}

// 94 "Corvani I": Fn1 and the step run under the fault guard; t = y / P1imag without a guard
// constant; z' = (t, P1real t^2 + x - 1). The seed is not read.
template <class T, bool Checked> int32_t K94(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f1 = P.Function1;
    const Cx<T> p1 = P1<T>(P);
    return WithSelector(f1, [&](auto has1) {
        return KernelLoop<T, Checked, kTestsOnly>(P, s.z0, [=](Cx<T> &z, int32_t i) -> int32_t {
            return Guarded<Checked>(i, [&] {
                z = FnIf<decltype(has1)::value>(f1, z);
                const T t = z.im / p1.im;
                z = {t, p1.re * t * t + z.re - 1};
            });
        });
    });
}

// 92 "Ardeley: ZZ2": z' = z^A2 (SmallValue) + A1; A2 := A1; A1 := Fn1(z) + c
template <class T, bool Checked> int32_t K92(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    Cx<T> a1{}, a2{};
    return RunSkeleton<T, Checked, kTestsOnlyFn2>(P, x, y, [=, &a1, &a2](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = z;
        z = PowSmall(z, a2) + a1;
        a2 = a1;
        a1 = Fn(f1, t) + c;
    });
}

// 93 "Ardeley: Scorpio": z' = A1^2 + A2; A2 := A1 + c; A1 := Fn1(z)
template <class T, bool Checked> int32_t K93(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    Cx<T> a1{}, a2{};
    return RunSkeleton<T, Checked, kTestsOnlyFn2>(P, x, y, [=, &a1, &a2](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = z;
        z = Sqr(a1) + a2;
        a2 = a1 + c;
        a1 = Fn(f1, t);
    });
}

// 68 "Twister Weed variat.": Fn2 on z in place of Fn1; w = z^2; q = (z w - P1) / (3w);
// z' = z - q Fn1(z P2) + c
template <class T, bool Checked> int32_t K68(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        ApplyFn(f2, z);
        const Cx<T> w = Sqr(z);
        const Cx<T> q = Q(z * w - p1, Times(T(3), w));
        const Cx<T> t = Fn(f1, z * p2);
        z = z - q * t + c;
    });
}

// The start and loop of the Newton-type kernels whose convergence test always runs, with the
// escape bound `bail`.
template <class T, bool Checked, bool ReadSeed, class Step>
[[gnu::always_inline]] inline int32_t NewtonAlways(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, T bail,
                                                   Step &&step)
{
    KStart<T> s;
    const bool ok = ReadSeed ? KernelBegin<T, Checked>(P, x, y, false, s) : BeginPixelOnly<T, Checked>(P, x, y, s);
    if (!ok)
        return kKernelFault;
    const Cx<T> c = s.c;
    return LoopWith<T, Checked, true, NewtonTest::Always>(P, s.z0, bail, [&](Cx<T> &z, int32_t) { step(z, c); });
}

// 100 "3rd Newton variation 4": u = z^2 c; z1 = z - (u z - P1) conj(u) / (3 (|u|^2 + 1e-20));
// z' = z1^2 c + c
template <class T, bool Checked> int32_t K100(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return NewtonAlways<T, Checked, true>(P, x, y, static_cast<T>(P.BailOut), [=](Cx<T> &z, const Cx<T> &c) {
        const Cx<T> u = Sqr(z) * c;
        const Cx<T> z1 = z - DivConjL(u * z - p1, u, 3, kGuard20);
        z = Sqr(z1) * c + c;
    });
}

// 101 "4th Newton variation 3": u = z^3 c; N = u z - z P1 + c;
// z' = z - N conj(u) / (4 (|u|^2 + 1e-20)) + P2
template <class T, bool Checked> int32_t K101(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return NewtonAlways<T, Checked, true>(P, x, y, static_cast<T>(P.BailOut), [=](Cx<T> &z, const Cx<T> &c) {
        const Cx<T> u = Cube(z) * c;
        const Cx<T> n = u * z - z * p1 + c;
        z = z - DivConjL(n, u, 4, kGuard20) + p2;
    });
}

// 102 "Corvani II": Q = 3 P1; z' = z - (z^Q (SmallValue) - 1) / Q + c
template <class T, bool Checked> int32_t K102(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> q = Times(T(3), p1);
        z = z - Q(PowSmall(z, q) - Cx<T>{1, 0}, q) + c;
    });
}

// 103 "Corvani III": z' = z - (z^P1 (SmallValue) - 1) / z + c
template <class T, bool Checked> int32_t K103(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = z - Q(PowSmall(z, p1) - Cx<T>{1, 0}, z) + c;
    });
}

// 107 "SuperNewton I": escape above BigValue; a = Fn2(z - (z^3 - P1) / (3 z^2));
// z' = a - (a^4 - P2) / (4 a^2). The seed is not read.
template <class T, bool Checked> int32_t K107(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return NewtonAlways<T, Checked, false>(P, x, y, KernelConst<T>::BigValue, [=](Cx<T> &z, const Cx<T> &) {
        const Cx<T> z2 = Sqr(z);
        const Cx<T> a = Fn(f2, z - Q(Cube(z) - p1, Times(T(3), z2)));
        const Cx<T> a2 = Sqr(a);
        z = a - Q(Sqr(a2) - p2, Times(T(4), a2));
    });
}

// 108 "SuperNewton II": escape above BigValue;
// a = Fn2(z - (c (z^3 - z) - P1) / (c (3 z^2 - 1))); z' = a - (c a^4 - a - P2) / (c 4a^3 - a)
template <class T, bool Checked> int32_t K108(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return NewtonAlways<T, Checked, true>(P, x, y, KernelConst<T>::BigValue, [=](Cx<T> &z, const Cx<T> &c) {
        const Cx<T> one{1, 0};
        const Cx<T> a = Fn(f2, z - Q(c * (Cube(z) - z) - p1, c * (Times(T(3), Sqr(z)) - one)));
        const Cx<T> a3 = Cube(a);
        z = a - Q(c * (a3 * a) - a - p2, c * Times(T(4), a3) - a);
    });
}

// 99 "CBAP": from c after Fn2, d = 3 (|c|^2 + 1e-20): a = (c^2 + 1) conj(c) / d,
// b = 2a^3 + (c^2 - P1) conj(c) / d, aa3 = 3a^2; z starts at -a (Mandelbrot mode) or the
// pixel (Julia mode); z' = z^3 - aa3 z + b
template <class T, bool Checked> int32_t K99(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, true, s))
        return kKernelFault;
    const Cx<T> c = s.c, c2 = Sqr(c);
    const Cx<T> a = DivConjL(c2 + Cx<T>{1, 0}, c, 3, kGuard20);
    const Cx<T> b = Times(T(2), Cube(a)) + DivConjL(c2 - P1<T>(P), c, 3, kGuard20);
    const Cx<T> aa3 = Times(T(3), Sqr(a));
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
    }
    const Cx<T> z0 = P.JulieSet ? s.z0 : -a;
    return KernelLoop<T, Checked, kStandard>(P, z0, [=](Cx<T> &z, int32_t) { z = Cube(z) - aa3 * z + b; });
}

// 110 "Reminder 1": no Newton test; w = Fn1(z^P1) with both parts made positive;
// z' = w^Fn2(1/c)
template <class T, bool Checked> int32_t K110(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoNewtonNoFn1>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        Cx<T> w = Fn(f1, Pow(z, p1));
        w = {std::fabs(w.re), std::fabs(w.im)};
        z = Pow(w, Fn(f2, Recip(c)));
    });
}

// 121 "Fiddling22": Pt1 = 10 P1, Pt2 = 10 P2; u = Fn1(Fn2(Pt2 z^Pt1));
// v = Fn2(Fn1(Pt1 z^Pt2)); z' = v u c
template <class T, bool Checked> int32_t K121(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> pt1 = Times(T(10), P1<T>(P)), pt2 = Times(T(10), P2<T>(P));
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> u = Fn(f1, Fn(f2, pt2 * Pow(z, pt1)));
        const Cx<T> v = Fn(f2, Fn(f1, pt1 * Pow(z, pt2)));
        z = v * u * c;
    });
}

// 129 "HMX fod 01": z starts at Fn1(pixel); p = P1 z / (z^3 + 1); q = z p;
// z' = Fn1(z^P3) + P2 (Fn2(p) + Fn2(q)). The seed is not read.
template <class T, bool Checked> int32_t K129(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    const Cx<T> z0 = Fn(f1, s.z0);
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
    }
    return KernelLoop<T, Checked, kTestsOnly>(P, z0, [=](Cx<T> &z, int32_t) {
        const Cx<T> p = Q(p1 * z, Cube(z) + Cx<T>{1, 0});
        const Cx<T> q = z * p;
        const Cx<T> sum = p2 * (Fn(f2, p) + Fn(f2, q));
        z = Fn(f1, Pow(z, p3)) + sum;
    });
}

// 124 "KDL No 4" (Sin) and 125 "KDL No 7" (Tanh): z starts at P1, T = Fn1(pixel);
// z' = F(z) - T; T := Fn2(1 / (50 (z' P2))). The seed is not read.
template <class T, bool Checked, bool UseTanh> int32_t KDelayed(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f2 = P.Function2;
    const Cx<T> p2 = P2<T>(P);
    Cx<T> t = Fn(P.Function1, s.z0);
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
    }
    return KernelLoop<T, Checked, kTestsOnly>(P, P1<T>(P), [=, &t](Cx<T> &z, int32_t) {
        z = (UseTanh ? Tanh(z) : Sin(z)) - t;
        t = Fn(f2, Recip(Times(T(50), z * p2)));
    });
}

} // namespace mixed2

// The family's dispatch: the kernel of `number`, or nullptr when the number is not in it.
template <class T, bool Checked> constexpr TKernelFunc<T> Mixed2FamilyKernel(int32_t number)
{
    using namespace mixed2;
    switch (number) {
    case 62: return &K62<T, Checked>;
    case 63: return &K63<T, Checked>;
    case 68: return &K68<T, Checked>;
    case 87: return &K87<T, Checked>;
    case 89: return &K89<T, Checked>;
    case 91: return &K91<T, Checked>;
    case 92: return &K92<T, Checked>;
    case 93: return &K93<T, Checked>;
    case 94: return &K94<T, Checked>;
    case 99: return &K99<T, Checked>;
    case 100: return &K100<T, Checked>;
    case 101: return &K101<T, Checked>;
    case 102: return &K102<T, Checked>;
    case 103: return &K103<T, Checked>;
    case 105: return &K105<T, Checked>;
    case 106: return &K106<T, Checked>;
    case 107: return &K107<T, Checked>;
    case 108: return &K108<T, Checked>;
    case 109: return &K109<T, Checked>;
    case 110: return &K110<T, Checked>;
    case 121: return &K121<T, Checked>;
    case 124: return &KDelayed<T, Checked, false>;
    case 125: return &KDelayed<T, Checked, true>;
    case 129: return &K129<T, Checked>;
    default: return nullptr;
    }
}
