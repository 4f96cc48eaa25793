#pragma once
// The colouring filter evaluator ApplyFilter<T> (T = float, double, long double).
//
// After CalcFormula has left the orbit of a pixel (points 0..n, n = Iteration) in the orbit
// buffer, ApplyFilter rewrites points 1..n by the orbit transform of the record and computes
// the colouring filter of the record from the orbit. The caller zeroes the three
// FilterCounts and FilterValues first; the filter leaves one count and one value per colour
// channel there.
//
// Phases, in this order:
//   1. transform phase: clamp to +-BigValue and the orbit transform (every call)
//   2. pre-pass of the orbit statistics filters (50..61, 109..115); they end the call
//   3. start values of the filters that do not start from 0
//   4. the whole-orbit area filters 95, 97, 98, which end the call
//   5. per-point phase: the filter's step for points 1..n
//   6. finishing steps (scales, the fold of filters 37..42, the channel merge of 0..42)
//
// The filter bodies live in one file per family; each family file defines the entry points
// declared below (instantiated for the three types) and its own FilterBuilt predicate. A
// number whose body is not built yet behaves as an unknown number: after the transform phase
// nothing is computed and the outputs stay 0.
//
// Floating-point faults: unless the thread masks them (SetKernelFaultsMasked), the sticky
// flags are cleared before the call and tested once after it; a fault sets the three values
// to 0 and keeps the counts.
//
// Notation of the comments: n, S = Strange, (x0, y0) orbit point 0, (x, y) orbit point i,
// r2 = x^2 + y^2, V0..V2 = FilterValues, C0..C2 = FilterCounts.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kernels/kernel.h"
#include "kernels/kernelconst.h"
#include "kernels/orbittransforms.h"
#include "platform/fpfault.h"

// Arithmetic type of the steps that work on the outputs (start values, finishing, merge):
// the outputs are 64-bit floats, so the 32-bit copy finishes in double; the 80-bit copy
// finishes in long double. Values are stored back as double after every step.
template <class T> using FilterOut = std::conditional_t<(sizeof(T) > sizeof(double)), T, double>;

// Constants that are the same in the three copies.
inline constexpr float kFilterClamp = 1e15f;      // clamp bound of several filters (32-bit)
inline constexpr long double kFilterTiny = 1e-20L; // guards of the dimension and area filters
inline constexpr long double kFilterHuge = 1e20L;

// Which family a filter number belongs to.
enum class FilterFamily : uint8_t {
    Unknown,  // outside 0..117
    None,     // 0: no filter
    Trap,     // 1..49, 69..80: traps, maxima, tentacles, stalks
    Counting, // 62, 63, 65..68, 81..84, 86..89, 96, 107, 108: orbit counting, angle, weights
    LogCount, // 64, 85, 90..95, 97..106, 116, 117: log counting, area and Gaussian filters
    Stats,    // 50..61, 109..115: orbit statistics (pre-pass filters)
};

FilterFamily FilterFamilyOf(int32_t filter);

// True when ApplyFilter computes filter `filter` (its family body is built); false for
// unknown numbers and for numbers whose body is not built yet.
bool FilterImplemented(int32_t filter);

// What a family routine works on: the record, the orbit (points 0..N) and the values every
// filter reads, in the working type T.
template <class T> struct FilterFrame
{
    TFormulaParams &P;
    TComplex *Orbit;
    int32_t N;      // n: the orbit points after point 0, clamped to the buffer
    int32_t Filter; // the filter number
    T S;            // the filter limit Strange
    T X0, Y0;       // orbit point 0
};

// The per-point phase: reads every point 1..n in T, computes r2 and calls
// step(i, x, y, r2). Family routines switch on the filter number outside this loop.
template <class T, class Step> inline void ForEachOrbitPoint(const FilterFrame<T> &f, Step step)
{
    const TComplex *o = f.Orbit;
    for (int32_t i = 1; i <= f.N; ++i) {
        const T x = static_cast<T>(o[i].real);
        const T y = static_cast<T>(o[i].imag);
        const T r2 = x * x + y * y;
        step(i, x, y, r2);
    }
}

// The per-point phase of the filters that leave it as soon as i = n (the Gaussian filters):
// point n is never handled.
template <class T, class Step> inline void ForEachOrbitPointBeforeLast(const FilterFrame<T> &f, Step step)
{
    const TComplex *o = f.Orbit;
    for (int32_t i = 1; i < f.N; ++i) {
        const T x = static_cast<T>(o[i].real);
        const T y = static_cast<T>(o[i].imag);
        const T r2 = x * x + y * y;
        step(i, x, y, r2);
    }
}

// gE(L) = |ln|ln|ln(L + SmallValue)|||, the triple logarithm of the log counting, area and
// triangle filters.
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

// ---- Family entry points (one file per family, each instantiated for the three types) ----

// applyfilter_traps.cpp: trap, maximum, tentacle and stalk filters.
bool TrapFilterBuilt(int32_t filter);
template <class T> void TrapFilterPoints(FilterFrame<T> &f);

// applyfilter_counting.cpp: orbit counting, angle and weight filters.
bool CountingFilterBuilt(int32_t filter);
template <class T> void CountingFilterPoints(FilterFrame<T> &f);
template <class T> void WeightsFilterFinish(FilterFrame<T> &f); // filter 96's finishing

// applyfilter_logcount.cpp: log counting, area and Gaussian filters.
bool LogCountFilterBuilt(int32_t filter);
template <class T> void LogCountFilterPoints(FilterFrame<T> &f);
template <class T> void AreaFilter(FilterFrame<T> &f); // 95, 97, 98: own loop and finishing

// applyfilter_stats.cpp: orbit statistics filters (the pre-pass; 50..61 rewrite the orbit).
bool StatsFilterBuilt(int32_t filter);
template <class T> void StatsFilterPrePass(FilterFrame<T> &f);

// ---- Frame steps (shared by the three copies) ----

// Step 3: the start values of the filters that do not start from 0.
void SetFilterStartValues(TFormulaParams &P, int32_t filter);

// Step 6.8: the channel merge of filters 0..42. With FilterOnly the largest count and,
// separately, the largest value; otherwise channel 0, replaced by channel 1 when C1 > 0 and
// then by channel 2 when C2 > 0. All three channels get the result.
void MergeFilterChannels(TFormulaParams &P);

// Step 6: the finishing steps, in their order, for every filter but 96; n is the orbit length.
template <class T> void FinishFilter(TFormulaParams &P, int32_t filter, int32_t n)
{
    using W = FilterOut<T>;
    double *V = P.FilterValues;
    int32_t *C = P.FilterCounts;
    const auto scale01 = [V](W k) {
        V[0] = static_cast<double>(k * static_cast<W>(V[0]));
        V[1] = static_cast<double>(k * static_cast<W>(V[1]));
        V[2] = static_cast<double>((static_cast<W>(V[0]) + static_cast<W>(V[1])) * static_cast<W>(0.5L));
    };
    if (filter >= 86 && filter <= 89) {
        scale01(static_cast<W>(0.04L));
        return;
    }
    if (filter == 62 || filter == 63 || filter == 65 || filter == 66 || (filter >= 81 && filter <= 84) ||
        filter == 107 || filter == 108) {
        scale01(static_cast<W>(0.02L));
        return;
    }
    if (filter == 64 || filter == 85 || filter == 90 || filter == 91 || filter == 116 || filter == 117) {
        V[0] = static_cast<double>(static_cast<W>(V[0]) * static_cast<W>(V[0]));
        V[1] = static_cast<double>(static_cast<W>(V[1]) * static_cast<W>(V[1]));
        V[2] = static_cast<double>((static_cast<W>(V[0]) + static_cast<W>(V[1])) * static_cast<W>(0.5L));
    }
    if ((filter >= 92 && filter <= 95) || (filter >= 99 && filter <= 106)) {
        // n = 0 divides by zero: a fault, handled by ApplyFilter.
        const W wn = static_cast<W>(n);
        V[0] = static_cast<double>((static_cast<W>(V[0]) / wn) * static_cast<W>(0.1L));
        V[1] = static_cast<double>((static_cast<W>(V[1]) / wn) * static_cast<W>(0.1L));
        V[2] = static_cast<double>((static_cast<W>(V[0]) + static_cast<W>(V[1])) * static_cast<W>(0.5L));
    }
    // 6.5, filter 96: its family's finishing (WeightsFilterFinish), run by RunFilter.
    if (filter > 42)
        return;
    if (filter >= 37) {
        const W v0 = static_cast<W>(V[0]), v1 = static_cast<W>(V[1]), v2 = static_cast<W>(V[2]);
        V[0] = static_cast<double>(std::sqrt(v0 * v0 + v1 * v1 + v2 * v2));
        const int64_t sum = int64_t{C[0]} + C[1] + C[2];
        C[0] = static_cast<int32_t>(sum / 3); // truncated toward zero
        C[1] = 0;
        C[2] = 0;
        V[1] = 0;
        V[2] = 0;
    }
    if (filter >= 0)
        MergeFilterChannels(P);
}

// Phases 1 to 6 over the orbit points 0..n (no fault handling).
template <class T> void RunFilter(TFormulaParams &P, int32_t n)
{
    TComplex *orbit = P.OrbitBuffer;
    TransformOrbit<T>(orbit, n, P.Transformer);

    const int32_t filter = P.Filter;
    if (!FilterImplemented(filter))
        return;
    const FilterFamily family = FilterFamilyOf(filter);
    FilterFrame<T> f{P, orbit, n, filter, static_cast<T>(P.Strange), static_cast<T>(orbit[0].real),
                     static_cast<T>(orbit[0].imag)};

    // 2. Pre-pass filters. Filter 114 would go on, but it has no start value, no per-point
    //    step and no finishing step, so every one of them ends here.
    if (family == FilterFamily::Stats) {
        StatsFilterPrePass<T>(f);
        return;
    }
    // 3. Start values.
    SetFilterStartValues(P, filter);
    // 4. Whole-orbit filters.
    if (filter == 95 || filter == 97 || filter == 98) {
        AreaFilter<T>(f);
        return;
    }
    // 5. Per-point phase.
    switch (family) {
    case FilterFamily::Trap: TrapFilterPoints<T>(f); break;
    case FilterFamily::Counting: CountingFilterPoints<T>(f); break;
    case FilterFamily::LogCount: LogCountFilterPoints<T>(f); break;
    default: break;
    }
    // 6. Finishing.
    if (filter == 96) {
        WeightsFilterFinish<T>(f);
        return;
    }
    FinishFilter<T>(P, filter, n);
}

// The evaluator; one instance per precision (applyfilter32/64/80.cpp).
template <class T> void ApplyFilter(TFormulaParams &P)
{
    const int32_t n = UsableIteration(P);
    if (n < 0)
        return; // no orbit buffer: nothing to read
    if (KernelFaultsMasked()) {
        RunFilter<T>(P, n);
        return;
    }
    FpClearFaults();
    RunFilter<T>(P, n);
    if (FpFaultRaised()) {
        // What a trapped fault leaves: the values are dropped, the counts kept.
        P.FilterValues[0] = 0;
        P.FilterValues[1] = 0;
        P.FilterValues[2] = 0;
    }
    FpClearFaults();
}
