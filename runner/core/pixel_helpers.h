// Small numeric helpers shared by the layer, drawing, buffer and texture code.
#pragma once

#include <cstddef>
#include <cstdint>

// Offset of the first NUL within `size` bytes from start; size when there is none.
size_t Buffer_StringLength(const void* start, size_t size);
// Floor computed in double precision, returned as float.
float Math_FloorFloat(float x);
float Draw_FloorFloat(float x);
// In place over width x height 4-byte pixels.
void Pixels_SetOpaque(void* pixels, int width, int height);
void Pixels_SwapRedBlue(void* pixels, int width, int height);
