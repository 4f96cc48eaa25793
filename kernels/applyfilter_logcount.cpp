// Log counting and Gaussian filters: 64, 85, 90..95, 97..106, 116, 117. They add up (or keep
// the largest of) a smooth function of every orbit point and leave channel values only.
// The area filters 95, 97 and 98 run a whole-orbit loop of their own with their own
// finishing; the others run in the per-point phase and share the frame's finishing.
#include "kernels/applyfilter.h"

namespace {

// gE(L) = |ln|ln|ln(L + SmallValue)|||.
//
// Evaluated in FilterOut<T> (double for the 32-bit copy): L is floored at 1 before it gets
// here, and 1 + 1e-8 is 1 in a 32-bit float, so the inner logarithm would be ln 1 = 0 and the
// middle one ln 0, a division-by-zero fault that would drop the values of every pixel.
template <class T> inline FilterOut<T> LogTripleE(FilterOut<T> L)
{
    using G = FilterOut<T>;
    const G sv = static_cast<G>(KernelConst<T>::SmallValue);
    return std::fabs(std::log(std::fabs(std::log(std::fabs(std::log(L + sv))))));
}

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

} // namespace

bool LogCountFilterBuilt(int32_t filter)
{
    return filter == 95 || filter == 97 || filter == 98;
}

template <class T> void LogCountFilterPoints(FilterFrame<T> &f)
{
    switch (f.Filter) {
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
