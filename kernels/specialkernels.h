#pragma once
// Kernels of the numbers above the built-in range:
//   1000  the constructor formula: a weighted sum of eleven fixed terms
//   3000  the user formula: one call per pixel into the compiled user library
//   3100  the plug-in formula: one call per pixel into the plug-in library's _formula
#include <algorithm>
#include <cfenv>
#include <cstring>

#include "kernels/formulaguard.h"
#include "kernels/kernel.h"
#include "kernels/pluginlink.h"
#include "kernels/skeleton.h"

// The export `Formula` of a compiled formula-3000 library (x86-64 System V, as the Pascal
// compiler passes the generated signature): var parameters and const records by address,
// const Extended by value, Boolean as one byte, Single in a vector register.
using TUserFormulaFunc = int32_t (*)(long double *x, long double *y, long double *cr, long double *ci,
                                     long double p1r, long double p1i, long double p2r, long double p2i,
                                     long double p3r, long double p3i, long double p4r, long double p4i,
                                     TComplex *cA1, TComplex *cA2, TComplex *cA3, TComplex *cA4,
                                     const TComplex *CPixel, bool Julia, bool FMethod, void *pDim,
                                     int32_t MaxIter, float BailOut, int32_t *cDim, int32_t Fn1, int32_t Fn2);

// Iteration limit handed to a plug-in library.
constexpr int32_t kPluginMaxIterCap = 1000;
// The `Param` value handed to the plug-in library.
constexpr double kPluginParam = 0.05;

namespace special {

// ---- 1000: constructor formula -----------------------------------------------------------

template <class T> inline Cx<T> Recip(Cx<T> z)
{
    const T n = z.re * z.re + z.im * z.im + KernelConst<T>::DivEps;
    return {z.re / n, -z.im / n};
}

// e^(clamped re) (cos im, sin im), the sine and cosine giving 0 out of their range.
template <class T> inline Cx<T> ExpTerm(Cx<T> w)
{
    const T e = std::exp(ClampExp(w.re));
    return {e * Cos0(w.im), e * Sin0(w.im)};
}

// The exp(1/z) term. A floating-point fault inside it ends the term: `ok` becomes false and the
// fault flags are as they were before the term.
template <class T> inline Cx<T> GuardedExpRecip(Cx<T> z, bool &ok)
{
    if (KernelFaultsMasked()) {
        ok = true;
        return ExpTerm(Recip(z));
    }
    fexcept_t before;
    std::fegetexceptflag(&before, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    const Cx<T> v = ExpTerm(Recip(z));
    ok = !FpFaultRaised();
    std::fesetexceptflag(&before, FE_ALL_EXCEPT);
    return v;
}

template <class T> inline void AddTerm(Cx<T> &t, float weight, Cx<T> term)
{
    const T w = static_cast<T>(weight);
    t = {t.re + w * term.re, t.im + w * term.im};
}

template <class T, bool Checked> int32_t K1000(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y)
{
    const TFormulaParams &Q = P;
    Cx<T> s{};
    if (P.JulieSet)
        s = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    KStart<T> st;
    if (!KernelBegin<T, Checked>(P, x, y, false, st))
        return kKernelFault;
    const Cx<T> p = st.z0;
    return KernelLoop<T, Checked, kTestsOnly>(P, st.z0, [&](Cx<T> &z, int32_t) {
        Cx<T> t = s;
        if (Q.ConstructorA1 != 0)
            AddTerm(t, Q.ConstructorA1, p);
        if (Q.ConstructorB1 != 0)
            AddTerm(t, Q.ConstructorB1, z);
        const Cx<T> z2 = Sqr(z);
        if (Q.ConstructorC1 != 0)
            AddTerm(t, Q.ConstructorC1, z2);
        if (Q.ConstructorD1 != 0)
            AddTerm(t, Q.ConstructorD1, Cube(z));
        if (Q.ConstructorE1 != 0)
            AddTerm(t, Q.ConstructorE1, Sqr(z2));
        if (Q.ConstructorF1 != 0)
            AddTerm(t, Q.ConstructorF1, Recip(z));
        if (Q.ConstructorG1 != 0) {
            const T m = (z.re * z.re + z.im * z.im) * (z.re * z.re + z.im * z.im) + KernelConst<T>::DivEps;
            AddTerm(t, Q.ConstructorG1, Cx<T>{(z.re * z.re - z.im * z.im) / m, -2 * z.re * z.im / m});
        }
        if (Q.ConstructorH1 != 0) {
            const T r = std::sqrt(z.re * z.re + z.im * z.im);
            AddTerm(t, Q.ConstructorH1,
                    Cx<T>{std::sqrt(std::fabs((r + z.re) / 2)), std::sqrt(std::fabs((r - z.re) / 2))});
        }
        if (Q.ConstructorI1 != 0)
            AddTerm(t, Q.ConstructorI1, ExpTerm(z));
        if (Q.ConstructorJ1 != 0) {
            const T E = std::exp(ClampExp(z.im)) / 2;
            const T F = T(0.25) / E;
            AddTerm(t, Q.ConstructorJ1, Cx<T>{Sin0(z.re) * (E + F), Cos0(z.re) * (E - F)});
        }
        if (Q.ConstructorK1 != 0) {
            bool ok = true;
            const Cx<T> term = GuardedExpRecip(z, ok);
            if (ok)
                AddTerm(t, Q.ConstructorK1, term);
        }
        z = t;
    });
}

// ---- 3000: user formula ------------------------------------------------------------------

// The point, widened and inverted in 80-bit arithmetic with the variant's DivEps.
template <class T> int32_t UserFormula(TFormulaParams &P, long double X, long double Y)
{
    // Zero as bytes: +0.0 is all zero bits, and integer stores cost far less than the x87
    // stores that value initialisation of long double compiles to.
    TComplex cA[4];
    std::memset(static_cast<void *>(cA), 0, sizeof cA);
    const TComplex pixel{X, Y};
    long double x = X, y = Y;
    if (P.Inverted) {
        const long double d = x * x + y * y + static_cast<long double>(KernelConst<T>::DivEps);
        x = x / d;
        y = y / d;
    }
    long double cr = x, ci = y;
    if (P.JulieSet) {
        cr = P.PJreal;
        ci = P.PJimag;
    }
    StoreOrbit(P.OrbitBuffer, 0, X, Y);
    const auto entry = reinterpret_cast<TUserFormulaFunc>(P.UserFormulaEntry);
    if (!entry)
        return 0;
    // The library writes orbit elements up to the limit it gets: never past the buffer.
    const int32_t limit = KernelIterLimit(P);
    if (limit <= 0)
        return 0;
    const bool checkFaults = !KernelFaultsMasked();
    // The fault flags are normally clear between pixels: reading them costs far less than
    // clearing them, which is only needed when one is up.
    if (checkFaults && FpFaultRaised())
        FpClearFaults();
    int32_t result = 0;
    const bool finished = CallGuarded([&] {
        result = entry(&x, &y, &cr, &ci, P.P1real, P.P1imag, P.P2real, P.P2imag, P.P3real, P.P3imag,
                       P.P4real, P.P4imag, &cA[0], &cA[1], &cA[2], &cA[3], &pixel, P.JulieSet, P.FMethod,
                       P.OrbitBuffer, limit, P.BailOut, &P.Iteration, P.Function1, P.Function2);
    });
    if (!finished)
        result = 0;
    if (checkFaults && FpFaultRaised()) {
        FpClearFaults();
        result = 0;
    }
    if (P.Iteration > limit)
        P.Iteration = limit;
    if (result < 0 || result > limit)
        result = 0;
    return result;
}

// ---- 3100: plug-in formula ---------------------------------------------------------------

inline int32_t PluginIndexFor(int32_t stNumber) { return (stNumber >= 0 && stNumber <= 11) ? stNumber : stNumber + 6; }

template <class T, bool Checked> int32_t K3100(TFormulaParams &P, KernelArg<T> xa, KernelArg<T> ya)
{
    T x = xa, y = ya;
    if (P.Inverted) {
        const T d = x * x + y * y + KernelConst<T>::DivEps;
        x = x / d;
        y = y / d;
    }
    Cx<T> z{x, y};
    Cx<T> c = z;
    if (P.JulieSet)
        c = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    if (P.Function1 != 0)
        FuncDisp(P.Function1, z);
    if (P.Function2 != 0)
        FuncDisp(P.Function2, c);
    if (!KernelFaultsMasked() && FpFaultRaised())
        return Checked ? kKernelFault : 0;
    StoreOrbit(P.OrbitBuffer, 0, z.re, z.im);

    const TPluginFormulaProc proc = PluginFormulaProc.load(std::memory_order_relaxed);
    if (!proc)
        return 0;
    const int32_t cap = std::clamp<int32_t>(P.MaxIter, 0, kPluginMaxIterCap);
    // Indexes 0 .. cap + 1 (the library writes entries 1 .. Count, Count up to cap + 1).
    double re[kPluginMaxIterCap + 2], im[kPluginMaxIterCap + 2];
    TPluginFormulaData d;
    std::memset(&d, 0, sizeof d);
    d.CRe = static_cast<double>(c.re);
    d.CIm = static_cast<double>(c.im);
    d.ZRe = static_cast<double>(z.re);
    d.ZIm = static_cast<double>(z.im);
    d.Count = 0;
    d.OrbitRe = re;
    d.OrbitIm = im;
    d.Bailout = RoundToInt32(static_cast<long double>(P.BailOut));
    d.MaxIter = cap;
    d.Param = kPluginParam;
    d.Invert = 0;
    d.Index = PluginIndexFor(P.ST_Number);

    const bool checkFaults = !KernelFaultsMasked();
    // The fault flags are normally clear between pixels: reading them costs far less than
    // clearing them, which is only needed when one is up.
    if (checkFaults && FpFaultRaised())
        FpClearFaults();
    proc(&d);
    const bool fault = checkFaults && FpFaultRaised();
    if (checkFaults)
        FpClearFaults();

    // Count as the library left it, clamped before anything is read: to the entries the
    // library may write (1 .. cap + 1) and to the orbit buffer.
    int32_t n = d.Count;
    const int32_t most = std::min<int32_t>(cap + 1, P.OrbitCapacity - 1);
    if (n < 0)
        n = 0;
    if (n > most)
        n = most;
    for (int32_t i = 1; i <= n; ++i)
        StoreOrbit(P.OrbitBuffer, i, re[i], im[i]);
    if (fault) {
        P.Iteration = 0;
        return 0;
    }
    P.Iteration = n;
    return d.Count >= cap ? 0 : n;
}

} // namespace special

template <class T, bool Checked> constexpr TKernelFunc<T> SpecialFamilyKernel(int32_t number)
{
    switch (number) {
    case 1000: return &special::K1000<T, Checked>;
    case 3100: return &special::K3100<T, Checked>;
    default: return nullptr;
    }
}

template <class T, bool Checked>
constexpr int32_t (*SpecialWideKernel(int32_t number))(TFormulaParams &, long double, long double)
{
    return number == 3000 ? &special::UserFormula<T> : nullptr;
}
