#pragma once
// Floating-point fault emulation. Hardware traps stay masked; code whose result depends on a
// fault clears the sticky flags, runs, and tests them once at the end:
//
//     FpClearFaults();
//     r = fastPath(...);
//     if (FpFaultRaised()) r = slowPathThatTestsEveryStep(...);
#include <cfenv>

constexpr int kFpFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

inline void FpClearFaults() { std::feclearexcept(FE_ALL_EXCEPT); }
inline bool FpFaultRaised() { return std::fetestexcept(kFpFaultFlags) != 0; }

// The same test without a library call, for the one place in a loop where it follows a call
// that did the work (a map or a kernel reached through a pointer): that call has finished
// every floating-point operation before it returns. Elsewhere the compiler could move
// arithmetic across the inline test, so everything else uses FpFaultRaised.
inline bool FpFaultRaisedAfterCall()
{
#if defined(__GNUC__) && defined(__x86_64__)
    // The x87 status word and the SSE control/status register hold the sticky flags in the
    // same bit positions.
    unsigned short status;
    unsigned int csr;
    __asm__ __volatile__("fnstsw %0" : "=am"(status) : : "memory");
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr) : : "memory");
    return ((status | csr) & kFpFaultFlags) != 0;
#else
    return FpFaultRaised();
#endif
}
