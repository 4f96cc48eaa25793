// CalcFormula and its kernels in the 64-bit precision (double).
#include "kernels/calcformula.h"

template int32_t CalcFormula<double>(TFormulaParams &P, long double X, long double Y);
