#pragma once
// The procedural texture generators of the texture library dialog: plasma, lattice noise,
// turbulence and two marbles, drawn into a grey buffer with a one-pixel border, then tinted
// and smoothed into a 24-bit texture. Everything is driven by one small linear congruential
// generator, so a texture is reproducible from its seed.
#include <QImage>

#include <cstdint>
#include <vector>

// The program's random generator: a 32-bit state advanced by s := s x 134775813 + 1 before
// every draw (advance, then use).
class TRandom
{
public:
    explicit TRandom(uint32_t seed = 0) : s_(seed) {}
    void Seed(uint32_t seed) { s_ = seed; }
    uint32_t State() const { return s_; }
    // A random integer in 0 .. n-1 ((s x n) div 2^32, both unsigned); 0 for n = 0.
    uint32_t Below(uint32_t n)
    {
        Advance();
        return static_cast<uint32_t>((static_cast<uint64_t>(s_) * n) >> 32);
    }
    // A random real in [0, 1): s / 2^32.
    double Real()
    {
        Advance();
        return static_cast<double>(s_) / 4294967296.0;
    }

private:
    void Advance() { s_ = s_ * 134775813u + 1u; }
    uint32_t s_;
};

// Generator types, as numbered in the dialog's popup.
enum TCloudType : int { kNoise1 = 1, kNoise2 = 2, kTurbulence = 3, kMarble1 = 4, kMarble2 = 5 };

// The density popup: density 500..2400 in steps of 100 from the track position 1..20.
int DensityFromPosition(int position);
int PositionFromDensity(int density);
// The pattern scale S := density div 50 and the turbulence octaves k = 1, 2, 4, ... <= S.
int DensityScale(int density);
std::vector<int> TurbulenceOctaves(int density);

// The random vector of a lattice point (components 0, 1, 2); it depends only on the point.
// Reseeds the generator.
struct TLatticeVector
{
    double c[3];
};
TLatticeVector LatticeVector(TRandom &rng, int32_t a, int32_t b);
// The lattice noise N(X, Y), a cubic blend of the four surrounding lattice vectors.
double LatticeNoise(TRandom &rng, double x, double y);

// The grey generation buffer of (width + 2) x (height + 2) pixels of three bytes (B, G, R),
// row 0 first, for one generator type (1..5; others as 3). Uses the generator as it stands
// (seed it first).
std::vector<uint8_t> GenerateCloudBuffer(TRandom &rng, int type, int density, int width, int height);

// Tints and smooths the buffer into a width x height picture (Format_RGB888, top row first):
// each channel is the 3 x 3 weighted sum (0.2 centre, 0.15 edges, 0.05 corners) of the buffer
// bytes times the tint channel / 255, rounded half to even. Buffer row 1 is the bottom row of
// the picture.
QImage TintCloudBuffer(const std::vector<uint8_t> &buffer, int width, int height, QRgb tint);

// One whole generation from a seed. A null image for a size below 1 or a buffer that cannot
// be had.
QImage GenerateClouds(uint32_t seed, int type, int density, int width, int height, QRgb tint);
