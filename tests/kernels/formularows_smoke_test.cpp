// Every row of the formula table renders its default view: a small image through CalcFormula
// in each precision, with the row's default selectors, must not be one colour (a missing or mis-wired formula number renders every pixel alike).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kernels/formulatable.h"
#include "kernels/kernel.h"

namespace {

constexpr int kSize = 24;

// The results of one render of the row's default view (pixel centres, top row first).
std::vector<int32_t> RenderDefaultView(const TFormulaInfo &row, const TFormulaEntry &entry)
{
    const int32_t maxIter = 150;
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    // A new document's values, except that P3 and P4 are set like P1 and P2 (a zero
    // parameter makes some formulas degenerate, e.g. Generalized Phoenix 1 without its P3 term).
    TFormulaParams P;
    P.Number = row.Number;
    P.MaxIter = maxIter;
    P.BailOut = 9;
    P.P1real = P.P1imag = P.P2real = P.P2imag = P.P3real = P.P3imag = P.P4real = P.P4imag = 0.5f;
    P.PJreal = P.PJimag = 0.5L;
    P.Function1 = row.DefaultFn1;
    P.Function2 = row.DefaultFn2;
    P.KeepOrbit = false;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const long double k = static_cast<long double>(row.ViewWidth) / kSize;
    std::vector<int32_t> results;
    results.reserve(kSize * kSize);
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
            results.push_back(entry.CalcFormula(P, row.ViewX + (px + 0.5L) * k, row.ViewY - (py + 0.5L) * k));
    return results;
}

} // namespace

TEST(FormulaRows, EveryBuiltInNumberHasARow)
{
    std::set<int32_t> numbers;
    for (const TFormulaInfo &row : FormulaTable)
        if (row.Number >= 0)
            numbers.insert(row.Number);
    for (int32_t n = 0; n <= 148; ++n) {
        if (n == 16 || n == 41) // reached only through stored files
            continue;
        EXPECT_TRUE(numbers.count(n)) << n;
    }
}

TEST(FormulaRows, EveryRowRendersItsDefaultViewInEveryPrecision)
{
    for (const TFormulaInfo &row : FormulaTable) {
        if (row.Number < 0)
            continue;
        for (int prec = 0; prec < 3; ++prec) {
            const std::vector<int32_t> r = RenderDefaultView(row, FormulaEntries[prec]);
            const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
            EXPECT_NE(*lo, *hi) << "formula " << row.Number << " \"" << row.Name << "\" renders one colour in precision "
                                << prec;
        }
    }
}
