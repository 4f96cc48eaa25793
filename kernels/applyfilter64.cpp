// The colouring filter evaluator in the 64-bit precision (double).
#include "kernels/applyfilter.h"

template void ApplyFilter<double>(TFormulaParams &P);
