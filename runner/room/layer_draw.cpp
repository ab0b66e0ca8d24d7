// The drawers of layer elements: backgrounds, sprites, tiles and tilemaps.
// Each adds to the vertex batch or calls the sprite and background drawers.
#include <algorithm>
#include <cmath>

#include "runner/graphics/colour.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/room/layer_model.h"
#include "runner/room/room_draw.h"
#include "runner/room/tile_draw.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"

namespace {

constexpr int kTriangleList = 4, kTriangleStrip = 5;
// Quads of one reservation: the batch's 65536 vertices in sixes.
constexpr uint32_t kQuadsPerChunk = 10922;

// The whole viewport in one colour, through identity matrices.
void FillViewport(uint32_t blend, float alpha) {
    // The three matrices are saved because identity replaces them below. With identity in place
    // the corners at -1 and 1 are already clip coordinates, so the quad spans the viewport
    // whatever the camera is.
    float world[16], view[16], projection[16], identity[16];
    GR_Matrix_Get(kMatrixWorld, world);
    GR_Matrix_Get(kMatrixView, view);
    GR_Matrix_Get(kMatrixProjection, projection);
    GR_Matrix_Identity(identity);
    for (int m : {kMatrixWorld, kMatrixView, kMatrixProjection}) {
        GR_Matrix_Set(m, identity);
        GR_View_InvalidateCullRect();
    }
    // Push and the Pop at the end bracket the change of cull mode, so the caller's state comes
    // back. With culling off, the winding of the strip doesn't matter.
    g_GPUState.Push();
    g_GPUState.SetRenderState(kGpuRsCullMode, kGpuCullNone);
    const uint32_t c = GR_Colour_ToARGB(blend, alpha);
    static constexpr float kX[4] = {-1, -1, 1, 1}, kY[4] = {-1, 1, -1, 1};
    // With a shader set, the vertices carry texture coordinates and a white texture, so a shader
    // that samples its texture reads white and keeps the colour. Without a shader, or without that
    // texture, position and colour are enough.
    TextureRecord* white = g_Shaders.current ? GR_Texture_Get(g_D3D.whiteTexture) : nullptr;
    if (white) {
        auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(kTriangleStrip, white, sizeof(BatchVertex), 4));
        static constexpr float kU[4] = {0, 0, 1, 1}, kV[4] = {0, 1, 0, 1};
        for (int i = 0; i < 4; ++i) v[i] = BatchVertex{kX[i], kY[i], 1.0f, c, kU[i], kV[i]};
    } else {
        struct Plain {
            float x, y, z;
            uint32_t colour;
        };
        auto* v = static_cast<Plain*>(GR_Batch_Alloc(kTriangleStrip, nullptr, sizeof(Plain), 4));
        for (int i = 0; i < 4; ++i) v[i] = Plain{kX[i], kY[i], 1.0f, c};
    }
    GR_Matrix_Set(kMatrixWorld, world);
    GR_Matrix_Set(kMatrixView, view);
    // The saved projection already carries the half-pixel shift.
    const bool halfPixel = g_Matrices.halfPixel;
    // Off for this one call, which would otherwise shift the projection a second time; the
    // caller's setting returns right after.
    g_Matrices.halfPixel = false;
    GR_Matrix_Set(kMatrixProjection, projection);
    g_Matrices.halfPixel = halfPixel;
    GR_View_InvalidateCullRect();
    g_GPUState.Pop();
}

// Whether the extent from (x, y) over w x h (either end first) meets the rectangle, edges included.
bool Overlaps(const RectI& r, float x, float y, float w, float h) {
    // A negative scale makes the size negative, so the ends are sorted first: x 100 with w -32
    // covers 68 to 100.
    const float x1 = std::min(x, x + w), x2 = std::max(x, x + w);
    const float y1 = std::min(y, y + h), y2 = std::max(y, y + h);
    return float(r.right) >= x1 && float(r.bottom) >= y1 && x2 >= float(r.left) && y2 >= float(r.top);
}

}  // namespace

void GR_Layer_DrawBackgroundElement(const RectI& rect, CLayer* layer, CLayerElement* element) {
    const CLayerBackground* b = static_cast<CLayerBackgroundElement*>(element)->background;
    if (!b || !b->visible) return;
    if (CSprite* s = Sprite_Data(b->sprite)) {
        // The fraction is cut off before the frame is chosen: an image index of 2.9 asks for frame
        // 2.
        const int frame = s->FrameOfIndex(std::trunc(double(b->imageIndex)));
        s->DrawTiled(frame, layer->x, layer->y, b->xscale, b->yscale, b->htiled, b->vtiled, float(rect.left), float(rect.top),
                     float(rect.right - rect.left), float(rect.bottom - rect.top), b->blend, b->alpha);
        return;
    }
    // Reached only when the background has no sprite to draw: it is then a plain colour.
    FillViewport(b->blend, b->alpha);
}

void GR_Layer_DrawSpriteElement(const RectI&, CLayer* layer, CLayerElement* element) {
    const auto* e = static_cast<CLayerSpriteElement*>(element);
    if (CSprite* s = Sprite_Data(e->sprite)) {
        s->Draw(s->FrameOfIndex(std::trunc(double(e->imageIndex))), e->x + layer->x, e->y + layer->y, e->xscale, e->yscale,
                e->angle, e->blend, e->alpha);
    }
}

void GR_Layer_DrawTileElement(const RectI& rect, CLayer* layer, CLayerElement* element) {
    const auto* e = static_cast<CLayerTileElement*>(element);
    if (!e->visible) return;
    CSprite* s = Sprite_Data(e->background);
    if (!s) return;
    const float x = e->x + layer->x, y = e->y + layer->y;
    // The size is scaled before the test, so an enlarged or mirrored tile is judged by the area it
    // really covers.
    if (!Overlaps(rect, x, y, float(e->width) * e->xscale, float(e->height) * e->yscale)) return;
    s->DrawPart(0, float(e->sourceLeft), float(e->sourceTop), float(e->width), float(e->height), x, y, e->xscale, e->yscale,
                e->blend, e->alpha);
}

void GR_Tilemap_Draw(const RectI& rect, CLayer* layer, CLayerElement* element, float x, float y, float depth) {
    const auto* e = static_cast<CLayerTilemapElement*>(element);
    CBackground* ts = Background_Data(e->tileset);
    TileGeometry g;
    if (!ts || !GR_Tile_GetGeometry(ts, &g) || !e->cells || e->width <= 0 || e->height <= 0) return;
    float ox = x, oy = y, z = depth;
    // With a layer, the x, y and depth arguments are ignored: the offsets of element and layer add
    // up and the current draw depth is used. Without one, the arguments place the map.
    if (layer) {
        ox = e->x + layer->x;
        oy = e->y + layer->y;
        z = GR_Draw_GetDepth();
    }
    // A bit survives only if both masks keep it. The result is applied to the whole cell before
    // the index is taken out, so it affects the index and the other bits alike.
    const uint32_t mask = e->mask & Layer_State().globalTileMask;
    const int32_t tw = ts->m_tileWidth, th = ts->m_tileHeight;
    if (tw <= 0 || th <= 0) return;
    // Without exact geometry each tile is drawn by a call of its own, over the whole map and
    // without limiting the cells to the rectangle.
    if (!g.exact) {
        for (int32_t row = 0; row < e->height; ++row) {
            for (int32_t col = 0; col < e->width; ++col) {
                const uint32_t d = e->cells[size_t(row) * size_t(e->width) + size_t(col)] & mask;
                const uint32_t t = GR_Tile_Lookup(ts, d & kTileIndexMask, e->frame);
                if (t != 0) GR_Tile_DrawTrimmed(ts, g, t, d, ox + float(int64_t(col) * tw), oy + float(int64_t(row) * th));
            }
        }
        return;
    }
    // Only the cells that can meet the rectangle; 64-bit sums, as the origin
    // is any float. A NaN origin (an offset of infinity plus its opposite)
    // puts the map nowhere: nothing is drawn, and NaN never meets a cast.
    if (std::isnan(ox) || std::isnan(oy)) return;
    // The clamp keeps the cast inside the 64-bit range even for an infinite origin.
    const int64_t ix = int64_t(std::clamp(std::trunc(ox), -1e15f, 1e15f));
    const int64_t iy = int64_t(std::clamp(std::trunc(oy), -1e15f, 1e15f));
    // With an origin of 10, tiles 32 wide and a rectangle from 100 to 200, the first column is 90
    // / 32 = 2 and the end is 222 / 32 = 6, so columns 2 to 5 are drawn. The end is exclusive, and
    // the clamps make a map wholly off one side an empty range.
    const int32_t col0 = int32_t(std::clamp<int64_t>((rect.left - ix) / tw, 0, e->width));
    const int32_t col1 = int32_t(std::clamp<int64_t>((rect.right - ix + tw) / tw, 0, e->width));
    const int32_t row0 = int32_t(std::clamp<int64_t>((rect.top - iy) / th, 0, e->height));
    const int32_t row1 = int32_t(std::clamp<int64_t>((rect.bottom - iy + th) / th, 0, e->height));
    if (col0 >= col1 || row0 >= row1) return;
    uint64_t left = uint64_t(col1 - col0) * uint64_t(row1 - row0);  // cells still to visit
    BatchVertex* v = nullptr;
    uint32_t room = 0;  // quads left in the current reservation
    for (int32_t row = row0; row < row1; ++row) {
        const uint32_t* cells = e->cells + size_t(row) * size_t(e->width);
        const float py = oy + float(int64_t(row) * th);
        // The count of cells falls in the loop header, so a cell skipped by continue is counted
        // too.
        for (int32_t col = col0; col < col1; ++col, --left) {
            const uint32_t d = cells[col] & mask;
            const uint32_t t = GR_Tile_Lookup(ts, d & kTileIndexMask, e->frame);
            if (t == 0) continue;
            if (room == 0) {
                // No more quads can be needed than cells are left. For 20000 filled cells this
                // reserves 10922 quads, then the remaining 9078.
                room = uint32_t(std::min<uint64_t>(left, kQuadsPerChunk));
                v = static_cast<BatchVertex*>(GR_Batch_Alloc(kTriangleList, g.record, sizeof(BatchVertex), room * 6));
            }
            GR_Tile_WriteQuad(v, ts, g, t, d, ox + float(int64_t(col) * tw), py, z);
            v += 6;
            --room;
        }
    }
    // Empty cells leave part of the last reservation unwritten, and it must go back or stale
    // vertices would stay in the batch. With 100 cells, the first filled and 30 empty, 70 quads
    // are written and 180 vertices returned.
    if (room) GR_Batch_Unalloc(room * 6);
}
