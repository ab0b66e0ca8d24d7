// Tiles of a tile set: where a tile's image lies in its texture, and one
// tile drawn as a quad (or, when the page image is trimmed, as a background
// part). Tilemaps draw their cells through the same pieces.
#pragma once

#include <cstdint>

#include "runner/graphics/texture_draw.h"

class CBackground;
struct RectI;
struct TextureRecord;

// Tile data word: the tile number, and how the tile is turned.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28, kTileFlip = 1u << 29, kTileRotate = 1u << 30;

// Texture coordinates of a tile set's tiles.
struct TileGeometry {
    TextureRecord* record = nullptr;
    float originU = 0, originV = 0, tileU = 0, tileV = 0, stepU = 0, stepV = 0;
    float scaleX = 1, scaleY = 1;
    bool exact = false;
};

// False (no texture record) without a tile set, or when its texture or page
// does not exist.
bool GR_Tile_GetGeometry(const CBackground* tileset, TileGeometry* out);
// The tile the frame table shows for tile number n at animation frame a; 0
// (nothing) when n or a lies outside the table or the tile set has no
// columns, frames or size.
uint32_t GR_Tile_Lookup(const CBackground* tileset, uint32_t n, int32_t a);
// The two triangles of tile t (data gives the turn bits) at (x, y), in opaque white.
void GR_Tile_WriteQuad(BatchVertex* out, const CBackground* tileset, const TileGeometry& g, uint32_t t, uint32_t data, float x,
                       float y, float z);
// A tile of a trimmed page: tile t cut from the image and drawn turned.
void GR_Tile_DrawTrimmed(CBackground* tileset, const TileGeometry& g, uint32_t t, uint32_t data, float x, float y);
// draw_tile's drawing: one tile at (x, y) at that depth, animation frame modulo the set's frames.
void GR_Tile_Draw(const RectI* rect, CBackground* tileset, uint32_t data, int32_t frame, float x, float y, float depth);
