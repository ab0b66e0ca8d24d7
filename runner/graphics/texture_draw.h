// Textured quads: whole textures of the table and texture-page entries,
// drawn into the vertex batch with an origin, scale, rotation (radians),
// colours, a part of the image, four free corners or tiling.
#pragma once

#include <cstdint>

struct TextureRecord;
struct TPageEntry;

struct BatchVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(BatchVertex) == 24, "the batch's textured vertex");

// The current room's size for the tiled builtins; filled at start-up.
extern void (*g_RoomSizeHook)(int* width, int* height);

// Corner ids in the colours' lowest red and blue bits (shader_enable_corner_id).
extern bool g_CornerIdEnabled;

// Script colour 0xBBGGRR and alpha 0..1 to ARGB; the alpha byte truncated.
uint32_t GR_Colour_ToARGB(uint32_t colour, float alpha);
// One quad of corners TL, TR, BR, BL (ARGB colours) at the drawing depth, as
// the triangles TL TR BR, BR BL TL, with the corner ids when they are on.
bool GR_Texture_EmitQuad(TextureRecord* record, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                         float u0, float v0, float u1, float v1, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
bool GR_Texture_Draw(int tex, float x, float y);
bool GR_Texture_DrawExt(int tex, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int tex, float left, float top, float width, float height, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int tex, float left, float top, float width, float height, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_DrawTiled(int tex, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
bool GR_TPage_Draw(TPageEntry* e, float x, float y);
bool GR_TPage_DrawStretched(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            uint32_t colour, float alpha);
bool GR_TPage_DrawExt(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour,
                      float alpha);
bool GR_TPage_DrawPart(TPageEntry* e, float left, float top, float width, float height, float x, float y, float xs, float ys,
                       float angle, uint32_t colour, float alpha);
bool GR_TPage_DrawGeneral(TPageEntry* e, float left, float top, float width, float height, float x, float y, float xs,
                          float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// More tiles than this in one tiled draw of a page entry or vector sprite
// (a tiny scale over a wide view) draw nothing: the frame would not end.
constexpr double kMaxTiledDrawTiles = 1e8;
bool GR_TPage_DrawTiled(TPageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                        float, float, float, float, uint32_t colour, float alpha);
