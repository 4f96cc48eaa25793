#pragma once
// The common kernel skeleton shared by the built-in kernels.
//
//   1. inversion in the unit circle (Inverted)   4. previous z := (1e12, 0)
//   2. seed c: Julia seed or the pixel           5. orbit element 0 := (X, Y) as passed
//   3. c := Fn2(c)                                6. z := the pixel after inversion
//   7. MaxIter <= 0: return 0
//   8. for i = 1..MaxIter: orbit[i] := z; Iteration := i; escape test (|z|^2 > BailOut,
//      strictly); Newton test under FMethod (|z - zprev|^2 < NewtonEps, then zprev := z);
//      z := Fn1(z); the formula's step
//   9. return 0
//
// A kernel is instantiated twice: the fast path (Checked = false) never looks at the
// floating-point flags; the checked path tests them after every phase and returns kFault at
// the first fault, leaving Iteration and the orbit exactly as a trap would have. CalcFormula
// runs the checked path only for a pixel whose fast run raised a fault.
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kernels/complexfn.h"
#include "kernels/cx.h"
#include "kernels/formulaparams.h"
#include "kernels/kernel.h"
#include "kernels/kernelconst.h"
#include "platform/fpfault.h"

// Result of a checked kernel that stopped at a floating-point fault.
constexpr int32_t kKernelFault = INT32_MIN;

// The iteration limit a kernel may run to: MaxIter, but never past the orbit buffer.
inline int32_t KernelIterLimit(const TFormulaParams &P)
{
    const int32_t cap = P.OrbitCapacity - 1;
    return P.MaxIter < cap ? P.MaxIter : cap;
}

inline void StoreOrbit(TComplex *orbit, int32_t i, long double re, long double im)
{
    orbit[i].real = re;
    orbit[i].imag = im;
}

// A float or double widened to the 80-bit orbit format with integer operations (exact, as the
// processor's own conversion), so that a 32- or 64-bit kernel leaves no x87 work pending and
// reading the fault flags after it does not wait for the x87 unit. A float is widened from its
// own bits, not through a double. Subnormal values go through the processor.
template <class F> [[gnu::always_inline]] inline void WidenToExtended(F v, long double &out)
{
    static_assert(std::is_same_v<F, float> || std::is_same_v<F, double>);
    using Bits = std::conditional_t<std::is_same_v<F, float>, uint32_t, uint64_t>;
    constexpr int kFractionBits = std::numeric_limits<F>::digits - 1;
    constexpr int kExponentBits = int(sizeof(F) * 8) - 1 - kFractionBits;
    constexpr Bits kExponentMask = (Bits(1) << kExponentBits) - 1;
    constexpr uint16_t kBias = std::numeric_limits<F>::max_exponent - 1;
    Bits bits;
    std::memcpy(&bits, &v, sizeof bits);
    const Bits exponent = (bits >> kFractionBits) & kExponentMask;
    const Bits fraction = bits & ((Bits(1) << kFractionBits) - 1);
    uint16_t signExponent = static_cast<uint16_t>((bits >> (sizeof(F) * 8 - 1)) << 15);
    uint64_t significand = 0;
    if (exponent == 0) {
        if (fraction != 0) {
            out = v;
            return;
        }
    } else {
        significand = (uint64_t(1) << 63) | (uint64_t(fraction) << (63 - kFractionBits));
        signExponent |= static_cast<uint16_t>(exponent == kExponentMask ? 0x7FFF : exponent - kBias + 16383);
    }
    unsigned char *p = reinterpret_cast<unsigned char *>(&out);
    std::memcpy(p, &significand, 8);
    std::memcpy(p + 8, &signExponent, 2);
}

template <class F>
    requires std::is_same_v<F, float> || std::is_same_v<F, double>
[[gnu::always_inline]] inline void StoreOrbit(TComplex *orbit, int32_t i, F re, F im)
{
    WidenToExtended(re, orbit[i].real);
    WidenToExtended(im, orbit[i].imag);
}

// Which parts of the skeleton a kernel keeps.
struct SkelOpts
{
    bool fn2OnC = true;      // step 3
    bool fn1OnZ = true;      // step 8.5
    bool bailoutTest = true; // step 8.3 against BailOut; false: against the constant 1000
    bool newtonTest = true;  // step 8.4 under FMethod
};

constexpr SkelOpts kStandard{};
constexpr SkelOpts kNoFn2{false, true, true, true};
constexpr SkelOpts kTestsOnly{false, false, true, true};         // no Fn2 on c, no Fn1 on z
constexpr SkelOpts kTestsOnlyFn2{true, false, true, true};       // Fn2 on c, no Fn1 on z
constexpr SkelOpts k1000NoNewton{false, false, false, false};     // |z|^2 > 1000, no Newton, no Fn1
constexpr SkelOpts k1000NoNewtonFn1{false, true, false, false};   // the same, then z := Fn1(z)

// Start values after steps 1 to 3 and 5.
template <class T> struct KStart
{
    T X, Y;     // the point as passed to the kernel
    Cx<T> z0;   // the pixel after inversion
    Cx<T> c;    // the seed
};

// Steps 1-3 and 5. Returns false (checked path only) when a fault occurred before the orbit
// was touched.
template <class T, bool Checked>
[[gnu::always_inline]] inline bool KernelBegin(TFormulaParams &P, KernelArg<T> X, KernelArg<T> Y, bool fn2OnC,
                                               KStart<T> &s)
{
    T x = X, y = Y;
    s.X = x;
    s.Y = y;
    if (P.Inverted) {
        const T d = x * x + y * y + KernelConst<T>::DivEps;
        x = x / d;
        y = y / d;
    }
    s.z0 = {x, y};
    if (P.JulieSet)
        s.c = {static_cast<T>(P.PJreal), static_cast<T>(P.PJimag)};
    else
        s.c = s.z0;
    if (fn2OnC && P.Function2 != 0)
        FuncDisp(P.Function2, s.c);
    if constexpr (Checked) {
        if (FpFaultRaised())
            return false;
    }
    StoreOrbit(P.OrbitBuffer, 0, s.X, s.Y);
    return true;
}

// A 32-bit value (a record parameter, the escape bound) in the working type, widened where it
// is used. The x87 unit has eight registers, so a long loop keeps such values in memory; kept
// as 80-bit values they would cost a slow 80-bit store each per pixel, where a 32-bit copy is
// loaded and widened by the load itself, exactly as a conversion made once before the loop.
template <class T, class B> [[gnu::always_inline]] inline T Widened(const B &v)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if constexpr (std::is_same_v<T, long double> && std::is_same_v<B, float>) {
        // Volatile: the load stays at the use, inside the loop, instead of being hoisted as a
        // conversion whose result would then be spilled. v is read where it lies.
        long double r;
        __asm__ __volatile__("flds %1" : "=t"(r) : "m"(v));
        return r;
    }
#endif
    return static_cast<T>(v);
}

namespace skel {
// The loop for one combination of the Newton test and Fn1, so that the common case (no
// Newton test, no selector) keeps no previous value and makes no call inside the loop.
// Keep = false writes only the orbit's tail on the way out (see TFormulaParams::KeepOrbit):
// the last two values ride along in registers. Steps must therefore never read the orbit
// buffer; a formula that needs earlier values keeps them in its own state.
template <class T, bool Checked, bool Newton, bool HasFn1, bool Keep, class B, class Step>
[[gnu::always_inline]] inline int32_t Loop(TFormulaParams &P, Cx<T> z, int32_t lim, B bail, int32_t f1, Step &step)
{
    TComplex *const orbit = P.OrbitBuffer;
    Cx<T> zp{static_cast<T>(kZPrevStart), 0};
    Cx<T> h1 = z, h2 = z; // values at i - 1 and i - 2 (tail mode)
    // Tail mode: orbit[i] = zi, orbit[i - 1] = h1, orbit[i - 2] = h2 (element 0 is the pixel).
    auto tail = [&](int32_t i, const Cx<T> &zi) {
        if constexpr (!Keep) {
            StoreOrbit(orbit, i, zi.re, zi.im);
            if (i >= 2)
                StoreOrbit(orbit, i - 1, h1.re, h1.im);
            if (i >= 3)
                StoreOrbit(orbit, i - 2, h2.re, h2.im);
        }
    };
    for (int32_t i = 1; i <= lim; ++i) {
        if constexpr (Keep)
            StoreOrbit(orbit, i, z.re, z.im);
        if (z.re * z.re + z.im * z.im > Widened<T>(bail)) {
            P.Iteration = i;
            tail(i, z);
            // The flags were clear after the last step, so a fault here is the squared
            // modulus overflowing the working type. The test is made on extended
            // intermediates, where it cannot overflow: the pixel has escaped all the same.
            if constexpr (Checked) {
                if (FpFaultRaised())
                    FpClearFaults();
            }
            return i;
        }
        if constexpr (Newton) {
            const T dr = z.re - zp.re, di = z.im - zp.im;
            if (dr * dr + di * di < kNewtonEps) {
                P.Iteration = i;
                tail(i, z);
                if constexpr (Checked) {
                    if (FpFaultRaised())
                        return kKernelFault;
                }
                return i;
            }
            zp = z;
        }
        const Cx<T> zi = z;
        if constexpr (HasFn1)
            FuncDisp(f1, z);
        if constexpr (std::is_same_v<decltype(step(z, i)), void>) {
            step(z, i);
        } else {
            const int32_t r = step(z, i);
            if (r != 0) {
                P.Iteration = i;
                tail(i, zi);
                return r;
            }
        }
        if constexpr (Checked) {
            if (FpFaultRaised()) {
                P.Iteration = i;
                return kKernelFault;
            }
        }
        if constexpr (!Keep) {
            h2 = h1;
            h1 = zi;
        }
    }
    P.Iteration = lim;
    if constexpr (!Keep) {
        StoreOrbit(orbit, lim, h1.re, h1.im);
        if (lim >= 2)
            StoreOrbit(orbit, lim - 1, h2.re, h2.im);
    }
    return 0;
}

// Chooses the whole-orbit or the tail variant; the checked (fault) path always keeps all.
template <class T, bool Checked, bool Newton, bool HasFn1, class B, class Step>
[[gnu::always_inline]] inline int32_t LoopFor(TFormulaParams &P, Cx<T> z, int32_t lim, B bail, int32_t f1,
                                              Step &step)
{
    if constexpr (!Checked) {
        if (!P.KeepOrbit)
            return Loop<T, false, Newton, HasFn1, false>(P, z, lim, bail, f1, step);
    }
    return Loop<T, Checked, Newton, HasFn1, true>(P, z, lim, bail, f1, step);
}

// The variants with Fn1 on z stay out of line: the selector call of every iteration outweighs
// one more call per pixel. The step comes by value, so that only this call takes a copy and
// the kernel's own step, with what it captured, never has its address taken: the variants
// without Fn1 are built into the kernel, where the start values and parameters stay in
// registers (or one spill slot each) instead of in memory for this call's sake.
template <class T, bool Checked, bool Newton, class B, class Step>
[[gnu::noinline]] int32_t LoopWithFn1(TFormulaParams &P, Cx<T> z, int32_t lim, B bail, int32_t f1, Step step)
{
    return LoopFor<T, Checked, Newton, true>(P, z, lim, bail, f1, step);
}

// Steps 7 to 9 after the limit: the variant for the Newton test (when MayNewton and `newton`)
// and Fn1 (when MayFn1 and f1 is not 0).
template <class T, bool Checked, bool MayNewton, bool MayFn1, class B, class Step>
[[gnu::always_inline]] inline int32_t LoopVariant(TFormulaParams &P, Cx<T> z, int32_t lim, B bail, bool newton,
                                                  int32_t f1, Step &step)
{
    if constexpr (MayNewton) {
        if (newton) {
            if constexpr (MayFn1) {
                if (f1 != 0)
                    return LoopWithFn1<T, Checked, true>(P, z, lim, bail, f1, step);
            }
            return LoopFor<T, Checked, true, false>(P, z, lim, bail, f1, step);
        }
    }
    if constexpr (MayFn1) {
        if (f1 != 0)
            return LoopWithFn1<T, Checked, false>(P, z, lim, bail, f1, step);
    }
    return LoopFor<T, Checked, false, false>(P, z, lim, bail, f1, step);
}
} // namespace skel

// Steps 7 to 9 from the start value z. `step(z, i)` is the formula's step; it may return
// a nonzero value to end the pixel with that result (used by a few kernels with guards).
template <class T, bool Checked, SkelOpts O, class Step>
[[gnu::always_inline]] inline int32_t KernelLoop(TFormulaParams &P, Cx<T> z, Step &&step)
{
    const int32_t lim = KernelIterLimit(P);
    if (lim <= 0)
        return 0;
    // Converted once: the short loops of the polynomial formulas keep it in a register.
    const T bail = O.bailoutTest ? static_cast<T>(P.BailOut) : T(1000);
    const int32_t f1 = O.fn1OnZ ? P.Function1 : 0;
    return skel::LoopVariant<T, Checked, O.newtonTest, O.fn1OnZ>(P, z, lim, bail, O.newtonTest && P.FMethod, f1,
                                                                 step);
}

// The whole skeleton: start per steps 1-6 (with or without Fn2 on c), then the loop.
// `step(z, c, i)` gets the seed by reference (some formulas change it).
template <class T, bool Checked, SkelOpts O, class Step>
[[gnu::always_inline]] inline int32_t RunSkeleton(TFormulaParams &P, KernelArg<T> x, KernelArg<T> y, Step &&step)
{
    KStart<T> s;
    if (!KernelBegin<T, Checked>(P, x, y, O.fn2OnC, s))
        return kKernelFault;
    return KernelLoop<T, Checked, O>(P, s.z0,
                                     [c = s.c, step](Cx<T> &z, int32_t i) mutable { return step(z, c, i); });
}
