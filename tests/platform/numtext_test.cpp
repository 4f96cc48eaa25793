/*
 * Pins down the number text conventions. The general format shows up to 18 significant digits:
 * plain decimals for moderate magnitudes, and an E exponent for very small or very large ones.
 * Text read back stays within about 1e-17 relative error. Refused text leaves the output variable
 * untouched. The integer conversions round half to even, and give the lowest value of their type
 * for NaN and for results outside the range.
 */
#include "platform/numeric.h"
#include "platform/numtext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(FloatToText, GeneralFormatTable)
{
    struct Case {
        long double v;
        const char *text;
    } cases[] = {
        {0.0L, "0"},
        {1.0L, "1"},
        {-2.5L, "-2.5"},
        {0.85, "0.849999999999999978"},          // a double keeps its own digits
        {0.85f, "0.85000002384185791"},          // ... and so does a float
        {0.85L, "0.85"},
        {1e-5L, "0.00001"},
        {1e-7L, "1E-7"},
        {1.5e20L, "1.5E20"},
        {1e18L, "1E18"},
        {123456789012345678.0L, "123456789012345678"},
        {-0.000125L, "-0.000125"},
        {2.8L, "2.8"},
        {1.0L / 3.0L, "0.333333333333333333"},
    };
    // The double cast only labels a failing case; the comparison uses the full text of the long
    // double.
    for (const Case &c : cases)
        EXPECT_EQ(FloatToText(c.v).toStdString(), c.text) << static_cast<double>(c.v);
    // Non-finite values are spelled NAN and INF with a sign.
    EXPECT_EQ(FloatToText(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToText(-std::numeric_limits<long double>::infinity()), "-INF");
}

TEST(FloatToText, TextRoundTripKeepsEighteenDigits)
{
    for (long double v : {0.1L, -2.2L, 1.4L, 6.02214076e23L, 1e-300L, 3.14159265358979323846L}) {
        long double back = 0;
        ASSERT_TRUE(TextToFloat(FloatToText(v), back));
        // EXPECT_NEAR takes doubles, so the relative error is cast after it is computed in long
        // double.
        EXPECT_NEAR(static_cast<double>((back - v) / v), 0.0, 1e-17);
    }
    long double out = 7;
    EXPECT_FALSE(TextToFloat("", out));
    EXPECT_FALSE(TextToFloat("1,5", out));
    EXPECT_FALSE(TextToFloat("abc", out));
    // None of the three refused texts changed out from its earlier 7.
    EXPECT_EQ(out, 7);
    // Spaces around the number are accepted.
    EXPECT_TRUE(TextToFloat("  -1.25 ", out));
    EXPECT_EQ(out, -1.25L);
}

TEST(Numeric, RoundingAndSafeConversions)
{
    // Halves go to the even neighbour: 0.5 to 0, 1.5 and 2.5 to 2, and -2.5 to -2.
    EXPECT_EQ(RoundToInt32(0.5L), 0);
    EXPECT_EQ(RoundToInt32(1.5L), 2);
    EXPECT_EQ(RoundToInt32(2.5L), 2);
    EXPECT_EQ(RoundToInt32(-2.5L), -2);
    // Truncation goes toward zero, so -2.9 becomes -2.
    EXPECT_EQ(TruncToInt32(-2.9L), -2);
    EXPECT_EQ(RoundToInt32(2147483647.0L), 2147483647);
    // 2147483648 is one past the int32 maximum and comes back as INT32_MIN. NaN and -1e30 give the
    // same value.
    EXPECT_EQ(RoundToInt32(2147483648.0L), INT32_MIN);
    EXPECT_EQ(TruncToInt32(std::numeric_limits<long double>::quiet_NaN()), INT32_MIN);
    EXPECT_EQ(TruncToInt32(-1e30L), INT32_MIN);
    EXPECT_EQ(RoundToInt64(1e30L), INT64_MIN);
    // Magnitudes of 2^63 and above, and NaN, count as out of range; 9.2e18 still lies below 2^63.
    EXPECT_FALSE(TrigOutOfRange(9.2e18));
    EXPECT_TRUE(TrigOutOfRange(9223372036854775808.0L));
    EXPECT_TRUE(TrigOutOfRange(-1e19f));
    EXPECT_TRUE(TrigOutOfRange(std::numeric_limits<double>::quiet_NaN()));
}

// The call-free rounding agrees with rintl: halves to even on both sides of zero, values just
// beside a half (one unit of the 64-bit significand away), the ends of the int32 range.
TEST(Numeric, RoundHalfEvenInRangeAgreesWithRintl)
{
    // 1e-4000 is a tiny positive value that must round to 0. The int32 ends and their neighbouring
    // halves test the edges of the range.
    std::vector<long double> values = {0.0L, -0.0L, 0.5L, -0.5L, 1.5L, -1.5L, 2.5L, -2.5L, 399.5L, 398.5L,
                                       -0.9999L, 0.4999999L, 1e-4000L, 2147483647.0L, -2147483648.0L,
                                       2147483646.5L, -2147483647.5L, 1234567.25L, -7654321.75L};
    for (long double h : {0.5L, 1.5L, 12345.5L, 1073741823.5L}) {
        // The neighbours just below and above each half are not halves, so they must round down
        // and up rather than to even. Negating the lower neighbour covers the negative side.
        values.push_back(std::nextafter(h, 0.0L));
        values.push_back(std::nextafter(h, 1e10L));
        values.push_back(-std::nextafter(h, 0.0L));
    }
    for (long double v : values)
        EXPECT_EQ(RoundHalfEvenInRange(v), static_cast<int32_t>(std::rintl(v))) << static_cast<double>(v);
}
