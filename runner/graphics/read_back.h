// Reading pixels back from surfaces, copying between them and writing PNG files.
#pragma once

#include <cstdint>
#include <vector>

struct TextureRecord;

// width x height ARGB words of a rectangle of the record, rows from the top;
// what lies beyond the record stays 0. False when nothing could be read.
bool GR_D3D_ReadSurfacePixels(TextureRecord* record, int x, int y, int width, int height, std::vector<uint32_t>* pixels);
// width x height ARGB words, rows from the top, into the record's top-left corner.
bool GR_D3D_WriteSurfacePixels(TextureRecord* record, int width, int height, const uint32_t* pixels);
void GR_D3D_CopySurface(TextureRecord* dest, int dx, int dy, TextureRecord* source, int sx, int sy, int width, int height);
// pixels: bytes red, green, blue, alpha; written into the save area.
bool write_png_file(const char* name, const void* pixels, int width, int height);
