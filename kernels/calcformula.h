#pragma once
// CalcFormula for one precision: a jump on the formula number into a per-precision table of
// kernels, with the floating-point fault emulation around the call.
//
// Included only by calcformula32.cpp / calcformula64.cpp / calcformula80.cpp, each of which
// instantiates it for its type. A kernel family adds itself by providing
// `template <class T, bool Checked> constexpr TKernelFunc<T> <Family>Kernel(int32_t number)`
// (nullptr for numbers outside the family) and one line in BuiltinKernel / SpecialKernel.
// A kernel that must receive the point unconverted (80-bit, before its own inversion step)
// goes into WideKernel instead; it is looked up only for numbers without an ordinary kernel.
#include <array>

#include "kernels/kernel.h"
#include "kernels/mandelkernels.h"
#include "kernels/mixedkernels1.h"
#include "kernels/mixedkernels2.h"
#include "kernels/newtonkernels.h"
#include "kernels/skeleton.h"
#include "kernels/specialkernels.h"
#include "kernels/trigkernels.h"
#include "kernels/zrkernels.h"
#include "platform/fpfault.h"

// Built-in formula numbers run 0..148; a few larger numbers have kernels of their own.
constexpr int32_t kBuiltinFormulaCount = 149;

template <class T, bool Checked> constexpr TKernelFunc<T> BuiltinKernel(int32_t number)
{
    if (auto k = MandelFamilyKernel<T, Checked>(number))
        return k;
    if (auto k = NewtonFamilyKernel<T, Checked>(number))
        return k;
    if (auto k = Mixed1FamilyKernel<T, Checked>(number))
        return k;
    if (auto k = TrigFamilyKernel<T, Checked>(number))
        return k;
    if (auto k = Mixed2FamilyKernel<T, Checked>(number))
        return k;
    if (auto k = ZrFamilyKernel<T, Checked>(number))
        return k;
    return nullptr;
}

// Kernels of numbers above the built-in range (the constructor formula and the adapters for
// user and plug-in formulas).
template <class T, bool Checked> constexpr TKernelFunc<T> SpecialKernel(int32_t number)
{
    if (auto k = SpecialFamilyKernel<T, Checked>(number))
        return k;
    return nullptr;
}

// A kernel that receives the point as passed to CalcFormula, unconverted.
using TWideKernelFunc = int32_t (*)(TFormulaParams &P, long double X, long double Y);

template <class T, bool Checked> constexpr TWideKernelFunc WideKernel(int32_t number)
{
    if (auto k = NewtonWideKernel<T, Checked>(number))
        return k;
    if (auto k = SpecialWideKernel<T, Checked>(number))
        return k;
    return nullptr;
}

template <class T, bool Checked> struct KernelTable
{
    // Built at compile time, but not declared constexpr: with gcc's null-pointer checks
    // (-fsanitize=undefined) a function's address is no constant expression.
    static inline const std::array<TKernelFunc<T>, kBuiltinFormulaCount> table = [] {
        std::array<TKernelFunc<T>, kBuiltinFormulaCount> a{};
        for (int32_t n = 0; n < kBuiltinFormulaCount; ++n)
            a[static_cast<size_t>(n)] = BuiltinKernel<T, Checked>(n);
        return a;
    }();

    static TKernelFunc<T> lookup(int32_t number)
    {
        if (number >= 0 && number < kBuiltinFormulaCount)
            return table[static_cast<size_t>(number)];
        return SpecialKernel<T, Checked>(number);
    }
};

// Converts the point with the fault flags cleared first; true when the conversion faulted
// (an 80-bit value beyond the range of the working type). Out of line, so that the
// conversion cannot be merged with one made before the flags were cleared.
template <class T> [[gnu::noinline]] bool ConvertPointFaulted(long double X, long double Y, T &x, T &y)
{
    FpClearFaults();
    x = static_cast<T>(X);
    y = static_cast<T>(Y);
    return FpFaultRaised();
}

// The fault handling of CalcFormula for a kernel that takes the unconverted point.
template <class T>
int32_t RunWide(TFormulaParams &P, long double X, long double Y, TWideKernelFunc fast, TWideKernelFunc checked)
{
    if (KernelFaultsMasked())
        return fast(P, X, Y);
    // As in CalcFormula: one reading of the flags, after the run.
    int32_t r = fast(P, X, Y);
    if (!FpFaultRaisedAfterCall())
        return r;
    FpClearFaults();
    r = checked(P, X, Y);
    FpClearFaults();
    return r == kKernelFault ? 0 : r;
}

// The point as a kernel of type T receives it: converted to float or double, or the caller's
// own 80-bit value (no copy).
template <class T> inline KernelArg<T> PointArg(const long double &v)
{
    if constexpr (std::is_same_v<T, long double>)
        return v;
    else
        return static_cast<T>(v);
}

template <class T> int32_t CalcFormula(TFormulaParams &P, long double X, long double Y)
{
    const int32_t number = P.Number;
    const TKernelFunc<T> kernel = KernelTable<T, false>::lookup(number);
    // No orbit buffer: nothing may be written.
    if (!P.OrbitBuffer || P.OrbitCapacity < 1)
        return 0;
    if (!kernel) {
        if (const TWideKernelFunc wide = WideKernel<T, false>(number))
            return RunWide<T>(P, X, Y, wide, WideKernel<T, true>(number));
        return 0; // unknown number: inside, record and orbit untouched
    }
    if (KernelFaultsMasked())
        return kernel(P, PointArg<T>(X), PointArg<T>(Y));

    // The flags are sticky and normally clear (every fault below is cleared again), so they
    // are read once, after the kernel. A flag that was already up before the call only costs
    // the pixel a second run on the checked path, which starts with clear flags and gives
    // the same result.
    int32_t r = kernel(P, PointArg<T>(X), PointArg<T>(Y));
    if (!FpFaultRaisedAfterCall())
        return r;

    // A fault: run the pixel again on the checked path, which stops where a trap would have
    // stopped. A fault in the conversion of the point itself stops before the kernel.
    T cx, cy;
    if (ConvertPointFaulted(X, Y, cx, cy)) {
        FpClearFaults();
        return 0;
    }
    r = KernelTable<T, true>::lookup(number)(P, cx, cy);
    FpClearFaults();
    return r == kKernelFault ? 0 : r;
}
