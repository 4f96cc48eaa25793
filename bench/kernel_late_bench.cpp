// Two of the later kernels through CalcFormula, in each precision, beside a plain hand-written
// loop of the same arithmetic (orbit store, escape test, step) in the same run:
//   137 "ZR108 - Floral"  z' = z^2 + P1 / z + c              (a ZR formula, no selectors)
//   94  "Corvani I"       t = y / P1imag; z' = (t, P1real t^2 + x - 1)   (a guarded step)
// over a view and with a P1 where a good part of the pixels stays inside (at the default
// views most pixels escape within three iterations, and the per-pixel cost of the call would
// be measured instead of the kernel). The two passes alternate row by row inside each benchmark
// iteration, so the ratio is taken under the same machine load.
//
// Counters: calc_iter/s and plain_iter/s (kernel iterations per second), ratio = time of the
// CalcFormula pass / time of the plain pass. Arguments: image size, MaxIter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/kernelharness.h"
#include "kernels/kernel.h"

namespace {

// z^2 + P1 / z + c, the quotient with the guard constant of the type.
struct Formula
{
    int32_t number;
    long double viewX, viewY, viewW;
    float p1re, p1im;
};
constexpr Formula kFloral{137, -1.5L, 1.5L, 3.0L, 0.05f, 0.0f};
constexpr Formula kCorvani{94, -2.2L, 2.2L, 4.4L, 0.5f, 1.0f};

// The parameters reach the plain loops as run-time values, as they reach the kernels (a
// constant P1imag of 1 would let the compiler drop a division).
volatile float gP1re, gP1im;

template <class T> int32_t PlainFloral(TComplex *orbit, T x, T y, int32_t maxIter, T bail)
{
    const T pr = gP1re, pi = gP1im, eps = KernelConst<T>::DivEps;
    T zr = x, zi = y;
    orbit[0].real = x;
    orbit[0].imag = y;
    for (int32_t i = 1; i <= maxIter; ++i) {
        orbit[i].real = zr;
        orbit[i].imag = zi;
        if (zr * zr + zi * zi > bail)
            return i;
        const T d = zr * zr + zi * zi + eps;
        const T qr = (pr * zr + pi * zi) / d, qi = (pi * zr - pr * zi) / d;
        const T nr = zr * zr - zi * zi + qr + x;
        zi = 2 * zr * zi + qi + y;
        zr = nr;
    }
    return 0;
}

// t = y / P1imag; z' = (t, P1real t^2 + x - 1); c is not used.
template <class T> int32_t PlainCorvani(TComplex *orbit, T x, T y, int32_t maxIter, T bail)
{
    const T pr = gP1re, pi = gP1im;
    T zr = x, zi = y;
    orbit[0].real = x;
    orbit[0].imag = y;
    for (int32_t i = 1; i <= maxIter; ++i) {
        orbit[i].real = zr;
        orbit[i].imag = zi;
        if (zr * zr + zi * zi > bail)
            return i;
        const T t = zi / pi;
        zi = pr * t * t + zr - 1;
        zr = t;
    }
    return 0;
}

template <class T, const Formula &F, int32_t (*Plain)(TComplex *, T, T, int32_t, T)>
void BM_Kernel(benchmark::State &state)
{
    const int32_t maxIter = static_cast<int32_t>(state.range(1));
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    TFormulaParams P;
    P.Number = F.number;
    P.MaxIter = maxIter;
    P.BailOut = 9;
    P.P1real = F.p1re;
    P.P1imag = F.p1im;
    gP1re = F.p1re;
    gP1im = F.p1im;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const T bail = static_cast<T>(P.BailOut);
    CompareWithPlainLoop<T>(state, P, F.viewX, F.viewY, F.viewW,
                            [&](T x, T y) { return Plain(orbit.data(), x, y, maxIter, bail); });
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Args({400, 1000})->Args({150, 250})->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Kernel<float, kFloral, PlainFloral<float>>)->Name("Floral137<float>")->Apply(Sizes);
BENCHMARK(BM_Kernel<double, kFloral, PlainFloral<double>>)->Name("Floral137<double>")->Apply(Sizes);
BENCHMARK(BM_Kernel<long double, kFloral, PlainFloral<long double>>)->Name("Floral137<long double>")->Apply(Sizes);
BENCHMARK(BM_Kernel<float, kCorvani, PlainCorvani<float>>)->Name("Corvani94<float>")->Apply(Sizes);
BENCHMARK(BM_Kernel<double, kCorvani, PlainCorvani<double>>)->Name("Corvani94<double>")->Apply(Sizes);
BENCHMARK(BM_Kernel<long double, kCorvani, PlainCorvani<long double>>)->Name("Corvani94<long double>")->Apply(Sizes);

BENCHMARK_MAIN();
