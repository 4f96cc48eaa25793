// Formula 3000 with the default user text (the Mandelbrot set, compiled with Free Pascal)
// against the built-in formula 0 in 80-bit precision over the same view. The two passes
// alternate row by row inside each benchmark iteration, so the ratio is taken under the same
// machine load. A second benchmark times the compile of the default text.
//
// Counters: user_px/s and builtin_px/s (pixels per second), ratio = time of the formula-3000
// pass / time of the formula-0 pass. Arguments: image size, MaxIter.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <clocale>
#include <vector>

#include "engine/libmanager.h"
#include "kernels/kernel.h"

namespace {

constexpr long double kViewX = -2.2L, kViewY = 1.4L, kViewW = 2.8L;

struct Compiled
{
    QTemporaryDir dir;
    TLibManager manager{QStringLiteral(MV_BIN_DIR), dir.path()};
    int32_t key = manager.CompileFormula(DefaultUserFormulaText());
};

Compiled &Library()
{
    static Compiled c;
    return c;
}

void BM_UserFormulaVsFormula0(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const int32_t maxIter = static_cast<int32_t>(state.range(1));
    void *entry = Library().manager.GetEntry(Library().key);
    if (!entry) {
        state.SkipWithError("the default text did not compile");
        return;
    }
    std::vector<TComplex> orbit(static_cast<size_t>(OrbitBufferSizeFor(maxIter)));
    TFormulaParams user, builtin;
    for (TFormulaParams *p : {&user, &builtin}) {
        p->MaxIter = maxIter;
        p->BailOut = 4;
        SetOrbitBuffer(*p, orbit.data(), static_cast<int32_t>(orbit.size()));
    }
    user.Number = 3000;
    user.UserFormulaEntry = entry;
    builtin.Number = 0;
    const long double step = kViewW / size;
    double userTime = 0, builtinTime = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int row = 0; row < size; ++row) {
            const long double y = kViewY - row * step;
            auto t0 = std::chrono::steady_clock::now();
            for (int col = 0; col < size; ++col)
                benchmark::DoNotOptimize(CalcFormula<long double>(user, kViewX + col * step, y));
            auto t1 = std::chrono::steady_clock::now();
            for (int col = 0; col < size; ++col)
                benchmark::DoNotOptimize(CalcFormula<long double>(builtin, kViewX + col * step, y));
            auto t2 = std::chrono::steady_clock::now();
            userTime += std::chrono::duration<double>(t1 - t0).count();
            builtinTime += std::chrono::duration<double>(t2 - t1).count();
        }
        pixels += int64_t(size) * size;
    }
    state.counters["user_px/s"] = pixels / userTime;
    state.counters["builtin_px/s"] = pixels / builtinTime;
    state.counters["ratio"] = userTime / builtinTime;
}
BENCHMARK(BM_UserFormulaVsFormula0)->Args({200, 250})->Args({400, 1000})->Unit(benchmark::kMillisecond);

// One compile of the default text (the unit cache of the compile folder is warm after the
// first), beside nothing: the figure is the compile's own wall time.
void BM_CompileDefaultText(benchmark::State &state)
{
    QTemporaryDir dir;
    TLibManager manager(QStringLiteral(MV_BIN_DIR), dir.path());
    manager.Release(manager.CompileFormula(DefaultUserFormulaText())); // warms the unit cache
    for (auto _ : state) {
        const int32_t key = manager.CompileFormula(DefaultUserFormulaText());
        if (key == 0)
            state.SkipWithError("compile failed");
        manager.Release(key);
    }
}
BENCHMARK(BM_CompileDefaultText)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
