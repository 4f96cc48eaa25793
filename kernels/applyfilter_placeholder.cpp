// Stand-in colouring filter until the filter evaluator is in place: computes nothing.
#include "kernels/kernel.h"

template <class T> void ApplyFilter(TFormulaParams &) {}

template void ApplyFilter<float>(TFormulaParams &);
template void ApplyFilter<double>(TFormulaParams &);
template void ApplyFilter<long double>(TFormulaParams &);
