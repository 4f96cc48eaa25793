#pragma once
// The calculation record of an escape-time document, the orbit element type and the
// record's 228-byte stream form.
//
// In memory the record uses natural C++ types; the stream form is written and read field by
// field at fixed offsets (see WriteFormulaParams / ReadFormulaParams), never by copying the
// struct. The orbit buffer travels with its capacity so that no reader can index past it.
#include <cstddef>
#include <cstdint>

class BinWriter;
class BinReader;

// One orbit element: two 80-bit extended floats, 32 bytes in memory (the same layout as a
// Pascal record of two Extended on x86-64, so compiled user formulas share it unchanged).
struct TComplex
{
    long double real;
    long double imag;
};
static_assert(sizeof(TComplex) == 32, "TComplex must be two 16-byte long doubles");

// Entry of a compiled user formula (a library symbol); set by the document, read by the
// user-formula adapter. Never streamed.
using TUserFormulaEntry = void *;

// Table sizes of the codes the record holds. Every code is range-checked where it is used:
// a function selector outside 0..41 applies nothing, a transform outside 0..15 applies none,
// a filter outside 0..117 computes nothing.
constexpr int32_t kFunctionCount = 42;
constexpr int32_t kTransformCount = 16;
constexpr int32_t kFilterCount = 118;

// The iteration limit bounds a document enforces (values below 0 become 100, above 100000
// become 100000).
constexpr int32_t kMaxIterDefault = 100;
constexpr int32_t kMaxIterLimit = 100000;
inline int32_t ClampMaxIter(int32_t n)
{
    if (n < 0)
        return kMaxIterDefault;
    if (n > kMaxIterLimit)
        return kMaxIterLimit;
    return n;
}

// Extra orbit elements an orbit buffer holds beyond MaxIter + 1.
constexpr int32_t kOrbitBufferSlack = 9;
// Orbit buffer size (elements) for an iteration limit: MaxIter + 10.
inline int32_t OrbitBufferSizeFor(int32_t maxIter) { return (maxIter < 0 ? 0 : maxIter) + 1 + kOrbitBufferSlack; }

struct TFormulaParams
{
    float P1real = 0, P1imag = 0;
    float P2real = 0, P2imag = 0;
    float P3real = 0, P3imag = 0;
    float P4real = 0, P4imag = 0;
    long double PJreal = 0, PJimag = 0; // Julia seed
    float BailOut = 0;                  // escape limit of the squared modulus
    int32_t MaxIter = 0;
    int32_t Iteration = 0; // index of the last orbit element the kernel wrote

    // The orbit buffer (elements 0..OrbitCapacity-1). Kernels never iterate past
    // OrbitCapacity - 1, and readers of Iteration go through UsableIteration().
    TComplex *OrbitBuffer = nullptr;
    int32_t OrbitCapacity = 0;
    // Memory only, never streamed. When false, a kernel may write just the tail of the orbit
    // (the last three elements at an escape, the last two at the limit, and element 0): what
    // smoothing reads. Renders without a colouring filter clear it; everything else keeps
    // the whole orbit.
    bool KeepOrbit = true;

    bool FMethod = false;     // "F-Set": Newton convergence test on
    int32_t Function1 = 0;    // selector applied to z each iteration (0 = none)
    int32_t Function2 = 0;    // selector applied once to c (0 = none)
    float Strange = 0;        // colouring filter limit
    int32_t FilterCounts[3] = {0, 0, 0};   // colouring outputs (not persisted in spot files)
    double FilterValues[3] = {0, 0, 0};
    int32_t Transformer = 0;  // orbit transform 0..15
    int32_t Filter = 0;       // colouring filter 0..117, 0 = none
    int32_t Number = 0;       // formula number
    bool Smoothing = false;
    bool JulieSet = false;
    bool Inverted = false;
    bool KeepBlk = false;
    bool NoOutside = false;
    bool FilterOnly = false;  // "Filter only"
    int32_t ST_Number = 0;    // list index of the plug-in formula
    TUserFormulaEntry UserFormulaEntry = nullptr;
    long double OrbitPointX = 0, OrbitPointY = 0;
    float ConstructorA1 = 0, ConstructorB1 = 0, ConstructorC1 = 0, ConstructorD1 = 0,
          ConstructorE1 = 0, ConstructorF1 = 0, ConstructorG1 = 0, ConstructorH1 = 0,
          ConstructorI1 = 0, ConstructorJ1 = 0, ConstructorK1 = 0, ConstructorL1 = 0,
          ConstructorM1 = 0;
    int32_t IFSColorStyle = 0;
    uint8_t IFSSolidBlue = 0;
    uint8_t IFSSolidGreen = 0;
    uint8_t IFSSolidRed = 0;
    bool IFSquick = false;
};

// Attaches an orbit buffer of `capacity` elements (nullptr / 0 detaches).
inline void SetOrbitBuffer(TFormulaParams &P, TComplex *buffer, int32_t capacity)
{
    P.OrbitBuffer = buffer;
    P.OrbitCapacity = buffer ? (capacity < 0 ? 0 : capacity) : 0;
}

// The number of orbit elements after element 0 that may be read: Iteration clamped to the
// buffer (0..OrbitCapacity-1); -1 when there is no buffer. Every reader of the orbit
// (filters, smoothing) loops to this, never to a raw Iteration.
inline int32_t UsableIteration(const TFormulaParams &P)
{
    if (!P.OrbitBuffer || P.OrbitCapacity <= 0)
        return -1;
    int32_t n = P.Iteration;
    if (n < 0)
        return 0;
    if (n > P.OrbitCapacity - 1)
        return P.OrbitCapacity - 1;
    return n;
}

// Size of the stream form.
constexpr size_t kFormulaParamsStreamSize = 228;

// Writes the 228-byte stream form (little-endian, fixed offsets; the two address slots are
// written as 0).
void WriteFormulaParams(BinWriter &w, const TFormulaParams &P);

// Reads the 228-byte stream form into P. OrbitBuffer/OrbitCapacity and UserFormulaEntry
// become empty, Iteration becomes 0 and MaxIter is clamped as a document's setter does.
// Throws StreamError when fewer than 228 bytes are left, or when a value spot files keep (P1 to
// P4, the Julia seed, BailOut, Strange, the constructor coefficients) is NaN or an infinity;
// the orbit point and the filter values, which only a render writes, are taken as they are.
void ReadFormulaParams(BinReader &r, TFormulaParams &P);
