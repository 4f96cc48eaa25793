#pragma once
// One light source of a document. Four of them live in every document; the quaternion and
// attractor renders use them, the other kinds only keep and stream them.
#include <cstdint>

class BinReader;
class BinWriter;

// The in-memory layout is the stream layout (36 bytes, little-endian):
//   0 Enabled, 1..3 padding, 4 X, 8 Y, 12 Z, 16 Intensity, 20 Exponent,
//   24 ambient B,G,R, 27 diffuse B,G,R, 30 specular B,G,R, 33..35 padding.
struct TLightSource
{
    uint8_t Enabled = 0;      // 0 or 1
    uint8_t Pad1[3] = {};
    float X = 0;
    float Y = 0;
    float Z = 0;
    int32_t Intensity = 0;    // percent
    float Exponent = 0;       // written by the quaternion render, kept by the other kinds
    uint8_t Ambient[3] = {};  // B, G, R
    uint8_t Diffuse[3] = {};  // B, G, R
    uint8_t Specular[3] = {}; // B, G, R
    uint8_t Pad2[3] = {};

    static constexpr int kStreamSize = 36;

    // Field by field in the layout above; padding is written as zeros and skipped on reading.
    void SaveToStream(BinWriter &w) const;
    void LoadFromStream(BinReader &r);

    bool operator==(const TLightSource &o) const;
};
static_assert(sizeof(TLightSource) == 36, "TLightSource keeps its 36-byte layout");

// A colour passed as one 32-bit value holds red in bits 0-7, green in 8-15 and blue in 16-23;
// light records keep the bytes B, G, R.
inline void ColorToBGR(uint32_t color, uint8_t bgr[3])
{
    bgr[0] = static_cast<uint8_t>(color >> 16); // B
    bgr[1] = static_cast<uint8_t>(color >> 8);  // G
    bgr[2] = static_cast<uint8_t>(color);       // R
}

inline uint32_t BGRToColor(const uint8_t bgr[3])
{
    return static_cast<uint32_t>(bgr[2]) | (static_cast<uint32_t>(bgr[1]) << 8) |
           (static_cast<uint32_t>(bgr[0]) << 16);
}
