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

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    bool m_antialias = true;
};

}  // namespace qbw
