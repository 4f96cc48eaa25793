#pragma once
// Layer blend modes, channel by channel. Colours are 32-bit values with B in bits 0-7,
// G in bits 8-15 and R in bits 16-23; bits 24-31 of the base pass through unchanged.
#include <cstdint>

enum TBlendMode : int32_t {
    bmNormal = 0,
    bmMultiply = 1,
    bmScreen = 2,
    bmOverlay = 3,
    bmHardLight = 4,
    bmDarken = 5,
    bmLighten = 6,
    bmSoftLight = 7,
    bmDifference = 8,
    bmException = 9,
};
constexpr int kBlendModeCount = 10;

// The names shown in the mode lists ("0. Normal" ... "9. Exception").
extern const char *const BlendModeNames[kBlendModeCount];

// Merges layer into base with opacity alpha (0..1). A mode outside 0..9 returns base unchanged.
// Pure, allocation-free; called for every pixel of a textured render.
uint32_t BlendColor(int32_t mode, uint32_t base, uint32_t layer, float alpha);

// One channel of BlendColor (b and t 0..255); exposed for tests.
int BlendChannel(int32_t mode, int b, int t, float alpha);
