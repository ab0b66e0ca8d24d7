/*
 * Turns a tile data word into textured triangles. GR_Tile_GetGeometry first works out where the
 * tile set's grid lies in its texture, then GR_Tile_Lookup maps tile number and animation frame to
 * the image to show, where 0 means nothing. An exact geometry leads to GR_Tile_WriteQuad, which
 * fills six batch vertices; otherwise GR_Tile_DrawTrimmed has the tile set draw a part of itself.
 * Both drawing functions divide by the column count without testing it, so a non-zero lookup
 * result has to come first.
 */
#include "runner/room/tile_draw.h"

#include <cstring>
#include <utility>

#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/room/layer_model.h"
#include "runner/sprite/sprite_record.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr int kTriangleList = 4;

}  // namespace

bool GR_Tile_GetGeometry(const CBackground* ts, TileGeometry* g) {
    *g = TileGeometry();
    if (!ts) return false;
    if (!ts->m_pageEntry) {
        // A texture of the run time's own holds the image untrimmed.
        TextureRecord* record = ts->m_texture >= 0 ? GR_Texture_Get(ts->m_texture) : nullptr;
        // The sizes are divisors below, so zero or negative ones end here.
        if (!record || ts->m_width <= 0 || ts->m_height <= 0) return false;
        const float w = float(ts->m_width), h = float(ts->m_height);
        g->record = record;
        g->tileU = float(ts->m_tileWidth) / w;
        g->tileV = float(ts->m_tileHeight) / h;
        g->originU = float(ts->m_tileBorderX) / w;
        g->originV = float(ts->m_tileBorderY) / h;
        // A border lies on both sides of each tile, so a step is two borders plus the tile. With
        // width 128, tile width 16 and border 2, steps are 20/128 and column 3 starts at (2 +
        // 60)/128.
        g->stepU = 2 * g->originU + g->tileU;
        g->stepV = 2 * g->originV + g->tileV;
        g->exact = true;
        return true;
    }
    const TPageEntry* e = ts->m_pageEntry;
    const TextureEntry* t = GR_Texture_Entry(e->texture);
    TextureRecord* record = t && t->live ? t->record : nullptr;
    if (!record || e->untrimmedWidth <= 0 || e->untrimmedHeight <= 0) return false;
    g->record = record;
    g->scaleX = float(e->sourceWidth) / float(e->untrimmedWidth);
    g->scaleY = float(e->sourceHeight) / float(e->untrimmedHeight);
    // The grid maps straight to texture coordinates only if the stored image covers the whole
    // untrimmed one. Otherwise exact stays false and the coordinate fields stay 0; only record and
    // scales may be used.
    if (e->targetX != 0 || e->targetY != 0 || e->targetWidth != e->untrimmedWidth || e->targetHeight != e->untrimmedHeight) {
        return true;
    }
    const float tx = t->texelWidth, ty = t->texelHeight;
    g->tileU = float(ts->m_tileWidth) * tx * g->scaleX;
    g->tileV = float(ts->m_tileHeight) * ty * g->scaleY;
    const float b = float(ts->m_tileBorderX) * tx * g->scaleX, c = float(ts->m_tileBorderY) * ty * g->scaleY;
    g->originU = float(e->sourceX) * tx + b;
    g->originV = float(e->sourceY) * ty + c;
    g->stepU = 2 * b + g->tileU;
    g->stepV = 2 * c + g->tileV;
    g->exact = true;
    return true;
}

// The frame table lies in the data file and the tile number comes from
// scripts: both are checked before the table is read.
uint32_t GR_Tile_Lookup(const CBackground* ts, uint32_t n, int32_t a) {
    const int32_t frames = ts->m_framesPerTile;
    // The column and size tests guard the division by columns in the drawing functions, not the
    // table read itself.
    if (n == 0 || !ts->m_tileFrames || frames <= 0 || a < 0 || a >= frames || ts->m_tileColumns <= 0 ||
        ts->m_tileWidth <= 0 || ts->m_tileHeight <= 0 || int64_t(n) >= int64_t(ts->m_tileCount)) {
        return 0;
    }
    uint32_t t;
    // Frames of one tile lie side by side: tile 5, frame 2 of 4 is entry 22, at byte 88. The
    // 64-bit product cannot wrap, and memcpy needs no alignment.
    std::memcpy(&t, ts->m_tileFrames + (uint64_t(n) * uint64_t(frames) + uint64_t(a)) * 4, 4);
    return t;
}

void GR_Tile_WriteQuad(BatchVertex* out, const CBackground* ts, const TileGeometry& g, uint32_t t, uint32_t data, float x,
                       float y, float z) {
    const uint32_t cols = uint32_t(ts->m_tileColumns);
    // Tiles are numbered row by row: with 8 columns, tile 19 is column 3, row 2.
    const float u = float(t % cols) * g.stepU + g.originU, v = float(t / cols) * g.stepV + g.originV;
    const float u2 = u + g.tileU, v2 = v + g.tileV;
    // Corners top-left, top-right, bottom-left, bottom-right.
    float cu[4] = {u, u2, u, u2}, cv[4] = {v, v, v2, v2};
    // Mirror and flip must come before the rotation, which moves the coordinates already swapped.
    if (data & kTileMirror) {
        for (float& c : cu) c = c == u ? u2 : u;
    }
    if (data & kTileFlip) {
        for (float& c : cv) c = c == v ? v2 : v;
    }
    if (data & kTileRotate) {
        // One corner clockwise: each corner takes the coordinates of the one before it.
        const float tu = cu[0], tv = cv[0];
        cu[0] = cu[2], cv[0] = cv[2];
        cu[2] = cu[3], cv[2] = cv[3];
        cu[3] = cu[1], cv[3] = cv[1];
        cu[1] = tu, cv[1] = tv;
    }
    const float x2 = x + float(ts->m_tileWidth), y2 = y + float(ts->m_tileHeight);
    const float px[4] = {x, x2, x, x2}, py[4] = {y, y, y2, y2};
    static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        out[i] = BatchVertex{px[k], py[k], z, kOpaqueWhite, cu[k], cv[k]};
    }
}

void GR_Tile_DrawTrimmed(CBackground* ts, const TileGeometry& g, uint32_t t, uint32_t data, float x, float y) {
    const uint32_t cols = uint32_t(ts->m_tileColumns);
    const float s = float(ts->m_tileWidth) * g.scaleX, r = float(ts->m_tileHeight) * g.scaleY;
    const float b = float(ts->m_tileBorderX) * g.scaleX, c = float(ts->m_tileBorderY) * g.scaleY;
    const float left = b + float(t % cols) * (2 * b + s), top = c + float(t / cols) * (2 * c + r);
    const int m = (data & kTileMirror) ? 1 : 0, f = (data & kTileFlip) ? 1 : 0, q = (data & kTileRotate) ? 1 : 0;
    const float xs = float(1 - 2 * m), ys = float(1 - 2 * f), angle = -90.0f * float(q);
    const float hw = float(ts->m_tileWidth) / 2, hh = float(ts->m_tileHeight) / 2;
    // Scaling by -1 turns the image back over its origin, so the origin moves to the opposite
    // edge. For a 32 by 16 tile, a mirrored one starts at x + 32; a rotated one starts at x + 16
    // and keeps y.
    const float ox = q ? x + hh + hh * ys : x + hw - hw * xs;
    const float oy = q ? y + hw - hw * xs : y + hh - hh * ys;
    ts->DrawGeneral(left, top, s, r, ox, oy, xs / g.scaleX, ys / g.scaleY, angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
}

void GR_Tile_Draw(const RectI* rect, CBackground* ts, uint32_t data, int32_t frame, float x, float y, float depth) {
    if (!rect || !ts || frame < 0) return;
    TileGeometry g;
    // The frame count is tested before it divides on the next line.
    if (!GR_Tile_GetGeometry(ts, &g) || ts->m_framesPerTile <= 0) return;
    const int32_t a = frame % ts->m_framesPerTile;
    if (g.exact) {
        const uint32_t t = GR_Tile_Lookup(ts, data & kTileIndexMask, a);
        if (t == 0) return;
        auto* v = static_cast<BatchVertex*>(GR_Batch_Alloc(kTriangleList, g.record, sizeof(BatchVertex), 6));
        GR_Tile_WriteQuad(v, ts, g, t, data, x, y, depth);
        return;
    }
    // Masked before the lookup, so the global mask can change the tile number as well as the turn
    // bits.
    const uint32_t d = data & Layer_State().globalTileMask;
    const uint32_t t = GR_Tile_Lookup(ts, d & kTileIndexMask, a);
    if (t != 0) GR_Tile_DrawTrimmed(ts, g, t, d, x, y);
}
