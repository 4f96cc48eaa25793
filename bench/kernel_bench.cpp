// Formula 0 over the default view (-2.2, 1.4, width 2.8) through CalcFormula, in each
// precision, beside a plain hand-written loop of the same arithmetic (orbit store, escape
// test, step) in the same run. The two passes alternate row by row inside each benchmark
// iteration, so the ratio is taken under the same machine load.
//
// Counters: calc_iter/s and plain_iter/s (kernel iterations per second), ratio = time of the
// CalcFormula pass / time of the plain pass. Arguments: image size, MaxIter
// (600 x 600 with MaxIter 1000 is the reference case; 200 x 200 / 250 is a quick run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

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
    const int size = static_cast<int>(state.range(0));
    const int32_t maxIter = static_cast<int32_t>(state.range(1));
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    TFormulaParams P;
    P.Number = 0;
    P.MaxIter = maxIter;
    P.BailOut = 4;
    SetOrbitBuffer(P, orbit.data(), static_cast<int32_t>(orbit.size()));
    const TCalcFormulaFunc calc = FormulaEntries[KernelConst<T>::PrecisionIndex].CalcFormula;
    const long double k = kViewW / size;

    double calcSeconds = 0, plainSeconds = 0;
    double calcIters = 0, plainIters = 0;
    int64_t checksum = 0;
    using Clock = std::chrono::steady_clock;
    const T bail = static_cast<T>(P.BailOut);
    for (auto _ : state) {
        double cs = 0, ps = 0;
        // Row by row, alternating which pass goes first, so both see the same machine load.
        for (int py = 0; py < size; ++py) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool calcPass = (pass == 0) == (py % 2 == 0);
                const auto t0 = Clock::now();
                if (calcPass) {
                    int64_t iters = 0;
                    for (int px = 0; px < size; ++px) {
                        checksum += calc(P, kViewX + px * k, kViewY - py * k);
                        iters += P.Iteration;
                    }
                    calcIters += static_cast<double>(iters);
                } else {
                    int64_t plain = 0;
                    for (int px = 0; px < size; ++px) {
                        const int32_t r = PlainPixel<T>(orbit.data(), static_cast<T>(kViewX + px * k),
                                                        static_cast<T>(kViewY - py * k), maxIter, bail);
                        checksum -= r;
                        plain += r == 0 ? maxIter : r;
                    }
                    plainIters += static_cast<double>(plain);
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
    b->Args({600, 1000})->Args({200, 250})->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Formula0<float>)->Apply(Sizes);
BENCHMARK(BM_Formula0<double>)->Apply(Sizes);
BENCHMARK(BM_Formula0<long double>)->Apply(Sizes);

BENCHMARK_MAIN();
