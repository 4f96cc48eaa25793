#pragma once
// Processor time of the whole process, for benchmarks whose work runs on a render thread
// while the caller waits: on a loaded machine it shows the work done, not the time waited.
#include <ctime>

inline double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
