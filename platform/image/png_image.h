// PNG images held in memory, decoded through libpng into 32-bit pixels
// 0xAARRGGBB (memory order blue, green, red, alpha), rows from the top with
// no padding. Reads never go past the given size; a short or damaged file
// fails the decode, and so does a header claiming more pixels than the file's
// compressed data could hold (before any room is made for them). Interlaced
// images are read in all their passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// True when the data starts with the 8-byte PNG signature.
bool Png_HasSignature(const uint8_t* data, size_t size);
// The image's width and height from its header only; false for data that is
// no readable PNG.
bool Png_ReadSize(const uint8_t* data, size_t size, int* width, int* height);
// The whole image. Gray becomes RGB, palettes are expanded (transparent
// entries become alpha), images without alpha get an opaque one, and 16-bit
// channels are scaled to 8 bits (libpng's scale, rounding, not its strip).
// False, with `pixels` empty, on any failure.
bool Png_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels);

// Stages at which an encode can fail; 0 when it succeeded.
enum PngEncodeFailure : int {
    kPngEncodeOk = 0,
    kPngEncodeWriteStruct,
    kPngEncodeInfoStruct,
    kPngEncodeInit,
    kPngEncodeHeader,
    kPngEncodeBytes,
    kPngEncodeEnd,
};
// An 8-bit RGBA PNG (no interlacing, default compression and filter) of
// width x height pixels whose bytes are red, green, blue, alpha, rows from
// the top; each block of the file's bytes goes to `write` in order.
int Png_EncodeRgba(const uint8_t* rgba, int width, int height, void (*write)(void* context, const uint8_t* bytes, size_t size),
                   void* context);
