#pragma once
// Number helpers shared by kernels, palettes and file code.
#include <cmath>
#include <cstdint>
#include <limits>

// Round half to even, as the default floating-point rounding mode does (rintl is one
// instruction; nearbyintl saves and restores the whole environment on every call).
inline long double RoundHalfEven(long double v) { return std::rintl(v); }

// Round half to even for |v| < 2^31, which the caller has checked (also that v is a number):
// the same result as RoundToInt32 without a library call and without switching the control
// word for the conversion. Adding 1.5 x 2^63 leaves no fraction bits in the 64-bit
// significand, so the processor rounds the sum in its current (nearest-even) mode; taking the
// constant off again is exact, and the whole number that is left converts to a double and on
// to int32 exactly, with the plain truncating instruction.
inline int32_t RoundHalfEvenInRange(long double v)
{
    constexpr long double kShift = 0x1.8p63L;
    const long double r = (v + kShift) - kShift;
    return static_cast<int32_t>(static_cast<double>(r));
}

// Float to 32-bit integer conversions that never hit undefined behaviour:
// NaN and values outside the int32 range give INT32_MIN (the processor's "integer indefinite").
inline int32_t RoundToInt32(long double v)
{
    long double r = std::rintl(v);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

inline int32_t TruncToInt32(long double v)
{
    long double r = std::truncl(v);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

inline int64_t RoundToInt64(long double v)
{
    long double r = std::rintl(v);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

inline int64_t TruncToInt64(long double v)
{
    long double r = std::truncl(v);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// The processor's sine and cosine reject arguments of magnitude 2^63 or more (and NaN);
// callers apply their own documented result for those.
constexpr long double kTrigArgLimit = 9223372036854775808.0L; // 2^63
template <class T> inline bool TrigOutOfRange(T x)
{
    return !(std::fabs(static_cast<long double>(x)) < kTrigArgLimit);
}
