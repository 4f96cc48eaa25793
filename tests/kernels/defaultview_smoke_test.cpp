// Every listed formula renders its default view (from the formula table, with the parameters
// of a new document and the row's default selectors) at a small size in every precision:
// no floating-point fault anywhere in the image, and more than one colour. Catches a kernel
// wired to the wrong number or one that blows up on its own picture.
#include <gtest/gtest.h>

#include <set>

#include "kernels/formulatable.h"
#include "kernels/kernel.h"
#include "platform/fpfault.h"
#include "tests/kernels/kernelfixture.h"

namespace {

const int32_t kNumbers[] = {
    // Newton family
    14, 15, 24, 57, 69, 70, 73, 74, 76, 77, 78, 79, 80, 81, 82, 83, 88, 97, 104,
    // polynomial, second-register, rational and power formulas
    17, 18, 19, 21, 25, 30, 33, 36, 37, 42, 44, 45, 51, 52, 58, 59, 60, 61, 64, 65, 66, 84, 85, 86, 98,
    // trigonometric formulas (41 has no row)
    22, 23, 26, 27, 28, 29, 31, 32, 38, 43, 49, 50, 53, 54, 55, 56, 72, 75,
};

constexpr int kSize = 24;

struct Outcome
{
    int faults = 0;
    std::set<int32_t> results;
};

// The image's pixels run through CalcFormula with faults masked, the flags cleared before and
// tested after each pixel: a raised flag is exactly what the unmasked render would have taken
// for a fault.
template <class T> Outcome Render(const TFormulaInfo &row, float p3)
{
    OrbitFixture f(150, row.Number);
    TFormulaParams &P = f.P;
    P.P1real = P.P1imag = P.P2real = P.P2imag = 0.5f;
    P.PJreal = P.PJimag = 0.5L;
    P.P3real = P.P3imag = p3;
    P.BailOut = 9;
    P.Function1 = row.DefaultFn1;
    P.Function2 = row.DefaultFn2;
    const long double k = static_cast<long double>(row.ViewWidth) / (kSize - 1);
    Outcome out;
    SetKernelFaultsMasked(true);
    for (int x = 0; x < kSize; ++x)
        for (int y = 0; y < kSize; ++y) {
            FpClearFaults();
            const int32_t r = CalcFormula<T>(P, row.ViewX + x * k, row.ViewY - y * k);
            if (FpFaultRaised())
                ++out.faults;
            out.results.insert(r);
        }
    SetKernelFaultsMasked(false);
    FpClearFaults();
    return out;
}

} // namespace

template <class T> class DefaultViewSmoke : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(DefaultViewSmoke, Precisions);

TYPED_TEST(DefaultViewSmoke, RendersWithoutFaultsAndWithMoreThanOneColour)
{
    for (int32_t n : kNumbers) {
        SCOPED_TRACE(testing::Message() << "formula " << n);
        const TFormulaInfo &row = FormulaTable[static_cast<size_t>(FormulaIndexOf(n))];
        ASSERT_EQ(row.Number, n);
        // A new document leaves P3 at 0, which makes formula 82 z - P2 / z: it never
        // converges, and its picture has one colour.
        const Outcome o = Render<TypeParam>(row, n == 82 ? 0.5f : 0.0f);
        EXPECT_EQ(o.faults, 0);
        EXPECT_GT(o.results.size(), 1u);
    }
}
