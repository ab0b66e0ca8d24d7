// The runner's microsecond clock: monotonic, counted from Timing_Init, with a
// seam through which tests drive time by hand.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Now();
// The start stamp, which also seeds randomize.
int64_t Timing_StartStamp();

// Test seam: a replacement clock (raw microseconds); null restores the system's.
using TimingClockFn = int64_t (*)();
void Timing_SetClock(TimingClockFn clock);
