// Point renders beside plain loops of the same arithmetic and the same colouring.
//
// IFS: the fern (four maps), one million points on a 400 x 400 image in quick drawing without
// a panel, through TIFSThread (random numbers, map choice, the affine step in 80-bit precision,
// pixel rounding, counts, palette colour, levels, texture, both buffers), against a plain loop
// of the same maps and random numbers that counts the visits per pixel in the same float
// buffer and stores the palette's colour of each new count, taken from a table that grows as
// the counts do. The render should stay within 1.5x of the plain loop.
//
// Orbit: Hopalong 1, one million points on 400 x 400 through TOrbitThread (with its fault
// flags) against a plain loop of the same map with the same counting and colouring.
//
// Each benchmark iteration runs both, alternating which goes first, and times each by the
// processor time of the process (the render thread works while the caller waits), so the
// ratio holds on a loaded machine. Counters: render_pt/s, plain_pt/s, ratio = render time /
// plain time.
#include "bench/processclock.h"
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

// What the plain loops share: counts in a float buffer, a 24-bit image, and the palette's
// colour (limit 1) of each count, computed once per count.
struct PlainCanvas
{
    explicit PlainCanvas(const IRenderPalette &palette) : palette(palette) {}
    void Clear()
    {
        std::fill(image.floats.begin(), image.floats.end(), 0.0f);
        colors.clear();
    }
    void Visit(long col, long row)
    {
        float *f = &image.floats[(size_t(row) * kSize + size_t(col)) * 3];
        const float count = f[0] + 1;
        f[0] = f[1] = f[2] = count;
        const size_t k = size_t(count);
        if (k >= colors.size())
            colors.push_back(palette.GetColor(count, count, count, 1));
        const uint32_t c = colors[k < colors.size() ? k : colors.size() - 1];
        uint8_t *p = &image.bits[(size_t(kSize - 1 - row) * kSize + size_t(col)) * 3];
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
    }
    const IRenderPalette &palette;
    Image image;
    std::vector<uint32_t> colors{0};
};

// Runs render() and plain() once per iteration, alternating their order, and reports both
// rates and their ratio; the benchmark's own time is the render's.
template <class Render, class Plain>
void CompareWithPlain(benchmark::State &state, int64_t points, Render render, Plain plain)
{
    double renderSeconds = 0, plainSeconds = 0;
    bool renderFirst = true;
    for (auto _ : state) {
        double r = 0, p = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool doRender = (pass == 0) == renderFirst;
            const double t0 = ProcessSeconds();
            if (doRender)
                render();
            else
                plain();
            (doRender ? r : p) += ProcessSeconds() - t0;
        }
        renderFirst = !renderFirst;
        state.SetIterationTime(r);
        renderSeconds += r;
        plainSeconds += p;
    }
    const double n = double(points) * double(state.iterations());
    state.counters["render_pt/s"] = n / renderSeconds;
    state.counters["plain_pt/s"] = n / plainSeconds;
    state.counters["ratio"] = renderSeconds / plainSeconds;
}

void BM_IFS(benchmark::State &state)
{
    const TIFSFractal &doc = Fern();
    const std::vector<TIFSTransform> maps(doc.Maps, doc.Maps + doc.Count);
    const int count = doc.Count;
    const long double viewX = doc.ViewX, viewY = doc.ViewY;
    TFPal palette;
    const auto pal = RenderPaletteOf(palette);
    PlainCanvas canvas(*pal);
    const float s = static_cast<float>(doc.ViewW / (kSize - 1));
    const int64_t n = int64_t(kIFSMaxIter) * 100;

    Image image;
    TIFSRenderJob job;
    job.Target = image.target;
    job.ViewX = doc.ViewX;
    job.ViewY = doc.ViewY;
    job.ViewW = doc.ViewW;
    job.MaxIter = kIFSMaxIter;
    job.Palette = pal;
    job.Maps = maps;

    CompareWithPlain(
        state, n + 1,
        [&] {
            TIFSThread thread(job);
            thread.Start();
            thread.WaitFor();
        },
        [&] {
            canvas.Clear();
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
                const long col = std::lrint((x - viewX) / s);
                const long row = std::lrint((viewY - y) / s);
                if (col >= 0 && col < kSize && row >= 0 && row < kSize)
                    canvas.Visit(col, row);
            }
            benchmark::DoNotOptimize(canvas.image.bits.data());
        });
}
BENCHMARK(BM_IFS)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Orbit(benchmark::State &state)
{
    TFPal palette;
    const auto pal = RenderPaletteOf(palette);
    PlainCanvas canvas(*pal);
    const double ps = 8.0 / (kSize - 1);
    const int64_t n = int64_t(kOrbitMaxIter) * 1000;
    const long double a = 0.4f, b = 1, c = 0;

    Image image;
    TOrbitRenderJob job;
    job.Target = image.target;
    job.ViewX = -4;
    job.ViewY = 4;
    job.ViewW = 8;
    job.MaxIter = kOrbitMaxIter;
    job.Palette = pal;
    job.Params.P1real = 0.4f;
    job.Params.P1imag = 1;
    job.Params.PJreal = 0.1L;
    job.Params.PJimag = 0.2L;
    job.Map = OrbitFormulaTable[0].Map;

    CompareWithPlain(
        state, n + 1,
        [&] {
            TOrbitThread thread(job);
            thread.Start();
            thread.WaitFor();
        },
        [&] {
            canvas.Clear();
            long double px = 0.1L, py = 0.2L;
            for (int64_t i = 0; i <= n; ++i) {
                const double x = static_cast<double>(px), y = static_cast<double>(py);
                px = y - (x >= 0 ? 1 : -1) * std::sin(std::fabs(b * x - c));
                py = a - x;
                if (std::fabs(px) > 1000000)
                    px = 0.5L; // never taken here: the orbit stays small
                if (std::fabs(py) > 1000000)
                    py = 0.5L;
                const long col = std::lrint((px + 4) / ps);
                const long row = std::lrint((4 - py) / ps);
                if (col >= 0 && col < kSize && row >= 0 && row < kSize)
                    canvas.Visit(col, row);
            }
            benchmark::DoNotOptimize(canvas.image.bits.data());
        });
}
BENCHMARK(BM_Orbit)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
