/*
 * Hides FreeType faces behind an opaque handle. One process-wide library object has to be started
 * first, because faces are opened from it; a size is then set before metrics or glyphs are asked
 * for. Loading and rendering share the face's single glyph slot, so a render turns the glyph
 * loaded last into a bitmap whose pixels stay in that slot.
 */
#include "platform/font/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct FontFace {
    FT_Face face = nullptr;
};

namespace {

FT_Library g_library = nullptr;
int g_initResult = -1;
bool g_started = false;

}  // namespace

int FontLibrary_Init() {
    if (!g_started) {
        // Set before the attempt, so a failed start is remembered and not tried again.
        g_started = true;
        g_initResult = FT_Init_FreeType(&g_library);
        // Null is what FontFace_OpenMemory tests before it uses the library.
        if (g_initResult != 0) g_library = nullptr;
    }
    return g_initResult;
}

FontFace* FontFace_OpenMemory(const uint8_t* bytes, size_t size, int* error) {
    *error = FT_Err_Invalid_Library_Handle;
    if (!g_library) return nullptr;
    FT_Face face = nullptr;
    *error = FT_New_Memory_Face(g_library, bytes, FT_Long(size), 0, &face);
    if (*error != 0) return nullptr;
    FontFace* f = new FontFace;
    f->face = face;
    return f;
}

void FontFace_Close(FontFace* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    delete face;
}

// Zero width means the same as the height and zero resolution means 72 dpi, so 768 (12 * 64) gives
// 12 pixels to the em.
int FontFace_SetCharSize(FontFace* face, int32_t height26_6) { return FT_Set_Char_Size(face->face, 0, height26_6, 0, 0); }

int FontFace_SelectUnicode(FontFace* face) { return FT_Select_Charmap(face->face, FT_ENCODING_UNICODE); }

uint32_t FontFace_FirstChar(FontFace* face, uint32_t* glyphIndex) {
    FT_UInt index = 0;
    const FT_ULong c = FT_Get_First_Char(face->face, &index);
    *glyphIndex = index;
    return uint32_t(c);
}

uint32_t FontFace_NextChar(FontFace* face, uint32_t character, uint32_t* glyphIndex) {
    FT_UInt index = 0;
    // The character passed in is the only cursor: hand back the one returned last.
    const FT_ULong c = FT_Get_Next_Char(face->face, character, &index);
    *glyphIndex = index;
    return uint32_t(c);
}

uint32_t FontFace_CharIndex(FontFace* face, uint32_t character) { return FT_Get_Char_Index(face->face, character); }

FontSizeMetrics FontFace_SizeMetrics(const FontFace* face) {
    const FT_Size_Metrics& m = face->face->size->metrics;
    return FontSizeMetrics{int32_t(m.ascender), int32_t(m.descender), int32_t(m.height), int32_t(m.max_advance)};
}

int FontFace_LoadGlyph(FontFace* face, uint32_t glyphIndex, FontGlyphMetrics* out) {
    const int error = FT_Load_Glyph(face->face, glyphIndex, FT_LOAD_DEFAULT);
    if (error == 0 && out) {
        const FT_Glyph_Metrics& m = face->face->glyph->metrics;
        *out = FontGlyphMetrics{int32_t(m.width), int32_t(m.height), int32_t(m.horiBearingX), int32_t(m.horiBearingY),
                                int32_t(m.horiAdvance)};
    }
    return error;
}

int FontFace_RenderGlyph(FontFace* face, FontBitmap* out) {
    const int error = FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL);
    if (error != 0) return error;
    // Nothing is copied. Pitch is the signed step from row to row and may differ from the width.
    const FT_Bitmap& b = face->face->glyph->bitmap;
    *out = FontBitmap{int32_t(b.width), int32_t(b.rows), int32_t(b.pitch), int32_t(b.pixel_mode), b.buffer};
    return 0;
}
