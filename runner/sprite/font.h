// Fonts: 16-bit character codes to glyphs, and one line of text drawn at a
// time. A font comes from the data file's FONT chunk (glyphs on a texture
// page), from a font file (glyphs rendered on demand into a glyph cache
// texture), from a sprite whose frames are the glyphs, or is the built-in
// default font drawn from the debug font's sheet.
//
// Invariant: the glyph table is sorted by character for every font but a
// data-file font (which keeps the file's order); m_cellOf has one entry per
// glyph when the font has a glyph cache and none otherwise; a glyph of a
// cached font has x and y -1 exactly when no cell holds it, and a cell that
// holds a glyph is that glyph's entry in m_cellOf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/graphics/debug_font.h"

class CSprite;
struct FontFace;
struct TPageEntry;
struct TextureEntry;

// 16 bytes, as the data file stores a glyph (kerning pairs follow there).
struct FontGlyph {
    uint16_t character;
    int16_t x, y;      // the rectangle in the font's image (-1, -1: not in the glyph cache)
    int16_t width;     // a sprite font's frame index
    int16_t height;
    int16_t shift;     // the advance after the glyph
    int16_t offset;    // from the pen to the rectangle's left edge
    uint16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "the data file's glyph record");

struct FontCacheCell {
    FontCacheCell* next = nullptr;
    FontCacheCell* prev = nullptr;
    FontGlyph* glyph = nullptr;
    int x = 0, y = 0;
    int32_t stamp = -1;  // the overlay frame count at the glyph's last lookup
};

// Glyphs rendered on demand into a texture of equal cells, reused first
// filled, first replaced. Invariant: the list holds every cell once, head
// the cell filled last; cells lie wholly inside the texture.
struct FontGlyphCache {
    FontCacheCell* head = nullptr;
    FontCacheCell* tail = nullptr;
    int texture = -1;  // texture id of the cache texture
    int cellCount = 0;
    FontFace* face = nullptr;
    int cellWidth = 0, cellHeight = 0;
    int width = 0, height = 0;
    int gapX = 2, gapY = 2;
    std::vector<FontCacheCell> cells;

    // Creates the texture (white of alpha 0) and lays the cells out.
    void Init(int textureWidth, int textureHeight, FontFace* fontFace, int32_t maxAdvance, int32_t sizeHeight);
    // The cell the glyph now occupies; null when the cache has no cells.
    FontCacheCell* RenderGlyph(FontGlyph* glyph, int32_t frame, int32_t ascender);
};

class CFontQB {
public:
    CFontQB();
    virtual ~CFontQB();
    CFontQB(const CFontQB&) = delete;
    CFontQB& operator=(const CFontQB&) = delete;

    void InitEmpty();
    // A FONT record that the data-file check has proved; base is the "FORM".
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, int version);
    void InitFromFile(const char* file, int size, bool bold, bool italic, int first, int last);
    void InitFromSprite(int sprite, const char* characters, bool proportional, int separation);
    // rows: `last - first + 1` rectangles in the image of the texture id.
    void InitBuiltin(const DebugFontGlyph* rows, int first, int last, int texture);
    void Clear();
    void InitTexture();
    void FreeTexture();

    // The page entry's script value when the font has one, else its texture id.
    int64_t GetTexture() const;
    const char* GetName() const { return m_name.c_str(); }
    int GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }

    // The glyph drawn for a character: its own, else U+25AF's, else null.
    FontGlyph* GetGlyph(uint16_t c);
    int GetShift(uint16_t c);
    int LineWidth(const uint16_t* line);
    int LineHeight() const { return m_lineHeight; }

    // One zero-terminated UTF-16 line from the pen (x, y), the line's top;
    // colours are script colours 0xBBGGRR, angles degrees counter-clockwise.
    void DrawLine(float x, float y, const uint16_t* line, uint32_t colour, float alpha);
    void DrawLineTransformed(float x, float y, const uint16_t* line, float xs, float ys, float angle, uint32_t colour,
                             float alpha);
    void DrawLineColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
    void DrawLineTransformedColour(float x, float y, const uint16_t* line, float xs, float ys, float angle, uint32_t c1,
                                   uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    // Read by the tests and the text code.
    int Sprite() const { return m_sprite; }
    int Texture() const { return m_texture; }
    TPageEntry* PageEntry() const { return m_pageEntry; }
    int GlyphCount() const { return int(m_glyphs.size()); }
    const FontGlyph& Glyph(int i) const { return m_glyphs[size_t(i)]; }
    const FontGlyphCache* Cache() const { return m_cellOf.empty() ? nullptr : &m_cache; }
    float TexelBorder() const { return m_texelBorder; }

private:
    void LoadFreeType();
    // The texture a texture font draws from, null when it has none.
    const TextureEntry* ImageTexture() const;
    // The quad of a texture font's glyph at corners TL, TR, BR, BL (texel
    // border included), sampling its image rectangle widened by the border.
    void EmitGlyph(const TextureEntry* t, const FontGlyph& g, const float* x, const float* y, uint32_t argb);
    // The index of each character below 256 in a sorted glyph table (-1: none).
    void IndexLowCharacters();
    // The sprite a sprite font draws with (null for a texture font); false
    // when the font's sprite is gone and the line draws nothing.
    bool LineSprite(CSprite** sprite) const;
    // A glyph with the corner colours k (top-left, top-right, bottom-right,
    // bottom-left) through the sprite or texture layer; angle in degrees.
    void DrawGlyphGeneral(CSprite* sprite, const FontGlyph& g, uint16_t c, float x, float y, float xs, float ys,
                          float degrees, const uint32_t* k, float alpha);

    std::string m_name;
    int m_size = 12;
    bool m_bold = false, m_italic = false;
    int m_charset = 0;
    int m_antialias = 0;
    int m_first = 32, m_last = 128;
    int m_sprite = -1;
    int m_textureWidth = 0, m_textureHeight = 0;
    int m_lineHeight = 0;
    std::vector<uint8_t> m_coverage;  // filled by no source; see InitTexture
    int m_texture = -1;
    TPageEntry* m_pageEntry = nullptr;
    bool m_ownsPageEntry = false;
    std::vector<FontGlyph> m_glyphs;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_texelBorder = 0.0f;
    std::vector<uint8_t> m_fileBytes;
    int32_t m_ascender = 0;  // 26.6, of a font from a file
    FontGlyphCache m_cache;
    std::vector<FontCacheCell*> m_cellOf;
    std::vector<int32_t> m_low;  // empty, or 256 glyph indices
};

// The number of 16-bit units of a zero-terminated UTF-16 string.
int WStrLen(const uint16_t* text);
