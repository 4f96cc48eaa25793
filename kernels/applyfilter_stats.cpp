// Orbit statistics filters: 50..61 and 109..115. They need the whole orbit at once (means,
// spreads, ranges, dimension estimates, triangle measures, the escape position) and run as
// the pre-pass right after the transform phase; 50..61 rewrite orbit points 1..n in place.
#include "kernels/applyfilter.h"

// The numbers of this family whose step exists; ApplyFilter treats the others as unknown
// numbers (the outputs stay 0 after the transform phase).
bool StatsFilterBuilt(int32_t)
{
    return false;
}

template <class T> void StatsFilterPrePass(FilterFrame<T> &f)
{
    switch (f.Filter) {
    default: break;
    }
}

template void StatsFilterPrePass<float>(FilterFrame<float> &);
template void StatsFilterPrePass<double>(FilterFrame<double> &);
template void StatsFilterPrePass<long double>(FilterFrame<long double> &);
