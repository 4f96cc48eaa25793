// The table of precision variants and the process-wide kernel pointers.
#include "kernels/kernel.h"

int32_t NullCalcFormula(TFormulaParams &, long double, long double) { return 10; }
void NullApplyFilter(TFormulaParams &) {}

// Each entry's Reserved field is 0; only the two function pointers are copied out by
// SelectFormulaEntries.
const TFormulaEntry FormulaEntries[3] = {
    {0, &CalcFormula<float>, &ApplyFilter<float>},
    {0, &CalcFormula<double>, &ApplyFilter<double>},
    {0, &CalcFormula<long double>, &ApplyFilter<long double>},
};

// Until SelectFormulaEntries runs, a render calls the placeholders and gets 10 for every pixel
// instead of calling through a null pointer.
std::atomic<TCalcFormulaFunc> CurrentCalcFormula{&NullCalcFormula};
std::atomic<TApplyFilterProc> CurrentApplyFilter{&NullApplyFilter};

void SelectFormulaEntries(int precision)
{
    // Clamping keeps the index inside FormulaEntries[3]: -1 selects the float pair, 5 the long
    // double pair.
    if (precision < 0)
        precision = 0;
    if (precision > 2)
        precision = 2;
    CurrentCalcFormula.store(FormulaEntries[precision].CalcFormula, std::memory_order_relaxed);
    CurrentApplyFilter.store(FormulaEntries[precision].ApplyFilter, std::memory_order_relaxed);
}

namespace kernel_detail {
// constinit makes this a constant initialisation, so every new thread starts unmasked.
constinit thread_local bool gFaultsMasked = false;
}
