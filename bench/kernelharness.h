#pragma once
// The timing of a kernel through CalcFormula beside a plain hand-written loop of the same
// arithmetic (orbit store, tests, step), shared by the kernel benchmarks. The two passes
// alternate row by row inside each benchmark iteration, so the ratio is taken under the same
// machine load.
//
// Counters: calc_iter/s and plain_iter/s (kernel iterations per second), ratio = time of the
// CalcFormula pass / time of the plain pass. The benchmark's arguments are the image size and
// MaxIter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "kernels/kernel.h"

// Renders size x size pixels of the view (left edge viewX, top edge viewY, width viewW) with
// the record P (its Number, MaxIter and orbit buffer set by the caller) through the kernels of
// precision T, and the same pixels through plain(x, y), which returns what CalcFormula would.
template <class T, class Plain>
void CompareWithPlainLoop(benchmark::State &state, TFormulaParams &P, long double viewX, long double viewY,
                          long double viewW, Plain plain)
{
    const int size = static_cast<int>(state.range(0));
    const int32_t maxIter = P.MaxIter;
    const TCalcFormulaFunc calc = FormulaEntries[KernelConst<T>::PrecisionIndex].CalcFormula;
    const long double k = viewW / size;

    double calcSeconds = 0, plainSeconds = 0;
    double calcIters = 0, plainIters = 0;
    int64_t checksum = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double cs = 0, ps = 0;
        // Row by row, alternating which pass goes first, so both see the same machine load.
        for (int py = 0; py < size; ++py) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool calcPass = (pass == 0) == (py % 2 == 0);
                const auto t0 = Clock::now();
                int64_t iters = 0;
                if (calcPass) {
                    for (int px = 0; px < size; ++px) {
                        checksum += calc(P, viewX + px * k, viewY - py * k);
                        iters += P.Iteration;
                    }
                    calcIters += static_cast<double>(iters);
                } else {
                    for (int px = 0; px < size; ++px) {
                        const int32_t r = plain(static_cast<T>(viewX + px * k), static_cast<T>(viewY - py * k));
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
