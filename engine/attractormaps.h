#pragma once
// The maps of space behind the 3D attractor document: the coefficient record (T3dFracData),
// the thirteen attractor maps, the set-up routines that draw new coefficients (and search for
// a chaotic attractor), and the table that binds each attractor type to its caption, default
// view, map and set-up routine.
//
// Maps work in 80-bit arithmetic and store 32-bit results. When the arithmetic of a step
// faults (invalid operation, division by zero, overflow - a result beyond the 32-bit range
// included), the point keeps the values it had before the step, unless the thread masks
// floating-point faults (SetKernelFaultsMasked), in which case the results are stored as they
// come (an overflow gives an infinite coordinate).
//
// Random numbers come from a TAttractorRandom passed in by the caller: every render thread
// owns one, and a search takes one seeded by its caller, so that a run can be repeated.
#include <cstdint>

struct T3dFracData;
class TAttractorRandom;

// One step of a map: reads X, Y, Z (type 5: S) and the coefficients, writes X, Y, Z.
using TAttractorMapFunc = void (*)(T3dFracData &data, TAttractorRandom &random);
// Draws new coefficients; true when they are usable.
using TAttractorSetupFunc = bool (*)(T3dFracData &data, TAttractorRandom &random);

// Uniform random numbers in [0, 1) (splitmix64: small, fast, and the same sequence for the
// same seed on every machine).
class TAttractorRandom
{
public:
    explicit TAttractorRandom(uint64_t seed = 0x2545F4914F6CDD1DULL) : state_(seed) {}
    void Seed(uint64_t seed) { state_ = seed; }
    double Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    uint64_t state_;
};

// One coefficient row: A<n>01 .. A<n>14 and the weight P<n>.
struct TAttractorRow
{
    float A[14] = {};
    float P = 0;
};
static_assert(sizeof(TAttractorRow) == 60, "a coefficient row is 15 floats");

struct T3dFracData
{
    int32_t Number = 2000;          // the document number
    int32_t PointCount = 200000;    // points of one render; 0 = the document's default count
    float X = 0.001f, Y = 0.001f, Z = 0.001f; // the current point of the orbit
    int32_t AttractorType = 1;      // 0 (none) or 1..13
    uint8_t BackColor[3] = {};      // B, G, R: the far colour of the depth gradient
    int32_t ColorType = 3;          // 0 depth, 1 shaded, 2 depth-scaled shaded, 3 lit
    TAttractorRow Rows[5];          // the 70 coefficients and five weights (300 bytes)
    float S = 0;                    // running parameter of type 5
    float SStep = 0;                // advance of S per point
    TAttractorSetupFunc SetupRoutine = nullptr;
    TAttractorMapFunc MapRoutine = nullptr;

    // Coefficient A<row><k> (row 1..5, k 1..14).
    float &A(int row, int k) { return Rows[row - 1].A[k - 1]; }
    float A(int row, int k) const { return Rows[row - 1].A[k - 1]; }
};

// A row of the attractor table.
struct TAttractorMapEntry
{
    int32_t Type;
    float ViewX, ViewY, ViewW; // default view: left edge, top edge, width
    TAttractorMapFunc Map;
    TAttractorSetupFunc Setup;
    const char *Caption;       // the item of the Attractor menu
};

constexpr int kAttractorTypeCount = 13;
extern const TAttractorMapEntry AttractorMapTable[kAttractorTypeCount];

// The row of a type 1..13, or nullptr (type 0 and anything else).
const TAttractorMapEntry *AttractorMapEntry(int32_t type);

void AttractorMap1(T3dFracData &d, TAttractorRandom &random);
void AttractorMap2(T3dFracData &d, TAttractorRandom &random);
void AttractorMap3(T3dFracData &d, TAttractorRandom &random);
void AttractorMap4(T3dFracData &d, TAttractorRandom &random);
void AttractorMap5(T3dFracData &d, TAttractorRandom &random);
void AttractorMap6(T3dFracData &d, TAttractorRandom &random);
void AttractorMap7(T3dFracData &d, TAttractorRandom &random);
void AttractorMap8(T3dFracData &d, TAttractorRandom &random);
void AttractorMap9(T3dFracData &d, TAttractorRandom &random);
void AttractorMap10(T3dFracData &d, TAttractorRandom &random);
void AttractorMap11(T3dFracData &d, TAttractorRandom &random);
void AttractorMap12(T3dFracData &d, TAttractorRandom &random);
void AttractorMap13(T3dFracData &d, TAttractorRandom &random);

// sin v cos v, or 1 where the processor's sine and cosine give up (|v| >= 2^63, NaN).
long double AttractorSinCos(long double v);

// Type 1: the five weights and all 70 coefficients drawn anew. Always true.
bool SetupIFS(T3dFracData &d, TAttractorRandom &random);
// Type 5: A<n>01 .. A<n>09 of rows 1 and 2 drawn in [-0.25, 0.25). Always true.
bool SetupLines(T3dFracData &d, TAttractorRandom &random);
// The other types: draws coefficients until the orbit of the type's map stays bounded and
// its Lyapunov exponent lies in [0.01, 1] over more than 1000 steps, for at most 100000
// passes. Leaves the point on the orbit.
bool SearchLyapunov(T3dFracData &d, TAttractorRandom &random);

// The search with its working values shown (tests, the search timing): the exponent and
// the count of accepted steps at the end, and the passes used.
struct TLyapunovSearch
{
    bool Found = false;
    long double Exponent = 0;
    int32_t Steps = 0;
    int32_t Passes = 0;
};
TLyapunovSearch SearchLyapunovDetailed(T3dFracData &d, TAttractorRandom &random,
                                       int32_t maxPasses = 100000);
