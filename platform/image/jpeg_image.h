// JPEG images held in memory, decoded through libjpeg into 32-bit pixels
// 0xAARRGGBB (memory order blue, green, red, alpha), rows from the top with
// no padding. A file libjpeg cannot decode, one cut short, one whose sides
// pass 16,384, or one read in several scans whose blocks outnumber 8 for each
// byte of the file fails the decode; the process never ends on bad data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Gray becomes opaque gray, three components opaque RGB; four components
// give red, green, blue from the first three and alpha from the fourth.
// False, with `pixels` empty and width and height -1, on any failure.
bool Jpeg_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels);
