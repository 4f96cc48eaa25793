// Point renders beside plain loops of the same maps.
//
// IFS: the fern (four maps), one million points on a 400 x 400 image in quick drawing without
// a panel, through TIFSThread (random numbers, map choice, the affine step in 80-bit precision,
// pixel rounding, counts, palette colour, levels, texture, both buffers), against a plain loop
// of the same maps and random numbers that only counts the visits per pixel. The render should
// stay within 1.5x of the plain loop.
//
// Orbit: Hopalong 1, one million points on 400 x 400 through TOrbitThread (with its fault
// flags) against a plain loop of the same map that counts the visits.
#include "engine/fpal.h"
#include "engine/ifsfractal.h"
#include "engine/orbitfractal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 400;
constexpr int32_t kIFSMaxIter = 10000; // one million points
constexpr int32_t kOrbitMaxIter = 1000; // one million points

const TIFSFractal &Fern()
{
    static const TIFSFractal fern(nullptr);
    return fern;
}

// An image and count buffer of the bench size.
struct Image
{
    Image()
    {
        target.Width = target.Height = target.StoredWidth = target.StoredHeight = kSize;
        bits.assign(size_t(kSize) * kSize * 3, 0);
        floats.assign(size_t(kSize) * kSize * 3, 0);
        target.Bits = bits.data();
        target.FloatData = floats.data();
        target.FloatCount = static_cast<int64_t>(floats.size());
    }
    TRenderTarget target;
    std::vector<uint8_t> bits;
    std::vector<float> floats;
};

void BM_IFSPlainLoop(benchmark::State &state)
{
    const TIFSFractal &doc = Fern();
    const std::vector<TIFSTransform> maps(doc.Maps, doc.Maps + doc.Count);
    const int count = doc.Count;
    const long double viewX = doc.ViewX, viewY = doc.ViewY;
    std::vector<uint32_t> counts(size_t(kSize) * kSize);
    const float s = static_cast<float>(doc.ViewW / (kSize - 1));
    const int64_t n = int64_t(kIFSMaxIter) * 100;
    for (auto _ : state) {
        std::fill(counts.begin(), counts.end(), 0u);
        TRenderRandom random;
        float x = 0.001f, y = 0.001f;
        for (int64_t i = 0; i <= n; ++i) {
            const float r = random.NextFloat();
            float sum = 0;
            for (int k = 0; k < count; ++k) {
                const TIFSTransform &m = maps[size_t(k)];
                sum = static_cast<float>(static_cast<long double>(sum) + m.P);
                if (r > sum)
                    continue;
                const long double ox = x, oy = y;
                x = static_cast<float>(m.A * ox + m.B * oy + m.E);
                y = static_cast<float>(m.C * ox + m.D * oy + m.F);
                break;
            }
            const long double c = std::rintl((x - viewX) / s);
            const long double row = std::rintl((viewY - y) / s);
            if (c >= 0 && c < kSize && row >= 0 && row < kSize)
                ++counts[size_t(row) * kSize + size_t(c)];
        }
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_IFSPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IFSThread(benchmark::State &state)
{
    const TIFSFractal &doc = Fern();
    TFPal palette;
    Image image;
    TIFSRenderJob job;
    job.Target = image.target;
    job.ViewX = doc.ViewX;
    job.ViewY = doc.ViewY;
    job.ViewW = doc.ViewW;
    job.MaxIter = kIFSMaxIter;
    job.Palette = RenderPaletteOf(palette);
    job.Maps.assign(doc.Maps, doc.Maps + doc.Count);
    for (auto _ : state) {
        TIFSThread thread(job);
        thread.Start();
        thread.WaitFor();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t(kIFSMaxIter) * 100 + 1));
}
BENCHMARK(BM_IFSThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrbitPlainLoop(benchmark::State &state)
{
    std::vector<uint32_t> counts(size_t(kSize) * kSize);
    const double ps = 8.0 / (kSize - 1);
    const int64_t n = int64_t(kOrbitMaxIter) * 1000;
    const long double a = 0.4f, b = 1, c = 0;
    for (auto _ : state) {
        std::fill(counts.begin(), counts.end(), 0u);
        long double px = 0.1L, py = 0.2L;
        for (int64_t i = 0; i <= n; ++i) {
            const double x = static_cast<double>(px), y = static_cast<double>(py);
            px = y - (x >= 0 ? 1 : -1) * std::sin(std::fabs(b * x - c));
            py = a - x;
            const long double col = std::rintl((px + 4) / ps);
            const long double row = std::rintl((4 - py) / ps);
            if (col >= 0 && col < kSize && row >= 0 && row < kSize)
                ++counts[size_t(row) * kSize + size_t(col)];
        }
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_OrbitPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrbitThread(benchmark::State &state)
{
    TFPal palette;
    Image image;
    TOrbitRenderJob job;
    job.Target = image.target;
    job.ViewX = -4;
    job.ViewY = 4;
    job.ViewW = 8;
    job.MaxIter = kOrbitMaxIter;
    job.Palette = RenderPaletteOf(palette);
    job.Params.P1real = 0.4f;
    job.Params.P1imag = 1;
    job.Params.PJreal = 0.1L;
    job.Params.PJimag = 0.2L;
    job.Map = OrbitFormulaTable[0].Map;
    for (auto _ : state) {
        TOrbitThread thread(job);
        thread.Start();
        thread.WaitFor();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t(kOrbitMaxIter) * 1000 + 1));
}
BENCHMARK(BM_OrbitThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
