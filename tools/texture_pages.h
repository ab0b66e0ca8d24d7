// Packing pictures onto texture pages and writing the pages as PNG.
//
// Invariant: a packed item lies wholly inside its page with a free border of
// at least one pixel to its neighbours, so that filtered drawing never takes
// in a neighbour's texels; the same items in the same order give the same
// pages, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game_data.h"

namespace qbw {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top down, 4 bytes a pixel
    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    uint8_t* At(int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
};

// One picture for a page entry: the drawn part of a frame and where it sits in it.
struct PageItem {
    Image image;
    int32_t offsetX = 0, offsetY = 0;     // of the drawn part inside the frame
    int32_t frameWidth = 0, frameHeight = 0;
    int16_t page = 0;                     // which page it goes on
};

// Cuts the frame down to its non-transparent pixels (a 1 x 1 clear pixel when none).
PageItem CropToContent(const Image& frame, int16_t page);

// Places the items on pages of the given sizes; entries[i] is item i's page
// entry. False with a message when an item does not fit.
bool PackPages(const std::vector<PageItem>& items, const std::vector<int32_t>& pageSizes,
               std::vector<PageEntry>* entries, std::vector<Image>* pages, std::string* error);

// The image as a PNG file (8-bit RGBA, no time stamp).
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace qbw
