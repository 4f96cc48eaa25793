#pragma once
// Kernels of the Mandelbrot-style, Phoenix, non-linear and tangent families:
// formulas 0 (and 16), 1-13, 20, 34, 35, 39, 40, 46, 47, 48, 67, 71, 90, 95, 96, 145, 146.
// Each kernel is the common skeleton (kernels/skeleton.h) with its own start and step.
#include "kernels/kernel.h"
#include "kernels/skeleton.h"

namespace mandel {

template <class T> inline Cx<T> Par(float re, float im) { return {static_cast<T>(re), static_cast<T>(im)}; }

// 0, 16: z := z^2 + c
template <class T, bool Checked> int32_t K0(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) {
        z = {z.re * z.re - z.im * z.im + c.re, 2 * z.re * z.im + c.im};
    });
}

// 1: z := z^3 + c
template <class T, bool Checked> int32_t K1(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = Cube(z) + c; });
}

// 2: s := z^2; z := s^2 + c
template <class T, bool Checked> int32_t K2(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = Sqr(Sqr(z)) + c; });
}

// 3: s := z^2; q := s^2; z := q z + c
template <class T, bool Checked> int32_t K3(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> q = Sqr(Sqr(z));
        z = q * z + c;
    });
}

// 4: s := z^2; q := s^2; z := q^2 + c
template <class T, bool Checked> int32_t K4(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = Sqr(Sqr(Sqr(z))) + c; });
}

// 5: Fn2 on c, no Fn1 on z; t := Fn1(z^2); z := z^3 + t + c
template <class T, bool Checked> int32_t K5(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return RunSkeleton<T, Checked, kTestsOnlyFn2>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, Sqr(z));
        z = Cube(z) + t + c;
    });
}

// 6: no Fn2 on c; t := Fn2(z^2); z := z^3 + 2z + t + c
template <class T, bool Checked> int32_t K6(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [f2](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f2, Sqr(z));
        z = Cube(z) + Cx<T>{2 * z.re, 2 * z.im} + t + c;
    });
}

// 7: z := z^2 + z + c
template <class T, bool Checked> int32_t K7(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kStandard>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = Sqr(z) + z + c; });
}

// 8: z := z^2 + (X, Y) + c, with the point as passed (not inverted)
template <class T, bool Checked> int32_t K8(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, true, s))
        return kKernelFault;
    const Cx<T> pt{s.X, s.Y};
    const Cx<T> c = s.c;
    return KernelLoop<T, Checked, kStandard>(P, s.z0, [&](Cx<T> &z, int32_t) { z = Sqr(z) + pt + c; });
}

// 9 "Spider": w := z0; z := z^2 + w + c; w := w/2 + Fn2(z); w := Fn1(w)
template <class T, bool Checked> int32_t K9(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> c = s.c;
    Cx<T> w = s.z0;
    return KernelLoop<T, Checked, kTestsOnly>(P, s.z0, [&](Cx<T> &z, int32_t) {
        z = Sqr(z) + w + c;
        w = Cx<T>{w.re / 2, w.im / 2} + Fn(f2, z);
        ApplyFn(f1, w);
    });
}

// 10 "BarnsleyM1"
template <class T, bool Checked> int32_t K10(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [f1, f2](Cx<T> &z, Cx<T> &c, int32_t) {
        if (z.re > 0)
            z.re = z.re - 1;
        else
            z.re = z.re + 1;
        if (z.re > 0) {
            if (f1 != 0)
                FuncDisp(f1, z);
            else if (f2 != 0)
                FuncDisp(f2, z);
        }
        z = z * c;
    });
}

// 11 "Sierpinski"
template <class T, bool Checked> int32_t K11(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [](Cx<T> &z, Cx<T> &, int32_t) {
        if (z.im > T(0.5))
            z = {2 * z.re, 2 * z.im - 1};
        else if (z.re > T(0.5))
            z = {2 * z.re - 1, 2 * z.im};
        else
            z = {2 * z.re, 2 * z.im};
    });
}

// 12 "Manowar": w := z0; t := z; z := z^2 + w + c; w := Fn1(t)
template <class T, bool Checked> int32_t K12(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const int32_t f1 = P.Function1;
    const Cx<T> c = s.c;
    Cx<T> w = s.z0;
    return KernelLoop<T, Checked, kTestsOnly>(P, s.z0, [&](Cx<T> &z, int32_t) {
        const Cx<T> t = z;
        z = Sqr(z) + w + c;
        w = Fn(f1, t);
    });
}

// tan z = sin z / cos z with the denominator |cos z|^2 + 1e-18 (an 80-bit constant).
template <class T> inline Cx<T> TanOf(Cx<T> z)
{
    T E, F, s, co;
    cfn::ExpHalves(z.im, E, F);
    SinCos1(z.re, s, co);
    const Cx<T> sn{(E + F) * s, (E - F) * co};
    const Cx<T> cs{(E + F) * co, (F - E) * s};
    const long double d = static_cast<long double>(cs.re * cs.re + cs.im * cs.im) + 1e-18L;
    return {static_cast<T>((sn.re * cs.re + sn.im * cs.im) / d),
            static_cast<T>((sn.im * cs.re - sn.re * cs.im) / d)};
}

// 13 "Tangent": z := z tan(z) + c
template <class T, bool Checked> int32_t K13(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = z * TanOf(z) + c; });
}

// 20 "Quartic phoenix": the plane shifted by +1 in the real direction; escape above 1000.
template <class T, bool Checked> int32_t K20(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const T X = x, Y = y;
    Cx<T> z0;
    if (P.Inverted) {
        const T d = (X + 1) * (X + 1) + Y * Y + KernelConst<T>::DivEps;
        z0 = {X / d, Y / d};
    } else {
        z0 = {X + 1, Y};
    }
    Cx<T> c = z0;
    if (P.JulieSet)
        c = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
    }
    StoreOrbit(P.OrbitBuffer, 0, X, Y);
    const int32_t f1 = P.Function1;
    Cx<T> w{};
    return KernelLoop<T, Checked, k1000NoNewton>(P, z0, [&](Cx<T> &z, int32_t) {
        const Cx<T> a = Sqr(z) - Cx<T>{z.re / 2, z.im / 2} + c;
        const Cx<T> b = Sqr(a) - Cx<T>{w.re / 2, w.im / 2} + c;
        w = Fn(f1, a);
        z = b;
    });
}

// 34 "Mandel variation 1": t := Fn2(z P1); z := z^2 P2 - t - c
template <class T, bool Checked> int32_t K34(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f2, z * p1);
        z = Sqr(z) * p2 - t - c;
    });
}

// 35 "Flipped Mandelbrot": z := z^2 + c; c := (ci, cr); c := Fn2(c)
template <class T, bool Checked> int32_t K35(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f2 = P.Function2;
    return RunSkeleton<T, Checked, kNoFn2>(P, x, y, [f2](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + c;
        c = {c.im, c.re};
        ApplyFn(f2, c);
    });
}

// 39 "Mandel variation 2": z := z^2 - Fn1(c); c := c^2 - Fn2(z)
template <class T, bool Checked> int32_t K39(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [f1, f2](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) - Fn(f1, c);
        c = Sqr(c) - Fn(f2, z);
    });
}

// 40 "Mandel variation 3": z := z^3 - Fn1(c); c := c^3 - Fn2(z)
template <class T, bool Checked> int32_t K40(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [f1, f2](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Cube(z) - Fn(f1, c);
        c = Cube(c) - Fn(f2, z);
    });
}

// 46 "Mandel variation 4": s := z^2 + Fn1(c); z := (si, sr); c := Fn2(c); c := c P1 + z
template <class T, bool Checked> int32_t K46(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> s = Sqr(z) + Fn(f1, c);
        z = {s.im, s.re};
        ApplyFn(f2, c);
        c = c * p1 + z;
    });
}

// 47 "Cube Mandel variation": z := z^3 + c; c := Fn2(c); c := c P1 + Fn1(z)
template <class T, bool Checked> int32_t K47(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Cube(z) + c;
        ApplyFn(f2, c);
        c = c * p1 + Fn(f1, z);
    });
}

// 48 "Mandel variation 5": w := 0; z := z^2 + w; w := Fn2(c - Fn1(z)); c := c P1
template <class T, bool Checked> int32_t K48(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    Cx<T> w{};
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=, &w](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + w;
        w = Fn(f2, c - Fn(f1, z));
        c = c * p1;
    });
}

// 67 "Mandel/Talis": z := z^2 + Fn1(c); c := c^2 / (c + P1) + Fn2(z)
template <class T, bool Checked> int32_t K67(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + Fn(f1, c);
        c = Div(Sqr(c), c + p1, KernelConst<T>::DivEps) + Fn(f2, z);
    });
}

// 71 "Phoenix II": the new imaginary part uses the new real part.
template <class T, bool Checked> int32_t K71(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    Cx<T> w{};
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [f1, &w](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, z);
        z.re = z.re * z.re - z.im * z.im + c.re + c.im * w.re;
        z.im = 2 * z.re * z.im + c.im * w.im;
        w = t;
    });
}

// 90 "Four Mandel variation": everything after the tests runs under a fault guard; a fault
// there ends the pixel as escaped at the current iteration.
template <class T, bool Checked> int32_t K90(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const T p1r = static_cast<T>(P.P1real);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t i) -> int32_t {
        if constexpr (Checked) {
            if (FpFaultRaised())
                return kKernelFault;
        }
        const Cx<T> d = Fn(f2, c);
        ApplyFn(f1, z);
        const Cx<T> s = Sqr(z);
        const long double den = static_cast<long double>(d.re * d.re + d.im * d.im) + 1e-18L;
        const Cx<T> u{static_cast<T>((s.re * d.re + s.im * d.im) / den) + p1r,
                      static_cast<T>((s.im * d.re - s.re * d.im) / den)};
        z = Sqr(u) + c;
        if constexpr (Checked) {
            if (FpFaultRaised()) {
                FpClearFaults();
                return i;
            }
        }
        return 0;
    });
}

// z^P with the scaled logarithm of the complex power, SmallValue in the logarithm.
template <class T> inline Cx<T> PowerSmall(Cx<T> z, Cx<T> p)
{
    CPowerEps(z.re, z.im, p.re, p.im, KernelConst<T>::SmallValue);
    return z;
}

// 95 "Generalized Phoenix 1": escape above 1000, c unused; z_new := z^P1 + P2 z + P3 w; w := z
template <class T, bool Checked> int32_t K95(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag),
                p3 = Par<T>(P.P3real, P.P3imag);
    Cx<T> w{};
    return RunSkeleton<T, Checked, k1000NoNewtonFn1>(P, x, y, [=, &w](Cx<T> &z, Cx<T> &, int32_t) {
        const Cx<T> zn = PowerSmall(z, p1) + p2 * z + p3 * w;
        w = z;
        z = zn;
    });
}

// 96 "Generalized Phoenix 2": z_new := z^P1 + P3 z^P2 + c w; w := z
template <class T, bool Checked> int32_t K96(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag),
                p3 = Par<T>(P.P3real, P.P3imag);
    Cx<T> w{};
    return RunSkeleton<T, Checked, k1000NoNewtonFn1>(P, x, y, [=, &w](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> zn = PowerSmall(z, p1) + p3 * PowerSmall(z, p2) + c * w;
        w = z;
        z = zn;
    });
}

// 145 "Z^4 + Z^3 + Z^2 + C": s := z^2; a := Fn1(P1 w^2); w := z^3 + c; b := Fn2(P2 w);
// z := a + b + P3 s + c
template <class T, bool Checked> int32_t K145(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag),
                p3 = Par<T>(P.P3real, P.P3imag);
    Cx<T> w{};
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=, &w](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> s = Sqr(z);
        const Cx<T> a = Fn(f1, p1 * Sqr(w));
        w = Cube(z) + c;
        const Cx<T> b = Fn(f2, p2 * w);
        z = a + b + p3 * s + c;
    });
}

// 146 "(z*z)^(c*c)": z := CPower(Fn1(z^2 + P1), Fn2(c^2 + P2))
template <class T, bool Checked> int32_t K146(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return RunSkeleton<T, Checked, kTestsOnly>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        Cx<T> a = Fn(f1, Sqr(z) + p1);
        const Cx<T> b = Fn(f2, Sqr(c) + p2);
        CPower(a.re, a.im, b.re, b.im);
        z = a;
    });
}

} // namespace mandel

// The family's dispatch: the kernel of `number`, or nullptr when the number is not in it.
template <class T, bool Checked> constexpr TKernelFunc<T> MandelFamilyKernel(int32_t number)
{
    using namespace mandel;
    switch (number) {
    case 0: case 16: return &K0<T, Checked>;
    case 1: return &K1<T, Checked>;
    case 2: return &K2<T, Checked>;
    case 3: return &K3<T, Checked>;
    case 4: return &K4<T, Checked>;
    case 5: return &K5<T, Checked>;
    case 6: return &K6<T, Checked>;
    case 7: return &K7<T, Checked>;
    case 8: return &K8<T, Checked>;
    case 9: return &K9<T, Checked>;
    case 10: return &K10<T, Checked>;
    case 11: return &K11<T, Checked>;
    case 12: return &K12<T, Checked>;
    case 13: return &K13<T, Checked>;
    case 20: return &K20<T, Checked>;
    case 34: return &K34<T, Checked>;
    case 35: return &K35<T, Checked>;
    case 39: return &K39<T, Checked>;
    case 40: return &K40<T, Checked>;
    case 46: return &K46<T, Checked>;
    case 47: return &K47<T, Checked>;
    case 48: return &K48<T, Checked>;
    case 67: return &K67<T, Checked>;
    case 71: return &K71<T, Checked>;
    case 90: return &K90<T, Checked>;
    case 95: return &K95<T, Checked>;
    case 96: return &K96<T, Checked>;
    case 145: return &K145<T, Checked>;
    case 146: return &K146<T, Checked>;
    default: return nullptr;
    }
}
