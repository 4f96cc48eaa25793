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
    const int size = static_cast<int>(state.range(0));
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
    const TCalcFormulaFunc calc = FormulaEntries[KernelConst<T>::PrecisionIndex].CalcFormula;
    const long double k = F.viewW / size;
    const T bail = static_cast<T>(P.BailOut);

    double calcSeconds = 0, plainSeconds = 0;
    double calcIters = 0, plainIters = 0;
    int64_t checksum = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double cs = 0, ps = 0;
        for (int py = 0; py < size; ++py) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool calcPass = (pass == 0) == (py % 2 == 0);
                const auto t0 = Clock::now();
                if (calcPass) {
                    int64_t iters = 0;
                    for (int px = 0; px < size; ++px) {
                        checksum += calc(P, F.viewX + px * k, F.viewY - py * k);
                        iters += P.Iteration;
                    }
                    calcIters += static_cast<double>(iters);
                } else {
                    int64_t iters = 0;
                    for (int px = 0; px < size; ++px) {
                        const int32_t r = Plain(orbit.data(), static_cast<T>(F.viewX + px * k),
                                                static_cast<T>(F.viewY - py * k), maxIter, bail);
                        checksum -= r;
                        iters += r == 0 ? maxIter : r;
                    }
                    plainIters += static_cast<double>(iters);
                }
                const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
                (calcPass ? cs : ps) += dt;
            }
        }
        state.SetIterationTime(cs);
        calcSeconds += cs;
        plainSeconds += ps;
    }
    benchmark::DoNotOptimize(checksum);
    if (checksum != 0)
        state.SkipWithError("CalcFormula and the plain loop disagree");
    state.counters["calc_iter/s"] = calcIters / calcSeconds;
    state.counters["plain_iter/s"] = plainIters / plainSeconds;
    state.counters["ratio"] = calcSeconds / plainSeconds;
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
