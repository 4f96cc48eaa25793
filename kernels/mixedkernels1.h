#pragma once
// Kernels of the polynomial, second-register, rational and power/logarithm formulas:
// 17, 18, 19, 21, 25, 30, 33, 36, 37, 42, 44, 45, 51, 52, 58, 59, 60, 61, 64, 65, 66, 84, 85,
// 86 and 98. Each is the common skeleton with its own start and step; quotients carry DivEps,
// logarithms and powers SmallValue.
//
// Kept as stored pictures need them: 33's square root drops the sign of y, 44 uses the point
// before the inversion twice, 19 applies Fn1 to c (not to the power), 36 starts at 2/pixel,
// and the fixed escape limits 1000 (30) and 50 (61, 84, 85, 86).
#include <cmath>

#include "kernels/kernel.h"
#include "kernels/kernelparts.h"
#include "kernels/skeleton.h"

namespace mixed1 {

using kparts::Par;
using kparts::Q;
using kparts::Run;

template <class T> constexpr Cx<T> One() { return {1, 0}; }

// 17 "Super Mandel": z := z^2 + c + P1
template <class T, bool Checked> int32_t K17(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, true, true>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = Sqr(z) + c + p1; });
}

// 18 "Julia PNS": no seed; z := (y^2 - x^2 + P1real, 2 x y + P1imag)
template <class T, bool Checked> int32_t K18(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const T p1r = static_cast<T>(P.P1real), p1i = static_cast<T>(P.P1imag);
    KStart<T> s;
    if (!kparts::BeginNoSeed<T, Checked>(P, x, y, s))
        return kKernelFault;
    return kparts::Loop<T, Checked, true>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [=](Cx<T> &z, int32_t) {
        z = {z.im * z.im - z.re * z.re + p1r, 2 * z.re * z.im + p1i};
    });
}

// 30 "Polinomial: C*(Z*Z+P1)": escape above 1000; z := (z^2 + P1) c
template <class T, bool Checked> int32_t K30(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false, 1000>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = (Sqr(z) + p1) * c; });
}

// 33 "Polinomial set 1": r := |z|; q := (sqrt|(x + r)/2|, sqrt|(r - x)/2|) (the square root
// of z without the sign of y); v := Fn1(c z^3); z := (1 - c) q + v; c := c + P1
template <class T, bool Checked> int32_t K33(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const T r = std::sqrt(z.re * z.re + z.im * z.im);
        const Cx<T> q{std::sqrt(std::fabs((z.re + r) * T(0.5))), std::sqrt(std::fabs((r - z.re) * T(0.5)))};
        const Cx<T> v = Fn(f1, c * Cube(z));
        z = (One<T>() - c) * q + v;
        c = c + p1;
    });
}

// 51 "CubicFN by Stelgrove": z := Fn1((z - 1)^2 (z + 1)) - c P1 + P2
template <class T, bool Checked> int32_t K51(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Fn(f1, Sqr(z - One<T>()) * (z + One<T>())) - c * p1 + p2;
    });
}

// 60 "Pennard 2-02": A := 3 pixel^2 once (from the pixel even in Julia mode);
// f := Fn1(z); z := z^3 - A f + c
template <class T, bool Checked> int32_t K60(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, true, s))
        return kKernelFault;
    const Cx<T> c = s.c;
    const Cx<T> pz = Sqr(s.z0);
    const Cx<T> A{3 * pz.re, 3 * pz.im};
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> f = Fn(f1, z);
        z = Cube(z) - A * f + c;
    });
}

// 98 "Polinomial: Fn(t)*t+C": t := Fn1(z); u := Fn2(t); z := t u + c P1
template <class T, bool Checked> int32_t K98(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, z);
        const Cx<T> u = Fn(f2, t);
        z = t * u + c * p1;
    });
}

// 37 "Alt: xaxis": z := z^2 + c; c := P1 / z - Fn1(c)
template <class T, bool Checked> int32_t K37(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Sqr(z) + c;
        c = Q(p1, z) - Fn(f1, c);
    });
}

// 42 "XYaxis": no seed; Z1 := pixel, Z2 := P1; T := Z1; Z1 := Z1 z + Z2; Z2 := Fn1(z); z := T
template <class T, bool Checked> int32_t K42(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!kparts::BeginNoSeed<T, Checked>(P, x, y, s))
        return kKernelFault;
    const int32_t f1 = P.Function1;
    Cx<T> z1 = s.z0, z2 = Par<T>(P.P1real, P.P1imag);
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> t = z1;
        z1 = z1 * z + z2;
        z2 = Fn(f1, z);
        z = t;
    });
}

// 58 "Four": u := Fn2(z^3 - c); c := Fn1(z); z := u
template <class T, bool Checked> int32_t K58(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> u = Fn(f2, Cube(z) - c);
        c = Fn(f1, z);
        z = u;
    });
}

// 21 "Talis": z := z^2 / (z + P1) + c
template <class T, bool Checked> int32_t K21(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const float p1r = P.P1real, p1i = P.P1imag;
    const auto p1 = kparts::LoopPar<T>(p1r, p1i);
    return Run<T, Checked, false, true>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(Sqr(z), z + p1) + c; });
}

// 25 "Wendale variation": z := (z^2 / P1 + c)^2
template <class T, bool Checked> int32_t K25(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    return Run<T, Checked, false, false>(P, x, y, [p1](Cx<T> &z, Cx<T> &c, int32_t) { z = Sqr(Q(Sqr(z), p1) + c); });
}

// 44 "Braskow #011": no seed; p is the point before the inversion; A := p^2 once;
// C := A / z + Fn1(z); z := (p C)^2
template <class T, bool Checked> int32_t K44(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!kparts::BeginNoSeed<T, Checked>(P, x, y, s))
        return kKernelFault;
    const Cx<T> p{s.X, s.Y};
    const Cx<T> A = Sqr(p);
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> C = Q(A, z) + Fn(f1, z);
        z = Sqr(p * C);
    });
}

// 52 "Curfew variation": ic := 1 / c once; t := z + c + P1; q := Fn1(ic / (1 / t)); z := q t
template <class T, bool Checked> int32_t K52(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const Cx<T> c = s.c;
    const Cx<T> ic = kparts::Recip(c);
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return kparts::Loop<T, Checked, false>(P, s.z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        const Cx<T> t = z + c + p1;
        const Cx<T> q = Fn(f1, Q(ic, kparts::Recip(t)));
        z = q * t;
    });
}

// 59 "Polinomial set 4": a := (|x|, |y|); q := z^4; f := Fn1(z); z := a / q - f + c
template <class T, bool Checked> int32_t K59(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a{std::fabs(z.re), std::fabs(z.im)};
        const Cx<T> q = Sqr(Sqr(z));
        const Cx<T> f = Fn(f1, z);
        z = Q(a, q) - f + c;
    });
}

// 64 "Talis variation 2": z := (z^3 + P1) / (z^2 + P2) + c
template <class T, bool Checked> int32_t K64(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return Run<T, Checked, false, true>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(Cube(z) + p1, Sqr(z) + p2) + c; });
}

// 65 "Talis variation 3": t := Fn1(z) (Fn1 a second time); z := (z^4 + P1) / (z^2 - t + P2) + c
template <class T, bool Checked> int32_t K65(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, true>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> t = Fn(f1, z);
        const Cx<T> z2 = Sqr(z);
        z = Q(Sqr(z2) + p1, z2 - t + p2) + c;
    });
}

// 66 "Talis variation 1": z := (z^2 - z + P1) / (z + P2) + c
template <class T, bool Checked> int32_t K66(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag), p2 = Par<T>(P.P2real, P.P2imag);
    return Run<T, Checked, false, true>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(Sqr(z) - z + p1, z + p2) + c; });
}

// 84 "Brelox 2": escape above 50; z := z / Fn1(z) + c
template <class T, bool Checked> int32_t K84(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false, 50>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(z, Fn(f1, z)) + c; });
}

// 85 "Brelox 3": escape above 50; a := Fn1(z + P1); b := Fn2(z^2); z := a / b + c
template <class T, bool Checked> int32_t K85(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1, f2 = P.Function2;
    return Run<T, Checked, false, false, 50>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> a = Fn(f1, z + p1);
        const Cx<T> b = Fn(f2, Sqr(z));
        z = Q(a, b) + c;
    });
}

// 86 "Polinom G": escape above 50; z := P1 / Fn1(z^2) + c
template <class T, bool Checked> int32_t K86(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false, 50>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) { z = Q(p1, Fn(f1, Sqr(z))) + c; });
}

// 19 "Generalized Mandel": z := z^P1 + Fn1(c), c itself unchanged
template <class T, bool Checked> int32_t K19(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const Cx<T> p1 = Par<T>(P.P1real, P.P1imag);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, true, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        z = kparts::PowerSmall(z, p1) + Fn(f1, c);
    });
}

// 36 "Ajax: the Final Effort": z starts at q = 2 / pixel; in Mandelbrot mode c := q too;
// K := c^P1imag once; z := z^P1real K + c
template <class T, bool Checked> int32_t K36(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, false, s))
        return kKernelFault;
    const T d = s.z0.re * s.z0.re + s.z0.im * s.z0.im + KernelConst<T>::DivEps;
    const Cx<T> q{2 * s.z0.re / d, -2 * s.z0.im / d};
    const Cx<T> c = P.JulieSet ? s.c : q;
    const Cx<T> K = kparts::PowerSmall(c, Cx<T>{static_cast<T>(P.P1imag), 0});
    const Cx<T> e{static_cast<T>(P.P1real), 0};
    Cx<T> z0 = q;
    if constexpr (Checked) {
        if (FpFaultRaised())
            return kKernelFault; // element 0 is written; the loop never started
        kparts::FpFence(z0);
    }
    return kparts::Loop<T, Checked, false>(P, z0, kparts::BailOf<T>(P), P.FMethod, [&](Cx<T> &z, int32_t) {
        z = kparts::PowerSmall(z, e) * K + c;
    });
}

// 45 "Polinomial set 2": w := c z P1real; z := Fn1(z) + Log(w)
template <class T, bool Checked> int32_t K45(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const T p1r = static_cast<T>(P.P1real);
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false>(P, x, y, [=](Cx<T> &z, Cx<T> &c, int32_t) {
        const Cx<T> w = (c * z) * p1r;
        z = Fn(f1, z) + kparts::LogOf(w);
    });
}

// 61 "Brelox 1": escape above 50; z := Log(z) / Fn1(z) + c
template <class T, bool Checked> int32_t K61(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const int32_t f1 = P.Function1;
    return Run<T, Checked, false, false, 50>(P, x, y, [f1](Cx<T> &z, Cx<T> &c, int32_t) {
        z = Q(kparts::LogOf(z), Fn(f1, z)) + c;
    });
}

} // namespace mixed1

template <class T, bool Checked> constexpr TKernelFunc<T> Mixed1FamilyKernel(int32_t number)
{
    using namespace mixed1;
    switch (number) {
    case 17: return &K17<T, Checked>;
    case 18: return &K18<T, Checked>;
    case 19: return &K19<T, Checked>;
    case 21: return &K21<T, Checked>;
    case 25: return &K25<T, Checked>;
    case 30: return &K30<T, Checked>;
    case 33: return &K33<T, Checked>;
    case 36: return &K36<T, Checked>;
    case 37: return &K37<T, Checked>;
    case 42: return &K42<T, Checked>;
    case 44: return &K44<T, Checked>;
    case 45: return &K45<T, Checked>;
    case 51: return &K51<T, Checked>;
    case 52: return &K52<T, Checked>;
    case 58: return &K58<T, Checked>;
    case 59: return &K59<T, Checked>;
    case 60: return &K60<T, Checked>;
    case 61: return &K61<T, Checked>;
    case 64: return &K64<T, Checked>;
    case 65: return &K65<T, Checked>;
    case 66: return &K66<T, Checked>;
    case 84: return &K84<T, Checked>;
    case 85: return &K85<T, Checked>;
    case 86: return &K86<T, Checked>;
    case 98: return &K98<T, Checked>;
    default: return nullptr;
    }
}
