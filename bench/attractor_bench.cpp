// Attractor points plotted per second: the whole render on a TAttrThread beside a plain loop
// of the same map and projection writing a depth buffer.
//
// Map 2 (X + Y + Z + X*Y*Z) with coefficients from a fixed-seed search, 2000000 points,
// 600 x 600 pixels, depth shading, one pixel a point. The render includes everything a real
// one does: the map through its routine pointer with the fault test of every step, the clamp,
// the three rotations, the rounded projection, progress messages, the warm-up, smoothing and
// shading. Compare the items per second: the render should stay within 1.5x of the plain loop.
//
// The search itself (what the attractor window runs under the hourglass) is timed below for
// a few types over several seeds.
#include "engine/attractormaps.h"
#include "engine/attrthread.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 600;
constexpr int64_t kPoints = 2000000;

T3dFracData SearchedData(int type)
{
    T3dFracData d;
    const TAttractorMapEntry *e = AttractorMapEntry(type);
    d.MapRoutine = e->Map;
    d.SetupRoutine = e->Setup;
    d.AttractorType = type;
    d.ColorType = 0;
    TAttractorRandom random(20261217);
    e->Setup(d, random);
    return d;
}

// The reference: map 2 written inline in 80-bit arithmetic, the clamp, the three rotations
// and the rounded projection into a depth buffer; nothing else.
void BM_PlainLoop(benchmark::State &state)
{
    const T3dFracData start = SearchedData(2);
    std::vector<float> depth(size_t(kSize) * kSize);
    const double ps = 4.0 / (kSize - 1), viewX = -2, viewY = 2;
    const double a1 = 0.3, a2 = 0.2, a3 = 0.1;
    const double s1 = std::sin(a1), c1 = std::cos(a1), s2 = std::sin(a2), c2 = std::cos(a2),
                 s3 = std::sin(a3), c3 = std::cos(a3);
    for (auto _ : state) {
        std::fill(depth.begin(), depth.end(), 1000.0f);
        T3dFracData d = start;
        const long double a[9] = {d.A(1, 1), d.A(1, 2), d.A(1, 3), d.A(1, 4), d.A(1, 5),
                                  d.A(1, 6), d.A(1, 7), d.A(1, 8), d.A(1, 9)};
        float X = 0.001f, Y = 0.001f, Z = 0.001f;
        for (int64_t i = 0; i <= kPoints; ++i) {
            const long double x = X, y = Y, z = Z, t = x * y * z;
            X = static_cast<float>(a[0] * x + a[3] * y + a[6] * z + t + 0.0001L);
            Y = static_cast<float>(a[1] * x + a[4] * y + a[7] * z + t + 0.0001L);
            Z = static_cast<float>(a[2] * x + a[5] * y + a[8] * z + t + 0.0001L);
            if (std::fabs(X) > 10)
                X = 0.001f;
            if (std::fabs(Y) > 10)
                Y = 0.001f;
            if (std::fabs(Z) > 10)
                Z = 0.001f;
            const double y1 = Y * c2 - Z * s2, z1 = Z * c2 + Y * s2, x1 = X;
            const double x2 = x1 * c1 + z1 * s1, z2 = z1 * c1 - x1 * s1, y2 = y1;
            const double x3 = x2 * c3 - y2 * s3, y3 = y2 * c3 + x2 * s3;
            const double col = std::nearbyint((x3 - viewX) / ps), row = std::nearbyint((viewY - y3) / ps);
            if (!(col > 0 && col < kSize - 1 && row > 0 && row < kSize - 1))
                continue;
            float &cell = depth[size_t(row) * kSize + size_t(col)];
            const float pz = static_cast<float>(z2);
            if (cell > pz)
                cell = pz;
        }
        benchmark::DoNotOptimize(depth.data());
    }
    state.SetItemsProcessed(state.iterations() * (kPoints + 1));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole render on its thread; argument 0 with the fault test of every map step, 1 with
// "mask FPU exceptions" on.
void BM_AttrThreadRender(benchmark::State &state)
{
    T3dFracData d = SearchedData(2);
    std::vector<uint8_t> bits(size_t(kSize) * kSize * 3), colours(bits.size());
    TAttrRenderJob job;
    job.Target.Bits = bits.data();
    job.Target.Width = job.Target.Height = kSize;
    job.Target.StoredWidth = job.Target.StoredHeight = kSize;
    job.Data = &d;
    job.ColorBuffer = colours.data();
    job.PointCount = kPoints;
    job.ViewX = -2;
    job.ViewY = 2;
    job.ViewW = 4;
    job.A1 = 0.3f;
    job.A2 = 0.2f;
    job.A3 = 0.1f;
    ColorToBGR(0xFFFFFF, job.Lights[0].Diffuse);
    job.Options.FPUMask = state.range(0) != 0;
    for (auto _ : state) {
        TAttrThread t(job);
        t.Start();
        t.WaitFor();
    }
    benchmark::DoNotOptimize(bits.data());
    state.SetItemsProcessed(state.iterations() * (kPoints + 1));
}
BENCHMARK(BM_AttrThreadRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One search for a chaotic attractor of the given type, with a new seed each time.
void BM_SearchAttractor(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    uint64_t seed = 1;
    int64_t found = 0;
    for (auto _ : state) {
        T3dFracData d;
        const TAttractorMapEntry *e = AttractorMapEntry(type);
        d.MapRoutine = e->Map;
        TAttractorRandom random(seed++);
        found += SearchLyapunov(d, random) ? 1 : 0;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
BENCHMARK(BM_SearchAttractor)->Arg(2)->Arg(3)->Arg(8)->Arg(13)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
