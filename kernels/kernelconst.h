#pragma once
// Per-precision constants of the kernels and filters, and the small math helpers they share.
// The three precision variants (float, double, long double) run the same steps and differ
// only in the constants of KernelConst<T>.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/numeric.h"

template <class T> struct KernelConst;

template <> struct KernelConst<float>
{
    static constexpr int PrecisionIndex = 0;
    static constexpr float ExpLimit = 32.0f;
    static constexpr float DivEps = 1e-10f;
    static constexpr float DivEps2 = 1e-10f;
    static constexpr float BigValue = 1e8f;
    static constexpr float SmallValue = 1e-8f;
    static constexpr bool OverflowStops = true; // the Newton kernels' overflow stops
};

template <> struct KernelConst<double>
{
    static constexpr int PrecisionIndex = 1;
    static constexpr double ExpLimit = 230.0;
    static constexpr double DivEps = 1e-25;
    static constexpr double DivEps2 = 1e-25;
    static constexpr double BigValue = 1e128;
    static constexpr double SmallValue = 1e-15;
    static constexpr bool OverflowStops = false;
};

template <> struct KernelConst<long double>
{
    static constexpr int PrecisionIndex = 2;
    static constexpr long double ExpLimit = 350.0L;
    static constexpr long double DivEps = 1e-25L;
    static constexpr long double DivEps2 = 1e-25L;
    static constexpr long double BigValue = std::numeric_limits<long double>::infinity();
    static constexpr long double SmallValue = 1e-15L;
    static constexpr bool OverflowStops = false;
};

// Constants shared by all variants (their types are fixed).
constexpr double kNewtonEps = 1e-24;          // convergence limit of the Newton test
constexpr double kZPrevStart = 1e12;          // start of the previous-z value (real part)
constexpr double kFuncClamp = 1e9;            // function selector clamp
constexpr long double kPowerLogFactor = 0.3678794411658997L; // complex power log factor

// Bounds an exponent argument to +-ExpLimit.
template <class T> inline T ClampExp(T t)
{
    constexpr T lim = KernelConst<T>::ExpLimit;
    if (t > lim)
        return lim;
    if (t < -lim)
        return -lim;
    return t;
}

// True when a sine/cosine argument has magnitude 2^63 or more (NaN is not: it propagates).
template <class T> inline bool TrigArgTooBig(T a) { return std::fabs(a) >= static_cast<T>(kTrigArgLimit); }

// Sine and cosine together; an argument of magnitude 2^63 or more gives 1 for both.
template <class T> inline void SinCos1(T a, T &s, T &c)
{
    if (TrigArgTooBig(a)) {
        s = 1;
        c = 1;
        return;
    }
    s = std::sin(a);
    c = std::cos(a);
}

// Sine / cosine where an argument of magnitude 2^63 or more gives 0.
template <class T> inline T Sin0(T a) { return TrigArgTooBig(a) ? T(0) : std::sin(a); }
template <class T> inline T Cos0(T a) { return TrigArgTooBig(a) ? T(0) : std::cos(a); }
// Sine / cosine where an argument of magnitude 2^63 or more gives 1.
template <class T> inline T Sin1(T a) { return TrigArgTooBig(a) ? T(1) : std::sin(a); }
template <class T> inline T Cos1(T a) { return TrigArgTooBig(a) ? T(1) : std::cos(a); }
