// Orbit counting, angle and weight filters: 62, 63, 65..68, 81..84, 86..89, 96, 107, 108,
// all in the per-point phase. They combine the closeness of every orbit point into the
// values of channels 0 and 1; filter 96 also counts and has a finishing step of its own.
//
// Orbit counting: two quantities q0, q1 per point, each updating its channel value by the
// filter's rule (S = the filter limit):
//   D: q < S    gives V := V/(2 - q/S)
//   H: q < 2 S  gives V := V/(2 - 0.5 q/S)
//   R: q < S    gives V := 1/(2 - q/S)
//   L: q < S    gives V := 1 - q/S
// No count is written. The values stay in locals and are stored back as 64-bit floats after
// every step (rules D and H divide the stored value).
#include "kernels/applyfilter.h"

#include <array>
#include <utility>

namespace {

enum class CountRule { D, H, R, L };

template <int F> constexpr CountRule RuleOf()
{
    switch (F) {
    case 81: case 82: case 83: case 107: case 108: return CountRule::R;
    case 84: return CountRule::L;
    case 86: case 87: return CountRule::H;
    default: return CountRule::D; // 62, 63, 65, 66, 88, 89
    }
}

// x clamped to +-1e15, the bound held as a 32-bit float.
template <class T> inline T Clamp15(T v)
{
    constexpr T hi = static_cast<T>(kFilterClamp);
    if (v > hi)
        return hi;
    if (v < -hi)
        return -hi;
    return v;
}

constexpr long double kPi = 3.141592653589793L;

// The two quantities of an orbit counting filter at (x, y).
template <int F, class T> inline void CountQuantities(T x, T y, T &q0, T &q1)
{
    if constexpr (F == 66 || F == 83) {
        x = Clamp15(x);
        y = Clamp15(y);
    }
    const T a = x * x, b = y * y;
    const T ax = std::fabs(x), ay = std::fabs(y);
    if constexpr (F == 62) {
        q0 = std::fabs(T(2) * a - b - Sin1<T>(b * b));
        q1 = std::fabs(T(2) * b - a - Sin1<T>(a * a));
    } else if constexpr (F == 63) {
        q0 = std::fabs(a - std::fabs(ay - Cos0<T>(ax)));
        q1 = std::fabs(b - std::fabs(ax - Cos0<T>(ay)));
    } else if constexpr (F == 65) {
        q0 = std::fabs(ay - Cos0<T>(ax));
        q1 = std::fabs(ax - Cos0<T>(ay));
    } else if constexpr (F == 66) {
        q0 = std::fabs(a - std::fabs(Sin1<T>(ay) - Cos1<T>(ax)));
        q1 = std::fabs(b - std::fabs(Sin1<T>(ax) - Cos1<T>(ay)));
    } else if constexpr (F == 81) {
        const T s = std::sqrt(ay) * ax;
        q0 = std::fabs(s - Sin0<T>(ay));
        q1 = std::fabs(s - Sin0<T>(ax));
    } else if constexpr (F == 82) {
        const T A = Clamp15(T(2) * ax), B = Clamp15(T(2) * ay);
        q0 = std::fabs(A * A / T(4) - Sin1<T>(B) * Cos1<T>(A));
        q1 = std::fabs(B * B / T(4) - Sin1<T>(A) * Cos1<T>(B));
    } else if constexpr (F == 83) {
        q0 = std::fabs(a - std::fabs(Sin1<T>(ay) + Cos1<T>(ax)));
        q1 = std::fabs(b - std::fabs(Sin1<T>(ax) + Cos1<T>(ay)));
    } else if constexpr (F == 84) {
        q0 = std::fabs(T(2) * Sin0<T>(ax) - ay - Cos0<T>(T(2) * ax));
        q1 = std::fabs(T(2) * Sin0<T>(ay) - ax - Cos0<T>(T(2) * ay));
    } else if constexpr (F == 86) {
        q0 = std::fabs(Sin0<T>(b * b) + a - b);
        q1 = std::fabs(Sin0<T>(a * a) + b - a);
    } else if constexpr (F == 87) {
        q0 = std::fabs(b + T(2) * Sin0<T>(a) - Cos0<T>(b * b));
        q1 = std::fabs(a + T(2) * Sin0<T>(b) - Cos0<T>(a * a));
    } else if constexpr (F == 88) {
        q0 = std::fabs(std::fabs(Sin0<T>(b / T(2)) * Cos0<T>(b)) + a - Sin0<T>(b));
        q1 = std::fabs(std::fabs(Sin0<T>(a / T(2)) * Cos0<T>(a)) + b - Sin0<T>(a));
    } else if constexpr (F == 89) {
        q0 = std::fabs(std::fabs(Sin0<T>(b)) + a - b);
        q1 = std::fabs(std::fabs(Sin0<T>(a)) + b - a);
    } else if constexpr (F == 107 || F == 108) {
        constexpr T pi = static_cast<T>(kPi);
        const T A = Clamp15(pi * ax), B = Clamp15(pi * ay);
        if constexpr (F == 107) {
            q0 = std::fabs(A * A / T(4) - std::fabs(Sin1<T>(B) * Cos1<T>(A)));
            q1 = std::fabs(B * B / T(4) - std::fabs(Sin1<T>(A) * Cos1<T>(B)));
        } else {
            q0 = std::fabs(A * A / T(4) - std::fabs(Sin1<T>(B) - Cos1<T>(A)));
            q1 = std::fabs(B * B / T(4) - std::fabs(Sin1<T>(A) - Cos1<T>(B)));
        }
    }
}

// One rule step on the stored value v.
template <CountRule R, class T> inline void CountStep(T q, T S, T S2, double &v)
{
    using W = FilterOut<T>;
    if constexpr (R == CountRule::D) {
        if (q < S)
            v = static_cast<double>(static_cast<W>(v) / static_cast<W>(T(2) - q / S));
    } else if constexpr (R == CountRule::H) {
        if (q < S2)
            v = static_cast<double>(static_cast<W>(v) / static_cast<W>(T(2) - static_cast<T>(0.5L) * q / S));
    } else if constexpr (R == CountRule::R) {
        if (q < S)
            v = static_cast<double>(T(1) / (T(2) - q / S));
    } else {
        if (q < S)
            v = static_cast<double>(T(1) - q / S);
    }
}

template <int F, class T> void CountRun(FilterFrame<T> &f)
{
    constexpr CountRule rule = RuleOf<F>();
    const T S = f.S;
    const T S2 = T(2) * S;
    double *V = f.P.FilterValues;
    double v0 = V[0], v1 = V[1];
    ForEachOrbitPoint(f, [&](int32_t, T x, T y, T) {
        T q0, q1;
        CountQuantities<F>(x, y, q0, q1);
        CountStep<rule>(q0, S, S2, v0);
        CountStep<rule>(q1, S, S2, v1);
    });
    V[0] = v0;
    V[1] = v1;
}

// Angle filters: points 3..n; every point replaces all three values, so the last decides.
template <int F, class T> void AngleRun(FilterFrame<T> &f)
{
    if (f.N < 3)
        return;
    constexpr T de = KernelConst<T>::DivEps;
    const T S = f.S, x0 = f.X0, y0 = f.Y0;
    T v[3] = {0, 0, 0};
    const TComplex *o = f.Orbit;
    for (int32_t i = 3; i <= f.N; ++i) {
        const T x = static_cast<T>(o[i].real);
        const T y = static_cast<T>(o[i].imag);
        const T r2 = x * x + y * y;
        if constexpr (F == 67) {
            v[0] = std::atan(std::fabs(x0 - x) / (std::fabs(y0 - y) + de)) * S;
            v[1] = std::atan(std::fabs(x) / (std::fabs(y) + de)) * S;
            v[2] = std::atan(std::fabs(y) / (std::fabs(x) + de)) * S;
        } else {
            const T d = r2 + de;
            v[0] = std::atan((x0 * x0 + y0 * y0 - r2) / d) * S;
            v[1] = std::atan(x * x / d) * S;
            v[2] = std::atan(y * y / d) * S;
        }
    }
    for (int k = 0; k < 3; ++k)
        f.P.FilterValues[k] = static_cast<double>(v[k]);
}

// Weights I: a point within S of an axis moves the channel value 30 % of the way to 1,
// weighted by its closeness, and counts.
template <class T> void WeightsRun(FilterFrame<T> &f)
{
    using W = FilterOut<T>;
    const T S = f.S;
    const W w03 = static_cast<W>(0.3L);
    double *V = f.P.FilterValues;
    int32_t *C = f.P.FilterCounts;
    double v0 = V[0], v1 = V[1];
    int32_t c0 = C[0], c1 = C[1];
    ForEachOrbitPoint(f, [&](int32_t, T x, T y, T) {
        const T ax = std::fabs(x), ay = std::fabs(y);
        if (ax < S) {
            const W g = static_cast<W>(T(1) - ax / S);
            v0 = static_cast<double>(static_cast<W>(v0) + g * w03 * (W(1) - static_cast<W>(v0)));
            ++c0;
        }
        if (ay < S) {
            const W g = static_cast<W>(T(1) - ay / S);
            v1 = static_cast<double>(static_cast<W>(v1) + g * w03 * (W(1) - static_cast<W>(v1)));
            ++c1;
        }
    });
    V[0] = v0;
    V[1] = v1;
    C[0] = c0;
    C[1] = c1;
}

template <class T> using CountRunFn = void (*)(FilterFrame<T> &);

template <class T, int I> constexpr CountRunFn<T> CountEntry()
{
    if constexpr (I == 62 || I == 63 || I == 65 || I == 66 || (I >= 81 && I <= 84) || (I >= 86 && I <= 89) ||
                  I == 107 || I == 108)
        return &CountRun<I, T>;
    else if constexpr (I == 67 || I == 68)
        return &AngleRun<I, T>;
    else if constexpr (I == 96)
        return &WeightsRun<T>;
    else
        return nullptr;
}

template <class T, int... I> constexpr auto MakeCountTable(std::integer_sequence<int, I...>)
{
    return std::array<CountRunFn<T>, sizeof...(I)>{CountEntry<T, I>()...};
}

template <class T>
constexpr std::array<CountRunFn<T>, kFilterCount> kCountRuns =
    MakeCountTable<T>(std::make_integer_sequence<int, kFilterCount>{});

} // namespace

bool CountingFilterBuilt(int32_t filter)
{
    return FilterFamilyOf(filter) == FilterFamily::Counting;
}

template <class T> void CountingFilterPoints(FilterFrame<T> &f)
{
    if (f.Filter < 0 || f.Filter >= kFilterCount)
        return;
    if (const CountRunFn<T> run = kCountRuns<T>[static_cast<size_t>(f.Filter)])
        run(f);
}

// Filter 96's finishing, only when a point counted: a channel that counted becomes
// (C + 100 V)/1000; V2 := (ln(|V0| + 1) + ln(|V1| + 1))/2 is then added to V0 and V1.
template <class T> void WeightsFilterFinish(FilterFrame<T> &f)
{
    using W = FilterOut<T>;
    double *V = f.P.FilterValues;
    const int32_t *C = f.P.FilterCounts;
    if (int64_t{C[0]} + C[1] <= 0)
        return;
    const W k = static_cast<W>(0.001L);
    if (C[0] > 0)
        V[0] = static_cast<double>((static_cast<W>(C[0]) + W(100) * static_cast<W>(V[0])) * k);
    if (C[1] > 0)
        V[1] = static_cast<double>((static_cast<W>(C[1]) + W(100) * static_cast<W>(V[1])) * k);
    const W v2 = (std::log(std::fabs(static_cast<W>(V[0])) + W(1)) + std::log(std::fabs(static_cast<W>(V[1])) + W(1))) *
                 static_cast<W>(0.5L);
    V[2] = static_cast<double>(v2);
    V[0] = static_cast<double>(static_cast<W>(V[0]) + static_cast<W>(V[2]));
    V[1] = static_cast<double>(static_cast<W>(V[1]) + static_cast<W>(V[2]));
}

template void CountingFilterPoints<float>(FilterFrame<float> &);
template void CountingFilterPoints<double>(FilterFrame<double> &);
template void CountingFilterPoints<long double>(FilterFrame<long double> &);
template void WeightsFilterFinish<float>(FilterFrame<float> &);
template void WeightsFilterFinish<double>(FilterFrame<double> &);
template void WeightsFilterFinish<long double>(FilterFrame<long double> &);
