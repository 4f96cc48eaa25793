#pragma once
// Shared fixture pieces of the kernel tests: an orbit buffer filled with a sentinel, so that
// untouched elements are visible, and a record with the defaults of a fresh document.
#include <vector>

#include "kernels/formulaparams.h"

constexpr long double kSentinel = 12345.0L;

struct OrbitFixture
{
    std::vector<TComplex> buf;
    TFormulaParams P;

    explicit OrbitFixture(int32_t maxIter = 100, int32_t number = 0)
    {
        P.MaxIter = maxIter;
        P.BailOut = 4;
        P.Number = number;
        resize(OrbitBufferSizeFor(maxIter));
    }

    void resize(int32_t n)
    {
        buf.assign(static_cast<size_t>(n), TComplex{kSentinel, kSentinel});
        SetOrbitBuffer(P, buf.data(), n);
    }

    bool untouched(int32_t i) const { return buf[i].real == kSentinel && buf[i].imag == kSentinel; }
};
