/*
 * Measures elapsed microseconds on the monotonic clock, from the start Timing_Init stores.
 */
#include "runner/run/timing.h"

#include <ctime>

namespace {
int64_t g_start = 0;

int64_t MonotonicMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}  // namespace

void Timing_Init() { g_start = MonotonicMicros(); }
int64_t Timing_Now() { return MonotonicMicros() - g_start; }
