// Fonts of the data file, of sprites and the built-in font; glyph lookup.
#include "runner/sprite/font.h"

#include <algorithm>
#include <cstring>

#include "platform/font/font_library.h"
#include "runner/core/data_file_words.h"
#include "runner/core/utf8.h"
#include "runner/sprite/sprite_table.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/texture_table.h"

namespace {

constexpr uint16_t kMissingGlyph = 0x25AF;  // the white vertical rectangle

bool ByCharacter(const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; }

// Gives 0 for an empty table, and negative heights count as 0 too.
int LargestHeight(const std::vector<FontGlyph>& glyphs) {
    int h = 0;
    for (const FontGlyph& g : glyphs) h = std::max<int>(h, g.height);
    return h;
}

}  // namespace

// A null pointer counts as an empty string. The result is in 16-bit units, so a surrogate pair
// counts as two.
int WStrLen(const uint16_t* text) {
    int n = 0;
    if (text) {
        while (text[n]) ++n;
    }
    return n;
}

CFontQB::CFontQB() = default;

CFontQB::~CFontQB() { Clear(); }

void CFontQB::InitEmpty() { Clear(); }

// Brings the font back to an empty state whatever its source was. The loaders for data-file,
// sprite and file fonts call it first, so one object can be loaded again.
void CFontQB::Clear() {
    m_name.clear();
    m_fileBytes.clear();
    m_fileBytes.shrink_to_fit();
    FontFace_Close(m_cache.face);
    m_cache = FontGlyphCache();
    m_cellOf.clear();
    // Still finds the glyph cache's texture although m_cache was reset above, because m_texture
    // holds the same id.
    FreeTexture();
    m_coverage.clear();
    m_glyphs.clear();
    m_low.clear();
    // Only the entry InitBuiltin allocates is owned. A data-file font's entry lies inside the data
    // file's own bytes and must not be deleted.
    if (m_ownsPageEntry) delete m_pageEntry;
    m_pageEntry = nullptr;
    m_ownsPageEntry = false;
    m_size = 12;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_xScale = m_yScale = 1.0f;
    m_texelBorder = 0.0f;
    m_sprite = -1;
    m_lineHeight = 0;
    m_textureWidth = m_textureHeight = 0;
    m_ascender = 0;
}

bool CFontQB::LoadFromChunk(const uint8_t* record, const uint8_t* base, int) {
    Clear();
    const uint32_t page = DataFile_Word(record + 28);
    // Points into the data file without copying, so that memory has to outlive the font. A zero
    // offset means no page.
    m_pageEntry = page ? reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(base + page)) : nullptr;
    m_size = int32_t(DataFile_Word(record + 8));
    m_bold = DataFile_Word(record + 12) != 0;
    m_italic = DataFile_Word(record + 16) != 0;
    // Three values share this word: the first character in the low 16 bits, then a byte for the
    // charset and a byte for antialiasing plus one. 0x04010020 gives first 32, charset 1 and
    // antialias 3. A zero byte leaves its field unchanged.
    const uint32_t range = DataFile_Word(record + 20);
    m_first = int(range & 0xFFFF);
    if ((range >> 16) & 0xFF) m_charset = int((range >> 16) & 0xFF);
    if (range >> 24) m_antialias = int(range >> 24) - 1;
    m_last = int32_t(DataFile_Word(record + 24));
    if (m_pageEntry) {
        m_textureWidth = m_pageEntry->sourceWidth;
        m_textureHeight = m_pageEntry->sourceHeight;
    }
    m_xScale = DataFile_Float(record + 32);
    m_yScale = DataFile_Float(record + 36);
    const uint32_t count = DataFile_Word(record + 40);
    m_glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = DataFile_Word(record + 44 + 4 * i);
        if (at == 0) continue;  // no record to point at
        FontGlyph g;
        // Copied as bytes, so the record needs no alignment in the file. The kerning pairs behind
        // it are not read.
        std::memcpy(&g, base + at, sizeof g);
        m_glyphs.push_back(g);
    }
    m_lineHeight = LargestHeight(m_glyphs);
    IndexLowCharacters();
    m_name = DataFile_String(base, DataFile_Word(record + 4));
    return true;
}

// The rows start at the character first, hence the c - first index. Each row's width also serves
// as the advance.
void CFontQB::InitBuiltin(const DebugFontGlyph* rows, int first, int last, int texture) {
    // The default font is made once and only ever cleared by its deletion.
    m_name = "debug";
    m_size = 10;
    m_bold = m_italic = false;
    m_charset = 0;
    m_antialias = 3;
    m_first = first;
    m_last = last;
    m_xScale = m_yScale = 1.0f;
    m_texelBorder = 0.5f;
    m_sprite = -1;
    m_glyphs.clear();
    for (int c = first; c <= last; ++c) {
        const DebugFontGlyph& r = rows[c - first];
        m_glyphs.push_back(FontGlyph{uint16_t(c), r.x, r.y, r.width, r.height, r.width, 0, 0});
    }
    m_lineHeight = LargestHeight(m_glyphs);
    IndexLowCharacters();
    m_pageEntry = new TPageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(texture)};
    // Tells Clear to delete the entry allocated above.
    m_ownsPageEntry = true;
}

// Frame i of the sprite draws the i-th character of the string. If the sprite does not exist, the
// font is left empty with m_sprite at -1.
void CFontQB::InitFromSprite(int sprite, const char* characters, bool proportional, int separation) {
    Clear();
    if (!Sprite_Exists(sprite)) return;
    const CSprite* s = Sprite_Data(sprite);
    m_sprite = sprite;
    std::vector<uint16_t> codes;
    const char* p = characters ? characters : "";
    for (int n = UTF8_Length(p); n > 0; --n) codes.push_back(UTF8_NextChar(&p));
    const bool hasSpace = std::find(codes.begin(), codes.end(), uint16_t(' ')) != codes.end();
    const int frames = std::max(0, s->m_frameCount);
    // Characters without a frame are dropped: "ABCD" on a sprite of three frames keeps A, B and C.
    codes.resize(std::min(codes.size(), size_t(frames)));
    if (!hasSpace) codes.push_back(' ');
    int widest = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        int left = 0, right = s->m_width;
        if (int(i) < frames && proportional) {
            const RectI r = s->GetFrameRect(int(i));
            left = r.left;
            right = r.right;
        }
        // With a frame rectangle from 3 to 11 and separation 2, the advance is 10 and the offset
        // -3, which pulls the frame's empty left margin back over the pen. A font that is not
        // proportional uses the full sprite width and offset 0.
        const auto shift = int16_t(int64_t{right} - left + separation);  // any separation: no sum that wraps
        m_glyphs.push_back(FontGlyph{codes[i], 0, 0, int16_t(i), int16_t(s->m_height), shift, int16_t(-left), 0});
        if (codes[i] != ' ') widest = std::max<int>(widest, shift);
    }
    // An added space advances as far as the widest other glyph: 12 when the others advance 9 and
    // 12. This has to precede the sort, while the space is still the last entry.
    if (!hasSpace) m_glyphs.back().shift = int16_t(widest);
    // The lookup needs this order. Each glyph carries its frame index in width, so moving it does
    // not lose its frame, and a repeated character keeps its earliest frame in front.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(), ByCharacter);
    m_first = m_glyphs.front().character;
    m_last = m_first + int(m_glyphs.size());
    m_lineHeight = s->m_height;
    IndexLowCharacters();
}

// Any earlier texture is freed even when the checks then decide that no new one is made.
void CFontQB::InitTexture() {
    FreeTexture();
    if (m_sprite != -1 || m_name.empty() || m_coverage.empty()) return;
    m_texture = GR_Texture_CreateForFont(m_textureWidth, m_textureHeight, m_coverage.data());
}

// Clears both copies of the id, since a font with a glyph cache shares one texture between
// m_texture and m_cache. A further call finds -1 and frees nothing.
void CFontQB::FreeTexture() {
    if (m_texture != -1) GR_Texture_Free(m_texture);
    m_texture = -1;
    m_cache.texture = -1;
}

int64_t CFontQB::GetTexture() const { return m_pageEntry ? GR_TPage_ToValue(m_pageEntry) : m_texture; }

// Lets GetGlyph find a character below 256 without a search. The entries are positions in
// m_glyphs, so this must run again whenever that table is filled or reordered.
void CFontQB::IndexLowCharacters() {
    m_low.clear();
    if (!std::is_sorted(m_glyphs.begin(), m_glyphs.end(), ByCharacter)) return;
    m_low.assign(256, -1);
    // The first of equal characters, as the search finds it.
    for (size_t i = m_glyphs.size(); i-- > 0;) {
        // Going backwards, a character held at positions 4 and 5 is written as 5 and then
        // overwritten with 4.
        if (m_glyphs[i].character < 256) m_low[m_glyphs[i].character] = int32_t(i);
    }
}

// Finds the glyph by direct index or binary search, falls back to the missing-glyph character, and
// for a cached font makes sure the glyph is rendered. The pointer leads into m_glyphs and holds
// only until that table changes.
FontGlyph* CFontQB::GetGlyph(uint16_t c) {
    FontGlyph* g = nullptr;
    if (c < 256 && !m_low.empty()) {
        if (m_low[c] >= 0) g = &m_glyphs[size_t(m_low[c])];
    } else {
        const auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), FontGlyph{c, 0, 0, 0, 0, 0, 0, 0}, ByCharacter);
        if (it != m_glyphs.end() && it->character == c) g = &*it;
    }
    // The test on c ends the recursion when the font lacks the fallback glyph as well.
    if (!g) return c == kMissingGlyph ? nullptr : GetGlyph(kMissingGlyph);
    if (!m_cellOf.empty()) {
        const size_t i = size_t(g - m_glyphs.data());
        const int32_t frame = GR_Debug_FrameCount();
        if (g->x == -1 && g->y == -1) {
            // The cell taken from its last glyph leaves that glyph uncached.
            const FontGlyph* evicted = m_cache.tail ? m_cache.tail->glyph : nullptr;
            FontCacheCell* cell = m_cache.RenderGlyph(g, frame, m_ascender);
            // The evicted glyph was noted before RenderGlyph, which overwrites the cell's glyph
            // pointer. Without this reset, two glyphs would claim one cell.
            if (cell && evicted) m_cellOf[size_t(evicted - m_glyphs.data())] = nullptr;
            m_cellOf[i] = cell;
        }
        // Marks the cell as used in this frame at each lookup, not just when it is filled.
        // RenderGlyph compares this stamp to decide whether queued drawing must go out before the
        // cell is reused.
        if (m_cellOf[i]) m_cellOf[i]->stamp = frame;
    }
    return g;
}

// Measuring goes through GetGlyph too, so it can render glyphs into the cache and evict others.
int CFontQB::GetShift(uint16_t c) {
    const FontGlyph* g = GetGlyph(c);
    return g ? g->shift : 0;
}

// Adds up advances only, so a last glyph reaching past its advance is not counted. A null line has
// width 0.
int CFontQB::LineWidth(const uint16_t* line) {
    int w = 0;
    for (const uint16_t* p = line; p && *p; ++p) w += GetShift(*p);
    return w;
}
