// Reading pixels back from the screen and from surfaces, writing pixels into
// surfaces, copying between them, grabbing rectangles into bitmaps and
// writing PNG files.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;
struct TextureRecord;

// width x height ARGB words of a rectangle of the record, rows from the top;
// what lies beyond the record stays 0. The sides are first cut to the
// record's own sides (so no read allocates more than the record holds) and
// written back. False when nothing could be read.
bool GR_D3D_ReadSurfacePixels(TextureRecord* record, int x, int y, int* width, int* height, std::vector<uint32_t>* pixels);
bool GR_Surface_ReadPixels(TextureRecord* record, int x, int y, int* width, int* height, std::vector<uint32_t>* pixels);
// A rectangle of the screen (slot 0's target surface, else the back buffer),
// clipped to the bounds and to the source; the clipped sides are written back.
bool GR_D3D_ReadScreenPixels(int boundWidth, int boundHeight, int x, int y, int* width, int* height,
                             std::vector<uint32_t>* pixels);
// The whole screen, of the back buffer's size (as the read above).
bool GR_D3D_ReadWholeScreen(int* width, int* height, std::vector<uint32_t>* pixels);
// Rows width x 4 bytes apart, into the rectangle clipped to the record.
void GR_D3D_WriteSurfacePixels(const uint32_t* pixels, TextureRecord* record, int x, int y, int width, int height);
void GR_D3D_CopySurface(TextureRecord* dest, int dx, int dy, TextureRecord* source, int sx, int sy, int width, int height);
// The screen pixel at a window position as 0xAABBGGRR; 0 when it cannot be read.
uint32_t GR_D3D_GetPixel(int x, int y);
// 32-bit bitmaps in the device byte order (blue, green, red, alpha), owned by the caller.
TBitmap* GR_Screen_GrabBitmap(int x, int y, int width, int height);
TBitmap* GR_Surface_GrabBitmap(int surface, int x, int y, int width, int height);
// pixels: bytes red, green, blue, alpha; written into the save area.
bool write_png_file(const char* name, const void* pixels, int width, int height);

// Room position to target pixels through the current view (draw_getpixel);
// until the view mapping fills it, the position rounded.
extern void (*g_ReadBackRoomToWindow)(float x, float y, int* outX, int* outY);

// screen_save, screen_save_part, draw_getpixel, draw_getpixel_ext.
void GR_ReadBack_RegisterBuiltins();
