// The font library (FreeType) behind a small interface: starting it, faces
// opened over font-file bytes held in memory, their character map, glyph
// metrics and rendered glyph bitmaps. Metrics are 26.6 fixed point, as the
// library gives them; errors are the library's own codes (0 is success).
#pragma once

#include <cstddef>
#include <cstdint>

// 0 when the library is ready, else the library's error code. Starts it once
// per process; later calls give the first result.
int FontLibrary_Init();

struct FontFace;

// A face over bytes that must outlive it (face index 0); null with *error set
// when the bytes are no font or the library is not ready.
FontFace* FontFace_OpenMemory(const uint8_t* bytes, size_t size, int* error);
void FontFace_Close(FontFace* face);
// The nominal size: character height in 26.6 at the default resolution.
int FontFace_SetCharSize(FontFace* face, int32_t height26_6);
int FontFace_SelectUnicode(FontFace* face);

// The character map in its own order: each call gives a character and its
// glyph index; a glyph index of 0 ends the walk.
uint32_t FontFace_FirstChar(FontFace* face, uint32_t* glyphIndex);
uint32_t FontFace_NextChar(FontFace* face, uint32_t character, uint32_t* glyphIndex);
uint32_t FontFace_CharIndex(FontFace* face, uint32_t character);

struct FontSizeMetrics {
    int32_t ascender = 0, descender = 0, height = 0, maxAdvance = 0;
};
FontSizeMetrics FontFace_SizeMetrics(const FontFace* face);

struct FontGlyphMetrics {
    int32_t width = 0, height = 0, bearingX = 0, bearingY = 0, advance = 0;
};
// Loads a glyph with the default load flags; its metrics when out is not null.
int FontFace_LoadGlyph(FontFace* face, uint32_t glyphIndex, FontGlyphMetrics* out);

// The library's pixel modes: 1 one bit a pixel (most significant first),
// 2 one byte, 3 two bits, 4 four bits, 5 and 6 one byte a subpixel, 7 colour.
struct FontBitmap {
    int32_t width = 0, rows = 0, pitch = 0;
    int32_t pixelMode = 0;
    const uint8_t* buffer = nullptr;  // valid until the face loads or renders again
};
// Renders the glyph loaded last in the normal mode.
int FontFace_RenderGlyph(FontFace* face, FontBitmap* out);
