// PNG images for textures and assets: decoding at full size or reduced by
// the global texture scale, and reading only an image's size.
//
// Invariant: at most one decode record exists; its pixels stay valid until
// PNG_Free or the next PNG_Decode, which always decodes its own data.
#pragma once

#include <cstddef>
#include <cstdint>

// The global texture scale (a power of two, 1 at start; texture_global_scale).
extern int g_TextureGlobalScale;

// The pixels (0xAARRGGBB, rows from the top) of PNG data, or null with width
// and height -1. With reduce, halved while the scale allows and both sides are
// at least 2. The pixels live until PNG_Free.
const uint32_t* PNG_Decode(const uint8_t* data, size_t size, int* width, int* height, bool reduce);
void PNG_Free();
// The header's size (divided by the scale when scaled); false with -1, -1.
bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height, bool scaled);
// The 2 x 2 reduction; dst may be src.
void PNG_Downsample2x(int newWidth, int newHeight, uint32_t* dst, int width, int height, const uint32_t* src);
