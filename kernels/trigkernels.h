#pragma once
// Kernels whose step holds a sine, cosine or hyperbolic function of a complex value:
// formulas 22, 23, 26, 27, 28, 29, 31, 32, 38, 41, 43, 49, 50, 53, 54, 55, 56, 72 and 75.
// The functions are computed inline (kparts::SinOf and friends), not through the selectors.
//
// Kept as stored pictures need them: 31 clamps Im s in place, 53 computes Im z from the new
// Re z, 75 holds two squared moduli as 32-bit floats, 32's c becomes 1 / (50 t), 54-56 apply
// Fn1 once to c, 43's start sine gives 0 for huge arguments, and the fixed escape limits 1000
// and 100. Formulas 26, 49 and 50 divide without a guard constant.
#include <cmath>

#include "kernels/kernel.h"
#include "kernels/kernelparts.h"
#include "kernels/skeleton.h"

namespace trig {

using kparts::CosOf;
using kparts::CoshOf;
using kparts::Par;
using kparts::Q;
using kparts::QBare;
using kparts::Run;
using kparts::SinhOf;
using kparts::SinOf;

// 22 "Sinus and Cosinus": C := Fn2(cos c) once; escape above 1000; z := Fn1(sin z) C
template <class T, bool Checked> int32_t K22(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const int32_t f1 = P.Function1;
    const Cx<T> C = Fn(P.Function2, CosOf(s.c));
    return kparts::Loop<T, Checked, false>(P, s.z0, T(1000), P.FMethod, [&](Cx<T> &z, int32_t) { z = Fn(f1, SinOf(z)) * C; });
}

// 27 "Polinomial: Sin(Z)*C": escape above 1000; z := sin(z P1) c
template <class T, bool Checked> int32_t K27(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false, 1000>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = SinOf(z * p1) * c; });
}

// 28 "Polinomial: Sin(Z*C)": escape above 1000; z := sin(z P1 c)
template <class T, bool Checked> int32_t K28(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false, 1000>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = SinOf(z * p1 * c); });
}

// 29 "Polinomial: Sin(Z*Z)*C": escape above 1000; z := sin(z^2) c
template <class T, bool Checked> int32_t K29(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return Run<T, Checked, false, false, 1000>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = SinOf(Sqr(z)) * c; });
}

// 31 "C*(Z*Z*Sin(Z*Z)+P1)": escape above 1000; s := Fn1(z^2) with Im s clamped to
// +-ExpLimit in place; z := (s sin s + P1) c
template <class T, bool Checked> int32_t K31(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false, 1000>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        Cx<T> s = Fn(f1, Sqr(z));
        s.im = ClampExp(s.im);
        z = (s * SinOf(s) + p1) * c;
    });
}

// 72 "Polinomial: Cos(Z)*C": escape above 1000; z := cos(z P1) c
template <class T, bool Checked> int32_t K72(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false, 1000>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = CosOf(z * p1) * c; });
}

// 23 "Wendale 14": S := sin(z^2); f := Fn1(z); w := S f 0.5; z := w^2 + c
template <class T, bool Checked> int32_t K23(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> S = SinOf(Sqr(z));
        const Cx<T> f = Fn(f1, z);
        const Cx<T> w = (S * f) * T(0.5);
        z = Sqr(w) + c;
    });
}

// 26 "Wendale variation": t := Fn1(z); a := z^2 / P1real + t (no guard); z := sin a + c
template <class T, bool Checked> int32_t K26(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const T p1r = static_cast<T>(P.P1real);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, z);
        const Cx<T> z2 = Sqr(z);
        const Cx<T> a = Cx<T>{z2.re / p1r, z2.im / p1r} + t;
        z = SinOf(a) + c;
    });
}

// 50 "Crentura variation": r := 1 / z^2 (no guard); t := r c + c + P1; u := sin t + P2;
// z := u Fn1(t)
template <class T, bool Checked> int32_t K50(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> b = Sqr(z);
        const T n = b.re * b.re + b.im * b.im;
        const Cx<T> r{b.re / n, -b.im / n};
        const Cx<T> t = r * c + c + p1;
        const Cx<T> u = SinOf(t) + p2;
        z = u * Fn(f1, t);
    });
}

// 38 "Bessel 1": escape above 100; z := (sin z / z) c
template <class T, bool Checked> int32_t K38(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    return Run<T, Checked, false, false, 100>(P, x, y, [](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(SinOf(z), z) * c; });
}

// 41 (no catalogue entry): z := (sin z / P1) c
template <class T, bool Checked> int32_t K41(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(SinOf(z), p1) * c; });
}

// 43 "Braskow #002": c := sin c once (sine and cosine of Re c 0 for huge arguments);
// t := z^2 + c; z := Fn1(t) t / c
template <class T, bool Checked> int32_t K43(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    T E, F;
    kparts::Halves(s.c.im, E, F);
    const Cx<T> c{Sin0(s.c.re) * (E + F), Cos0(s.c.re) * (E - F)};
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> t = Sqr(z) + c;
        z = Q(Fn(f1, t) * t, c);
    });
}

// 53 "Braskow #104 (var)": X := sin c once; z starts at P1 / pixel with Im z computed from the
// new Re z; t := Fn1(z^2 + X); z := t P2 / X
template <class T, bool Checked> int32_t K53(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const Cx<T> X = SinOf(s.c);
    const T p1r = static_cast<T>(P.P1real), p1i = static_cast<T>(P.P1imag);
    const T n = s.z0.re * s.z0.re + s.z0.im * s.z0.im + KernelConst<T>::DivEps;
    Cx<T> z0;
    z0.re = (p1r * s.z0.re + p1i * s.z0.im) / n;
    z0.im = (p1i * z0.re - p1r * s.z0.im) / n;
    const Cx<T> p2 = Par<T>(P.P2real, P.P2imag);
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> t = Fn(f1, Sqr(z) + X);
        z = Q(t * p2, X);
    });
}

// 54-56 "Braskow #105a/b/c": c := Fn1(c) once; z := sin(c / g(z)) with g = sinh, sin or conj
template <class T, bool Checked, int G> int32_t K54to56(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const Cx<T> c = Fn(P.Function1, s.c);
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        Cx<T> g;
        if constexpr (G == 54)
            g = SinhOf(z);
        else if constexpr (G == 55)
            g = SinOf(z);
        else
            g = Conj(z);
        z = SinOf(Q(c, g));
    });
}

// 75 "Cos(Z)/(Z*Z)+1/C": the inversion's squared modulus and d = norm(c) + DivEps are 32-bit
// floats; R := conj(p) / d once (p the point before the inversion); escape above 1000;
// k := cos z; f := Fn1(z); z := k / f^2 + R
template <class T, bool Checked> int32_t K75(TFormulaParams &P, KernelArg<T> xa, KernelArg<T> ya)
{
    const T X = xa, Y = ya;
    T x = X, y = Y;
    if (P.Inverted) {
        const float d = static_cast<float>(x * x + y * y + KernelConst<T>::DivEps);
        x = x / static_cast<T>(d);
        y = y / static_cast<T>(d);
    }
    const Cx<T> z0{x, y};
    Cx<T> c = z0;
    if (P.JulieSet)
        c = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    const float dc = static_cast<float>(c.re * c.re + c.im * c.im + KernelConst<T>::DivEps);
    Cx<T> R{X / static_cast<T>(dc), -Y / static_cast<T>(dc)};
    Cx<T> zs = z0;
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
        kparts::FpFence(R);
        kparts::FpFence(zs);
    }
    StoreOrbit(P.OrbitBuffer, 0, X, Y);
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, zs, T(1000), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> k = CosOf(z);
        const Cx<T> f = Fn(f1, z);
        z = Q(k, Sqr(f)) + R;
    });
}

// 32 "Polinomial set 3": escape above 1000; t := Fn1(z); z := sin t - c; c := 1 / (50 t),
// written 2 conj(u) / (norm(u) + DivEps) with u = 100 t
template <class T, bool Checked> int32_t K32(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false, 1000>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, z);
        z = SinOf(t) - c;
        const Cx<T> u{100 * t.re, 100 * t.im};
        const T d = u.re * u.re + u.im * u.im + KernelConst<T>::DivEps;
        c = {2 * u.re / d, -2 * u.im / d};
    });
}

// 49 "Cosh(inv/Z)": inv := conj(p) / norm(pixel) + P1 once (no guard); z := cosh(inv / z) + c
// (no guard)
template <class T, bool Checked> int32_t K49(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const T d0 = s.z0.re * s.z0.re + s.z0.im * s.z0.im;
    Cx<T> inv{s.X / d0 + static_cast<T>(P.P1real), -s.Y / d0 + static_cast<T>(P.P1imag)};
    Cx<T> z0 = s.z0;
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault;
        kparts::FpFence(inv);
        kparts::FpFence(z0);
    }
    const Cx<T> c = s.c;
    return kparts::Loop<T, Checked, false>(P, z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        z = CoshOf(QBare(inv, z)) + c;
    });
}

} // namespace trig

template <class T, bool Checked> constexpr TKernelFunc<T> TrigFamilyKernel(int32_t number)
{
    using namespace trig;
    switch (number) {
    case 22: return &K22<T, Checked>;
    case 23: return &K23<T, Checked>;
    case 26: return &K26<T, Checked>;
    case 27: return &K27<T, Checked>;
    case 28: return &K28<T, Checked>;
    case 29: return &K29<T, Checked>;
    case 31: return &K31<T, Checked>;
    case 32: return &K32<T, Checked>;
    case 38: return &K38<T, Checked>;
    case 41: return &K41<T, Checked>;
    case 43: return &K43<T, Checked>;
    case 49: return &K49<T, Checked>;
    case 50: return &K50<T, Checked>;
    case 53: return &K53<T, Checked>;
    case 54: return &K54to56<T, Checked, 54>;
    case 55: return &K54to56<T, Checked, 55>;
    case 56: return &K54to56<T, Checked, 56>;
    case 72: return &K72<T, Checked>;
    case 75: return &K75<T, Checked>;
    default: return nullptr;
    }
}
