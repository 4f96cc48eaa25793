#pragma once
// Kernels of the ZR series (formulas 112-120, 122, 123, 126-128, 130-142) and of the late
// formulas 111, 143, 144, 147 and 148. Each kernel is the common skeleton
// (kernels/skeleton.h) without Fn2 on c, with its own start and step.
//
// Constants that are not whole numbers (1/1.1, 1/2.14, 1/23, 1/3, 3.14, 0.01, 0.995) are
// 80-bit values in every precision, and a division by 1.1, 2.14, 23 or 3 is a product with
// the 80-bit reciprocal, formed in 80 bits.
#include "kernels/kernel.h"
#include "kernels/lateskeleton.h"
#include "kernels/skeleton.h"

namespace zr {

using namespace lateskel;

constexpr long double kInv1_1 = 1.0L / 1.1L;
constexpr long double kInv2_14 = 1.0L / 2.14L;
constexpr long double kInv23 = 1.0L / 23.0L;
constexpr long double kInv3 = 1.0L / 3.0L;
constexpr long double k3_14 = 3.14L;
constexpr long double k0_01 = 0.01L;
constexpr long double k0_995 = 0.995L;

// The fixed selector codes the steps call.
constexpr int32_t kSelTan = 2, kSelTanh = 3, kSelATan = 13, kSelSqrt = 17, kSelSin = 23, kSelSinh = 25;

template <class T> inline Cx<T> Pow5(Cx<T> z) { return Sqr(Sqr(z)) * z; }

// 112 "ZR1 - Eyes": K = P2 c / 1.1; t = (x P1r - y P1i, (x + y) P1i) / 23;
// z' = t Fn2(tan z + z) + z + K
template <class T, bool Checked> int32_t K112(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return ScaleL(p2 * c, kInv1_1); },
        [=](Cx<T> &z, Cx<T> &, const Cx<T> &K, int32_t) {
        const Cx<T> t = ScaleL(Cx<T>{z.re * p1.re - z.im * p1.im, (z.re + z.im) * p1.im}, kInv23);
        const Cx<T> u = Fn(f2, Sel(kSelTan, z) + z);
        z = t * u + z + K;
    });
}

// 113 "ZR2 - Orbits": K = P2 c / 2.14; z' = z^2 Fn2(tan(z) (z P1)) + K
template <class T, bool Checked> int32_t K113(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return ScaleL(p2 * c, kInv2_14); },
        [=](Cx<T> &z, Cx<T> &, const Cx<T> &K, int32_t) {
        const Cx<T> v = Fn(f2, Sel(kSelTan, z) * (z * p1));
        z = Sqr(z) * v + K;
    });
}

// 114 "ZR5 - Tower of Hanoi": PX starts at c; z' = Fn1(tan(z) - PX);
// PX := Fn2(P1 + (x', y') / (12 |z'|^2 + DivEps)), that is P1 + 1 / (12 conj(z'))
template <class T, bool Checked> int32_t K114(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeletonPre<T, Checked, kTestsOnly>(
        P, x, y, [](const Cx<T> &c) { return c; }, [=](Cx<T> &z, Cx<T> &, Cx<T> &px, int32_t) {
        z = Fn(f1, Sel(kSelTan, z) - px);
        const T d = 12 * (z.re * z.re + z.im * z.im) + KernelConst<T>::DivEps;
        px = Fn(f2, p1 + Cx<T>{z.re / d, z.im / d});
    });
}

// 115 "ZR7 - Star": K = P2 c; z' = Fn2(z^2 sin(z + P1)) + K
template <class T, bool Checked> int32_t K115(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return p2 * c; }, [=](Cx<T> &z, Cx<T> &, const Cx<T> &K, int32_t) {
            z = Fn(f2, Sqr(z) * Sel(kSelSin, z + p1)) + K;
        });
}

// 116 "ZR9 - Dragon": K = P2 c; w = z^2; z' = w + Fn2((z + c) w) - sin(z + P1) + K
template <class T, bool Checked> int32_t K116(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return p2 * c; }, [=](Cx<T> &z, Cx<T> &c, const Cx<T> &K, int32_t) {
            const Cx<T> w = Sqr(z);
            z = w + Fn(f2, (z + c) * w) - Sel(kSelSin, z + p1) + K;
        });
}

// 117 "ZR11 - Birdy": z' = Fn2(sqrt(z) atan(z + P1)) + c
template <class T, bool Checked> int32_t K117(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Sel(kSelATan, z + p1);
        z = Fn(f2, Sel(kSelSqrt, z) * a) + c;
    });
}

// 118 "ZR13 - Dahlia": z' = (c + P1) z + Fn2(z^3 + z^2 P3 + P2) + c
template <class T, bool Checked> int32_t K118(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = (c + p1) * z + Fn(f2, Cube(z) + Sqr(z) * p3 + p2) + c;
    });
}

// 119 "ZR15 - Trisome": s = sinh(3.14 z); z' = Fn2(s^2 + P1) + c
template <class T, bool Checked> int32_t K119(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> s = Sel(kSelSinh, ScaleL(z, k3_14));
        z = Fn(f2, Sqr(s) + p1) + c;
    });
}

// 120 "ZR16 - Rose Garden": z' = Fn2(z^2 + z P1) - c z
template <class T, bool Checked> int32_t K120(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Fn(f2, Sqr(z) + z * p1) - c * z;
    });
}

// 122 "ZR20 - Quantum": z' = Fn2(P1 z^5 + tanh(z) + P2). The seed is not read.
template <class T, bool Checked> int32_t K122(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return KernelLoop<T, Checked, kNoFn2>(P, s.z0, [=](Cx<T> &z, int32_t) {
        z = Fn(f2, p1 * Pow5(z) + Sel(kSelTanh, z) + p2);
    });
}

// 128 "ZR70 - Maskit": z starts at P1 (Mandelbrot mode) or the pixel (Julia mode);
// u = (z (z/3 - P2) + P3) c; z' = u Fn2(u)
template <class T, bool Checked> int32_t K128(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const int32_t f2 = P.Function2;
    const Cx<T> p2 = P2<T>(P), p3 = P3<T>(P);
    const Cx<T> c = s.c;
    const Cx<T> z0 = P.JulieSet ? s.z0 : P1<T>(P);
    return KernelLoop<T, Checked, kNoFn2>(P, z0, [=](Cx<T> &z, int32_t) {
        const Cx<T> u = (z * (ScaleL(z, kInv3) - p2) + p3) * c;
        z = u * Fn(f2, u);
    });
}

// 130 "ZR101 - Marigold": a = P1 (z^2 / sin z); v = Fn2((z c) / (P2 + 10)); z' = v + a + c
template <class T, bool Checked> int32_t K130(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = p1 * Q(Sqr(z), Sin(z));
        const Cx<T> v = Fn(f2, Q(z * c, p2 + Cx<T>{10, 0}));
        z = v + a + c;
    });
}

// 137 "ZR108 - Floral": z' = z^2 + Fn2(P1 / z) + c
template <class T, bool Checked> int32_t K137(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return WithSelector(f2, [&](auto has2) {
        return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
            z = Sqr(z) + FnIf<decltype(has2)::value>(f2, Q(p1, z)) + c;
        });
    });
}

// 140 "ZR113 - Wood": z' = Fn1(z P2) z^2 + P1 + Fn2(z P3) c + c
template <class T, bool Checked> int32_t K140(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Fn(f1, z * p2) * Sqr(z) + p1 + Fn(f2, z * p3) * c + c;
    });
}

// 126 "ZR8 - Big spiral": z' = z^2 + Fn2(P1^z z) + c
template <class T, bool Checked> int32_t K126(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + Fn(f2, Pow(p1, z) * z) + c;
    });
}

// 127 "ZR17 - Liliput": s = sin(c); z' = Fn2((c P1 + z)^s) z
template <class T, bool Checked> int32_t K127(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [](const Cx<T> &c) { return Sel(kSelSin, c); },
        [=](Cx<T> &z, Cx<T> &c, const Cx<T> &s, int32_t) {
        z = Fn(f2, Pow(c * p1 + z, s)) * z;
    });
}

// 123 "ZR54 - Magelan": Pt1 = 10 P1; s = (Fn1(z) + z)^Pt1; z' = s + c + P2 Fn2(z)
template <class T, bool Checked> int32_t K123(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> pt1 = Times(T(10), P1<T>(P)), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> s = Pow(Fn(f1, z) + z, pt1);
        ApplyFn(f2, z);
        z = s + c + p2 * z;
    });
}

// 131 "ZR102 - Terra": z' = z^2 Fn2(sin z)^(tan z) - c
template <class T, bool Checked> int32_t K131(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Pow(Fn(f2, Sin(z)), Tan(z));
        z = Sqr(z) * a - c;
    });
}

// 132 "ZR103 - Blue Corn": a = Fn2(3 (z^(sin z) P2)); q = (z^5 - z^4 - z^3) / (7 z^5 + z^4 + z);
// z' = z - q P1 - a + 2c
template <class T, bool Checked> int32_t K132(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Fn(f2, Times(T(3), Pow(z, Sin(z)) * p2));
        const Cx<T> z3 = Cube(z), z4 = Sqr(Sqr(z)), z5 = z4 * z;
        const Cx<T> q = Q(z5 - z4 - z3, Times(T(7), z5) + z4 + z);
        z = z - q * p1 - a + Times(T(2), c);
    });
}

// 134 "ZR104 - Meditation": K = P3 / c; q = Fn2(z^2 / P1); z' = z^(sin(z + P2)) q + K
template <class T, bool Checked> int32_t K134(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return Q(p3, c); }, [=](Cx<T> &z, Cx<T> &, const Cx<T> &K, int32_t) {
        const Cx<T> q = Fn(f2, Q(Sqr(z), p1));
        z = Pow(z, Sin(z + p2)) * q + K;
    });
}

// 135 "ZR105 - Nirvana": z' = (z^2 + P1) / z^Fn2(z + P2) + c
template <class T, bool Checked> int32_t K135(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Q(Sqr(z) + p1, Pow(z, Fn(f2, z + p2))) + c;
    });
}

// 136 "ZR106 - Minerals": a = z - (z^3 - z P1) / z^3; b = z^Fn2(z P1); z' = Fn1(b + a) z.
// The seed and P2 are not read.
template <class T, bool Checked> int32_t K136(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    return KernelLoop<T, Checked, kTestsOnly>(P, s.z0, [=](Cx<T> &z, int32_t) {
        const Cx<T> t = Cube(z);
        const Cx<T> a = z - Q(t - z * p1, t);
        const Cx<T> b = Pow(z, Fn(f2, z * p1));
        z = Fn(f1, b + a) * z;
    });
}

// 138 "ZR109 - Pop Art": a = z^(sin(z P1)); v = (z + P2) z + Fn2(z a) + c; z' = v^2
template <class T, bool Checked> int32_t K138(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Pow(z, Sin(z * p1));
        const Cx<T> v = (z + p2) * z + Fn(f2, z * a) + c;
        z = Sqr(v);
    });
}

// 139 "ZR110 - India": z' = (P1 / z) c - z z^Fn2(z P2) + c
template <class T, bool Checked> int32_t K139(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Q(p1, z) * c;
        const Cx<T> b = Pow(z, Fn(f2, z * p2));
        z = a - z * b + c;
    });
}

// 141 "ZR116 - Wing": f = Fn1(z); q = Fn2(z^3 / c); z' = z^f P3 + q P1 + (f z^2) P2 + c
template <class T, bool Checked> int32_t K141(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> f = Fn(f1, z);
        const Cx<T> q = Fn(f2, Q(Cube(z), c));
        z = Pow(z, f) * p3 + q * p1 + (f * Sqr(z)) * p2 + c;
    });
}

// 142 "ZR118 - Venice": k = c P1; w = z^2; z' = Fn2(w + P3) w + z^Fn2(z + P2) k + k
template <class T, bool Checked> int32_t K142(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> k = c * p1;
        const Cx<T> a = Pow(z, Fn(f2, z + p2));
        const Cx<T> w = Sqr(z);
        z = Fn(f2, w + p3) * w + a * k + k;
    });
}

// 133 "ZR119 - Hearts": z' = (z + P1)^Fn2(z + P2) + c
template <class T, bool Checked> int32_t K133(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Pow(z + p1, Fn(f2, z + p2)) + c;
    });
}

// 143 "Merovac": C = P1 log(c^5); T = z P2 + C; z' = Fn2((P3 - T^2) / (P3 + T^2)) C
template <class T, bool Checked> int32_t K143(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    return RunSkeletonPre<T, Checked, kNoFn2>(
        P, x, y, [=](const Cx<T> &c) { return p1 * Log(Pow5(c)); },
        [=](Cx<T> &z, Cx<T> &, const Cx<T> &C, int32_t) {
        const Cx<T> t = z * p2 + C;
        const Cx<T> t2 = Sqr(t);
        z = Fn(f2, Q(p3 - t2, p3 + t2)) * C;
    });
}

// 144 "Lumbrave: Mnd+Newton": c is the pixel (no Julia mode); z starts at 0 and orbit element
// 0 holds the inverted pixel. Steps alternate, a Newton step first:
// z' = ((P1 - 1 - P3) z^P1 + P2) / (P1 z^(P1 - 1 - P3)), then z' = Fn2(z) z + c.
template <class T, bool Checked> int32_t K144(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!BeginPixelOnly<T, Checked>(P, x, y, s))
        return kKernelFault;
    StoreOrbit(P.OrbitBuffer, 0, s.z0.re, s.z0.im);
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P), p3 = P3<T>(P);
    const Cx<T> e = p1 - Cx<T>{1, 0} - p3;
    const Cx<T> c = s.c;
    bool mandelStep = false;
    return KernelLoop<T, Checked, kNoFn2>(P, Cx<T>{}, [=, &mandelStep](Cx<T> &z, int32_t) {
        if (!mandelStep)
            z = Q(e * Pow(z, p1) + p2, p1 * Pow(z, e));
        else
            z = Fn(f2, z) * z + c;
        mandelStep = !mandelStep;
    });
}

// 111 "Quillon 1": no Newton test; a = Fn1(z^P1); d = Fn2((cr - P3r)^(ci - P4i)) with a real
// base and a real exponent; z' = (a / d)^2 + c. P2, P3imag and P4real are not read.
template <class T, bool Checked> int32_t K111(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P);
    const T p3r = static_cast<T>(P.P3real), p4i = static_cast<T>(P.P4imag);
    return RunSkeleton<T, Checked, kNoNewtonNoFn1>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Fn(f1, Pow(z, p1));
        const Cx<T> d = Fn(f2, Pow(Cx<T>{c.re - p3r, 0}, Cx<T>{c.im - p4i, 0}));
        z = Sqr(Q(a, d)) + c;
    });
}

// 147 "Toverin #01": no Newton test; c1 = c scaled part by part by 0.01 P1 + 0.995,
// z scaled likewise by 0.01 P2 + 0.995; z' = Fn2(sinh(z) z) - Fn1(c1)^2
template <class T, bool Checked> int32_t K147(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const long double k1r = k0_01 * P.P1real + k0_995, k1i = k0_01 * P.P1imag + k0_995;
    const long double k2r = k0_01 * P.P2real + k0_995, k2i = k0_01 * P.P2imag + k0_995;
    return RunSkeleton<T, Checked, kNoNewtonNoFn1>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        Cx<T> c1{static_cast<T>(k1r * c.re), static_cast<T>(k1i * c.im)};
        z = {static_cast<T>(k2r * z.re), static_cast<T>(k2i * z.im)};
        const Cx<T> u = Fn(f2, Sinh(z) * z);
        ApplyFn(f1, c1);
        z = u - Sqr(c1);
    });
}

// 148 "Bexmoor 1": no Newton test; w = z^2; z' = Fn1((w + c) P1) / Fn2((w z + c + z c) P2)
template <class T, bool Checked> int32_t K148(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = P1<T>(P), p2 = P2<T>(P);
    return RunSkeleton<T, Checked, kNoNewtonNoFn1>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> w = Sqr(z);
        const Cx<T> n = Fn(f1, (w + c) * p1);
        const Cx<T> d = Fn(f2, (w * z + c + z * c) * p2);
        z = Q(n, d);
    });
}

} // namespace zr

// The family's dispatch: the kernel of `number`, or nullptr when the number is not in it.
template <class T, bool Checked> constexpr TKernelFunc<T> ZrFamilyKernel(int32_t number)
{
    using namespace zr;
    switch (number) {
    case 111: return &K111<T, Checked>;
    case 112: return &K112<T, Checked>;
    case 113: return &K113<T, Checked>;
    case 114: return &K114<T, Checked>;
    case 115: return &K115<T, Checked>;
    case 116: return &K116<T, Checked>;
    case 117: return &K117<T, Checked>;
    case 118: return &K118<T, Checked>;
    case 119: return &K119<T, Checked>;
    case 120: return &K120<T, Checked>;
    case 122: return &K122<T, Checked>;
    case 123: return &K123<T, Checked>;
    case 126: return &K126<T, Checked>;
    case 127: return &K127<T, Checked>;
    case 128: return &K128<T, Checked>;
    case 130: return &K130<T, Checked>;
    case 131: return &K131<T, Checked>;
    case 132: return &K132<T, Checked>;
    case 133: return &K133<T, Checked>;
    case 134: return &K134<T, Checked>;
    case 135: return &K135<T, Checked>;
    case 136: return &K136<T, Checked>;
    case 137: return &K137<T, Checked>;
    case 138: return &K138<T, Checked>;
    case 139: return &K139<T, Checked>;
    case 140: return &K140<T, Checked>;
    case 141: return &K141<T, Checked>;
    case 142: return &K142<T, Checked>;
    case 143: return &K143<T, Checked>;
    case 144: return &K144<T, Checked>;
    case 147: return &K147<T, Checked>;
    case 148: return &K148<T, Checked>;
    default: return nullptr;
    }
}
