// Images held in memory (files read whole, downloaded data, the image blobs
// of texture records) decoded into 32-bit pixels: PNG, JPEG and GIF.
//
// Invariant: every decode fills a record of its caller's own; no decode or
// size query touches another's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The global texture scale (a power of two, 1 at start; texture_global_scale).
extern int g_TextureGlobalScale;

// width x height pixels 0xAARRGGBB, rows from the top; -1, -1 and no pixels
// when the decode failed.
struct DecodedImage {
    std::vector<uint32_t> pixels;
    int width = -1, height = -1;
};

// PNG data; with reduce, halved while the scale allows and both sides are at
// least 2. A failure logs "Not a PNG" (no signature) and the PNG error line.
bool PNG_Decode(const uint8_t* data, size_t size, bool reduce, DecodedImage* out);
// The header's size (divided by the scale when scaled); false with -1, -1.
bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height, bool scaled);
// The 2 x 2 reduction; dst may be src.
void PNG_Downsample2x(int newWidth, int newHeight, uint32_t* dst, int width, int height, const uint32_t* src);
// JPEG and GIF data at full size (the first image of a GIF).
bool JPEG_Decode(const uint8_t* data, size_t size, DecodedImage* out);
bool GIF_Decode(const uint8_t* data, size_t size, DecodedImage* out);
