// GIF images held in memory, decoded through giflib: the first image of the
// file into 32-bit pixels 0xAARRGGBB the size of the logical screen, rows
// from the top with no padding. The image lands at its own offset on the
// screen, clipped to it; what it does not cover stays 0 (transparent). Its
// colours come from its local colour map, else the global one; an index
// outside the map gives a transparent pixel, the graphic-control block's
// transparent index alpha 0. Reads never pass the given size; a file cut
// short, one without an image or a colour map, a screen side above 16,384,
// or a screen above 2^20 pixels larger than the file's bytes could fill
// (2,731 pixels a byte) fails the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// False, with `pixels` empty and width and height -1, on any failure.
bool Gif_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels);
