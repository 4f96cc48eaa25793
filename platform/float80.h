#pragma once
// 10-byte little-endian storage of the x87 80-bit extended type (long double on x86-64).
#include <cstdint>
#include <cstring>

static_assert(sizeof(long double) >= 10, "long double must be the 80-bit extended type");

inline void StoreFloat80(long double v, uint8_t out[10])
{
    uint8_t raw[sizeof(long double)] = {};
    std::memcpy(raw, &v, sizeof v);
    std::memcpy(out, raw, 10);
}

inline long double LoadFloat80(const uint8_t in[10])
{
    uint8_t raw[sizeof(long double)] = {};
    std::memcpy(raw, in, 10);
    long double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
}
