// Trap, maximum, tentacle and stalk filters: 1..49 and 69..80, all in the per-point phase.
// Each keeps, per colour channel, the last orbit point at which a quantity fell below the
// filter limit S, the largest scaled quantity, or a graded amount.
//
// Every filter is one instance of a loop template (the filter number is a template argument,
// so the choice of quantities sits outside the loop). The loops keep the channel outputs in
// locals and store them once at the end; a value is stored as a 64-bit float, which is what
// storing it at every step would leave.
#include "kernels/applyfilter.h"

#include <array>
#include <utility>

namespace {

// Which rule a filter uses.
enum class TrapKind { Trap, Max, CountTrap, Tentacle, Stalk };

template <int F> constexpr TrapKind KindOf()
{
    if constexpr (F >= 31 && F <= 36)
        return TrapKind::Max;
    else if constexpr (F == 41)
        return TrapKind::CountTrap;
    else if constexpr (F >= 43 && F <= 49)
        return TrapKind::Tentacle;
    else if constexpr (F >= 69)
        return TrapKind::Stalk;
    else
        return TrapKind::Trap;
}

// The channels a trap or maximum filter watches (bit k = channel k).
template <int F> constexpr unsigned ChannelsOf()
{
    switch (F) {
    case 1: case 6: case 8: case 12: case 16: case 18: case 24: case 26: case 29:
    case 31: case 33: case 35: case 36:
        return 1;
    case 2: case 9: case 13: case 19: case 27: case 30: case 32: case 34:
        return 2;
    case 3: case 28:
        return 4;
    case 4: case 10: case 20:
        return 3;
    case 7: case 14: case 17: case 21: case 25:
        return 5;
    case 15: case 22:
        return 6;
    default: // 5, 11, 23, 37..42, and the tentacles (channel 2 derived) and stalks
        return (F >= 43 && F <= 49) ? 3 : 7;
    }
}

// Per-point inputs of the quantities.
template <class T> struct Pt
{
    T x, y, r2, x0, y0;
};

// The trap quantities q0..q2 of filters 1..30 and 37..49 (channels not watched are unset),
// and the scaled quantities v0..v2 of the maximum filters 31..36.
template <int F, class T> inline void Quantities(const Pt<T> &p, T S, T (&q)[3])
{
    constexpr T de = KernelConst<T>::DivEps;
    const T x = p.x, y = p.y, r2 = p.r2;
    if constexpr (F == 1 || F == 4 || F == 5 || F == 37 || F == 43) {
        q[0] = std::fabs(x);
        q[1] = std::fabs(y);
        q[2] = r2;
    } else if constexpr (F == 2) {
        q[1] = std::fabs(y);
    } else if constexpr (F == 3) {
        q[2] = r2;
    } else if constexpr (F == 6 || F == 7) {
        q[0] = std::fabs(x * y);
        q[2] = r2;
    } else if constexpr (F >= 8 && F <= 11) {
        q[0] = std::fabs(x * p.x0);
        q[1] = std::fabs(y * p.y0);
        q[2] = r2;
    } else if constexpr (F >= 12 && F <= 15) {
        q[0] = std::fabs(x - p.x0);
        q[1] = std::fabs(y - p.y0);
        q[2] = r2;
    } else if constexpr (F == 16 || F == 17) {
        q[0] = std::fabs(x - y);
        q[2] = r2;
    } else if constexpr ((F >= 18 && F <= 23) || F == 38) {
        q[0] = x * x;
        q[1] = y * y;
        q[2] = r2;
    } else if constexpr (F == 24 || F == 25) {
        q[0] = x * x * y * y;
        q[2] = r2;
    } else if constexpr (F == 26 || F == 27 || F == 44) {
        q[0] = std::fabs(x * x * x);
        q[1] = std::fabs(y * y * y);
    } else if constexpr (F == 28) {
        q[2] = Sin0<T>(r2);
    } else if constexpr (F == 29 || F == 30 || F == 39 || F == 49) {
        q[0] = std::fabs(x * x / (y * y + de));
        q[1] = std::fabs(y * y / (x * x + de));
        q[2] = r2;
    } else if constexpr (F == 31) {
        q[0] = std::fabs(x * S);
    } else if constexpr (F == 32) {
        q[1] = std::fabs(y * S);
    } else if constexpr (F == 33) {
        q[0] = std::fabs((x - p.x0) * S);
    } else if constexpr (F == 34) {
        q[1] = std::fabs((y - p.y0) * S);
    } else if constexpr (F == 35) {
        q[0] = std::fabs(x * y) * S;
    } else if constexpr (F == 36) {
        q[0] = std::log2(r2 + de) * S;
    } else if constexpr (F == 40 || F == 41 || F == 45) {
        const T x3 = x * x * x, y3 = y * y * y;
        q[0] = std::fabs(x3 + y3);
        q[1] = std::fabs(x3 - y3);
        q[2] = r2;
    } else if constexpr (F == 42) {
        q[0] = q[1] = q[2] = r2;
    } else if constexpr (F == 46) {
        q[0] = std::fabs(x - y);
        q[1] = std::fabs(x + y);
    } else if constexpr (F == 47) {
        q[0] = std::fabs(Sin0<T>(x));
        q[1] = std::fabs(Sin0<T>(y));
    } else if constexpr (F == 48) {
        q[0] = std::fabs(std::log(std::fabs(x) + de));
        q[1] = std::fabs(std::log(std::fabs(y) + de));
    }
}

// The stalk quantities: q with SmallValue in its ratios (the test) and qv with DivEps (the
// value); where a quantity is no ratio both are the same.
template <int F, class T> inline void StalkQuantities(const Pt<T> &p, T (&q)[3], T (&qv)[3])
{
    constexpr T sv = KernelConst<T>::SmallValue;
    constexpr T de = KernelConst<T>::DivEps;
    const T x = p.x, y = p.y, r2 = p.r2;
    const T a = x * x, b = y * y;
    // q0 and q1
    if constexpr (F == 69 || F == 75) {
        q[0] = qv[0] = a;
        q[1] = qv[1] = b;
    } else if constexpr (F == 70 || F == 74 || F == 76 || F == 80) {
        q[0] = a / (r2 + sv);
        qv[0] = a / (r2 + de);
        q[1] = b / (r2 + sv);
        qv[1] = b / (r2 + de);
    } else if constexpr (F == 71 || F == 77) {
        q[0] = qv[0] = std::fabs(x * p.x0);
        q[1] = qv[1] = std::fabs(y * p.y0);
    } else if constexpr (F == 72) {
        const T ax0 = std::fabs(p.x0), ay0 = std::fabs(p.y0);
        q[0] = a / (ax0 + sv);
        qv[0] = a / (ax0 + de);
        q[1] = b / (ay0 + sv);
        qv[1] = b / (ay0 + de);
    } else if constexpr (F == 73 || F == 79) {
        q[0] = a / (b + sv);
        qv[0] = a / (b + de);
        q[1] = b / (a + sv);
        qv[1] = b / (a + de);
    } else if constexpr (F == 78) {
        const T ax0 = std::fabs(p.x0), ay0 = std::fabs(p.y0);
        q[0] = std::fabs(x) / (ax0 + sv);
        qv[0] = std::fabs(x) / (ax0 + de);
        q[1] = std::fabs(y) / (ay0 + sv);
        qv[1] = std::fabs(y) / (ay0 + de);
    }
    // q2
    if constexpr (F == 69 || F == 70) {
        q[2] = qv[2] = r2;
    } else if constexpr (F == 71) {
        q[2] = qv[2] = (p.x0 * p.x0 + p.y0 * p.y0) * r2;
    } else if constexpr (F == 72) {
        const T r0 = p.x0 * p.x0 + p.y0 * p.y0;
        q[2] = r2 / (r0 + sv);
        qv[2] = r2 / (r0 + de);
    } else if constexpr (F == 74 || F == 80) {
        const T axy = std::fabs(x * y);
        q[2] = r2 / (axy + sv);
        qv[2] = r2 / (axy + de);
    } else { // 73, 75..79
        q[2] = qv[2] = r2 * r2;
    }
}

template <int F, class T> void TrapRun(FilterFrame<T> &f)
{
    using W = FilterOut<T>;
    constexpr TrapKind kind = KindOf<F>();
    constexpr unsigned mask = ChannelsOf<F>();
    const T S = f.S;
    double *V = f.P.FilterValues;
    int32_t *C = f.P.FilterCounts;
    double v[3] = {V[0], V[1], V[2]};
    int32_t c[3] = {C[0], C[1], C[2]};
    // The channel limits: S, but 1, 2 and 3 times S for filter 42.
    T lim[3] = {S, S, S};
    if constexpr (F == 42) {
        lim[1] = T(2) * S;
        lim[2] = T(3) * S;
    }

    ForEachOrbitPoint(f, [&](int32_t i, T x, T y, T r2) {
        const Pt<T> p{x, y, r2, f.X0, f.Y0};
        if constexpr (kind == TrapKind::Stalk) {
            constexpr T factor = (F == 73 || F == 74 || F == 79 || F == 80) ? static_cast<T>(0.02L)
                                                                            : static_cast<T>(0.01L);
            T q[3], qv[3];
            StalkQuantities<F>(p, q, qv);
            for (int k = 0; k < 3; ++k)
                if (q[k] < S) {
                    c[k] = i;
                    const T amount = (T(1) - qv[k] / S) * factor;
                    if constexpr (F >= 75)
                        v[k] = static_cast<double>(static_cast<W>(v[k]) + static_cast<W>(amount));
                    else
                        v[k] = static_cast<double>(amount);
                }
        } else {
            T q[3];
            Quantities<F>(p, S, q);
            bool trapped = false;
            for (int k = 0; k < 3; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                if constexpr (kind == TrapKind::Max) {
                    if (static_cast<W>(q[k]) > static_cast<W>(v[k])) {
                        v[k] = static_cast<double>(q[k]);
                        c[k] = i;
                    }
                } else if (q[k] < lim[k]) {
                    v[k] = static_cast<double>(lim[k] - q[k]);
                    if constexpr (kind == TrapKind::CountTrap)
                        ++c[k];
                    else
                        c[k] = i;
                    trapped = true;
                }
            }
            if constexpr (kind == TrapKind::Tentacle) {
                if (trapped) {
                    v[2] = static_cast<double>((static_cast<W>(v[0]) + static_cast<W>(v[1])) *
                                               static_cast<W>(0.707L));
                    c[2] = RoundToInt32((static_cast<long double>(c[0]) + c[1]) * 0.707L);
                }
            }
        }
    });
    for (int k = 0; k < 3; ++k) {
        V[k] = v[k];
        C[k] = c[k];
    }
}

template <class T> using TrapRunFn = void (*)(FilterFrame<T> &);

// Table of the loop instances, index = filter number (0, 50..68 are no trap filters).
template <class T, int I> constexpr TrapRunFn<T> TrapEntry()
{
    if constexpr ((I >= 1 && I <= 49) || (I >= 69 && I <= 80))
        return &TrapRun<I, T>;
    else
        return nullptr;
}

template <class T, int... I> constexpr auto MakeTrapTable(std::integer_sequence<int, I...>)
{
    return std::array<TrapRunFn<T>, sizeof...(I)>{TrapEntry<T, I>()...};
}

template <class T>
constexpr std::array<TrapRunFn<T>, 81> kTrapRuns = MakeTrapTable<T>(std::make_integer_sequence<int, 81>{});

} // namespace

bool TrapFilterBuilt(int32_t filter)
{
    return (filter >= 1 && filter <= 49) || (filter >= 69 && filter <= 80);
}

template <class T> void TrapFilterPoints(FilterFrame<T> &f)
{
    if (f.Filter < 0 || f.Filter > 80)
        return;
    if (const TrapRunFn<T> run = kTrapRuns<T>[static_cast<size_t>(f.Filter)])
        run(f);
}

template void TrapFilterPoints<float>(FilterFrame<float> &);
template void TrapFilterPoints<double>(FilterFrame<double> &);
template void TrapFilterPoints<long double>(FilterFrame<long double> &);
