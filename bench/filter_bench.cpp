// The colouring filter per pixel: formula 0 over its default view with the area filter
// "Log counting, X -area" (and the "Sine vibration " transform), through CalcFormula and
// ApplyFilter in each precision, beside a plain loop that does the same arithmetic by hand
// in double. Items are pixels.
//
// Then the filter alone, one of each family, on stored orbits of formula 0 (64-bit copy):
// "Abs( X ) & Abs( Y) & |Z|" (5), "Orbit counting I" (62), "Log counting II" (93) and
// "Fractal Dimension I" (109), each beside a hand-written loop doing the same work (the
// clamp pass, the filter, the fault test). Items are pixels.
#include "kernels/applyfilter.h"
#include "kernels/kernel.h"
#include "platform/fpfault.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSize = 96; // pixels per side
constexpr int32_t kMaxIter = 150;
constexpr long double kLeft = -2.2L, kTop = 1.4L, kWidth = 2.8L;

long double PixelX(int col) { return kLeft + kWidth * col / kSize; }
long double PixelY(int row) { return kTop - kWidth * row / kSize; }

struct Record
{
    std::vector<TComplex> buf = std::vector<TComplex>(static_cast<size_t>(OrbitBufferSizeFor(kMaxIter)));
    TFormulaParams P;
    Record(int32_t filter, int32_t transformer)
    {
        SetOrbitBuffer(P, buf.data(), static_cast<int32_t>(buf.size()));
        P.Number = 0;
        P.MaxIter = kMaxIter;
        P.BailOut = 9.0f;
        P.Strange = 0.01f;
        P.Filter = filter;
        P.Transformer = transformer;
    }
};

// Reference: the same iteration, orbit store, transform and area filter written out in double.
void BM_ReferenceLoop(benchmark::State &state)
{
    const bool transform = state.range(0) != 0;
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(kMaxIter)));
    const double sv = 1e-15, divEps = 1e-25, hi = static_cast<double>(1e15f);
    const auto gE = [sv](double L) { return std::fabs(std::log(std::fabs(std::log(std::fabs(std::log(L + sv)))))); };
    double sink = 0;
    for (auto _ : state) {
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                const double cr = static_cast<double>(PixelX(col)), ci = static_cast<double>(PixelY(row));
                orbit[0] = {cr, ci};
                double zr = cr, zi = ci;
                int32_t n = kMaxIter;
                for (int32_t i = 1; i <= kMaxIter; ++i) {
                    orbit[static_cast<size_t>(i)] = {zr, zi};
                    if (zr * zr + zi * zi > 9.0) {
                        n = i;
                        break;
                    }
                    const double t = zr * zr - zi * zi + cr;
                    zi = 2 * zr * zi + ci;
                    zr = t;
                }
                const double a0 = std::fabs(cr), den = a0 * a0 + sv;
                double v0 = 0, v1 = 0;
                for (int32_t i = 1; i <= n; ++i) {
                    double x = static_cast<double>(orbit[static_cast<size_t>(i)].real);
                    double y = static_cast<double>(orbit[static_cast<size_t>(i)].imag);
                    if (transform) {
                        x = std::sin(x);
                        y = std::sin(y);
                        orbit[static_cast<size_t>(i)] = {x, y};
                    }
                    double a = std::fabs(x);
                    a = a > hi ? hi : (a < divEps ? divEps : a);
                    double L0 = std::fabs(a * a / den), L1 = 1 / L0;
                    if (!(L0 > 1))
                        L0 = 1;
                    if (!(L1 > 1))
                        L1 = 1;
                    v0 += 1 / (1 + gE(L0));
                    v1 += 1 / (1 + gE(L1));
                }
                sink += (v0 / n) * 0.1 + (v1 / n) * 0.1;
            }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ReferenceLoop)->Arg(0)->Arg(1);

// The kernel alone, for the share the filter adds.
template <class T> void BM_CalcFormulaOnly(benchmark::State &state)
{
    Record r(0, 0);
    int64_t sink = 0;
    for (auto _ : state) {
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col)
                sink += CalcFormula<T>(r.P, PixelX(col), PixelY(row));
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_CalcFormulaOnly<float>);
BENCHMARK(BM_CalcFormulaOnly<double>);
BENCHMARK(BM_CalcFormulaOnly<long double>);

// The pixel as the render thread does it: zero the outputs, the kernel, then the filter.
template <class T> void BM_CalcFormulaApplyFilter(benchmark::State &state)
{
    Record r(95, static_cast<int32_t>(state.range(0)));
    double sink = 0;
    for (auto _ : state) {
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                for (int k = 0; k < 3; ++k) {
                    r.P.FilterCounts[k] = 0;
                    r.P.FilterValues[k] = 0;
                }
                CalcFormula<T>(r.P, PixelX(col), PixelY(row));
                ApplyFilter<T>(r.P);
                sink += r.P.FilterValues[0] + r.P.FilterValues[1];
            }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
// Arg: the orbit transform (0 "Normal", 12 "Sine vibration ").
BENCHMARK(BM_CalcFormulaApplyFilter<float>)->Arg(0)->Arg(12);
BENCHMARK(BM_CalcFormulaApplyFilter<double>)->Arg(0)->Arg(12);
BENCHMARK(BM_CalcFormulaApplyFilter<long double>)->Arg(0)->Arg(12);

// ---- the filter alone, on stored orbits ----

// The orbits of formula 0 over the default view, one buffer per pixel, as the kernel left them.
struct StoredOrbits
{
    std::vector<std::vector<TComplex>> orbits;
    std::vector<int32_t> lengths;
    StoredOrbits()
    {
        Record r(0, 0);
        for (int row = 0; row < kSize; ++row)
            for (int col = 0; col < kSize; ++col) {
                CalcFormula<double>(r.P, PixelX(col), PixelY(row));
                const int32_t n = UsableIteration(r.P);
                orbits.emplace_back(r.buf.begin(), r.buf.begin() + n + 1);
                lengths.push_back(n);
            }
    }
};

const StoredOrbits &Orbits()
{
    static const StoredOrbits o;
    return o;
}

constexpr float kS = 0.01f;

// The project path: ApplyFilter<double> on every stored orbit.
void BM_ApplyFilterStored(benchmark::State &state)
{
    const StoredOrbits &src = Orbits();
    std::vector<std::vector<TComplex>> orbits = src.orbits;
    TFormulaParams P;
    P.Strange = kS;
    P.BailOut = 9.0f;
    P.Filter = static_cast<int32_t>(state.range(0));
    double sink = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < orbits.size(); ++k) {
            SetOrbitBuffer(P, orbits[k].data(), static_cast<int32_t>(orbits[k].size()));
            P.Iteration = src.lengths[k];
            for (int c = 0; c < 3; ++c) {
                P.FilterCounts[c] = 0;
                P.FilterValues[c] = 0;
            }
            ApplyFilter<double>(P);
            sink += P.FilterValues[0] + P.FilterValues[1] + P.FilterValues[2] + P.FilterCounts[0];
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(orbits.size()));
}
BENCHMARK(BM_ApplyFilterStored)->Arg(5)->Arg(62)->Arg(93)->Arg(109);

// The clamp pass of the reference loops (transform "Normal" in double).
inline void RefClampPass(TComplex *o, int32_t n)
{
    const long double big = 1e128;
    for (int32_t i = 1; i <= n; ++i) {
        const long double re = o[i].real, im = o[i].imag;
        o[i].real = static_cast<double>(re > big ? big : (re >= -big ? re : -big));
        o[i].imag = static_cast<double>(im > big ? big : (im >= -big ? im : -big));
    }
}

inline double RefSin1(double v) { return std::fabs(v) >= 9223372036854775808.0 ? 1.0 : std::sin(v); }

// Filter 5 by hand: three traps, then the channel merge.
double RefTrap5(const TComplex *o, int32_t n)
{
    const double S = kS;
    double v[3] = {0, 0, 0};
    int32_t c[3] = {0, 0, 0};
    for (int32_t i = 1; i <= n; ++i) {
        const double x = static_cast<double>(o[i].real), y = static_cast<double>(o[i].imag);
        const double q0 = std::fabs(x), q1 = std::fabs(y), q2 = x * x + y * y;
        if (q0 < S) {
            v[0] = S - q0;
            c[0] = i;
        }
        if (q1 < S) {
            v[1] = S - q1;
            c[1] = i;
        }
        if (q2 < S) {
            v[2] = S - q2;
            c[2] = i;
        }
    }
    int32_t cc = c[0];
    double vv = v[0];
    if (c[1] > 0) {
        cc = c[1];
        vv = v[1];
    }
    if (c[2] > 0) {
        cc = c[2];
        vv = v[2];
    }
    return 3 * vv + cc;
}

// Filter 62 by hand: rule D on both channels, then the 0.02 scale.
double RefCount62(const TComplex *o, int32_t n)
{
    const double S = kS;
    double v0 = 1, v1 = 1;
    for (int32_t i = 1; i <= n; ++i) {
        const double x = static_cast<double>(o[i].real), y = static_cast<double>(o[i].imag);
        const double a = x * x, b = y * y;
        const double q0 = std::fabs(2 * a - b - RefSin1(b * b));
        const double q1 = std::fabs(2 * b - a - RefSin1(a * a));
        if (q0 < S)
            v0 = v0 / (2 - q0 / S);
        if (q1 < S)
            v1 = v1 / (2 - q1 / S);
    }
    v0 *= 0.02;
    v1 *= 0.02;
    return v0 + v1 + (v0 + v1) * 0.5;
}

// Filter 93 by hand: raised x and y, the two floored ratios, gE, then V/n/10.
double RefLog93(const TComplex *o, int32_t n)
{
    const double de = 1e-25, sv = 1e-15;
    const auto gE = [sv](double L) { return std::fabs(std::log(std::fabs(std::log(std::fabs(std::log(L + sv)))))); };
    double v0 = 0, v1 = 0;
    for (int32_t i = 1; i <= n; ++i) {
        double x = static_cast<double>(o[i].real), y = static_cast<double>(o[i].imag);
        if (std::fabs(x) < de)
            x = de;
        if (std::fabs(y) < de)
            y = de;
        double L0 = x * x / (y * y);
        double L1 = 1 / (L0 + sv);
        if (!(L0 > 1))
            L0 = 1;
        if (!(L1 > 1))
            L1 = 1;
        v0 += 1 / (1 + gE(L0));
        v1 += 1 / (1 + gE(L1));
    }
    v0 = v0 / n * 0.1;
    v1 = v1 / n * 0.1;
    return v0 + v1 + (v0 + v1) * 0.5;
}

// Filter 109 by hand: sums and ranges, sums of squares, the bounds, the two dimensions.
double RefDim109(const TComplex *o, int32_t n)
{
    if (n < 2)
        return 0;
    double X = 0, Y = 0;
    double minU = static_cast<double>(o[1].real), maxU = minU;
    double minV = static_cast<double>(o[1].imag), maxV = minV;
    for (int32_t i = 1; i <= n; ++i) {
        const double u = static_cast<double>(o[i].real), v = static_cast<double>(o[i].imag);
        X += u;
        Y += v;
        minU = u < minU ? u : minU;
        maxU = u > maxU ? u : maxU;
        minV = v < minV ? v : minV;
        maxV = v > maxV ? v : maxV;
    }
    const double mu = X / n, mv = Y / n;
    double Qu = 0, Qv = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const double du = static_cast<double>(o[i].real) - mu, dv = static_cast<double>(o[i].imag) - mv;
        Qu += du * du;
        Qv += dv * dv;
    }
    const auto bound = [](double v) { return std::fabs(v) < 1e-20 ? 1e-20 : (std::fabs(v) > 1e20 ? 1e20 : v); };
    const double G = std::log(static_cast<double>(n)) + 1e-20;
    const auto dim = [&](double r, double Q) {
        const double f = bound(std::fabs(r)) / (n * std::sqrt(bound(Q)));
        return 2 - 1 / (1e-20 + (0.5 - std::log10(f) / G));
    };
    const double Du = dim(maxU - minU, Qu) * kS, Dv = dim(maxV - minV, Qv) * kS;
    return Du + Dv + std::sqrt(Du * Du + Dv * Dv);
}

void BM_ReferenceStored(benchmark::State &state)
{
    const StoredOrbits &src = Orbits();
    std::vector<std::vector<TComplex>> orbits = src.orbits;
    const int32_t filter = static_cast<int32_t>(state.range(0));
    double sink = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < orbits.size(); ++k) {
            TComplex *o = orbits[k].data();
            const int32_t n = src.lengths[k];
            FpClearFaults();
            RefClampPass(o, n);
            double r = 0;
            switch (filter) {
            case 5: r = RefTrap5(o, n); break;
            case 62: r = RefCount62(o, n); break;
            case 93: r = RefLog93(o, n); break;
            default: r = RefDim109(o, n); break;
            }
            if (FpFaultRaised())
                r = 0;
            sink += r;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(orbits.size()));
}
BENCHMARK(BM_ReferenceStored)->Arg(5)->Arg(62)->Arg(93)->Arg(109);

} // namespace

BENCHMARK_MAIN();
