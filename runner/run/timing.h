// The microsecond clock of the frame loop.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Now();
