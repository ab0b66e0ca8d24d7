#include "runner/core/clock.h"

#include <atomic>
#include <ctime>

namespace {
// Audio and network worker threads read the clock while the main thread may
// set it (a test's clock, a restart's start stamp).
std::atomic<int64_t> g_start{0};
std::atomic<TimingClockFn> g_clock{nullptr};

int64_t RawMicros() {
    if (const TimingClockFn clock = g_clock.load(std::memory_order_relaxed)) return clock();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}  // namespace

void Timing_Init() { g_start.store(RawMicros(), std::memory_order_relaxed); }
int64_t Timing_Now() { return RawMicros() - g_start.load(std::memory_order_relaxed); }
int64_t Timing_StartStamp() { return g_start.load(std::memory_order_relaxed); }
void Timing_SetClock(TimingClockFn clock) { g_clock.store(clock, std::memory_order_relaxed); }
