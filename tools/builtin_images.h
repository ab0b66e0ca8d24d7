// The table of built-in images the runner carries inside it: written at
// build time by qbimages and installed at start-up by GR_BuiltinTex_SetTable.
// Layout: u32 count, then count x {u32 size, u32 offset from the table's
// start}, then the images, each an image file the texture loader reads (a
// "RAW " block or a PNG); an entry no part has drawn yet has size 0.
//
// Entries: 0 a white square and 1 to 14 the particle shapes (64 x 64 each),
// 15 the debug font's sheet (256 x 128), 16 a picture that no code creates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/texture_pages.h"

namespace qbw {

constexpr int kBuiltinImageCount = 17;

// The table of the given images, in entry order.
std::vector<uint8_t> BuiltinImageTable(const std::vector<std::vector<uint8_t>>& images);
// A "RAW " block of 32-bit pixels: "RAW ", width, height, kind 0, then the
// pixels as bytes R, G, B, A, rows from the top.
std::vector<uint8_t> RawImageFile(const Image& image);
// The debug font's sheet from a font file: every glyph of DebugFontGlyphs
// drawn white with its coverage as alpha, centred across its rectangle and
// clipped to it, so nothing lies outside the rectangles.
bool DebugFontSheet(const std::string& fontFile, Image* sheet, std::string* error);
// Every entry of the table, drawn from the fonts of fontFolder.
bool BuiltinImages(const std::string& fontFolder, std::vector<std::vector<uint8_t>>* images, std::string* error);

}  // namespace qbw
