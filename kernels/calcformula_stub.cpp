/*
 * Supplies CalcFormula for float, double and long double as a body that ignores its arguments and
 * always returns 0.
 */
#include "kernels/kernel.h"
template <class T> int32_t CalcFormula(TFormulaParams &, long double, long double) { return 0; }
template int32_t CalcFormula<float>(TFormulaParams &, long double, long double);
template int32_t CalcFormula<double>(TFormulaParams &, long double, long double);
template int32_t CalcFormula<long double>(TFormulaParams &, long double, long double);
