// The reader of the TMLN chunk into the time-line table.
#pragma once

#include <cstdint>

bool TimeLine_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
