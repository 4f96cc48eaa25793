// CalcFormula and its kernels in the 80-bit precision (long double).
#include "kernels/calcformula.h"

template int32_t CalcFormula<long double>(TFormulaParams &P, long double X, long double Y);
