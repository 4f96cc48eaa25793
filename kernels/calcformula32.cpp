// CalcFormula and its kernels in the 32-bit precision (float).
#include "kernels/calcformula.h"

template int32_t CalcFormula<float>(TFormulaParams &P, long double X, long double Y);
