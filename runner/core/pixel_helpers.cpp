/*
 * Edits tightly packed 4-byte pixels in place, with no gap between rows, beside two small helpers
 * for text length and floor.
 */
#include "runner/core/pixel_helpers.h"

#include <cmath>
#include <cstring>
#include <utility>

size_t Buffer_StringLength(const void* start, size_t size) {
    const void* nul = std::memchr(start, 0, size);
    return nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - static_cast<const unsigned char*>(start)) : size;
}

float Math_FloorFloat(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }
float Draw_FloorFloat(float x) { return Math_FloorFloat(x); }

void Pixels_SetOpaque(void* pixels, int width, int height) {
    // A negative side would become a huge count once cast to size_t.
    if (width <= 0 || height <= 0) return;
    auto* p = static_cast<unsigned char*>(pixels);
    // Widening each side before multiplying keeps a large image from overflowing int.
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) p[i * 4 + 3] = 0xFF;
}

void Pixels_SwapRedBlue(void* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    auto* p = static_cast<unsigned char*>(pixels);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) std::swap(p[i * 4], p[i * 4 + 2]);
}
