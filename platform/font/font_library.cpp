#include "platform/font/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct FontFace {
    FT_Face face = nullptr;
    int pixelSize = 0;
};

namespace {

FT_Library g_library = nullptr;
int g_initResult = -1;
bool g_started = false;

}  // namespace

int FontLibrary_Init() {
    if (!g_started) {
        g_started = true;
        g_initResult = FT_Init_FreeType(&g_library);
        if (g_initResult != 0) g_library = nullptr;
    }
    return g_initResult;
}

FontFace* FontFace_Open(const char* file, int pixelSize) {
    if (!g_library || !file || pixelSize <= 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(g_library, file, 0, &face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    FontFace* f = new FontFace;
    f->face = face;
    f->pixelSize = pixelSize;
    return f;
}

void FontFace_Close(FontFace* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    delete face;
}

int FontFace_GlyphCount(const FontFace* face) { return face ? int(face->face->num_glyphs) : 0; }
int FontFace_PixelSize(const FontFace* face) { return face ? face->pixelSize : 0; }
