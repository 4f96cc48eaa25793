// The filters dialog's 3 x 3 convolution ("Soften") on a 256 x 256 image in the document's
// buffer layout, beside a plain loop that does the same weighted sum, clamp and rounding by hand
// without the edge handling of the shown picture. Items are pixels.
//
// Then the texture generator "Turbulence" at the default density on a 64 x 64 texture, beside a
// plain loop that draws the same number of lattice vectors (four per noise evaluation, five
// octaves) from the same random generator without the blending. Items are pixels.
#include "production/imagefilters.h"
#include "production/texturegen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSide = 256;

TImageBuffer Image()
{
    TImageBuffer b;
    b.storedWidth = b.width = b.storedHeight = b.height = kSide;
    b.bgr.resize(size_t(kSide) * kSide * 3);
    for (size_t i = 0; i < b.bgr.size(); ++i)
        b.bgr[i] = uint8_t((i * 2654435761u) >> 24);
    return b;
}

void BM_ConvolutionReference(benchmark::State &state)
{
    const TImageBuffer in = Image();
    std::vector<uint8_t> out(in.bgr.size());
    const int k[9] = {1, 3, 1, 3, 9, 3, 1, 3, 1};
    for (auto _ : state) {
        for (int y = 1; y < kSide - 1; ++y)
            for (int x = 1; x < kSide - 1; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int i = 0; i < 9; ++i)
                        sum += k[i] * in.bgr[(size_t(y + i / 3 - 1) * kSide + (x + i % 3 - 1)) * 3 + c];
                    const float v = static_cast<float>(sum / 25.0);
                    out[(size_t(y) * kSide + x) * 3 + c] = uint8_t(std::nearbyint(std::clamp(v, 0.0f, 255.0f)));
                }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ConvolutionReference);

void BM_Convolve(benchmark::State &state)
{
    const TImageBuffer in = Image();
    const TConvolutionFilter &soften = ConvolutionFilters()[1];
    for (auto _ : state) {
        TImageBuffer out = Convolve(in, soften);
        benchmark::DoNotOptimize(out.bgr.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Convolve);

constexpr int kTexture = 64;

void BM_LatticeDrawsReference(benchmark::State &state)
{
    const int octaves = static_cast<int>(TurbulenceOctaves(1500).size());
    for (auto _ : state) {
        TRandom rng(7);
        double sink = 0;
        for (int p = 0; p < (kTexture + 2) * (kTexture + 2); ++p)
            for (int o = 0; o < octaves * 4; ++o) {
                rng.Seed(static_cast<uint32_t>(p * 31 + o));
                rng.Seed(rng.Below(1000) * 3u);
                sink += rng.Real() + rng.Real() + rng.Real();
            }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kTexture * kTexture);
}
BENCHMARK(BM_LatticeDrawsReference);

void BM_Turbulence(benchmark::State &state)
{
    for (auto _ : state) {
        QImage img = GenerateClouds(7, kTurbulence, 1500, kTexture, kTexture, qRgb(255, 255, 255));
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kTexture * kTexture);
}
BENCHMARK(BM_Turbulence);

} // namespace

BENCHMARK_MAIN();
