// The colouring filter evaluator in the 80-bit precision (long double).
#include "kernels/applyfilter.h"

template void ApplyFilter<long double>(TFormulaParams &P);
