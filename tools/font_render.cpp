/*
 * Turns glyphs of a font file into white images whose alpha marks the covered pixels, using
 * FreeType. Open loads the face and sets its size; the render methods dereference m_face, so they
 * need an Open that returned true. Each load of a character overwrites the face's single glyph
 * slot, so its bitmap and metrics are used before the next load. RenderLine and the fitting
 * methods resize that same face: a RenderRange or RenderCell after them works at the last height
 * tried, until Open is called again.
 */
#include "tools/font_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace qbw {

struct GlyphRenderer::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes before its library, since FT_Done_FreeType also frees the faces still open.
    // Either pointer may be null when Open stopped halfway.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

GlyphRenderer::GlyphRenderer() = default;
// Defaulted here, where Face is complete: unique_ptr cannot delete a type that is only declared.
GlyphRenderer::~GlyphRenderer() = default;

bool GlyphRenderer::Open(const std::string& path, int32_t points, bool antialias, std::string* error) {
    m_face = std::make_unique<Face>();
    m_antialias = antialias;
    if (FT_Init_FreeType(&m_face->library) != 0) {
        *error = "FreeType cannot start";
        return false;
    }
    if (FT_New_Face(m_face->library, path.c_str(), 0, &m_face->face) != 0) {
        *error = "cannot open the font file " + path;
        return false;
    }
    // The size is in 1/64 points, and a width of 0 means the same as the height. At 96 dots an
    // inch, 12 points give 12 * 96 / 72 = 16 pixels.
    if (FT_Set_Char_Size(m_face->face, 0, points * 64, 96, 96) != 0) {
        *error = "the font " + path + " has no size " + std::to_string(points);
        return false;
    }
    return true;
}

namespace {

// Copies the rendered bitmap into img with its top-left at (x, y), white with the coverage as alpha.
void Blit(const FT_Bitmap& bm, Image* img, int32_t x, int32_t y) {
    for (unsigned row = 0; row < bm.rows; ++row) {
        for (unsigned col = 0; col < bm.width; ++col) {
            const int32_t px = x + static_cast<int32_t>(col), py = y + static_cast<int32_t>(row);
            if (px < 0 || py < 0 || px >= img->width || py >= img->height) continue;
            // Steps by pitch, not by width, because bitmap rows can be padded.
            const uint8_t* line = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            uint8_t a;
            // Mono bitmaps hold eight pixels a byte, the leftmost in the highest bit: column 10 is
            // byte 1, mask 0x20.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                a = (line[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
            } else {
                a = line[col];
            }
            uint8_t* p = img->At(px, py);
            p[0] = p[1] = p[2] = 255;
            // Where glyph boxes overlap the stronger coverage stays, so a clear corner does not
            // erase a neighbour's ink.
            p[3] = std::max(p[3], a);
        }
    }
}

}  // namespace

bool GlyphRenderer::RenderRange(int32_t first, int32_t last, Image* atlas, std::vector<Glyph>* glyphs, std::string* error) {
    FT_Face face = m_face->face;
    const FT_Int32 flags = FT_LOAD_RENDER | (m_antialias ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO);
    const int32_t ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t lineHeight = static_cast<int32_t>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    // First pass: cell widths, to size the atlas (rows of at most 512 pixels).
    constexpr int32_t kRowWidth = 512;
    std::vector<int32_t> widths;
    int32_t x = 0, rows = 1;
    for (int32_t c = first; c <= last; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), flags) != 0) {
            *error = "cannot render character " + std::to_string(c);
            return false;
        }
        // A blank such as the space can have a bitmap 0 wide; it still gets a cell of 1 pixel.
        const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(face->glyph->bitmap.width));
        // A cell may end exactly at 512. After a cell of 300 the next starts at 301, so a width of
        // 211 stays in the row and 212 opens a new one.
        if (x + w > kRowWidth) {
            x = 0;
            ++rows;
        }
        widths.push_back(w);
        x += w + 1;
    }
    *atlas = Image(kRowWidth, rows * (lineHeight + 1));
    glyphs->clear();
    x = 0;
    int32_t y = 0;
    for (int32_t c = first; c <= last; ++c) {
        FT_Load_Char(face, static_cast<FT_ULong>(c), flags);
        const int32_t w = widths[static_cast<size_t>(c - first)];
        // This test and the step at the loop's end must match the first pass, or cells would land
        // outside the rows the atlas was sized for.
        if (x + w > kRowWidth) {
            x = 0;
            y += lineHeight + 1;
        }
        const FT_GlyphSlot slot = face->glyph;
        // y + ascent is the baseline shared by the row's cells; bitmap_top is how far the glyph
        // rises above it.
        Blit(slot->bitmap, atlas, x, y + ascent - slot->bitmap_top);
        Glyph g;
        g.character = static_cast<uint16_t>(c);
        g.x = static_cast<int16_t>(x);
        g.y = static_cast<int16_t>(y);
        g.w = static_cast<int16_t>(w);
        g.h = static_cast<int16_t>(lineHeight);
        g.shift = static_cast<int16_t>(slot->advance.x >> 6);
        g.offset = static_cast<int16_t>(slot->bitmap_left);
        glyphs->push_back(g);
        x += w + 1;
    }
    return true;
}

Image GlyphRenderer::RenderCell(uint32_t character, int32_t width, int32_t height, bool centred) {
    Image cell(width, height);
    FT_Face face = m_face->face;
    const FT_Int32 flags = FT_LOAD_RENDER | (m_antialias ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO);
    if (FT_Load_Char(face, character, flags) != 0) return cell;
    // The descender is negative and in 1/64 pixels: -320 gives a descent of 5, which in a frame 32
    // high puts the baseline at row 26.
    const int32_t descent = static_cast<int32_t>(-face->size->metrics.descender >> 6);
    const int32_t baseline = height - 1 - descent;
    const FT_GlyphSlot slot = face->glyph;
    const int32_t left = centred ? (width - static_cast<int32_t>(slot->bitmap.width)) / 2 : slot->bitmap_left;
    Blit(slot->bitmap, &cell, left, baseline - slot->bitmap_top);
    return cell;
}

namespace {

// The next code point of UTF-8 text (a stray byte stands for itself).
uint32_t NextCodePoint(const std::string& text, size_t* i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t c = byte(*i);
    int32_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the text is not followed; its lead byte is returned alone,
    // which keeps the reads inside the string.
    if (*i + static_cast<size_t>(extra) >= text.size()) extra = 0;
    // The mask drops the length bits of the lead byte. For C3 A9, extra is 1: C3 & 1F = 3, then 3
    // << 6 | 29 = E9.
    uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
    for (int32_t k = 1; k <= extra; ++k) cp = (cp << 6) | (byte(*i + static_cast<size_t>(k)) & 0x3Fu);
    *i += 1 + static_cast<size_t>(extra);
    return cp;
}

}  // namespace

Image GlyphRenderer::RenderLine(const std::string& text, int32_t pixels) {
    FT_Face face = m_face->face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return Image();
    const FT_Int32 flags = FT_LOAD_RENDER | (m_antialias ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO);
    // Drawn on a canvas roomy enough for any glyph, then cut to the ink.
    const int32_t ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t lineHeight = static_cast<int32_t>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    // Counts bytes, which are at least as many as the characters. At 20 pixels, 4 bytes give 30 *
    // 4 + 40 = 160 columns; the pen starts 20 in, leaving room for a negative bearing.
    Image canvas(pixels * 3 / 2 * static_cast<int32_t>(text.size()) + 2 * pixels, lineHeight + 2 * pixels);
    int32_t pen = pixels;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, &i);
        if (FT_Load_Char(face, cp, flags) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        Blit(slot->bitmap, &canvas, pen + slot->bitmap_left, pixels + ascent - slot->bitmap_top);
        pen += static_cast<int32_t>(slot->advance.x >> 6);
    }
    int32_t x0 = canvas.width, y0 = canvas.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < canvas.height; ++y) {
        for (int32_t x = 0; x < canvas.width; ++x) {
            // Coverage below half counts as clear, here and in the copy below, so both agree on
            // the ink and the result has no partial alpha.
            if (canvas.At(x, y)[3] < 128) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    // x1 is still -1 when no pixel passed the test.
    if (x1 < 0) return Image();
    Image line(x1 - x0 + 1, y1 - y0 + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            if (canvas.At(x, y)[3] < 128) continue;
            uint8_t* p = line.At(x - x0, y - y0);
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    }
    return line;
}

Image GlyphRenderer::FitLine(const std::string& text, int32_t maxWidth, int32_t maxHeight) {
    return RenderLine(text, FitAll({text}, maxWidth, maxHeight));
}

int32_t GlyphRenderer::FitAll(const std::vector<std::string>& texts, int32_t maxWidth, int32_t maxHeight) {
    // Cap heights run to about 0.73 of the pixel size in this face, so start above the box.
    for (int32_t px = maxHeight * 3 / 2; px > 6; --px) {
        bool fits = true;
        for (const std::string& text : texts) {
            const Image line = RenderLine(text, px);
            fits = fits && line.width <= maxWidth && line.height <= maxHeight;
        }
        // Heights go downwards, so the first that fits is the largest. A text without ink gives a
        // 0 x 0 line and limits nothing.
        if (fits) return px;
    }
    // The floor is returned without being measured, so at 6 pixels a line may still exceed the
    // box.
    return 6;
}

}  // namespace qbw
