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
