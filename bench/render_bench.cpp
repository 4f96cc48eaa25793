// Whole escape-time render on a render thread beside a plain loop of the same arithmetic.
//
// Formula 0 (z := z^2 + c, starting from z = c, escape when |z|^2 > 4), the default view
// (left -2.2, top 1.4, width 2.8), 600 x 600 pixels, MaxIter 1000, 64-bit kernels. The render
// includes everything a real one does: record copy, kernel call through the entry pointer,
// orbit stores, fault flags, the palette's colour function, levels, texture, both buffers.
// Compare the times: the render should stay within 1.25x of the plain loop; the kernel loop
// (the same kernel calls without thread and colouring) shows which part of the gap is the
// kernel's own (its orbit stores) and which the render's.
#include "engine/fpal.h"
#include "engine/fractalthread.h"
#include "kernels/kernel.h"

#include <atomic>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSize = 600;
constexpr int kMaxIter = 1000;
constexpr long double kViewX = -2.2L, kViewY = 1.4L, kViewW = 2.8L;

// The reference: the same pixels, the same iteration in double, nothing else.
void BM_PlainLoop(benchmark::State &state)
{
    const double k = static_cast<double>(kViewW / (kSize - 1));
    for (auto _ : state) {
        int64_t total = 0;
        for (int x = 0; x < kSize; ++x) {
            const double cr = static_cast<double>(kViewX + x * static_cast<long double>(k));
            for (int y = 0; y < kSize; ++y) {
                const double ci = static_cast<double>(kViewY - y * static_cast<long double>(k));
                double zr = cr, zi = ci;
                int n = 0;
                for (int i = 1; i <= kMaxIter; ++i) {
                    if (zr * zr + zi * zi > 4.0) {
                        n = i;
                        break;
                    }
                    const double t = zr * zr - zi * zi + cr;
                    zi = 2 * zr * zi + ci;
                    zr = t;
                }
                total += n;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel alone through its entry pointer over the same pixels (no thread, no colouring):
// separates the cost of the kernel from the cost of the render around it.
void BM_KernelLoop(benchmark::State &state)
{
    std::vector<TComplex> orbit(OrbitBufferSizeFor(kMaxIter));
    TFormulaParams P;
    P.Number = 0;
    P.MaxIter = kMaxIter;
    P.BailOut = 4;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const TCalcFormulaFunc calc = FormulaEntries[1].CalcFormula;
    const long double k = kViewW / (kSize - 1);
    for (auto _ : state) {
        int64_t total = 0;
        for (int x = 0; x < kSize; ++x)
            for (int y = 0; y < kSize; ++y)
                total += calc(P, kViewX + x * k, kViewY - y * k);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_KernelLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MandelThreadRender(benchmark::State &state)
{
    std::vector<uint8_t> bits(size_t(kSize) * kSize * 3);
    std::vector<float> floats(size_t(kSize) * kSize * 3);
    std::vector<TComplex> orbit(OrbitBufferSizeFor(kMaxIter));
    std::atomic<int32_t> ticks{0};
    TFPal palette;

    TEscapeRenderJob job;
    job.Target.Bits = bits.data();
    job.Target.FloatData = floats.data();
    job.Target.FloatCount = static_cast<int64_t>(floats.size());
    job.Target.Width = job.Target.Height = kSize;
    job.Target.StoredWidth = job.Target.StoredHeight = kSize;
    job.Target.RenderTicks = &ticks;
    job.Params.Number = 0;
    job.Params.MaxIter = kMaxIter;
    job.Params.BailOut = 4;
    SetOrbitBuffer(job.Params, orbit.data(), static_cast<int32_t>(orbit.size()));
    job.CalcFormula = FormulaEntries[1].CalcFormula;
    job.ApplyFilter = FormulaEntries[1].ApplyFilter;
    job.ViewX = kViewX;
    job.ViewY = kViewY;
    job.ViewW = kViewW;
    job.Palette = RenderPaletteOf(palette);

    for (auto _ : state) {
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
    }
    benchmark::DoNotOptimize(bits.data());
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_MandelThreadRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
