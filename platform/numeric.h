#pragma once
// Number helpers shared by kernels, palettes and file code.
#include <cmath>
#include <cstdint>
#include <limits>

// Round half to even, as the default floating-point rounding mode does (rintl is one
// instruction; nearbyintl saves and restores the whole environment on every call).
inline long double RoundHalfEven(long double v) { return std::rintl(v); }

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
