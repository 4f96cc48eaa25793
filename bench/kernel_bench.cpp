// Kernels through CalcFormula, in each precision, beside plain hand-written loops of the same
// arithmetic (orbit store, tests, step) in the same run. The two passes alternate row by row
// inside each benchmark iteration, so the ratio is taken under the same machine load.
//
//   BM_Formula0   formula 0 over its default view (-2.2, 1.4, width 2.8)
//   BM_Newton14   formula 14 (a Newton step, convergence test only) over its default view
//   BM_Talis21    formula 21 (a rational step) over its default view
//   BM_Sin27      formula 27 (a complex sine, escape above 1000) over its default view
// The three family benchmarks use the parameters of a new document (P1 = (0.5, 0.5),
// BailOut 9).
//
// Counters: calc_iter/s and plain_iter/s (kernel iterations per second), ratio = time of the
// CalcFormula pass / time of the plain pass. Arguments: image size, MaxIter
// (600 x 600 with MaxIter 1000 is the reference case for formula 0; 200 x 200 / 250 is a
// quick run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/kernelharness.h"
#include "kernels/formulatable.h"
#include "kernels/kernel.h"

namespace {

constexpr long double kViewX = -2.2L, kViewY = 1.4L, kViewW = 2.8L;

template <class T>
int32_t PlainPixel(TComplex *orbit, T x, T y, int32_t maxIter, T bail)
{
    T zr = x, zi = y;
    orbit[0].real = x;
    orbit[0].imag = y;
    for (int32_t i = 1; i <= maxIter; ++i) {
        orbit[i].real = zr;
        orbit[i].imag = zi;
        if (zr * zr + zi * zi > bail)
            return i;
        const T t = zr * zr - zi * zi + x;
        zi = 2 * zr * zi + y;
        zr = t;
    }
    return 0;
}

template <class T> void BM_Formula0(benchmark::State &state)
{
    const int32_t maxIter = static_cast<int32_t>(state.range(1));
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    TFormulaParams P;
    P.Number = 0;
    P.MaxIter = maxIter;
    P.BailOut = 4;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const T bail = static_cast<T>(P.BailOut);
    CompareWithPlainLoop<T>(state, P, kViewX, kViewY, kViewW,
                            [&](T x, T y) { return PlainPixel<T>(orbit.data(), x, y, maxIter, bail); });
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Args({600, 1000})->Args({200, 250})->UseManualTime()->Unit(benchmark::kMillisecond);
}

// ---- the family formulas: plain loops of the same arithmetic, in the kernels' order ----

// a conj(b) / (norm(b) + eps)
template <class T> inline void PlainDiv(T ar, T ai, T br, T bi, T eps, T &qr, T &qi)
{
    const T d = br * br + bi * bi + eps;
    qr = (ar * br + ai * bi) / d;
    qi = (ai * br - ar * bi) / d;
}

// 14: convergence test only; z := z - (z^2 - z) / (2z - 1) + c
template <class T> struct Newton14
{
    static constexpr int32_t kNumber = 14;
    static int32_t Pixel(TComplex *orbit, T x, T y, int32_t maxIter, T, T, T)
    {
        T zr = x, zi = y, pr = static_cast<T>(1e12), pi = 0;
        orbit[0].real = x;
        orbit[0].imag = y;
        for (int32_t i = 1; i <= maxIter; ++i) {
            orbit[i].real = zr;
            orbit[i].imag = zi;
            const T dr = zr - pr, di = zi - pi;
            if (dr * dr + di * di < 1e-24)
                return i;
            pr = zr;
            pi = zi;
            T qr, qi;
            PlainDiv<T>(zr * zr - zi * zi - zr, 2 * zr * zi - zi, 2 * zr - 1, 2 * zi - 0,
                        KernelConst<T>::DivEps, qr, qi);
            zr = zr - qr + x;
            zi = zi - qi + y;
        }
        return 0;
    }
};

// 21: z := z^2 / (z + P1) + c, escape above BailOut
template <class T> struct Talis21
{
    static constexpr int32_t kNumber = 21;
    static int32_t Pixel(TComplex *orbit, T x, T y, int32_t maxIter, T bail, T p1r, T p1i)
    {
        T zr = x, zi = y;
        orbit[0].real = x;
        orbit[0].imag = y;
        for (int32_t i = 1; i <= maxIter; ++i) {
            orbit[i].real = zr;
            orbit[i].imag = zi;
            if (zr * zr + zi * zi > bail)
                return i;
            T qr, qi;
            PlainDiv<T>(zr * zr - zi * zi, 2 * zr * zi, zr + p1r, zi + p1i, KernelConst<T>::DivEps, qr, qi);
            zr = qr + x;
            zi = qi + y;
        }
        return 0;
    }
};

// 27: z := sin(z P1) c, escape above 1000
template <class T> struct Sin27
{
    static constexpr int32_t kNumber = 27;
    static int32_t Pixel(TComplex *orbit, T x, T y, int32_t maxIter, T, T p1r, T p1i)
    {
        T zr = x, zi = y;
        orbit[0].real = x;
        orbit[0].imag = y;
        for (int32_t i = 1; i <= maxIter; ++i) {
            orbit[i].real = zr;
            orbit[i].imag = zi;
            if (zr * zr + zi * zi > T(1000))
                return i;
            const T wr = zr * p1r - zi * p1i, wi = zr * p1i + zi * p1r;
            T t = wi;
            if (t > KernelConst<T>::ExpLimit)
                t = KernelConst<T>::ExpLimit;
            else if (t < -KernelConst<T>::ExpLimit)
                t = -KernelConst<T>::ExpLimit;
            const T E = std::exp(t) * T(0.5), F = T(0.25) / E;
            T sn = 1, cs = 1;
            if (!(std::fabs(wr) >= static_cast<T>(9223372036854775808.0L))) {
                sn = std::sin(wr);
                cs = std::cos(wr);
            }
            const T sr = sn * (E + F), si = cs * (E - F);
            zr = sr * x - si * y;
            zi = sr * y + si * x;
        }
        return 0;
    }
};

template <class T, class F> void BM_Family(benchmark::State &state)
{
    const int32_t maxIter = static_cast<int32_t>(state.range(1));
    const TFormulaInfo &row = FormulaTable[static_cast<size_t>(FormulaIndexOf(F::kNumber))];
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    TFormulaParams P;
    P.Number = F::kNumber;
    P.MaxIter = maxIter;
    P.BailOut = 9;
    P.P1real = P.P1imag = P.P2real = P.P2imag = 0.5f;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const T bail = static_cast<T>(P.BailOut), p1r = static_cast<T>(P.P1real), p1i = static_cast<T>(P.P1imag);
    CompareWithPlainLoop<T>(state, P, row.ViewX, row.ViewY, row.ViewWidth, [&](T x, T y) {
        return F::Pixel(orbit.data(), x, y, maxIter, bail, p1r, p1i);
    });
}

void FamilySizes(benchmark::internal::Benchmark *b)
{
    b->Args({300, 500})->Args({150, 100})->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Formula0<float>)->Apply(Sizes);
BENCHMARK(BM_Formula0<double>)->Apply(Sizes);
BENCHMARK(BM_Formula0<long double>)->Apply(Sizes);

BENCHMARK(BM_Family<float, Newton14<float>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<double, Newton14<double>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<long double, Newton14<long double>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<float, Talis21<float>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<double, Talis21<double>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<long double, Talis21<long double>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<float, Sin27<float>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<double, Sin27<double>>)->Apply(FamilySizes);
BENCHMARK(BM_Family<long double, Sin27<long double>>)->Apply(FamilySizes);

BENCHMARK_MAIN();
