// Per-pixel colour work of the render: blend modes, the texture merge and the colour levels,
// each beside a plain reference loop over the same pixels.
#include "engine/blendcolor.h"
#include "engine/colornormalizator.h"
#include "engine/texture.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// 256 x 64 gives 16384 pixels a pass.
constexpr int kW = 256, kH = 64;

std::vector<uint32_t> Pixels(uint32_t seed)
{
    std::vector<uint32_t> v(kW * kH);
    uint32_t x = seed;
    for (auto &p : v) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits of the state become 0x00RRGGBB, so the top byte of every pixel is zero;
        // each seed gives its own repeatable buffer.
        p = x >> 8;
    }
    return v;
}

// Reference: a plain integer 50 % mix of two colours, the cheapest blend there is.
void BM_ReferenceMix(benchmark::State &state)
{
    const auto base = Pixels(1), layer = Pixels(2);
    std::vector<uint32_t> out(base.size());
    for (auto _ : state) {
        // Masking with 0xFEFEFE clears each channel's low bit before the shift, so no bit crosses
        // into the channel below: 0xFF and 0x01 give 0x7F + 0x00 = 0x7F.
        for (size_t i = 0; i < base.size(); ++i)
            out[i] = ((base[i] & 0xFEFEFEu) >> 1) + ((layer[i] & 0xFEFEFEu) >> 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * base.size());
}
BENCHMARK(BM_ReferenceMix);

void BM_BlendColor(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    const auto base = Pixels(1), layer = Pixels(2);
    std::vector<uint32_t> out(base.size());
    for (auto _ : state) {
        for (size_t i = 0; i < base.size(); ++i)
            out[i] = BlendColor(mode, base[i], layer[i], 0.8f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The label shows the mode's name beside its number in the results.
    state.SetLabel(BlendModeNames[mode]);
    state.SetItemsProcessed(state.iterations() * base.size());
}
// DenseRange registers one run per mode from 0 to kBlendModeCount - 1, which also keeps the
// BlendModeNames index in range.
BENCHMARK(BM_BlendColor)->DenseRange(0, kBlendModeCount - 1);

// The texture merge as a render calls it: one snapshot, then every pixel of the image.
void BM_TextureMerge(benchmark::State &state)
{
    QImage pic(64, 64, QImage::Format_RGB32);
    // Each channel is at most 63 * 4 = 252, so every value fits in a byte.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pic.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
    TTexture tex;
    tex.LoadFromBitmap(pic);
    tex.SetFlags(0);
    tex.SetOffsetX(-7);
    tex.SetBlendMode(static_cast<int>(state.range(0)));
    const auto base = Pixels(3);
    std::vector<uint32_t> out(base.size());
    for (auto _ : state) {
        // The snapshot is taken inside the timed loop, once per image as a render takes it, so its
        // cost counts with the merge.
        const TTextureSnapshot snap = tex.Snapshot();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out[y * kW + x] = snap.MergePixel(x, y, base[y * kW + x], 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * base.size());
}
BENCHMARK(BM_TextureMerge)->Arg(bmNormal)->Arg(bmSoftLight);

// Reference for the levels: a per-channel lookup table.
void BM_ReferenceLevelsTable(benchmark::State &state)
{
    uint8_t lut[256];
    for (int c = 0; c < 256; ++c)
        lut[c] = static_cast<uint8_t>(c <= 20 ? 0 : c >= 220 ? 255 : (c - 20) * 255 / 200);
    // Seed 4 gives the same pixels BM_ApplyLevels uses.
    const auto px = Pixels(4);
    std::vector<uint32_t> out(px.size());
    for (auto _ : state) {
        for (size_t i = 0; i < px.size(); ++i) {
            const uint32_t p = px[i];
            out[i] = (uint32_t(lut[(p >> 16) & 0xFF]) << 16) | (uint32_t(lut[(p >> 8) & 0xFF]) << 8) | lut[p & 0xFF];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * px.size());
}
BENCHMARK(BM_ReferenceLevelsTable);

void BM_ApplyLevels(benchmark::State &state)
{
    TColorNormalizator n;
    // Reset comes first, then the bounds are set, and UpdateScales runs last so its scales follow
    // the bounds of 20 and 220.
    n.Reset();
    n.Active = true;
    n.LowR = n.LowG = n.LowB = 20;
    n.HighR = n.HighG = n.HighB = 220;
    n.UpdateScales();
    const auto px = Pixels(4);
    std::vector<uint32_t> out(px.size());
    for (auto _ : state) {
        for (size_t i = 0; i < px.size(); ++i)
            out[i] = n.ApplyLevels(px[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * px.size());
}
BENCHMARK(BM_ApplyLevels);

} // namespace

BENCHMARK_MAIN();
