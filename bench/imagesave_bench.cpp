// Image output per pixel: the halving filters and the GIF colour mapping over a 600 x 600
// image buffer, beside plain reference loops over the same buffer. Items are output pixels.
#include "engine/gifpalette.h"
#include "engine/imagesave.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 600;

const std::vector<uint8_t> &Pixels()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 3);
        uint32_t s = 7;
        for (size_t i = 0; i < out.size(); i += 3) {
            s = s * 1664525u + 1013904223u;
            const uint32_t x = (i / 3) % kSide, y = (i / 3) / kSide;
            out[i] = static_cast<uint8_t>(x / 3 + (s >> 29));
            out[i + 1] = static_cast<uint8_t>(y / 3);
            out[i + 2] = static_cast<uint8_t>((x + y) / 5);
        }
        return out;
    }();
    return v;
}

// Reference: a plain 2 x 2 box average with shifts, no clamping, no rounding rule.
void BM_ReferenceBox(benchmark::State &state)
{
    const std::vector<uint8_t> &in = Pixels();
    const int half = kSide / 2;
    std::vector<uint8_t> out(static_cast<size_t>(half) * half * 3);
    for (auto _ : state) {
        for (int d = 0; d < half; ++d) {
            const uint8_t *r0 = &in[static_cast<size_t>(2 * d) * kSide * 3];
            const uint8_t *r1 = r0 + kSide * 3;
            uint8_t *o = &out[static_cast<size_t>(d) * half * 3];
            for (int c = 0; c < half * 3; ++c) {
                const int k = (c / 3) * 6 + c % 3;
                o[c] = static_cast<uint8_t>((r0[k] + r0[k + 3] + r1[k] + r1[k + 3] + 2) >> 2);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * half * half);
}

void BM_Downsample(benchmark::State &state)
{
    const TImageView view = ImageViewOfBuffer(Pixels().data(), kSide, kSide);
    TDownsampledRows rows(view, static_cast<int>(state.range(0)));
    std::vector<uint8_t> row(static_cast<size_t>(rows.Width()) * 3);
    for (auto _ : state) {
        for (int y = 0; y < rows.Height(); ++y) {
            rows.ReadRow(y, row.data());
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows.Width() * rows.Height());
}

// Reference: index of the 216-colour cube by plain arithmetic, no search, no dithering.
void BM_ReferenceCubeIndex(benchmark::State &state)
{
    const std::vector<uint8_t> &in = Pixels();
    std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t *p = &in[i * 3];
            out[i] = static_cast<uint8_t>(((p[2] + 25) / 51) * 36 + ((p[1] + 25) / 51) * 6 +
                                          (p[0] + 25) / 51);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The GIF row mapping onto the web palette: nearest colour (0) and Floyd Steinberg (1).
void BM_GifMapRows(benchmark::State &state)
{
    const std::vector<uint8_t> &in = Pixels();
    std::vector<uint8_t> out(kSide);
    for (auto _ : state) {
        TGifDitherer d(FixedGifPalette(gcrWeb), static_cast<int>(state.range(0)), kSide);
        for (int y = 0; y < kSide; ++y) {
            d.MapRow(&in[static_cast<size_t>(y) * kSide * 3], out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

} // namespace

BENCHMARK(BM_ReferenceBox);
BENCHMARK(BM_Downsample)->Arg(0)->Arg(4);
BENCHMARK(BM_ReferenceCubeIndex);
BENCHMARK(BM_GifMapRows)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
