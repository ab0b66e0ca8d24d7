// The font library (FreeType) behind a small interface: starting it, and
// faces opened from font files at a pixel size.
#pragma once

// 0 when the library is ready, else the library's error code. Starts it once
// per process; later calls give the first result.
int FontLibrary_Init();

struct FontFace;
// Null when the file cannot be read as a font or the library is not ready.
FontFace* FontFace_Open(const char* file, int pixelSize);
void FontFace_Close(FontFace* face);
int FontFace_GlyphCount(const FontFace* face);
int FontFace_PixelSize(const FontFace* face);
