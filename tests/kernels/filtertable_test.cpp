// The colouring filter list and the orbit transform names.
#include "kernels/filtertable.h"
#include "kernels/orbittransforms.h"

#include <gtest/gtest.h>

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace {

// Returns the inclusive run a..b, so Range(69, 80) gives 12 values; when a > b the vector is
// empty.
std::vector<int32_t> Range(int32_t a, int32_t b)
{
    std::vector<int32_t> v;
    for (int32_t i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

TEST(FilterTable, NumbersInListOrder)
{
    // The expected Number column in table order, built from runs and out-of-order pieces. For
    // example 114 comes right after 0..42, so it sits at index 43.
    std::vector<int32_t> want;
    const auto add = [&want](std::vector<int32_t> part) { want.insert(want.end(), part.begin(), part.end()); };
    add(Range(0, 42));
    add({114});
    add(Range(69, 80));
    add({96});
    add(Range(43, 49));
    add({67, 68});
    add(Range(50, 57));
    add({59, 60, 61, 58, 109, 110, 111, 62, 63, 65, 66});
    add(Range(81, 84));
    add(Range(86, 89));
    add({107, 108, 92, 93, 94, 99, 103, 100, 101, 102, 104, 105, 106, 95, 97, 98, 64, 85, 90, 91, 116, 117, 112,
         113, 115});
    // The literal's length is checked first so a miscounted expectation fails here instead of
    // indexing past want in the loop.
    ASSERT_EQ(want.size(), static_cast<size_t>(kFilterTableSize));
    ASSERT_EQ(FilterTable.size(), static_cast<size_t>(kFilterTableSize));
    // A set of 118 distinct values with minimum 0 and maximum 117 can only be 0..117, each once,
    // so the table is a permutation.
    std::set<int32_t> numbers;
    for (size_t i = 0; i < FilterTable.size(); ++i) {
        EXPECT_EQ(FilterTable[i].Number, want[i]) << "entry " << i;
        numbers.insert(FilterTable[i].Number);
    }
    EXPECT_EQ(numbers.size(), 118u);
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), 117);
}

TEST(FilterTable, NamesUniqueShortAndFoundByName)
{
    std::set<std::string> names;
    for (const TFilterInfo &e : FilterTable) {
        const QString name = QString::fromUtf8(e.Name);
        EXPECT_FALSE(name.isEmpty()) << e.Number;
        // The length is measured after UTF-8 decoding, so a degree sign counts once rather than as
        // two bytes.
        EXPECT_LE(name.size(), kFilterNameMaxLength) << e.Name;
        // insert reports false in .second for a name already seen.
        EXPECT_TRUE(names.insert(e.Name).second) << "duplicate " << e.Name;
        EXPECT_EQ(FilterNumberOfName(e.Name), e.Number) << e.Name;
    }
    EXPECT_EQ(FilterNumberOfName("no such filter"), -1);
    // Lookup is exact and case-sensitive, so a lower-case spelling finds nothing.
    EXPECT_EQ(FilterNumberOfName("abs( x )"), -1); // names match exactly
}

TEST(FilterTable, NamesAsListed)
{
    // Spot checks go number to index to name, testing FilterTableIndexOf and the Name column
    // together.
    const std::pair<int32_t, const char *> spot[] = {
        {0, "None (default)"},
        {6, "Abs( X*Y  )"},
        {8, "Abs( X*X\u00B0 )"},
        {11, "Abs( X*X\u00B0 ) & Abs( Y*Y\u00B0 ) & |Z|"},
        {21, "( X*X ) &  |Z|"},
        {41, "[X*X*X +- Y*Y*Y] & |Z| bis"},
        {54, "Trip/Dim 3Tentacles, XY dispers"},
        {55, "Dim 3Tentacle, X~Y-dev"},
        {98, "Log counting,|Z|-area"},
        {112, "Gaussian (x*x+y*y)"},
        {114, "Gradient"},
        {117, "Gaussian by S.Halvorn 6"},
    };
    for (auto [number, name] : spot) {
        const int i = FilterTableIndexOf(number);
        ASSERT_GE(i, 0) << number;
        EXPECT_STREQ(FilterTable[static_cast<size_t>(i)].Name, name);
    }
    // 0..42 fill indices 0 to 42, so 114 lands at 43.
    EXPECT_EQ(FilterTableIndexOf(114), 43);
    // 118 is one past the largest number and has no entry.
    EXPECT_EQ(FilterTableIndexOf(118), -1);
}

TEST(OrbitTransformNames, SixteenWithTheirBlanks)
{
    ASSERT_EQ(OrbitTransformNames.size(), 16u);
    EXPECT_STREQ(OrbitTransformNames[0], "Normal");
    EXPECT_STREQ(OrbitTransformNames[8], "ArcTan3");
    EXPECT_STREQ(OrbitTransformNames[12], "Sine vibration ");
    EXPECT_STREQ(OrbitTransformNames[13], "Cosine vibration ");
    EXPECT_STREQ(OrbitTransformNames[14], "Tangens vibration ");
    EXPECT_STREQ(OrbitTransformNames[15], "Sin*Cos");
    // The set keeps the names distinct even where they differ only by a trailing blank.
    std::set<std::string> names(OrbitTransformNames.begin(), OrbitTransformNames.end());
    EXPECT_EQ(names.size(), 16u);
    int trailing = 0;
    for (const char *n : OrbitTransformNames)
        trailing += std::string(n).back() == ' ';
    EXPECT_EQ(trailing, 3);
}

} // namespace
