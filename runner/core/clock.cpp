#include "runner/core/clock.h"

#include <ctime>

namespace {
int64_t g_start = 0;
TimingClockFn g_clock = nullptr;

int64_t RawMicros() {
    if (g_clock) return g_clock();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}  // namespace

void Timing_Init() { g_start = RawMicros(); }
int64_t Timing_Now() { return RawMicros() - g_start; }
int64_t Timing_StartStamp() { return g_start; }
void Timing_SetClock(TimingClockFn clock) { g_clock = clock; }
