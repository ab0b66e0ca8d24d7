// Glyphs drawn with FreeType from a font file: the atlas and glyph records of
// a font asset, and single characters for a sprite font's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/game_data.h"
#include "tools/texture_pages.h"

namespace qbw {

class GlyphRenderer {
public:
    GlyphRenderer();
    ~GlyphRenderer();
    // Opens the face at a size in points (96 dots an inch); false with a message.
    bool Open(const std::string& path, int32_t points, bool antialias, std::string* error);
    // The characters first..last side by side on one white-on-clear atlas, and
    // their records (x, y, w, h inside the atlas; shift is the advance, offset the left bearing).
    bool RenderRange(int32_t first, int32_t last, Image* atlas, std::vector<Glyph>* glyphs, std::string* error);
    // One character drawn on its baseline near the bottom of a width x height
    // frame, left-aligned at its bearing or centred across the frame; nothing
    // falls outside the frame.
    Image RenderCell(uint32_t character, int32_t width, int32_t height, bool centred = false);
    // A line of text (UTF-8) at a height in pixels, cut to its ink: white
    // where covered, clear elsewhere (a 0 x 0 image when nothing is inked).
    Image RenderLine(const std::string& text, int32_t pixels);
    // The line at the largest height up to maxHeight whose ink fits in
    // maxWidth x maxHeight (the smallest tried is 6 pixels).
    Image FitLine(const std::string& text, int32_t maxWidth, int32_t maxHeight);
    // The largest height at which every one of the lines fits as FitLine fits one.
    int32_t FitAll(const std::vector<std::string>& texts, int32_t maxWidth, int32_t maxHeight);

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    bool m_antialias = true;
};

}  // namespace qbw
