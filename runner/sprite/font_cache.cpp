// Fonts from font files: the face opened over the file's bytes, the glyph
// records of its whole character map, and the glyph cache that renders a
// glyph into a cell of its texture on the glyph's first lookup.
#include <algorithm>
#include <cstdint>

#include "platform/font/font_library.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/graphics_services.h"
#include "runner/library/load_save.h"
#include "runner/sprite/font.h"

namespace {

constexpr uint32_t kClearWhite = 0x00FFFFFFu;

// ceil(v / 64) of a 26.6 value.
int32_t Ceil64(int64_t v) { return int32_t((v + 63) >> 6); }

// The coverage of bitmap pixel (col, row) by pixel mode, or -1 for a mode
// that gives none.
int Coverage(const FontBitmap& b, int col, int row) {
    // Widened to 64 bits before multiplying, so a large bitmap cannot overflow the row offset.
    const uint8_t* line = b.buffer + int64_t(row) * b.pitch;
    switch (b.pixelMode) {
        // One bit per pixel with the leftmost in the highest bit: column 10 is tested in byte 1
        // with mask 0x20.
        case 1: return (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
        case 2:
        case 5:
        case 6: return line[col];
        // Four pixels share a byte, and 85 stretches their range 0 to 3 onto 0 to 255.
        case 3: return ((line[col >> 2] >> (6 - 2 * (col & 3))) & 3) * 85;
        // Two pixels share a byte, the left one in the high half, and 17 stretches 0 to 15 onto 0
        // to 255.
        case 4: return ((line[col >> 1] >> (4 - 4 * (col & 1))) & 15) * 17;
        default: return -1;
    }
}

}  // namespace

// Metrics come in 26.6 units and are rounded up to whole pixels, so a cell is not smaller than the
// size given. The cells start out linked in layout order, with the last one at the tail, so that
// one is filled first.
void FontGlyphCache::Init(int textureWidth, int textureHeight, FontFace* fontFace, int32_t maxAdvance, int32_t sizeHeight) {
    face = fontFace;
    width = textureWidth;
    height = textureHeight;
    gapX = gapY = 2;
    cellWidth = Ceil64(maxAdvance);
    cellHeight = Ceil64(sizeHeight);
    texture = GR_Texture_CreateEmpty(width, height, false, false, 0);
    TextureRecord* r = GR_Texture_Get(texture);
    if (!r || r->cpu.empty() || cellWidth < 1 || cellHeight < 1) {
        // No texture to render into: no cells, and glyphs draw nothing.
        cellCount = 0;
        return;
    }
    std::fill(r->cpu.begin(), r->cpu.end(), kClearWhite);
    GR_D3D_UpdateTextureRegion(r, 0, 0, r->width, r->height);
    // A 512 by 512 texture with cells of 20 by 24 gives 508 / 22 = 23 columns and 508 / 26 = 19
    // rows, so 437 cells.
    const int columns = (width - 4) / (cellWidth + gapX), rows = (height - 4) / (cellHeight + gapY);
    cellCount = columns > 0 && rows > 0 ? columns * rows : 0;
    // The list links and the font's m_cellOf point into this vector, so it must not be resized
    // while they are in use.
    cells.assign(size_t(cellCount), FontCacheCell());
    int x = 2, y = 2;
    for (int i = 0; i < cellCount; ++i) {
        FontCacheCell& c = cells[size_t(i)];
        c.x = x;
        c.y = y;
        c.prev = i > 0 ? &cells[size_t(i) - 1] : nullptr;
        c.next = i + 1 < cellCount ? &cells[size_t(i) + 1] : nullptr;
        x += cellWidth + gapX;
        // Wraps when the next cell would cross the right edge. A row holds at least the number of
        // columns computed above, so the counted cells do not run past the bottom.
        if (x > width - cellWidth) {
            x = 2;
            y += cellHeight + gapY;
        }
    }
    head = cellCount ? &cells.front() : nullptr;
    tail = cellCount ? &cells.back() : nullptr;
}

// Takes the cell at the tail, moves it to the head and draws the glyph into it. Lookups do not
// reorder the list, so a glyph in constant use is still evicted when its turn comes. The caller
// updates m_cellOf and the stamp.
FontCacheCell* FontGlyphCache::RenderGlyph(FontGlyph* glyph, int32_t frame, int32_t ascender) {
    if (!tail) return nullptr;  // no cells: the glyph stays uncached
    FontCacheCell* cell = tail;
    // With a single cell, head and tail are the same and there is nothing to relink.
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    if (cell->glyph) {
        // Quads of this frame may still sample the cell.
        if (cell->stamp == frame) GraphicsFlush();
        // Marks the old glyph as uncached, which makes GetGlyph render it again at its next
        // lookup.
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);
    TextureRecord* r = GR_Texture_Get(texture);
    if (!r || r->cpu.empty()) return cell;
    const int right = std::min(cell->x + cellWidth, r->width), bottom = std::min(cell->y + cellHeight, r->height);
    // Wipes the previous glyph, since a smaller one would not cover it. The colour stays white
    // throughout and only alpha carries the shape.
    for (int y = cell->y; y < bottom; ++y) std::fill(&r->cpu[size_t(y) * size_t(r->width) + size_t(cell->x)],
                                                     &r->cpu[size_t(y) * size_t(r->width) + size_t(right)], kClearWhite);
    FontGlyphMetrics m;
    FontBitmap b;
    // The order matters, because rendering works on the glyph just loaded. If either step fails or
    // there is no bitmap, as for a blank character, the cell stays transparent but still belongs
    // to the glyph.
    if (FontFace_LoadGlyph(face, FontFace_CharIndex(face, glyph->character), &m) == 0 && FontFace_RenderGlyph(face, &b) == 0 &&
        b.buffer && b.pitch > 0) {
        // Rows from the ascender line down; whatever falls outside the cell is cut.
        const int top = cell->y + Ceil64(int64_t(ascender) - m.bearingY);
        for (int row = 0; row < b.rows; ++row) {
            const int y = top + row;
            if (y < cell->y || y >= bottom) continue;
            // Drawing starts at the cell's left edge whatever the bearing, because the glyph's
            // offset field moves the quad instead.
            for (int col = 0; col < b.width && cell->x + col < right; ++col) {
                const int a = Coverage(b, col, row);
                if (a < 0) break;
                r->cpu[size_t(y) * size_t(r->width) + size_t(cell->x + col)] = (uint32_t(a) << 24) | kClearWhite;
            }
        }
    }
    // Uploads just this cell; the earlier writes went only to the texture's copy in memory.
    GR_D3D_UpdateTextureRegion(r, cell->x, cell->y, cellWidth, cellHeight);
    return cell;
}

void CFontQB::InitFromFile(const char* file, int size, bool bold, bool italic, int first, int last) {
    Clear();
    m_name = file ? file : "";
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    // The limits are only kept for GetFirst and GetLast. LoadFreeType does not cut the glyph table
    // to them.
    m_first = first < 0 ? 0 : first;
    m_last = last > 255 ? 255 : last;
    m_charset = 0;
    m_antialias = 3;
    LoadFreeType();
    // Called only when there is no cache texture, because InitTexture begins by freeing m_texture.
    if (m_texture == -1) InitTexture();
}

// Builds the glyph table and its cache. An early return leaves both m_glyphs and m_cellOf empty,
// so lookups find nothing and the cache is not used.
void CFontQB::LoadFreeType() {
    const char* name = m_name.c_str();
    int32_t bytes = 0;
    unsigned char* block = nullptr;
    // A file under the save name wins over one of the same name found under the read name.
    if (LoadSave_FileExistsBySaveName(name)) {
        block = LoadSave_ReadFileBySaveName(name, &bytes);
    } else if (LoadSave_FileExistsByReadName(name)) {
        block = LoadSave_ReadFileByReadName(name, &bytes);
    }
    if (!block) {
        dbg_csol->Output("FreeType :: unable to find font file %s\n", name);
        return;
    }
    m_fileBytes.assign(block, block + bytes);
    // The block can go at once, as the face is opened over the copy in m_fileBytes.
    QB_FREE(block);
    int e = 0;
    FontFace* face = FontFace_OpenMemory(m_fileBytes.data(), m_fileBytes.size(), &e);
    if (!face) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e), e, name);
        return;
    }
    // Stored before the steps that can fail, so Clear closes the face after an early return as
    // well.
    m_cache.face = face;
    if ((e = FontFace_SetCharSize(face, int64_t(m_size) * 64)) != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e), e);
        return;
    }
    if ((e = FontFace_SelectUnicode(face)) != 0) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", unsigned(e), e);
        return;
    }
    const FontSizeMetrics size = FontFace_SizeMetrics(face);
    m_ascender = size.ascender;
    // Glyph 0 is a space with nothing to draw; then every character of the
    // map that a 16-bit code can name (one beyond would alias one within).
    FontGlyphMetrics space;
    if (FontFace_LoadGlyph(face, FontFace_CharIndex(face, ' '), &space) != 0) space = FontGlyphMetrics();
    // Its position is 0, 0 and not -1, -1, so GetGlyph never asks for a cell for it.
    m_glyphs.push_back(FontGlyph{' ', 0, 0, 0, 0, int16_t(Ceil64(space.advance)), 0, 0});
    uint32_t index = 0;
    // An index of 0 ends the walk, which also covers a map without characters.
    for (uint32_t c = FontFace_FirstChar(face, &index); index != 0; c = FontFace_NextChar(face, c, &index)) {
        if (c > 0xFFFF) continue;
        FontGlyphMetrics m;
        if (FontFace_LoadGlyph(face, index, &m) != 0) m = FontGlyphMetrics();
        // The height runs from the ascender line down to the glyph's bottom, matching how
        // RenderGlyph places it. Height 832, bearing 640 and ascender 768 give 960, or 15 pixels.
        // Position -1, -1 means not rendered yet.
        m_glyphs.push_back(FontGlyph{uint16_t(c), -1, -1, int16_t(Ceil64(m.width)),
                                     int16_t(Ceil64(int64_t(m.height) - m.bearingY + size.ascender)),
                                     int16_t(Ceil64(m.advance)), int16_t(Ceil64(m.bearingX)), 0});
    }
    // Being stable, the sort keeps the space made above ahead of the map's own space, so lookups
    // find the first. It has to come before the cache is used, as cells keep pointers to glyphs.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    IndexLowCharacters();
    m_lineHeight = Ceil64(size.height);
    // The cache's side: doubled from 512 until it holds 20 cells with their
    // margins, or until it reaches the device's largest texture.
    const int64_t cw = Ceil64(size.maxAdvance) + 4, ch = Ceil64(size.height) + 4;
    const int64_t largest = GR_D3D_GetMaxTextureSize();
    // With cells of 200 by 200, margins included, 512 holds 6 by area and 1024 holds 26, so the
    // side becomes 1024.
    int64_t side = 512;
    while (side < largest && side * side / std::max<int64_t>(1, cw * ch) < 20) side *= 2;
    // Doubling can overshoot a limit that is not a power of two, and the limit may itself be below
    // 512.
    side = std::min(side, largest);
    m_cache.Init(int(side), int(side), face, size.maxAdvance, size.height);
    // A filled m_cellOf is what switches GetGlyph to the cache. It has one entry per glyph, so it
    // is sized after the table is complete.
    m_cellOf.assign(m_glyphs.size(), nullptr);
    m_texture = m_cache.texture;
    m_texelBorder = 0.0f;
}
