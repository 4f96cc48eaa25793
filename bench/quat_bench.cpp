// Quaternion rays per second through the render thread beside a plain loop of the same march.
//
// The default quaternion (formula 4000, the new document's constant, StepBig 200, MaxIter 10,
// Bailout 16, front trimming), viewed as the quaternion window does (X 0, Y 0, W 3), lights as
// a new document has them, 128 x 128 pixels, one sample a pixel. The plain loop marches the
// same rays with the same step rules, back-off, neighbour rays and refinements through the
// same kernel, but without fault flags, lighting, colour buffer, levels and texture: the ratio
// of the two is the cost of the render around the kernel calls.
#include "engine/fpal.h"
#include "engine/quatthread.h"

#include <atomic>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 128;

TQuatBlock DefaultBlock()
{
    TQuatBlock b;
    b.Number = 4000;
    b.C = TQuat{-0.456426f, 0.510553f, 0.1224f, -0.0924f};
    return b;
}

// The reference: the same rays (no rotation), marched and refined the same way.
struct PlainMarch
{
    TQuatBlock b = DefaultBlock();
    TQuatKernel kernel = QuatKernelOf(4000);
    double W = 3, zmin = -1.5, dz = 3.0 / 200;
    float bail = 16;

    bool March(double &z, int64_t &k, int &n)
    {
        const int64_t steps = b.StepBig;
        int64_t s = 1;
        float prev = bail;
        for (;;) {
            z += s * dz;
            b.Z = z;
            const float v = kernel(b);
            k += s;
            ++n;
            if (n == 1) {
                prev = v;
            } else if (n == 2 || n == 4) {
                if (v < prev && v / bail > 2) {
                    double e = (v - bail) / std::fabs(prev - v);
                    if (!(e < steps))
                        e = steps;
                    s = static_cast<int64_t>(e) + 1;
                    if (s > steps * 0.5)
                        s /= 2;
                }
            } else if (n == 3) {
                prev = v;
                s = 1;
            } else {
                s = 1;
            }
            if (v < bail || k > steps)
                break;
        }
        return k < steps;
    }

    float Refine(double z, float d)
    {
        double dir = -1, h = dz / 2, hz = dz / 2;
        while (!(std::fabs(hz) < std::fabs(dz * 0.0001))) {
            z += dir * h;
            b.Z = z;
            const float v = kernel(b);
            d = static_cast<float>(d + dir * hz);
            h /= 2;
            hz /= 2;
            dir = v < bail ? -1 : 1;
        }
        return d;
    }

    float Ray(double x, double y)
    {
        const double dxy = W / kSize;
        b.X = x;
        b.Y = y;
        double z = zmin;
        int64_t k = 0;
        int n = 0;
        float depth = 0;
        if (March(z, k, n)) {
            const int64_t a = b.StepBig / 100; // 2
            const double back = z - a * dz;
            const int64_t k0 = k;
            depth += Refine(z, static_cast<float>(k0 * dz + zmin));
            for (double shift : {dxy, 0.0}) {
                b.X = x - shift;
                b.Y = y - (dxy - shift);
                z = back;
                k = k0 - a;
                if (!March(z, k, n))
                    break;
                depth += Refine(z, static_cast<float>(k * dz + zmin));
            }
        }
        return depth;
    }
};

void BM_PlainMarch(benchmark::State &state)
{
    PlainMarch m;
    for (auto _ : state) {
        float total = 0;
        for (int c = 0; c < kSize; ++c)
            for (int r = 0; r < kSize; ++r)
                total += m.Ray(-1.5 + c * m.W / kSize, -1.5 + r * m.W / kSize);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PlainMarch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuatThreadRender(benchmark::State &state)
{
    std::vector<uint8_t> bits(size_t(kSize) * kSize * 3);
    std::vector<float> kept((bits.size() + 3) / 4);
    std::atomic<int32_t> ticks{0};
    TFPal palette;

    TQuatRenderJob job;
    job.Target.Bits = bits.data();
    job.Target.FloatData = kept.data();
    job.Target.FloatCount = static_cast<int64_t>(kept.size());
    job.Target.Width = job.Target.Height = kSize;
    job.Target.StoredWidth = job.Target.StoredHeight = kSize;
    job.Target.RenderTicks = &ticks;
    job.Block = DefaultBlock();
    job.Kernel = QuatKernelOf(4000);
    job.ViewW = 3;
    job.Palette = RenderPaletteOf(palette);
    const float positions[4][3] = {{2, 0, -4}, {-2, 0, -4}, {0, 2, -4}, {0, -2, -4}};
    for (int l = 0; l < 4; ++l) {
        TLightSource &L = job.Lights[l];
        L.Enabled = l < 2;
        L.X = positions[l][0];
        L.Y = positions[l][1];
        L.Z = positions[l][2];
        L.Intensity = 100;
        L.Exponent = QuatLightExponent(100);
        ColorToBGR(0x323232, L.Ambient);
        ColorToBGR(190 | (150 << 8), L.Diffuse);
        ColorToBGR(0xFFFFFF, L.Specular);
    }

    int64_t calls = 0;
    for (auto _ : state) {
        TQuatThread t(job);
        t.Start();
        t.WaitFor();
        calls += t.KernelCalls();
    }
    benchmark::DoNotOptimize(bits.data());
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    state.counters["kernel calls/ray"] =
        static_cast<double>(calls) / static_cast<double>(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_QuatThreadRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
