// The colouring filter evaluator in the 32-bit precision (float).
#include "kernels/applyfilter.h"

template void ApplyFilter<float>(TFormulaParams &P);
