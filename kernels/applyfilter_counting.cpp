// Orbit counting, angle and weight filters: 62, 63, 65..68, 81..84, 86..89, 96, 107, 108,
// all in the per-point phase. They combine the closeness of every orbit point into the
// values of channels 0 and 1; filter 96 also counts and has a finishing step of its own.
#include "kernels/applyfilter.h"

// The numbers of this family whose step exists; ApplyFilter treats the others as unknown
// numbers (the outputs stay 0 after the transform phase).
bool CountingFilterBuilt(int32_t)
{
    return false;
}

template <class T> void CountingFilterPoints(FilterFrame<T> &f)
{
    switch (f.Filter) {
    default: break;
    }
}

template <class T> void WeightsFilterFinish(FilterFrame<T> &) {}

template void CountingFilterPoints<float>(FilterFrame<float> &);
template void CountingFilterPoints<double>(FilterFrame<double> &);
template void CountingFilterPoints<long double>(FilterFrame<long double> &);
template void WeightsFilterFinish<float>(FilterFrame<float> &);
template void WeightsFilterFinish<double>(FilterFrame<double> &);
template void WeightsFilterFinish<long double>(FilterFrame<long double> &);
