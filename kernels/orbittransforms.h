#pragma once
// The 16 orbit transforms of the colouring filter evaluator and the clamp that precedes them.
//
// Before a colouring filter looks at the orbit, every stored point 1..n is read in the working
// type T, each part clamped to +-BigValue (NaN becomes -BigValue), mapped by the transform the
// record's Transformer selects, and written back. Transformer 0 or any value outside 0..15
// writes the point back clamped and converted to T.
//
// e is the 32-bit float 1e-15 in every precision. sin and cos of an argument of magnitude
// 2^63 or more give 0. Where a transform's y' uses x', it is the new value.
#include <array>
#include <cmath>
#include <cstdint>

#include "kernels/formulaparams.h"
#include "kernels/kernelconst.h"

inline constexpr int kOrbitTransformCount = 16;

// The names of the transform list, index = Transformer. Three end with a blank.
inline constexpr std::array<const char *, kOrbitTransformCount> OrbitTransformNames = {
    "Normal",
    "Sin-Sin | Cos-Sin",
    "Sin+Sin | Cos+Sin",
    "ArcTan",
    "Sin*Sin | Cos*Sin",
    "Cos-Sin | Cos-Sin",
    "Cos+Sin | Cos+Sin",
    "ArcTan2",
    "ArcTan3",
    "Sin & Recip",
    "Sine stalks",
    "Ln stalks",
    "Sine vibration ",
    "Cosine vibration ",
    "Tangens vibration ",
    "Sin*Cos",
};

// The transform epsilon: a 32-bit float constant in all three precisions.
inline constexpr float kTransformEps = 1e-15f;

// Reads one stored orbit part in the working type, clamped to [-BigValue, BigValue]; NaN gives
// -BigValue. The clamp is made on the stored 80-bit value before the conversion, which gives
// the same result as converting first but cannot overflow the working type. The comparisons
// are the quiet ones, so a NaN part raises no floating-point fault.
template <class T> inline T ClampOrbitValue(long double v)
{
    constexpr T big = KernelConst<T>::BigValue;
    constexpr long double bigL = static_cast<long double>(big);
    if (std::isgreater(v, bigL))
        return big;
    if (!std::isgreaterequal(v, -bigL))
        return -big;
    return static_cast<T>(v);
}

// Transform K applied to the clamped point (x, y) in place.
template <int K, class T> inline void OrbitTransform(T &x, T &y)
{
    const T e = static_cast<T>(kTransformEps);
    if constexpr (K == 1) {
        const T nx = Sin0<T>(x - (Sin0<T>(y) + e)) + e;
        y = Cos0<T>(y - (Sin0<T>(nx) + e)) + e;
        x = nx;
    } else if constexpr (K == 2) {
        const T nx = Sin0<T>(Sin0<T>(y) + e + x) + e;
        y = Cos0<T>(Sin0<T>(nx) + e + y) + e;
        x = nx;
    } else if constexpr (K == 3) {
        const T nx = std::atan(y / (e + x)) + e;
        y = std::atan(nx / (e + y)) + e;
        x = nx;
    } else if constexpr (K == 4) {
        const T nx = Sin0<T>((Sin0<T>(y) + e) * x) + e;
        y = Cos0<T>((Sin0<T>(nx) + e) * y) + e;
        x = nx;
    } else if constexpr (K == 5) {
        const T nx = Cos0<T>(x - (Sin0<T>(y) + e)) + e;
        y = Cos0<T>(y - (Sin0<T>(x) + e)) + e;
        x = nx;
    } else if constexpr (K == 6) {
        const T nx = Cos0<T>(Sin0<T>(y) + e + x) + e;
        y = Cos0<T>(Sin0<T>(x) + e + y) + e;
        x = nx;
    } else if constexpr (K == 7) {
        const T nx = std::atan(y / (e + x)) + e;
        y = std::atan(x / (e + y)) + e;
        x = nx;
    } else if constexpr (K == 8) {
        const T nx = std::atan2(y, e + x) + e;
        y = std::atan2(x, e + y) + e;
        x = nx;
    } else if constexpr (K == 9) {
        const T d = std::fabs(Sin0<T>(x * x + y * y)) + e;
        x = x / d;
        y = y / d;
    } else if constexpr (K == 10) {
        const T d = std::sqrt(x * x + y * y) + e;
        x = Sin0<T>(x) / d;
        y = Sin0<T>(y) / d;
    } else if constexpr (K == 11) {
        const T d = std::log(std::fabs(x * x + y * y + e)) + e;
        x = std::log(std::fabs(x + e)) / d;
        y = std::log(std::fabs(y + e)) / d;
    } else if constexpr (K == 12) {
        x = Sin0<T>(x);
        y = Sin0<T>(y);
    } else if constexpr (K == 13) {
        x = Cos0<T>(x);
        y = Cos0<T>(y);
    } else if constexpr (K == 14) {
        x = Sin0<T>(x) / (std::fabs(Cos0<T>(x)) + e);
        y = Sin0<T>(y) / (std::fabs(Cos0<T>(y)) + e);
    } else if constexpr (K == 15) {
        x = Cos0<T>(x) * Sin0<T>(x);
        y = Cos0<T>(y) * Sin0<T>(y);
    }
    // K == 0 ("Normal") and anything else: unchanged.
}

// One point through transform `transformer` (0..15; other values change nothing).
template <class T> inline void ApplyOrbitTransform(int32_t transformer, T &x, T &y)
{
    switch (transformer) {
    case 1: OrbitTransform<1>(x, y); break;
    case 2: OrbitTransform<2>(x, y); break;
    case 3: OrbitTransform<3>(x, y); break;
    case 4: OrbitTransform<4>(x, y); break;
    case 5: OrbitTransform<5>(x, y); break;
    case 6: OrbitTransform<6>(x, y); break;
    case 7: OrbitTransform<7>(x, y); break;
    case 8: OrbitTransform<8>(x, y); break;
    case 9: OrbitTransform<9>(x, y); break;
    case 10: OrbitTransform<10>(x, y); break;
    case 11: OrbitTransform<11>(x, y); break;
    case 12: OrbitTransform<12>(x, y); break;
    case 13: OrbitTransform<13>(x, y); break;
    case 14: OrbitTransform<14>(x, y); break;
    case 15: OrbitTransform<15>(x, y); break;
    default: break;
    }
}

// Clamp, transform K and write back, for points 1..n.
template <int K, class T> inline void TransformOrbitPoints(TComplex *orbit, int32_t n)
{
    for (int32_t i = 1; i <= n; ++i) {
        T x = ClampOrbitValue<T>(orbit[i].real);
        T y = ClampOrbitValue<T>(orbit[i].imag);
        OrbitTransform<K>(x, y);
        orbit[i].real = x;
        orbit[i].imag = y;
    }
}

// The transform phase: points 1..n of the orbit clamped, transformed and written back as
// 80-bit values. Point 0 is never changed. The switch sits outside the loop.
template <class T> inline void TransformOrbit(TComplex *orbit, int32_t n, int32_t transformer)
{
    switch (transformer) {
    case 1: TransformOrbitPoints<1, T>(orbit, n); break;
    case 2: TransformOrbitPoints<2, T>(orbit, n); break;
    case 3: TransformOrbitPoints<3, T>(orbit, n); break;
    case 4: TransformOrbitPoints<4, T>(orbit, n); break;
    case 5: TransformOrbitPoints<5, T>(orbit, n); break;
    case 6: TransformOrbitPoints<6, T>(orbit, n); break;
    case 7: TransformOrbitPoints<7, T>(orbit, n); break;
    case 8: TransformOrbitPoints<8, T>(orbit, n); break;
    case 9: TransformOrbitPoints<9, T>(orbit, n); break;
    case 10: TransformOrbitPoints<10, T>(orbit, n); break;
    case 11: TransformOrbitPoints<11, T>(orbit, n); break;
    case 12: TransformOrbitPoints<12, T>(orbit, n); break;
    case 13: TransformOrbitPoints<13, T>(orbit, n); break;
    case 14: TransformOrbitPoints<14, T>(orbit, n); break;
    case 15: TransformOrbitPoints<15, T>(orbit, n); break;
    default: TransformOrbitPoints<0, T>(orbit, n); break;
    }
}
