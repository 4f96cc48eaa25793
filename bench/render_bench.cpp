// Whole escape-time render on a render thread beside a plain loop of the same arithmetic.
//
// Formula 0 (z := z^2 + c, starting from z = c, escape when |z|^2 > 4), the default view
// (left -2.2, top 1.4, width 2.8), 600 x 600 pixels, MaxIter 1000, 64-bit kernels. Each
// benchmark iteration runs three passes over the same pixels, in turn first:
//   plain   the iteration in double, nothing else (the reference);
//   kernel  CalcFormula through its entry pointer, set up as the render sets it up (only the
//           orbit's tail kept, fault flags read), no thread and no colouring;
//   render  a TMandelThread: record copy, kernel calls, smoothing test, palette colour,
//           levels, texture, both buffers.
// Each pass is timed by the processor time of the process (the render thread works while the
// caller waits), so the ratios hold on a loaded machine. Counters: render_ratio and
// kernel_ratio (time / plain time), frame_ratio = (render - kernel) / plain, the part the
// render adds around the kernel. The render should stay within 1.15x of the plain loop.
#include "bench/processclock.h"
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
int64_t PlainPass()
{
    const long double k = kViewW / (kSize - 1);
    int64_t total = 0;
    for (int x = 0; x < kSize; ++x) {
        const double cr = static_cast<double>(kViewX + x * k);
        for (int y = 0; y < kSize; ++y) {
            const double ci = static_cast<double>(kViewY - y * k);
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
    return total;
}

void BM_MandelRender(benchmark::State &state)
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

    // The kernel pass: the render's record (no colouring filter: only the orbit's tail is
    // kept) and the render's pixel coordinates, column by column.
    TFormulaParams P = job.Params;
    P.KeepOrbit = false;
    const TCalcFormulaFunc calc = job.CalcFormula;
    const long double k = kViewW / (kSize - 1);
    auto kernelPass = [&] {
        int64_t total = 0;
        for (int x = 0; x < kSize; ++x) {
            const long double re = kViewX + x * k;
            for (int y = 0; y < kSize; ++y)
                total += calc(P, re, kViewY - y * k);
        }
        return total;
    };
    auto renderPass = [&] {
        TMandelThread t(job);
        t.Start();
        t.WaitFor();
    };

    double seconds[3] = {0, 0, 0};
    int first = 0;
    int64_t check = 0;
    for (auto _ : state) {
        double t[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const int pass = (first + i) % 3;
            const double t0 = ProcessSeconds();
            if (pass == 0)
                check += PlainPass();
            else if (pass == 1)
                check -= kernelPass();
            else
                renderPass();
            t[pass] = ProcessSeconds() - t0;
        }
        first = (first + 1) % 3;
        state.SetIterationTime(t[2]);
        for (int i = 0; i < 3; ++i)
            seconds[i] += t[i];
    }
    benchmark::DoNotOptimize(bits.data());
    if (check != 0)
        state.SkipWithError("the kernel and the plain loop disagree");
    state.counters["render_ratio"] = seconds[2] / seconds[0];
    state.counters["kernel_ratio"] = seconds[1] / seconds[0];
    state.counters["frame_ratio"] = (seconds[2] - seconds[1]) / seconds[0];
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_MandelRender)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
