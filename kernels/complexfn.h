#pragma once
// The complex function library behind the function selectors (codes 0..41), the selector
// dispatcher FuncDisp and the complex power CPower, in each kernel precision.
//
// Every function works in place on (x, y). Exponent arguments are bounded by ExpLimit,
// squared moduli in denominators get DivEps, and sine/cosine of arguments of magnitude 2^63
// or more are both taken as 1. Some results are deliberately not the textbook function
// (CCeil truncates, CCotanh depends on y only, CCosh uses cosh in both parts, the selector
// clamp always gives +1e9, CPower's logarithm is scaled): stored parameter files rely on them.
#include <cmath>
#include <cstdint>

#include "kernels/cx.h"
#include "kernels/kernelconst.h"
#include "platform/numeric.h"

namespace cfn {

// E = exp(t)/2 and F = 0.25/E for the bounded t: cosh t = E + F, sinh t = E - F.
template <class T> inline void ExpHalves(T t, T &E, T &F)
{
    E = std::exp(ClampExp(t)) / 2;
    F = T(0.25) / E;
}

// Principal square root |w|^(1/2) (cos(t/2), sin(t/2)), t = atan2(b, a).
template <class T> inline void SqrtOf(T a, T b, T &u, T &v)
{
    const T r = std::sqrt(std::sqrt(a * a + b * b));
    const T t = std::atan2(b, a);
    T s, c;
    SinCos1(t / 2, s, c);
    u = r * c;
    v = r * s;
}

template <class T> inline T LnHalf(T u, T v) { return std::log(u * u + v * v + KernelConst<T>::DivEps) / 2; }

} // namespace cfn

template <class T> inline void CIdent(T &, T &) {}

template <class T> inline void CCos(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(y, E, F);
    SinCos1(x, s, c);
    x = c * (E + F);
    y = -s * (E - F);
}

template <class T> inline void CTan(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(2 * y, E, F);
    SinCos1(2 * x, s, c);
    T d = c + (E + F);
    if (d == 0)
        d = KernelConst<T>::DivEps;
    x = s / d;
    y = (E - F) / d;
}

template <class T> inline void CTanh(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(2 * x, E, F);
    SinCos1(2 * y, s, c);
    T d = (E + F) + c;
    if (d == 0)
        d = KernelConst<T>::DivEps;
    x = (E - F) / d;
    y = s / d;
}

template <class T> inline void CCotan(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(2 * y, E, F);
    SinCos1(2 * x, s, c);
    T d = (E + F) - c;
    if (d == 0)
        d = KernelConst<T>::DivEps;
    x = s / d;
    y = -(E - F) / d;
}

// Both parts depend on y alone.
template <class T> inline void CCotanh(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(2 * y, E, F);
    SinCos1(2 * y, s, c);
    T d = (E + F) - c;
    if (d == 0)
        d = KernelConst<T>::DivEps;
    x = (E - F) / d;
    y = -s / d;
}

template <class T> inline void CFlip(T &x, T &y)
{
    const T t = x;
    x = y;
    y = t;
}

template <class T> inline void CConj(T &, T &y) { y = -y; }

template <class T> inline void CZero(T &x, T &y)
{
    x = 0;
    y = 0;
}

template <class T> inline void CASin(T &x, T &y)
{
    T sr, si;
    cfn::SqrtOf<T>(1 - x * x + y * y, -2 * x * y, sr, si);
    const T u = sr - y, v = si + x;
    x = std::atan2(v, u);
    y = -cfn::LnHalf(u, v);
}

template <class T> inline void CASinh(T &x, T &y)
{
    T sr, si;
    cfn::SqrtOf<T>(x * x - y * y + 1, 2 * x * y, sr, si);
    const T u = x + sr, v = y + si;
    x = cfn::LnHalf(u, v);
    y = std::atan2(v, u);
}

template <class T> inline void CACos(T &x, T &y)
{
    T sr, si;
    cfn::SqrtOf<T>(x * x - y * y - 1, 2 * x * y, sr, si);
    const T u = x + sr, v = y + si;
    x = std::atan2(v, u);
    y = -cfn::LnHalf(u, v);
}

template <class T> inline void CACosh(T &x, T &y)
{
    T sr, si;
    cfn::SqrtOf<T>(x * x - y * y - 1, 2 * x * y, sr, si);
    const T u = x + sr, v = y + si;
    x = cfn::LnHalf(u, v);
    y = std::atan2(v, u);
}

namespace cfn {
// (A + iB) / (C + iD) with the denominator |C + iD|^2 + DivEps.
template <class T> inline void Quot(T A, T B, T C, T D, T &p, T &q)
{
    const T n = C * C + D * D + KernelConst<T>::DivEps;
    p = (A * C + B * D) / n;
    q = (B * C - A * D) / n;
}
} // namespace cfn

template <class T> inline void CATan(T &x, T &y)
{
    T p, q;
    cfn::Quot<T>(1 + y, -x, 1 - y, x, p, q);
    x = -std::atan2(q, p) / 2;
    y = std::log(p * p + q * q + KernelConst<T>::DivEps) / 4;
}

template <class T> inline void CATanh(T &x, T &y)
{
    T p, q;
    cfn::Quot<T>(1 + x, y, 1 - x, -y, p, q);
    x = std::log(p * p + q * q + KernelConst<T>::DivEps) / 4;
    y = std::atan2(q, p) / 2;
}

template <class T> inline void CCabs(T &x, T &y)
{
    x = std::sqrt(x * x + y * y);
    y = 0;
}

template <class T> inline void CAbs(T &x, T &) { x = std::fabs(x); }

template <class T> inline void CSqrt(T &x, T &y)
{
    T u, v;
    cfn::SqrtOf(x, y, u, v);
    x = u;
    y = v;
}

// The rounding functions pass through a 32-bit integer (the selector clamp keeps the parts
// inside its range).
template <class T> inline void CFloor(T &x, T &y)
{
    x = static_cast<T>(TruncToInt32(std::floor(x)));
    y = static_cast<T>(TruncToInt32(std::floor(y)));
}

// Truncates toward zero, exactly like CTrunc.
template <class T> inline void CCeil(T &x, T &y)
{
    x = static_cast<T>(TruncToInt32(x));
    y = static_cast<T>(TruncToInt32(y));
}

template <class T> inline void CTrunc(T &x, T &y)
{
    x = static_cast<T>(TruncToInt32(x));
    y = static_cast<T>(TruncToInt32(y));
}

template <class T> inline void CRound(T &x, T &y)
{
    x = static_cast<T>(RoundToInt32(x));
    y = static_cast<T>(RoundToInt32(y));
}

template <class T> inline void COne(T &x, T &y)
{
    x = 1;
    y = 0;
}

template <class T> inline void CSin(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(y, E, F);
    SinCos1(x, s, c);
    x = s * (E + F);
    y = c * (E - F);
}

// The cosine of the conjugate.
template <class T> inline void CCosxx(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(y, E, F);
    SinCos1(x, s, c);
    x = c * (E + F);
    y = s * (E - F);
}

template <class T> inline void CSinh(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(x, E, F);
    SinCos1(y, s, c);
    x = (E - F) * c;
    y = (E + F) * s;
}

// cosh in both parts (not the true hyperbolic cosine; that is CCosh2).
template <class T> inline void CCosh(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(x, E, F);
    SinCos1(y, s, c);
    x = (E + F) * c;
    y = (E + F) * s;
}

template <class T> inline void CExp(T &x, T &y)
{
    const T e = std::exp(ClampExp(x));
    T s, c;
    SinCos1(y, s, c);
    x = e * c;
    y = e * s;
}

template <class T> inline void CLog(T &x, T &y)
{
    const T r = cfn::LnHalf(x, y);
    y = std::atan2(y, x);
    x = r;
}

template <class T> inline void CSqr(T &x, T &y)
{
    const T r = x * x - y * y;
    y = 2 * x * y;
    x = r;
}

template <class T> inline void CRecip(T &x, T &y)
{
    const T d = x * x + y * y + KernelConst<T>::DivEps;
    x = x / d;
    y = -y / d;
}

template <class T> inline void CTriple(T &x, T &y)
{
    const T x2 = x * x, y2 = y * y;
    const T r = x * (x2 - 3 * y2);
    y = y * (3 * x2 - y2);
    x = r;
}

template <class T> inline void CFour(T &x, T &y)
{
    CSqr(x, y);
    CSqr(x, y);
}

template <class T> inline void CSqrRecip(T &x, T &y)
{
    CSqr(x, y);
    CRecip(x, y);
}

template <class T> inline void CTripRecip(T &x, T &y)
{
    CTriple(x, y);
    CRecip(x, y);
}

template <class T> inline void CFourRecip(T &x, T &y)
{
    CFour(x, y);
    CRecip(x, y);
}

template <class T> inline void CSinZZ(T &x, T &y)
{
    CSqr(x, y);
    CSin(x, y);
}

template <class T> inline void CCosZZ(T &x, T &y)
{
    CSqr(x, y);
    CCos(x, y);
}

template <class T> inline void CReal(T &, T &y) { y = 0; }

template <class T> inline void CImag(T &x, T &y)
{
    x = y;
    y = 0;
}

template <class T> inline void CAbs2(T &x, T &y)
{
    x = std::fabs(x);
    y = std::fabs(y);
}

// The true hyperbolic cosine.
template <class T> inline void CCosh2(T &x, T &y)
{
    T E, F, s, c;
    cfn::ExpHalves(x, E, F);
    SinCos1(y, s, c);
    x = (E + F) * c;
    y = (E - F) * s;
}

namespace cfn {
// The selector clamp: a part above 1e9 in magnitude becomes +1e9, whatever its sign.
template <class T> inline void SelectorClamp(T &x, T &y)
{
    constexpr T lim = static_cast<T>(kFuncClamp);
    if (std::fabs(x) > lim)
        x = lim;
    if (std::fabs(y) > lim)
        y = lim;
}
} // namespace cfn

// Applies selector `code` to (x, y) in place; codes outside 0..41 apply only the clamps.
template <class T> void FuncDisp(int32_t code, T &x, T &y)
{
    cfn::SelectorClamp(x, y);
    switch (code) {
    case 0: CIdent(x, y); break;
    case 1: CCos(x, y); break;
    case 2: CTan(x, y); break;
    case 3: CTanh(x, y); break;
    case 4: CCotan(x, y); break;
    case 5: CCotanh(x, y); break;
    case 6: CFlip(x, y); break;
    case 7: CConj(x, y); break;
    case 8: CZero(x, y); break;
    case 9: CASin(x, y); break;
    case 10: CASinh(x, y); break;
    case 11: CACos(x, y); break;
    case 12: CACosh(x, y); break;
    case 13: CATan(x, y); break;
    case 14: CATanh(x, y); break;
    case 15: CCabs(x, y); break;
    case 16: CAbs(x, y); break;
    case 17: CSqrt(x, y); break;
    case 18: CFloor(x, y); break;
    case 19: CCeil(x, y); break;
    case 20: CTrunc(x, y); break;
    case 21: CRound(x, y); break;
    case 22: COne(x, y); break;
    case 23: CSin(x, y); break;
    case 24: CCosxx(x, y); break;
    case 25: CSinh(x, y); break;
    case 26: CCosh(x, y); break;
    case 27: CExp(x, y); break;
    case 28: CLog(x, y); break;
    case 29: CSqr(x, y); break;
    case 30: CRecip(x, y); break;
    case 31: CTriple(x, y); break;
    case 32: CFour(x, y); break;
    case 33: CSqrRecip(x, y); break;
    case 34: CTripRecip(x, y); break;
    case 35: CFourRecip(x, y); break;
    case 36: CSinZZ(x, y); break;
    case 37: CCosZZ(x, y); break;
    case 38: CReal(x, y); break;
    case 39: CImag(x, y); break;
    case 40: CAbs2(x, y); break;
    case 41: CCosh2(x, y); break;
    default: break;
    }
    cfn::SelectorClamp(x, y);
}

template <class T> inline void FuncDisp(int32_t code, Cx<T> &v) { FuncDisp(code, v.re, v.im); }

// Fn(v): applies the selector only when its code is not 0 (no call at all for 0).
template <class T> inline void ApplyFn(int32_t code, Cx<T> &v)
{
    if (code != 0)
        FuncDisp(code, v.re, v.im);
}
template <class T> inline Cx<T> Fn(int32_t code, Cx<T> v)
{
    ApplyFn(code, v);
    return v;
}

// z^p for the complex exponent p = a + ib, computed as exp(p (L, t)) with
// L = log2(|z|^2 + eps) * 0.3678794411658997 (not ln|z|) and t = atan2(y, x); the exponent is
// formed in 80-bit arithmetic and its real part bounded by ExpLimit. CPower uses eps = DivEps;
// a few kernels use SmallValue.
template <class T> inline void CPowerEps(T &x, T &y, T a, T b, T eps)
{
    const long double L = std::log2(static_cast<long double>(x * x + y * y + eps)) * kPowerLogFactor;
    const long double t = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
    long double u = L * a - t * b;
    const long double v = t * a + L * b;
    constexpr long double lim = KernelConst<T>::ExpLimit;
    if (u > lim)
        u = lim;
    else if (u < -lim)
        u = -lim;
    const long double e = std::exp(u);
    long double s, c;
    SinCos1(v, s, c);
    x = static_cast<T>(e * c);
    y = static_cast<T>(e * s);
}

template <class T> inline void CPower(T &x, T &y, T a, T b) { CPowerEps(x, y, a, b, KernelConst<T>::DivEps); }

// The selector lists' items, in code order (four of them end in a blank, as the lists show them).
inline constexpr const char *FunctionSelectorNames[42] = {
    "CIdent",   "CCos",       "CTan",       "CTanh",      "CCotan",    "CCotanh", "CFlip",
    "CConj",    "CZero",      "CASin",      "CASinh",     "CACos",     "CACosh",  "CATan",
    "CATanh",   "CCabs",      "CAbs",       "CSqrt",      "CFloor",    "CCeil",   "CTrunc",
    "CRound",   "COne ",      "CSin",       "CCosxx ",    "CSinh",     "CCosh",   "CExp",
    "CLog ",    "CSqr",       "CRecip ",    "CTriple",    "CFour",     "CSqrRecip", "CTripRecip",
    "CFourRecip", "CSin(Z*Z)", "CCos(Z*Z)", "CReal",      "CImag",     "CAbs2",   "CCosh2",
};
