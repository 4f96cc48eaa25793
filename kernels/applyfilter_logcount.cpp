// Log counting and Gaussian filters: 64, 85, 90..95, 97..106, 116, 117. They add up (or keep
// the largest of) a smooth function of every orbit point and leave channel values only.
// The area filters 95, 97 and 98 run a whole-orbit loop of their own with their own
// finishing; the others run in the per-point phase and share the frame's finishing.
#include "kernels/applyfilter.h"

namespace {


// The point magnitude a of area filter 95 (|x|), 97 (|y|) or 98 (x^2 + y^2).
template <int Filter, class T> inline T AreaMagnitude(T x, T y, T r2)
{
    if constexpr (Filter == 95)
        return std::fabs(x);
    else if constexpr (Filter == 97)
        return std::fabs(y);
    else
        return r2;
}

template <int Filter, class T> void AreaFilterRun(FilterFrame<T> &f)
{
    using G = FilterOut<T>;
    constexpr T divEps = KernelConst<T>::DivEps;
    constexpr T hi = static_cast<T>(1e15L); // the working type's 1e15, not the 32-bit bound
    const T c = Filter == 95 ? KernelConst<T>::SmallValue : static_cast<T>(kFilterTiny);
    const T a0 = AreaMagnitude<Filter, T>(f.X0, f.Y0, f.X0 * f.X0 + f.Y0 * f.Y0);
    const T den = a0 * a0 + c;

    double *V = f.P.FilterValues;
    double v0 = V[0], v1 = V[1];
    ForEachOrbitPoint(f, [&](int32_t, T x, T y, T r2) {
        T a = AreaMagnitude<Filter, T>(x, y, r2);
        if (a > hi)
            a = hi;
        else if (a < divEps)
            a = divEps;
        T L0 = std::fabs(a * a / den);
        T L1 = T(1) / L0;
        if (!(L0 > T(1)))
            L0 = T(1);
        if (!(L1 > T(1)))
            L1 = T(1);
        v0 = static_cast<double>(static_cast<G>(v0) + G(1) / (G(1) + LogTripleE<T>(static_cast<G>(L0))));
        v1 = static_cast<double>(static_cast<G>(v1) + G(1) / (G(1) + LogTripleE<T>(static_cast<G>(L1))));
    });

    // Finishing; n = 0 divides by zero (a fault, handled by ApplyFilter).
    const G n = static_cast<G>(f.N);
    const G tenth = static_cast<G>(0.1L);
    if constexpr (Filter == 98) {
        v0 = static_cast<double>((tenth * static_cast<G>(v0)) / n);
        v1 = static_cast<double>((tenth * static_cast<G>(v1)) / n);
    } else {
        v0 = static_cast<double>((static_cast<G>(v0) / n) * tenth);
        v1 = static_cast<double>((static_cast<G>(v1) / n) * tenth);
    }
    V[0] = v0;
    V[1] = v1;
    V[2] = static_cast<double>(
        (static_cast<G>(0.33L) * static_cast<G>(v0) + static_cast<G>(0.67L) * static_cast<G>(v1)) *
        static_cast<G>(0.5L));
}

// The other triple logarithms, in FilterOut<T> as gE:
//   g2(L)   = |log2|log2|log2(L + SmallValue)|||
//   g10(L)  = |log10|log10|log10(L + SmallValue)|||
//   g10n(L) = |log10|log10|log10(L)|||
//   gM(L)   = |log2|log2|log10(L + SmallValue)|||
enum class TripleLog { E, Two, Ten, TenNoSmall, Mixed };

template <TripleLog G, class T> inline FilterOut<T> Triple(FilterOut<T> L)
{
    using W = FilterOut<T>;
    const W sv = static_cast<W>(KernelConst<T>::SmallValue);
    if constexpr (G == TripleLog::E)
        return LogTripleE<T>(L);
    else if constexpr (G == TripleLog::Two)
        return std::fabs(std::log2(std::fabs(std::log2(std::fabs(std::log2(L + sv))))));
    else if constexpr (G == TripleLog::Ten)
        return std::fabs(std::log10(std::fabs(std::log10(std::fabs(std::log10(L + sv))))));
    else if constexpr (G == TripleLog::TenNoSmall)
        return std::fabs(std::log10(std::fabs(std::log10(std::fabs(std::log10(L))))));
    else
        return std::fabs(std::log2(std::fabs(std::log2(std::fabs(std::log10(L + sv))))));
}

template <int F> constexpr TripleLog TripleOf()
{
    switch (F) {
    case 92: case 93: return TripleLog::E;
    case 94: return TripleLog::Two;
    case 99: return TripleLog::TenNoSmall;
    case 100: return TripleLog::Ten;
    default: return TripleLog::Mixed; // 101..106
    }
}

// x raised to DivEps where |x| < DivEps.
template <class T> inline T Raise(T v)
{
    constexpr T de = KernelConst<T>::DivEps;
    return std::fabs(v) < de ? de : v;
}

// The two quantities L0, L1 of a per-point log counting filter at (x, y), before the floor.
template <int F, class T> inline void LogQuantities(T x, T y, T S, T &L0, T &L1)
{
    constexpr T sv = KernelConst<T>::SmallValue;
    constexpr T de = KernelConst<T>::DivEps;
    if constexpr (F == 92) {
        L0 = std::fabs(x * x - std::fabs(y - Cos0<T>(x)));
        L1 = std::fabs(y * y - std::fabs(x - Cos0<T>(y)));
        return;
    } else {
        x = Raise(x);
        y = Raise(y);
        if constexpr (F == 93) {
            L0 = x * x / (y * y);
            L1 = T(1) / (L0 + sv);
        } else if constexpr (F == 94) {
            L0 = std::fabs(x * x * x / (y * y * y));
            L1 = T(1) / (L0 + sv);
        } else if constexpr (F == 99) {
            const T a = x * x, b = y * y;
            L0 = std::fabs((a + b) / (std::fabs(a - b) + de));
            L1 = T(1) / (L0 + sv);
        } else if constexpr (F == 103) {
            L0 = std::fabs((T(1) - std::fabs(x) / S) / (T(1) - std::fabs(y) / S));
            L1 = T(1) / L0;
        } else if constexpr (F == 100) {
            L0 = std::fabs((Sin1<T>(x) + Sin1<T>(y)) / (Cos1<T>(x) + Cos1<T>(y)));
            L1 = T(1) / (L0 + sv);
        } else if constexpr (F == 101) {
            L0 = std::fabs(Sin1<T>(x) * Sin1<T>(y)) / (std::fabs(Cos1<T>(x) * Cos1<T>(y)) + de);
            L1 = T(1) / L0;
        } else if constexpr (F == 102) {
            const T sx = Sin1<T>(x), sy = Sin1<T>(y);
            L0 = sx * sx / (sy * sy);
            L1 = T(1) / L0;
        } else if constexpr (F == 104) {
            const T a = x * x, b = y * y;
            L0 = std::fabs((Cos0<T>(b) + a) / (Cos0<T>(a) + b));
            L1 = T(1) / L0;
        } else if constexpr (F == 105) {
            const T a = x * x, b = y * y;
            L0 = std::fabs((Sin0<T>(b) + a) / (Sin0<T>(a) + b));
            L1 = T(1) / L0;
        } else if constexpr (F == 106) {
            const T A = std::fabs(T(2) * x), B = std::fabs(T(2) * y);
            const T k = static_cast<T>(0.2L);
            L0 = std::fabs(k * A * A - Sin1<T>(B) * Cos1<T>(A)) /
                 (std::fabs(k * B * B - Sin1<T>(A) * Cos1<T>(B)) + de);
            L1 = T(1) / L0;
        }
    }
}

// Per-point log counting: V0 += 1/(1 + g(L0)), V1 += 1/(1 + g(L1)). The floor at 1 (and
// filter 99's 1 + SmallValue) is applied in FilterOut<T>, where the triple logarithm runs.
template <int F, class T> void LogCountRun(FilterFrame<T> &f)
{
    using G = FilterOut<T>;
    constexpr TripleLog g = TripleOf<F>();
    const T S = f.S;
    double *V = f.P.FilterValues;
    double v0 = V[0], v1 = V[1];
    ForEachOrbitPoint(f, [&](int32_t, T x, T y, T) {
        T q0, q1;
        LogQuantities<F>(x, y, S, q0, q1);
        G L0 = static_cast<G>(q0), L1 = static_cast<G>(q1);
        if constexpr (F == 99) {
            const G floor = G(1) + static_cast<G>(KernelConst<T>::SmallValue);
            if (!(L0 > G(1)))
                L0 = floor;
            if (!(L1 > G(1)))
                L1 = floor;
        } else if constexpr (F != 92) {
            if (!(L0 > G(1)))
                L0 = G(1);
            if (!(L1 > G(1)))
                L1 = G(1);
        }
        v0 = static_cast<double>(static_cast<G>(v0) + G(1) / (G(1) + Triple<g, T>(L0)));
        v1 = static_cast<double>(static_cast<G>(v1) + G(1) / (G(1) + Triple<g, T>(L1)));
    });
    V[0] = v0;
    V[1] = v1;
}

// Gaussian filters: each point but the last is mapped by a small rule and the largest
// distance of the result from the nearest integer is kept.
template <int F, class T> void GaussianRun(FilterFrame<T> &f)
{
    using W = FilterOut<T>;
    constexpr T sv = KernelConst<T>::SmallValue;
    const T cap = T(100);
    const T scale = f.S;
    const T least = static_cast<T>(0.001L);
    double *V = f.P.FilterValues;
    double v0 = V[0], v1 = V[1];
    const auto keep = [&](T d, double &v) {
        if constexpr (F != 64 && F != 85) {
            if (!(d > least))
                return;
        }
        if (static_cast<W>(d) > static_cast<W>(v))
            v = static_cast<double>(d);
    };
    ForEachOrbitPointBeforeLast(f, [&](int32_t, T x, T y, T) {
        T a = std::fabs(x), b = std::fabs(y);
        if (a > cap)
            a = cap;
        if (b > cap)
            b = cap;
        T na, nb;
        if constexpr (F == 64 || F == 85) {
            na = a * a - b;
            nb = b * b - na;
        } else if constexpr (F == 90) {
            na = a * a - Sin0<T>(b);
            nb = b * b - Sin0<T>(na);
        } else if constexpr (F == 91) {
            na = a * a * a - std::fabs(Cos0<T>(b));
            nb = b * b * b - std::fabs(Cos0<T>(na));
        } else if constexpr (F == 116) {
            na = a - std::fabs(std::atan(b / (a * a + b * b + sv)));
            nb = b - std::fabs(std::atan(na / (na * na + b * b + sv)));
        } else {
            na = a - std::fabs(Sin0<T>(b) * b);
            nb = b - std::fabs(Sin0<T>(na) * na);
        }
        T d0 = (std::rint(na) + sv - na) * T(10) * scale;
        T d1 = (std::rint(nb) + sv - nb) * T(10) * scale;
        if constexpr (F != 64) {
            d0 = std::fabs(d0);
            d1 = std::fabs(d1);
        }
        keep(d0, v0);
        keep(d1, v1);
    });
    V[0] = v0;
    V[1] = v1;
}

} // namespace

bool LogCountFilterBuilt(int32_t filter)
{
    return FilterFamilyOf(filter) == FilterFamily::LogCount;
}

template <class T> void LogCountFilterPoints(FilterFrame<T> &f)
{
    switch (f.Filter) {
    case 92: LogCountRun<92>(f); break;
    case 93: LogCountRun<93>(f); break;
    case 94: LogCountRun<94>(f); break;
    case 99: LogCountRun<99>(f); break;
    case 100: LogCountRun<100>(f); break;
    case 101: LogCountRun<101>(f); break;
    case 102: LogCountRun<102>(f); break;
    case 103: LogCountRun<103>(f); break;
    case 104: LogCountRun<104>(f); break;
    case 105: LogCountRun<105>(f); break;
    case 106: LogCountRun<106>(f); break;
    case 64: GaussianRun<64>(f); break;
    case 85: GaussianRun<85>(f); break;
    case 90: GaussianRun<90>(f); break;
    case 91: GaussianRun<91>(f); break;
    case 116: GaussianRun<116>(f); break;
    case 117: GaussianRun<117>(f); break;
    default: break;
    }
}

// Area filters: per point the magnitude a (95: |x|, 97: |y|, 98: x^2 + y^2) and its
// reference a0 from point 0; a clamped to [DivEps, 1e15]; L0 = |a^2 / (a0^2 + c)| with
// c = SmallValue for 95 and 1e-20 for 97 and 98, L1 = 1/L0, both floored at 1;
// V0 += 1/(1 + gE(L0)), V1 += 1/(1 + gE(L1)). Then V0, V1 := 0.1 V / n and
// V2 := (0.33 V0 + 0.67 V1) / 2.
template <class T> void AreaFilter(FilterFrame<T> &f)
{
    switch (f.Filter) {
    case 95: AreaFilterRun<95>(f); break;
    case 97: AreaFilterRun<97>(f); break;
    case 98: AreaFilterRun<98>(f); break;
    default: break;
    }
}

template void LogCountFilterPoints<float>(FilterFrame<float> &);
template void LogCountFilterPoints<double>(FilterFrame<double> &);
template void LogCountFilterPoints<long double>(FilterFrame<long double> &);
template void AreaFilter<float>(FilterFrame<float> &);
template void AreaFilter<double>(FilterFrame<double> &);
template void AreaFilter<long double>(FilterFrame<long double> &);
