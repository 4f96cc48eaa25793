#pragma once
// The quaternion kernels: for one point of space, does it belong to the quaternion Julia set
// of the formula? A kernel takes the parameter block of a quaternion document (with the point
// just written into it), iterates the formula and returns the squared norm of the last value;
// a value that does not exceed Bailout means the point did not escape.
//
// Formulas 4000..4021 are built in; 4800 calls the Formula export of a compiled user library.
#include "kernels/quat.h"

#include <atomic>
#include <cstdint>

class BinReader;
class BinWriter;

// The Formula export of a compiled user quaternion library: Q, C and qA1..qA4 may be changed,
// P1, P2 and QPixel are read only; returns the squared norm of Q when its bail-out test ended
// the loop and 0 when the loop ran out.
using TQuatUserFormula = float (*)(TQuat *Q, TQuat *C, const TQuat *P1, const TQuat *P2, TQuat *qA1,
                                   TQuat *qA2, TQuat *qA3, TQuat *qA4, const TQuat *QPixel,
                                   int32_t MaxIter, int32_t Bailout, int32_t Fn1, int32_t Fn2);

// The parameter block of a quaternion document. Streamed field by field as 136 bytes,
// little-endian, at the offsets given on the right; the user formula's entry is meaningful only
// while its library is loaded and is written as 0 and never read back.
struct TQuatBlock
{
    int32_t Number = 4000;             //   0 formula number
    double X = 0, Y = 0, Z = 0;        //   4 the point, written by the render before each call
    double W = 0;                      //  28 the fourth coordinate of every point: the slice
    TQuat C{};                         //  36 CR, CI, CJ, CK
    TQuat P1{};                        //  52 P1a..P1d
    TQuat P2{};                        //  68 P2a..P2d
    float Rx = 0, Ry = 0, Rz = 0;      //  84 rotation in degrees
    int32_t StepBig = 200;             //  96 march steps through the depth range
    int32_t StepSmall = 40;            // 100 kept and stored; the render does not use it
    int32_t MaxIter = 10;              // 104 kernel iterations per point
    int32_t Bailout = 16;              // 108 escape limit of the squared norm
    uint8_t Inverted = 0;              // 112 set from the document's Inverted when a render starts
    bool QTrims = true;                // 113 front trimming; 114..115 unused
    int32_t Fn1 = 0, Fn2 = 0;          // 116, 120 function selectors 0..12
    int32_t MergeMode = 0;             // 124 light merge 0..9, +16 for "opposite"
    int32_t MergeModeAlpha = 10;       // 128 merge alpha in tenths
    TQuatUserFormula UserEntry = nullptr; // 132 the user formula's entry (4800)

    static constexpr int kStreamSize = 136;
    void SaveToStream(BinWriter &w) const;
    // Reads all 136 bytes (StreamError when they are not there); the entry stays nullptr.
    void LoadFromStream(BinReader &r);

    bool operator==(const TQuatBlock &) const = default;
};

using TQuatKernel = float (*)(const TQuatBlock &block);

// One record of the quaternion formula list, in the order the quaternion dialog lists them.
struct TQuatFormulaInfo
{
    int32_t Number;
    uint8_t Listed;      // 1 for the built-in formulas, 0 for the user formula
    TQuatKernel Kernel;
    const char *Name;
    float CameraDistance; // the view width the dialog sets when it selects the formula
    int32_t FnCount;     // function selectors used, 0..2
    int32_t ParamCount;  // quaternion parameters used, 0..2
};

constexpr int kQuatFormulaCount = 23;
extern const TQuatFormulaInfo QuatFormulaTable[kQuatFormulaCount];

// The table record of a formula number, or nullptr.
const TQuatFormulaInfo *QuatFormulaOf(int32_t number);
// The kernel of a formula number, or nullptr.
TQuatKernel QuatKernelOf(int32_t number);

// The kernel of the user formula: 0 without an entry, and 0 when the call is ended by a fault.
float QuatUserKernel(const TQuatBlock &block);

// The guard around calls into compiled user-formula libraries: runs fn(context) and returns
// false when a fault signal (integer division by zero in user code) ended it. The guard of the
// formula libraries (kernels/formulaguard.h); nullptr calls the entry unguarded.
using TUserCallGuard = bool (*)(void (*fn)(void *context), void *context);
extern std::atomic<TUserCallGuard> QuatUserCallGuard;
