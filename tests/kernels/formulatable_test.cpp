/*
 * Checks the static formula table row by row. Rows numbered -1 are separators, with fixed
 * placeholder fields at fixed indices, and every formula number from 0 to 148 appears once except
 * 16 and 41. The tests also cover field ranges and FormulaIndexOf, which falls back to row 0 for
 * numbers without a row and maps -1 to the first separator. Further tests check group titles and
 * membership, the default function selectors, and a sample of rows compared field by field. The
 * two helpers only read FormulaTable, so the tests share no state and may run in any order.
 */
#include "kernels/formulatable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Characters (code points) of a UTF-8 string.
size_t Utf8Length(const char* s)
{
    // Counts every byte that is not a UTF-8 continuation byte (top bits 10), so the degree sign,
    // bytes C2 B0, counts as one character; this holds only for well-formed UTF-8.
    size_t n = 0;
    for (; *s; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Returns numbers in table order, which the group tests rely on for tree order; separators carry
// group 0.
std::vector<int> NumbersOfGroup(int group)
{
    std::vector<int> numbers;
    for (const TFormulaInfo& r : FormulaTable)
        if (r.Group == group)
            numbers.push_back(r.Number);
    return numbers;
}

}  // namespace

TEST(FormulaTable, SeparatorRowsAreUniformAndInPlace)
{
    std::vector<int> separators;
    for (int i = 0; i < kFormulaTableSize; ++i) {
        const TFormulaInfo& r = FormulaTable[i];
        if (r.Number != -1)
            continue;
        separators.push_back(i);
        EXPECT_EQ(r.Group, 0) << i;
        EXPECT_STREQ(r.Name, "-") << i;
        // Exact float equality holds because both sides come from the same float literal.
        EXPECT_EQ(r.ViewX, -2.4f) << i;
        EXPECT_EQ(r.ViewY, 2.4f) << i;
        EXPECT_EQ(r.ViewWidth, 4.8f) << i;
        EXPECT_EQ(r.ParamCount, 0) << i;
        EXPECT_FALSE(r.JuliaMode) << i;
        EXPECT_EQ(r.FnCount, 0) << i;
        EXPECT_EQ(r.DefaultFn1, 0) << i;
        EXPECT_EQ(r.DefaultFn2, 0) << i;
    }
    // Pinning the indices catches a separator that moved, not just one that was added or dropped.
    EXPECT_EQ(separators, (std::vector<int>{31, 37, 65, 77, 100, 103, 108, 123, 155}));
}

TEST(FormulaTable, EveryFormulaNumberOnceExcept16And41)
{
    std::map<int, int> seen;
    int formulas = 0;
    for (const TFormulaInfo& r : FormulaTable) {
        if (r.Number == -1)
            continue;
        ++formulas;
        ++seen[r.Number];
    }
    // 147 is the 149 numbers 0..148 minus the two without a row.
    EXPECT_EQ(formulas, 147);
    for (int n = 0; n <= 148; ++n) {
        const int expected = (n == 16 || n == 41) ? 0 : 1;
        // count() is checked before operator[] so an absent number reads as 0 without relying on
        // the map's default insert.
        EXPECT_EQ(seen.count(n) ? seen[n] : 0, expected) << "number " << n;
    }
    EXPECT_EQ(seen.begin()->first, 0);
    EXPECT_EQ(seen.rbegin()->first, 148);
}

TEST(FormulaTable, FieldsWithinTheirRanges)
{
    for (int i = 0; i < kFormulaTableSize; ++i) {
        const TFormulaInfo& r = FormulaTable[i];
        ASSERT_NE(r.Name, nullptr);
        ASSERT_NE(r.Text, nullptr);
        // The limits are in characters, not bytes, which is why Utf8Length is used rather than
        // strlen.
        EXPECT_LE(Utf8Length(r.Name), 31u) << i;
        EXPECT_LE(Utf8Length(r.Text), 127u) << i;
        EXPECT_GT(r.ViewWidth, 0.0f) << i;
        EXPECT_GE(r.ParamCount, 0) << i;
        EXPECT_LE(r.ParamCount, 4) << i;
        EXPECT_GE(r.FnCount, 0) << i;
        EXPECT_LE(r.FnCount, 2) << i;
        EXPECT_GE(r.DefaultFn1, 0) << i;
        EXPECT_LE(r.DefaultFn1, 41) << i;
        EXPECT_GE(r.DefaultFn2, 0) << i;
        EXPECT_LE(r.DefaultFn2, 41) << i;
        // Separators are excluded because they have group 0 and are not required to carry text.
        if (r.Number != -1) {
            EXPECT_GE(r.Group, 1) << i;
            EXPECT_LE(r.Group, kFormulaGroupCount) << i;
            EXPECT_GT(std::strlen(r.Text), 0u) << "formula " << r.Number << " has no text";
        }
    }
}

TEST(FormulaTable, IndexOf)
{
    // Pairs of number and expected row. Numbers without a row, including 16, 41, 149 and negatives
    // other than -1, all give row 0. -1 gives 31, the first separator.
    const std::vector<std::pair<int, int>> cases = {
        {0, 0},     {1, 1},     {90, 3},    {145, 18},  {20, 70},   {71, 71},
        {79, 88},   {78, 89},   {143, 107}, {148, 111}, {110, 154}, {-1, 31},
        {16, 0},    {41, 0},    {149, 0},   {1000, 0},  {3000, 0},  {3100, 0},
        {-2, 0},    {500, 0},
    };
    for (const auto& [number, row] : cases)
        EXPECT_EQ(FormulaIndexOf(number), row) << "number " << number;

    // Every formula row is found by its own number.
    for (int i = 0; i < kFormulaTableSize; ++i) {
        // Separators are skipped since -1 can only ever find the first of them.
        if (FormulaTable[i].Number != -1) {
            EXPECT_EQ(FormulaIndexOf(FormulaTable[i].Number), i);
        }
    }
}

TEST(FormulaTable, GroupTitlesAndMembership)
{
    const char* titles[] = {"Mandelbrot-style fractals", "Newton-like fractals",
                            "Super Newton fractals",     "The author's fractals",
                            "J.Mirelle's formulas",      "Phoenix-like fractals",
                            "Non-linear formulas",       "Sine-cosine formulas"};
    for (int g = 1; g <= kFormulaGroupCount; ++g) {
        EXPECT_STREQ(FormulaGroupNames[g - 1], titles[g - 1]);
        EXPECT_STREQ(FormulaGroupName(g), titles[g - 1]);
    }
    // Group numbers outside 1..kFormulaGroupCount give an empty string rather than a null pointer.
    EXPECT_STREQ(FormulaGroupName(0), "");
    EXPECT_STREQ(FormulaGroupName(9), "");
    EXPECT_STREQ(FormulaGroupName(-1), "");

    // Tree order within a group is table order.
    EXPECT_EQ(NumbersOfGroup(3), (std::vector<int>{107, 108}));
    EXPECT_EQ(NumbersOfGroup(6), (std::vector<int>{20, 71, 95, 96}));

    // The ZR series forms its group alone.
    const std::vector<int> zr = NumbersOfGroup(5);
    // All 27 rows of group 5 must start with "ZR".
    EXPECT_EQ(zr.size(), 27u);
    for (int n : zr) {
        const char* name = FormulaTable[FormulaIndexOf(n)].Name;
        EXPECT_EQ(std::strncmp(name, "ZR", 2), 0) << name;
    }

    // Groups scatter over the table: group 1 appears in several runs.
    const std::vector<int> g1 = NumbersOfGroup(1);
    EXPECT_EQ(g1.front(), 0);
    EXPECT_EQ(g1.back(), 110);
    size_t total = 0;
    for (int g = 1; g <= kFormulaGroupCount; ++g) {
        EXPECT_FALSE(NumbersOfGroup(g).empty()) << g;
        total += NumbersOfGroup(g).size();
    }
    // Because every formula's group already lies in 1..kFormulaGroupCount, a total of 147 shows
    // each formula falls in exactly one group.
    EXPECT_EQ(total, 147u);
}

TEST(FormulaTable, DefaultSelectors)
{
    // Formulas with non-zero default selectors; every other row has 0 and 0.
    const std::map<int, std::pair<int, int>> nonZero = {
        {68, {27, 0}}, {98, {29, 23}}, {92, {1, 0}},  {93, {1, 0}},
        {51, {23, 0}}, {52, {23, 0}},  {61, {23, 0}}, {84, {23, 0}},
    };
    for (const TFormulaInfo& r : FormulaTable) {
        auto it = nonZero.find(r.Number);
        // Rows absent from the map, separators included, must have both selectors 0.
        const std::pair<int, int> expected = it == nonZero.end() ? std::pair{0, 0} : it->second;
        EXPECT_EQ(std::pair(r.DefaultFn1, r.DefaultFn2), expected) << "number " << r.Number;
    }
    // A number without a row falls back to "Classic Mandelbrot" and its selectors.
    const TFormulaInfo& fallback = FormulaTable[FormulaIndexOf(41)];
    EXPECT_STREQ(fallback.Name, "Classic Mandelbrot");
    EXPECT_EQ(fallback.DefaultFn1, 0);
    EXPECT_EQ(fallback.DefaultFn2, 0);
}

TEST(FormulaTable, RowsVerbatim)
{
    // Pairs a row index with a full record; a null Text means the text is not compared for that
    // row.
    struct Expected {
        int row;
        TFormulaInfo info;
    };
    // Non-ASCII bytes spelled out so the check does not depend on the source charset:
    // "\xE2\x84\x96" is the numero sign, "\xC2\xB0" the degree sign, "\xC2\xB1" plus-minus.
    const Expected rows[] = {
        {0, {1, 0, "Classic Mandelbrot", -2.2f, 1.4f, 2.8f, 0, true, 2, 0, 0,
             "Z=Fn1(Z); Z=Z*Z + Fn2(C)"}},
        {48, {5, 127, "ZR17 - Liliput", -1.1f, 0.3f, 0.6f, 1, true, 2, 0, 0, nullptr}},
        {70, {6, 20, "Quartic \"phoenix\"", -2.0f, 2.0f, 4.0f, 0, true, 1, 0, 0,
              "Y\xC2\xB0=0: Z=Z*Z+Z/2+Z\xC2\xB0; X=Z*Z+Y/2+Z\xC2\xB0; Y=Fn1(Z); Z=X"}},
        {71, {6, 71, "\"Phoenix\" II", -2.2f, 2.2f, 4.4f, 0, true, 1, 0, 0,
              "z2=0: z1=Fn1(Z);  Z=Z*Z+real.Z\xC2\xB0+imag.Z\xC2\xB0*z2; z2=z1;"}},
        {90, {2, 68, "Twister Weed variat.", -3.5f, 3.5f, 7.0f, 2, true, 2, 27, 0, nullptr}},
        {107, {4, 143, "Merovac  May 15, 97", -2.0f, 2.0f, 4.0f, 3, true, 2, 0, 0, nullptr}},
        {110, {4, 111, "Quillon  1", -2.5f, 2.5f, 5.0f, 4, true, 2, 0, 0, nullptr}},
        {131, {8, 98, "Polinomial: Fn(t)*t+C", -2.2f, 2.2f, 4.4f, 1, true, 2, 29, 23, nullptr}},
        {138, {8, 49, "Cosh(inv/Z)", -2.2f, 2.2f, 4.4f, 1, true, 0, 0, 0,
               "inv=1/pixel+p1:  Z=Cosh(inv/Z)+C"}},
        {139, {8, 124, "KDL \xE2\x84\x96" "4", -4.0f, 4.0f, 8.0f, 2, false, 2, 0, 0, nullptr}},
        {140, {8, 125, "KDL \xE2\x84\x96" "7", -2.0f, 2.0f, 4.0f, 2, false, 2, 0, 0, nullptr}},
        {148, {8, 86, "Polinom G", -2.0f, 2.0f, 4.0f, 1, true, 1, 0, 0, nullptr}},
        {149, {8, 87, "Polinom M", -2.0f, 2.0f, 4.0f, 1, true, 0, 0, 0,
               "Z=Z*Z \xC2\xB1 C \xC2\xB1 P1"}},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.row);
        const TFormulaInfo& r = FormulaTable[e.row];
        EXPECT_EQ(r.Group, e.info.Group);
        EXPECT_EQ(r.Number, e.info.Number);
        // Names are compared as std::string so a failure prints both texts.
        EXPECT_EQ(std::string(r.Name), std::string(e.info.Name));
        EXPECT_EQ(r.ViewX, e.info.ViewX);
        EXPECT_EQ(r.ViewY, e.info.ViewY);
        EXPECT_EQ(r.ViewWidth, e.info.ViewWidth);
        EXPECT_EQ(r.ParamCount, e.info.ParamCount);
        EXPECT_EQ(r.JuliaMode, e.info.JuliaMode);
        EXPECT_EQ(r.FnCount, e.info.FnCount);
        EXPECT_EQ(r.DefaultFn1, e.info.DefaultFn1);
        EXPECT_EQ(r.DefaultFn2, e.info.DefaultFn2);
        if (e.info.Text) {
            EXPECT_EQ(std::string(r.Text), std::string(e.info.Text));
        }
    }
}

TEST(FormulaTable, NamesAreNotUniqueButNumbersAre)
{
    // 79 and 78 share a name and sit at rows 88 and 89, so lookup must go by number, never by
    // name.
    const TFormulaInfo& a = FormulaTable[FormulaIndexOf(79)];
    const TFormulaInfo& b = FormulaTable[FormulaIndexOf(78)];
    EXPECT_STREQ(a.Name, "6th Mandel/Newton var");
    EXPECT_STREQ(b.Name, "6th Mandel/Newton var");
    EXPECT_EQ(a.Number, 79);
    EXPECT_EQ(b.Number, 78);
    // Rows 105 and 106 are a second pair that shares one name under two numbers.
    EXPECT_STREQ(FormulaTable[105].Name, "Wendale variation");
    EXPECT_STREQ(FormulaTable[106].Name, "Wendale variation");
    EXPECT_NE(FormulaTable[105].Number, FormulaTable[106].Number);
}
