// The precision-independent parts of the colouring filter evaluator: the family of each
// filter number, the start values and the channel merge.
#include "kernels/applyfilter.h"

// Checks ranges in order: out of bounds, 0, trap ranges, stats ranges, then an explicit counting
// list. Any other number below kFilterCount falls to LogCount, so 70 is Trap and 100 is LogCount.
FilterFamily FilterFamilyOf(int32_t filter)
{
    if (filter < 0 || filter >= kFilterCount)
        return FilterFamily::Unknown;
    if (filter == 0)
        return FilterFamily::None;
    // Earlier tests shadow later ones: 1..49 is taken here, so the next test's "filter <= 61" only
    // catches 50..61.
    if (filter <= 49 || (filter >= 69 && filter <= 80))
        return FilterFamily::Trap;
    if (filter <= 61 || (filter >= 109 && filter <= 115))
        return FilterFamily::Stats;
    switch (filter) {
    case 62: case 63: case 65: case 66: case 67: case 68:
    case 81: case 82: case 83: case 84:
    case 86: case 87: case 88: case 89:
    case 96: case 107: case 108:
        return FilterFamily::Counting;
    default:
        return FilterFamily::LogCount; // 64, 85, 90..95, 97..106, 116, 117
    }
}

bool FilterImplemented(int32_t filter)
{
    // Unknown numbers break out of the switch and return false, so RunFilter stops after the
    // transform phase.
    switch (FilterFamilyOf(filter)) {
    case FilterFamily::None: return true;
    case FilterFamily::Trap: return TrapFilterBuilt(filter);
    case FilterFamily::Counting: return CountingFilterBuilt(filter);
    case FilterFamily::LogCount: return LogCountFilterBuilt(filter);
    case FilterFamily::Stats: return StatsFilterBuilt(filter);
    case FilterFamily::Unknown: break;
    }
    return false;
}

// Filters not listed keep the zeroes the caller wrote. Only channels 0 and 1 get a start value;
// channel 2 stays 0.
void SetFilterStartValues(TFormulaParams &P, int32_t filter)
{
    double start;
    switch (filter) {
    case 62: case 63: case 65: case 66: case 86: case 87: case 88: case 89:
    case 92: case 107: case 108:
        start = 1.0;
        break;
    case 93: case 94: case 95:
        start = 0.0;
        break;
    case 64: case 85: case 90: case 91: case 116: case 117:
        start = -1e10;
        break;
    default:
        return;
    }
    P.FilterValues[0] = start;
    P.FilterValues[1] = start;
}

void MergeFilterChannels(TFormulaParams &P)
{
    int32_t *C = P.FilterCounts;
    double *V = P.FilterValues;
    int32_t c;
    double v;
    // With FilterOnly the two maxima are taken separately, so they may come from different
    // channels. For example, C = {3,5,1} and V = {0.9,0.2,0.4} give c = 5 and v = 0.9.
    if (P.FilterOnly) {
        c = C[0];
        if (C[1] > c)
            c = C[1];
        if (C[2] > c)
            c = C[2];
        v = V[0];
        if (V[1] > v)
            v = V[1];
        if (V[2] > v)
            v = V[2];
    } else {
        c = C[0];
        v = V[0];
        // Otherwise the last channel with a positive count wins, taking its count and value
        // together. For example, C = {4,0,2} takes channel 2.
        if (C[1] > 0) {
            c = C[1];
            v = V[1];
        }
        if (C[2] > 0) {
            c = C[2];
            v = V[2];
        }
    }
    C[0] = C[1] = C[2] = c;
    V[0] = V[1] = V[2] = v;
}
