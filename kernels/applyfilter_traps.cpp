// Trap, maximum, tentacle and stalk filters: 1..49 and 69..80, all in the per-point phase.
// Each keeps, per colour channel, the last orbit point at which a quantity fell below the
// filter limit S, the largest scaled quantity, or a graded amount.
#include "kernels/applyfilter.h"

// The numbers of this family whose step exists; ApplyFilter treats the others as unknown
// numbers (the outputs stay 0 after the transform phase).
bool TrapFilterBuilt(int32_t)
{
    return false;
}

template <class T> void TrapFilterPoints(FilterFrame<T> &f)
{
    switch (f.Filter) {
    default: break;
    }
}

template void TrapFilterPoints<float>(FilterFrame<float> &);
template void TrapFilterPoints<double>(FilterFrame<double> &);
template void TrapFilterPoints<long double>(FilterFrame<long double> &);
