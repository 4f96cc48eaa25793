#pragma once
// Kernel entry points: the per-precision CalcFormula / ApplyFilter pairs, the table of the
// three pairs and the process-wide pointers the render threads call.
//
//   precision index 0 = float (32-bit), 1 = double (64-bit), 2 = long double (80-bit)
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "kernels/cx.h"
#include "kernels/formulaparams.h"
#include "kernels/kernelconst.h"

// CalcFormula: iterates the pixel (X, Y) with the record's formula; returns 1..MaxIter for the
// iteration at which the pixel escaped or converged, 0 for inside (or an unknown number, or a
// floating-point fault in the kernel unless faults are masked on this thread).
using TCalcFormulaFunc = int32_t (*)(TFormulaParams &P, long double X, long double Y);
// ApplyFilter: the orbit transform and colouring filter over the orbit of the last CalcFormula.
using TApplyFilterProc = void (*)(TFormulaParams &P);
// How a kernel receives the point: by value for float and double (in registers). An 80-bit
// value has no register in the calling convention and would be copied through the stack at
// every call, so the 80-bit kernels read it from the caller's own copy.
template <class T> using KernelArg = std::conditional_t<std::is_same_v<T, long double>, const T &, T>;
// One kernel of precision T (x, y already converted to T).
template <class T> using TKernelFunc = int32_t (*)(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y);

// The precision variants; instantiated for float, double and long double.
template <class T> int32_t CalcFormula(TFormulaParams &P, long double X, long double Y);
template <class T> void ApplyFilter(TFormulaParams &P);

struct TFormulaEntry
{
    uint32_t Reserved;
    TCalcFormulaFunc CalcFormula;
    TApplyFilterProc ApplyFilter;
};

// Element 0: 32-bit variant, 1: 64-bit variant, 2: 80-bit variant. Constant for the run.
extern const TFormulaEntry FormulaEntries[3];

// Placeholders the process-wide pointers hold until a document chooses a precision:
// NullCalcFormula returns 10 for every pixel and touches nothing, NullApplyFilter does nothing.
int32_t NullCalcFormula(TFormulaParams &P, long double X, long double Y);
void NullApplyFilter(TFormulaParams &P);

// The process-wide pair the render threads call (read without locks, relaxed).
extern std::atomic<TCalcFormulaFunc> CurrentCalcFormula;
extern std::atomic<TApplyFilterProc> CurrentApplyFilter;

// Copies FormulaEntries[precision] into the current pair (precision outside 0..2 is clamped).
void SelectFormulaEntries(int precision);

// Floating-point fault handling of the calling thread. Unmasked (the default), a kernel that
// raises FE_INVALID / FE_DIVBYZERO / FE_OVERFLOW ends the pixel as a trap would: result 0,
// Iteration and the orbit as far as they had got. Masked, infinities and NaNs run on.
// A render thread sets this once at its start from the "mask FPU exceptions" setting.
namespace kernel_detail {
extern constinit thread_local bool gFaultsMasked;
}
inline void SetKernelFaultsMasked(bool masked) { kernel_detail::gFaultsMasked = masked; }
inline bool KernelFaultsMasked() { return kernel_detail::gFaultsMasked; }
