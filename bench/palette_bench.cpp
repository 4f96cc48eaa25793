// Palette colour function: colours per second over a 600 x 600 buffer of pixel values, per
// palette type, beside a plain table lookup of the same buffer.
#include "engine/fpal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 600;
constexpr int kPixels = kSide * kSide;

// Iteration-like values 0..1000 with fractions, one in 16 pixels inside (0).
const std::vector<float> &Values()
{
    // The buffer is built once, on the first call to Values(), which each benchmark makes before
    // its timed loop, so every run colours the same 360000 values and building them is never
    // timed.
    static const std::vector<float> v = [] {
        std::vector<float> out(kPixels);
        // A fixed seed and a linear congruential step make the values the same on every run.
        uint32_t s = 12345;
        for (float &x : out) {
            s = s * 1664525u + 1013904223u;
            // When the top four bits of the state are zero (one state in 16) the pixel counts as
            // inside and gets 0; otherwise the top 24 bits scaled into [0, 1) and multiplied by
            // 1000 give a value such as 500 when s >> 8 is 2^23.
            x = ((s >> 28) == 0) ? 0.0f : static_cast<float>(s >> 8) / float(1u << 24) * 1000.0f;
        }
        return out;
    }();
    return v;
}

void BM_TableLookupReference(benchmark::State &state)
{
    const TFPal pal;
    const std::vector<float> &v = Values();
    std::vector<TPalColor> out(kPixels);
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i) {
            const float x = v[size_t(i)];
            // Zero takes the infinity colour; any other value is truncated and wrapped into
            // 0..360, so 725.3 reads entry 725 % 361 = 4.
            out[size_t(i)] = x == 0 ? pal.InfinityColor : pal.Gradient[static_cast<uint32_t>(x) % 361u];
        }
        // DoNotOptimize and ClobberMemory keep the stores to out from being dropped as unused.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_GetColor(benchmark::State &state)
{
    TFPal pal;
    pal.PaletteType = static_cast<int32_t>(state.range(0));
    pal.IterChanging = static_cast<int32_t>(state.range(1));
    // BuildGradient runs after the type and mapping are set, and Snapshot after it, so the
    // snapshot carries that gradient; taking it outside the loop leaves only GetColor timed.
    pal.BuildGradient();
    const std::shared_ptr<const TFPal> snap = pal.Snapshot();
    const std::vector<float> &v = Values();
    std::vector<TPalColor> out(kPixels);
    for (auto _ : state) {
        for (int i = 0; i < kPixels; ++i) {
            const float x = v[size_t(i)];
            snap->GetColor(out[size_t(i)], x, x, x, 1000.0f);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

} // namespace

BENCHMARK(BM_TableLookupReference)->Unit(benchmark::kMillisecond);
// Arguments: palette type, iteration mapping.
BENCHMARK(BM_GetColor)
    ->ArgNames({"type", "mapping"})
    ->Args({0, 0})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Args({7, 0})
    ->Args({8, 0})
    ->Args({9, 0})
    ->Args({10, 0})
    ->Args({11, 0})
    ->Args({99, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
