// The colouring filter per pixel: formula 0 over its default view with the area filter
// "Log counting, X -area" (and the "Sine vibration " transform), through CalcFormula and
// ApplyFilter in each precision, beside a plain loop that does the same arithmetic by hand
// in double. Items are pixels.
#include "kernels/applyfilter.h"
#include "kernels/kernel.h"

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

} // namespace

BENCHMARK_MAIN();
