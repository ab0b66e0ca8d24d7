// The tilemap builtins (make, change, read by cell or by pixel, clear and
// draw tilemaps; the masks; draw_tile) and the tile data builtins that pack
// and unpack a cell's word.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/graphics/viewport.h"
#include "runner/object/instance.h"
#include "runner/room/game_builtins.h"
#include "runner/room/layer_builtin_support.h"
#include "runner/room/layer_model.h"
#include "runner/room/room_draw.h"
#include "runner/room/tile_draw.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_record.h"

namespace {

using M = CLayerManager;
using namespace layerb;

// The cast relies on ElementOfKind having been asked for the tilemap kind. The result may be null,
// and callers test it before use.
CLayerTilemapElement* Tilemap0(RValue* args) {
    return static_cast<CLayerTilemapElement*>(ElementOfKind(args, kLayerElementTilemap));
}

// A report even for the texts that end in a line break.
void Report(const char* message) { Error_Report(message, false); }

// Compares only the index bits, so turn bits do not count against the limit. With 100 tiles, index
// 99 fits with or without kTileFlip, and 100 does not. Widening both sides to 64 bits avoids a
// mixed signed and unsigned comparison.
bool IndexFits(const CBackground* ts, uint32_t data) { return int64_t(data & kTileIndexMask) < int64_t(ts->m_tileCount); }

// Code that runs without an instance draws at depth 0.
float DepthOf(const CInstance* self) { return self ? self->depth : 0.0f; }

// Built anew on each call, so a draw uses the view bounds as they are at that moment.
RectI ViewRect() { return RectI{g_View.viewLeft, g_View.viewTop, g_View.viewRight, g_View.viewBottom}; }

QB_GAME_BUILTIN(F_LayerTilemapGetId) {
    if (!Begin(result, -1, argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, "layer_tilemap_get_id() - specified tilemap not found\n");
    if (!layer || !layer->name) return;
    // The tilemap is found through the layer's own name: the element sought is the one that bears
    // the same name as its layer. That is why an unnamed layer ends above, and why the kind still
    // has to be tested.
    CLayerElement* e = M::FindElementByName(layer, layer->name);
    if (e && e->kind == kLayerElementTilemap) RValue_SetReal(result, e->id);
}

QB_GAME_BUILTIN(F_LayerTilemapExists) {
    if (!Begin(result, 0, argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, "layer_tilemap_exists() - specified tilemap not found\n");
    // Searches the given layer only, so the id of a tilemap on another layer does not count as
    // existing here. An element of another kind does not count either.
    CLayerElement* e = layer ? M::FindElementInLayer(layer, ZZGI32(args, 1)) : nullptr;
    if (e && e->kind == kLayerElementTilemap) RValue_SetReal(result, 1);
}

QB_GAME_BUILTIN(F_LayerTilemapCreate) {
    if (!Begin(result, -1, argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
    // The same room is used to find the layer and, at the end, to add the element to it.
    CRoom* room = WorkingRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return Say("layer_tilemap_create() - could not find specified layer in current room\n");
    const int32_t width = ZZGI32(args, 4), height = ZZGI32(args, 5);
    // Sizes a cell index cannot reach are refused before anything is allocated.
    const int64_t count = int64_t(width) * int64_t(height);
    // The product is taken in 64 bits, because 65536 by 65536 would wrap to 0 in 32 bits and pass.
    // 65536 by 32768 is 2147483648, one more than INT32_MAX, and is refused.
    if (width < 0 || height < 0 || count > INT32_MAX) return;
    // The budget is asked before the allocation, and the element is made only after the cells
    // exist. An early return therefore has nothing to release.
    if (!MemoryBudget::AllowItems(uint64_t(count), sizeof(uint32_t))) return;
    uint32_t* cells = nullptr;
    // A map with no columns or no rows gets no array. Its cells pointer stays null, which the cell
    // and pixel functions below answer with their corrupted text.
    if (count > 0) {
        cells = static_cast<uint32_t*>(QB_ALLOC(size_t(count) * sizeof(uint32_t), true));
        if (!cells) return;
    }
    CLayerTilemapElement* e = M::GetNewTilemapElement();
    e->x = ZZGF(args, 1);
    e->y = ZZGF(args, 2);
    e->tileset = ZZGI32(args, 3);
    e->width = width;
    e->height = height;
    e->cells = cells;
    // Marks the array allocated above as belonging to this element.
    e->ownsCells = true;
    e->frame = 0;
    // Keeps bits 0 to 30, which hold the tile number and the mirror, flip and rotate bits, and
    // drops bit 31.
    e->mask = 0x7FFFFFFF;
    // Added last, when the fields above are set, so the room receives a complete element. The
    // script gets what AddElement returns.
    RValue_SetReal(result, AddElement(room, layer, e));
}

QB_GAME_BUILTIN(F_LayerTilemapDestroy) {
    if (Begin(result, -1, argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) DestroyElement(args);
}

QB_GAME_BUILTIN(F_TilemapTileset) {
    if (!Begin(result, -1, argc, 2, "tilemap_tileset() - wrong number of arguments")) return;
    // Only the tile set's number changes. The cells stay as they are, even if they were stored
    // under the limit of a tile set with another tile count.
    if (CLayerTilemapElement* t = Tilemap0(args)) t->tileset = ZZGI32(args, 1);
}
QB_GAME_BUILTIN(F_TilemapX) {
    if (!Begin(result, -1, argc, 2, "tilemap_x() - wrong number of arguments")) return;
    // The position is relative to the layer: PixelTarget adds the layer's own x and y to it before
    // it looks for a cell.
    if (CLayerTilemapElement* t = Tilemap0(args)) t->x = ZZGF(args, 1);
}
QB_GAME_BUILTIN(F_TilemapY) {
    if (!Begin(result, -1, argc, 2, "tilemap_y() - wrong number of arguments")) return;
    if (CLayerTilemapElement* t = Tilemap0(args)) t->y = ZZGF(args, 1);
}

// The member pointer is a template argument, so one body serves the five plain getters. A missing
// tilemap is not given a text here, unlike in F_TilemapGetFrame.
template <auto Field>
void GetField(RValue* result, int argc, RValue* args, const char* message) {
    if (!Begin(result, -1, argc, 1, message)) return;
    if (const CLayerTilemapElement* t = Tilemap0(args)) RValue_SetReal(result, double(t->*Field));
}
QB_GAME_BUILTIN(F_TilemapGetTileset) {
    GetField<&CLayerTilemapElement::tileset>(result, argc, args, "tilemap_get_tileset() - wrong number of arguments");
}
QB_GAME_BUILTIN(F_TilemapGetWidth) {
    GetField<&CLayerTilemapElement::width>(result, argc, args, "tilemap_get_width() - wrong number of arguments");
}
QB_GAME_BUILTIN(F_TilemapGetHeight) {
    GetField<&CLayerTilemapElement::height>(result, argc, args, "tilemap_get_height() - wrong number of arguments");
}
QB_GAME_BUILTIN(F_TilemapGetX) { GetField<&CLayerTilemapElement::x>(result, argc, args, "tilemap_get_x() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_TilemapGetY) { GetField<&CLayerTilemapElement::y>(result, argc, args, "tilemap_get_y() - wrong number of arguments"); }

void TileSize(RValue* result, int argc, RValue* args, bool width, const char* count, const char* noTileset) {
    if (!Begin(result, -1, argc, 1, count)) return;
    const CLayerTilemapElement* t = Tilemap0(args);
    if (!t) return;
    // The size belongs to the tile set and not to the map, so it is looked up by number on each
    // call and follows a change made by tilemap_tileset.
    const CBackground* ts = Background_Data(t->tileset);
    if (!ts) return Say(noTileset);
    RValue_SetReal(result, width ? ts->m_tileWidth : ts->m_tileHeight);
}
QB_GAME_BUILTIN(F_TilemapGetTileWidth) {
    TileSize(result, argc, args, true, "tilemap_get_tile_width() - wrong number of arguments",
             "tilemap_get_tile_width() - could not find tileset for this map");
}
QB_GAME_BUILTIN(F_TilemapGetTileHeight) {
    TileSize(result, argc, args, false, "tilemap_get_tile_height() - wrong number of arguments",
             "tilemap_get_tile_height() - could not find tileset for this map");
}

QB_GAME_BUILTIN(F_TilemapGetFrame) {
    if (!Begin(result, -1, argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
    const CLayerTilemapElement* t = Tilemap0(args);
    if (!t) return Say("tilemap_get_frame() - couldn't find specified tilemap\n");
    RValue_SetReal(result, t->frame);
}

QB_GAME_BUILTIN(F_TilemapSetMask) {
    if (!Begin(result, -1, argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
    CLayerTilemapElement* t = Tilemap0(args);
    if (!t) return Say("tilemap_set_mask() - couldn't find specified tilemap\n");
    // Read as an unsigned value, so a mask with bit 31 set, such as 4294967295, can be given.
    t->mask = ZZGU32(args, 1);
}

QB_GAME_BUILTIN(F_TilemapGetMask) {
    if (!Begin(result, -1, argc, 1, "tilemap_get_mask() - wrong number of arguments")) return;
    if (const CLayerTilemapElement* t = Tilemap0(args)) RValue_SetReal(result, double(t->mask));
}

// The texts of one cell builtin, in the order its checks run.
struct CellTexts {
    const char* count;
    // Chooses the channel for the wrong-count text: true sends it through Report, false through
    // Say. Of the two users, tilemap_set has true and tilemap_get false.
    bool countIsReport;
    const char* missing;
    const char* corrupted;
    const char* xLow;
    const char* xHigh;
    const char* yLow;
    const char* yHigh;
};

// Steps 1 to 4 of tilemap_set and tilemap_get: the tilemap, or null after its text.
CLayerTilemapElement* CellTarget(int argc, int want, RValue* args, int cxArg, const CellTexts& m) {
    // Tested before anything reads args, since the coordinates lie at the end of the list.
    if (argc != want) {
        m.countIsReport ? Report(m.count) : Say(m.count);
        return nullptr;
    }
    CLayerTilemapElement* t = Tilemap0(args);
    if (!t) return Say(m.missing), nullptr;
    // Comes before the range tests, so a map without cells gets the corrupted text whatever the
    // coordinates are.
    if (!t->cells) return Report(m.corrupted), nullptr;
    // The column's position in args differs: tilemap_set has the tile data at 1 and so passes 2,
    // while tilemap_get passes 1. The row follows the column.
    const int32_t cx = ZZGI32(args, cxArg), cy = ZZGI32(args, cxArg + 1);
    if (cx < 0) return Say(m.xLow), nullptr;
    // The size itself is already outside: a map 10 wide takes columns 0 to 9. The same holds for
    // the height below.
    if (cx >= t->width) return Say(m.xHigh), nullptr;
    if (cy < 0) return Say(m.yLow), nullptr;
    if (cy >= t->height) return Say(m.yHigh), nullptr;
    return t;
}

// Cells lie row by row: column 3, row 2 of a map 10 wide is cell 23. There is no range test, so
// the caller must have checked both numbers and the cells pointer. The reference serves reading
// and writing alike.
uint32_t& Cell(CLayerTilemapElement* t, int32_t cx, int32_t cy) { return t->cells[size_t(cy) * size_t(t->width) + size_t(cx)]; }

QB_GAME_BUILTIN(F_TilemapSet) {
    RValue_SetReal(result, -1);
    static constexpr CellTexts m{"tilemap_set() - wrong number of arguments\n", true,
                                 "tilemap_set() - couldn't find specified tilemap\n",
                                 "tilemap_set() - tilemap element corrupted\n",
                                 "tilemap_set() - x coordinate smaller than 0\n",
                                 "tilemap_set() - x coordinate larger than tilemap width\n",
                                 "tilemap_set() - y coordinate smaller than 0\n",
                                 "tilemap_set() - y coordinate larger than tilemap height\n"};
    CLayerTilemapElement* t = CellTarget(argc, 4, args, 2, m);
    // The text has already been given by CellTarget, so null just ends the call.
    if (!t) return;
    const uint32_t data = uint32_t(ZZGI32(args, 1));
    const CBackground* ts = Background_Data(t->tileset);
    // The index is checked only when the tile set is found; without one the word is stored as
    // given. Failing here leaves the old cell in place.
    if (ts && !IndexFits(ts, data)) return Say("tilemap_set() - tile index outside tile set count\n");
    // Reads the same two arguments that CellTarget has just checked against the map's size. The
    // whole word goes in, turn bits included.
    Cell(t, ZZGI32(args, 2), ZZGI32(args, 3)) = data;
}

QB_GAME_BUILTIN(F_TilemapGet) {
    RValue_SetReal(result, -1);
    static constexpr CellTexts m{"tilemap_get() - wrong number of arguments", false,
                                 "tilemap_get() - couldn't find specified tilemap\n",
                                 "tilemap_get() - tilemap element corrupted",
                                 "tilemap_get() - x coordinate smaller than 0\n",
                                 "tilemap_get() - x coordinate larger than tilemap width\n",
                                 "tilemap_get() - y coordinate smaller than 0\n",
                                 "tilemap_get() - y coordinate larger than tilemap height\n"};
    CLayerTilemapElement* t = CellTarget(argc, 3, args, 1, m);
    // Returns the whole word, not just the tile number. A script takes it apart with the tile_get
    // functions below.
    if (t) RValue_SetReal(result, double(Cell(t, ZZGI32(args, 1), ZZGI32(args, 2))));
}

// The texts of one pixel builtin.
struct PixelTexts {
    const char* count;
    const char* missing;
    const char* corrupted;
    const char* noTileset;
};

// What PixelTarget hands on after success: the map, its tile set, and the cell as whole numbers
// still held as floats, not yet clamped to the map.
struct PixelCell {
    CLayerTilemapElement* map;
    const CBackground* tileset;
    float cx, cy;
};

// Steps 1 to 7 of the pixel builtins: false when the builtin ends there.
bool PixelTarget(int argc, int want, RValue* args, int xArg, const PixelTexts& m, PixelCell* out) {
    if (argc != want) return Say(m.count), false;
    CLayer* layer = nullptr;
    // FindElement is used in place of Tilemap0 because the layer is needed too: its offset is part
    // of where the map lies.
    CLayerElement* e = M::FindElement(WorkingRoom(), ZZGI32(args, 0), &layer);
    if (!e || e->kind != kLayerElementTilemap || !layer) return Say(m.missing), false;
    auto* t = static_cast<CLayerTilemapElement*>(e);
    if (!t->cells) return Report(m.corrupted), false;
    const CBackground* ts = Background_Data(t->tileset);
    if (!ts) return Report(m.noTileset), false;
    const int32_t tw = ts->m_tileWidth, th = ts->m_tileHeight;
    // Single precision throughout, as the map's place and size are kept.
    const float ox = t->x + layer->x, oy = t->y + layer->y;
    const float px = ZZGF(args, xArg) - ox, py = ZZGF(args, xArg + 1) - oy;
    // Multiplied in 64 bits because columns times tile width can pass the 32-bit range even when
    // each fits.
    const float w = float(int64_t(t->width) * tw), h = float(int64_t(t->height) * th);
    // The near edges belong to the map and the far edges do not. A tile size of zero makes the
    // extent 0, so nothing passes and the division below never sees a zero. The call ends without
    // a text, and the script keeps the -1 stored beforehand.
    if (!(px >= 0 && px < w && py >= 0 && py < h)) return false;  // NaN lies nowhere
    // Scales by the rounded reciprocal and does not divide. With tiles 16 wide, a pixel 40 into
    // the map gives 2.5, so column 2.
    const float rx = float(1.0 / double(tw)), ry = float(1.0 / double(th));
    const float sx = px * rx, sy = py * ry;
    *out = PixelCell{t, ts, std::floor(sx), std::floor(sy)};
    return true;
}

// The clamped cell of a pixel: a point on the map's far edge rounds into it.
uint32_t& ClampedCell(const PixelCell& c) {
    // Rounding can reach the column past the last. With 10 columns of width 3, the largest float
    // below 30 passes the range test, but times the rounded third it becomes 10; the clamp brings
    // it back to 9. Without this, Cell would index past the row.
    const int32_t cx = int32_t(std::clamp(c.cx, 0.0f, float(c.map->width - 1)));
    const int32_t cy = int32_t(std::clamp(c.cy, 0.0f, float(c.map->height - 1)));
    return Cell(c.map, cx, cy);
}

QB_GAME_BUILTIN(F_TilemapSetAtPixel) {
    RValue_SetReal(result, -1);
    static constexpr PixelTexts m{"tilemap_set_at_pixel() - wrong number of arguments",
                                  "tilemap_set_at_pixel() - couldn't find specified tilemap\n",
                                  "tilemap_set_at_pixel() - tilemap element corrupted\n",
                                  "tilemap_set_at_pixel() - could not find tileset for this map\n"};
    PixelCell c;
    // c has no set values until PixelTarget returns true, so a false result must end the call
    // before c is read.
    if (!PixelTarget(argc, 4, args, 2, m, &c)) return;
    const uint32_t data = uint32_t(ZZGI32(args, 1));
    // PixelTarget fails without a tile set, so the index is checked on each write here, unlike in
    // tilemap_set, where a missing tile set skips the check.
    if (!IndexFits(c.tileset, data)) return Say("tilemap_set_at_pixel() - tile index outside tile set count\n");
    ClampedCell(c) = data;
}

QB_GAME_BUILTIN(F_TilemapGetAtPixel) {
    RValue_SetReal(result, -1);
    static constexpr PixelTexts m{"tilemap_get_at_pixel() - wrong number of arguments",
                                  "tilemap_get_at_pixel() - couldn't find specified tilemap\n",
                                  "tilemap_get_at_pixel() - tilemap element corrupted",
                                  "tilemap_get_at_pixel() - could not find tileset for this map"};
    PixelCell c;
    // The default of -1 stands for a point off the map as well as for the reported failures.
    if (PixelTarget(argc, 3, args, 1, m, &c)) RValue_SetReal(result, double(ClampedCell(c)));
}

QB_GAME_BUILTIN(F_TilemapGetCellXAtPixel) {
    RValue_SetReal(result, -1);
    static constexpr PixelTexts m{"tilemap_get_cell_x_at_pixel() - wrong number of arguments",
                                  "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n",
                                  "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
                                  "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"};
    PixelCell c;
    // Gives the column counted from the map's left edge, so moving the layer or the map changes
    // the answer for the same pixel.
    if (PixelTarget(argc, 3, args, 1, m, &c)) RValue_SetReal(result, c.cx);
}

QB_GAME_BUILTIN(F_TilemapGetCellYAtPixel) {
    RValue_SetReal(result, -1);
    static constexpr PixelTexts m{"tilemap_get_cell_y_at_pixel() - wrong number of arguments",
                                  "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n",
                                  "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
                                  "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"};
    PixelCell c;
    // The row counterpart: it uses the same target search and takes only the vertical number.
    if (PixelTarget(argc, 3, args, 1, m, &c)) RValue_SetReal(result, c.cy);
}

QB_GAME_BUILTIN(F_TilemapClear) {
    if (!Begin(result, -1, argc, 2, "tilemap_clear() - wrong number of arguments")) return;
    CLayerTilemapElement* t = Tilemap0(args);
    // An element not attached to a layer is left alone without a text, just like a missing one.
    if (!t || !t->layer) return;
    if (!t->cells) return Say("tilemap_clear() - tilemap element corrupted");
    // The count is widened before multiplying, as in Cell. Filling with 0 empties the map, since
    // GR_Tile_Lookup shows nothing for tile number 0.
    std::fill_n(t->cells, size_t(t->width) * size_t(t->height), uint32_t(ZZGI32(args, 1)));
}

QB_GAME_BUILTIN(F_TilemapDraw) {
    if (!Begin(result, -1, argc, 3, "tilemap_draw() - wrong number of arguments")) return;
    CLayerTilemapElement* t = Tilemap0(args);
    if (!t) return Say("tilemap_draw() - couldn't find specified tilemap\n");
    if (!t->cells) return Say("tilemap_draw() - tilemap element corrupted");
    // Draws at the position given by the script, at the calling instance's depth, with the current
    // view as the rectangle.
    GR_Tilemap_Draw(ViewRect(), nullptr, t, ZZGF(args, 1), ZZGF(args, 2), DepthOf(self));
}

QB_GAME_BUILTIN(F_DrawTile) {
    if (!Begin(result, -1, argc, 5, "draw_tile() - wrong number of arguments")) return;
    CBackground* ts = Background_Data(ZZGI32(args, 0));
    if (!ts) return Say("draw_tile() - couldn't find specified tilemap\n");
    const uint32_t data = uint32_t(ZZGI32(args, 1));
    // Refused with a text here; GR_Tile_Lookup would otherwise give 0 for such an index and draw
    // nothing without a word.
    if (!IndexFits(ts, data)) return Say("draw_tile() - tile index outside tile set count\n");
    const RectI rect = ViewRect();
    // The frame is passed on as given. GR_Tile_Draw takes it modulo the frames per tile, so frame
    // 10 of 4 shows frame 2, and a negative frame draws nothing.
    GR_Tile_Draw(&rect, ts, data, ZZGI32(args, 2), ZZGF(args, 3), ZZGF(args, 4), DepthOf(self));
}

QB_GAME_BUILTIN(F_TilemapSetGlobalMask) {
    // Changes state shared by all tile sets: GR_Tile_Draw applies this mask to the data word when
    // it draws from a trimmed page.
    if (Begin(result, -1, argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) Layer_State().globalTileMask = ZZGU32(args, 0);
}
// Takes no arguments and does not test the count, so it has no failing case.
QB_GAME_BUILTIN(F_TilemapGetGlobalMask) { RValue_SetReal(result, double(Layer_State().globalTileMask)); }

// Tile data words. A flag counts as set above one half.
constexpr uint32_t kEmptyBits = kTileIndexMask;

// Reads argument 1, the one after the word. Exactly 0.5 counts as off.
bool Flag(RValue* args) { return ZZGF(args, 1) > 0.5f; }
uint32_t Word(RValue* args) { return uint32_t(ZZGI32(args, 0)); }
// Goes out as a signed number, so a word with bit 31 set appears negative. Word reads its argument
// as signed too, which lets such a value pass through several of these functions unchanged.
void SetWord(RValue* result, uint32_t word) { RValue_SetReal(result, double(int32_t(word))); }
// Changes the one bit given and leaves the others, so the flags can be set in any order.
uint32_t WithBit(uint32_t word, uint32_t bit, bool on) { return on ? word | bit : word & ~bit; }

QB_GAME_BUILTIN(F_TileSetEmpty) {
    // Clears the number only. The turn bits stay: 0x10000005 becomes 0x10000000, an empty tile
    // that still carries the mirror bit.
    if (Begin(result, -1, argc, 1, "tile_set_empty() - wrong number of arguments")) SetWord(result, Word(args) & ~kEmptyBits);
}
QB_GAME_BUILTIN(F_TileSetIndex) {
    // The old number must be cleared before the new one is merged in, or their bits would mix: 5
    // combined with 2 would give 7.
    if (Begin(result, -1, argc, 2, "tile_set_index() - wrong number of arguments"))
        SetWord(result, (Word(args) & ~kEmptyBits) | uint32_t(ZZGI32(args, 1)));
}
QB_GAME_BUILTIN(F_TileSetFlip) {
    // Returns a changed copy of the word. A map's cell changes only when the script stores the
    // result, for example with tilemap_set.
    if (Begin(result, -1, argc, 2, "tile_set_flip() - wrong number of arguments")) SetWord(result, WithBit(Word(args), kTileFlip, Flag(args)));
}
QB_GAME_BUILTIN(F_TileSetMirror) {
    if (Begin(result, -1, argc, 2, "tile_set_mirror() - wrong number of arguments"))
        SetWord(result, WithBit(Word(args), kTileMirror, Flag(args)));
}
QB_GAME_BUILTIN(F_TileSetRotate) {
    if (Begin(result, -1, argc, 2, "tile_set_rotate() - wrong number of arguments"))
        SetWord(result, WithBit(Word(args), kTileRotate, Flag(args)));
}
QB_GAME_BUILTIN(F_TileGetEmpty) {
    if (Begin(result, -1, argc, 1, "tilemap_tile_get_empty() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args) & kEmptyBits) == 0 ? 1 : 0);
}
QB_GAME_BUILTIN(F_TileGetIndex) {
    // Drops the turn bits: 0x20000007, tile 7 with the flip bit, gives 7.
    if (Begin(result, -1, argc, 1, "tilemap_tile_get_index() - wrong number of arguments")) RValue_SetReal(result, Word(args) & kEmptyBits);
}
QB_GAME_BUILTIN(F_TileGetFlip) {
    // Answers 1 or 0 and not the bit's own value, so the result can go straight back into
    // tile_set_flip, whose limit is one half.
    if (Begin(result, -1, argc, 1, "tilemap_tile_get_flip() - wrong number of arguments")) RValue_SetReal(result, (Word(args) & kTileFlip) ? 1 : 0);
}
QB_GAME_BUILTIN(F_TileGetMirror) {
    if (Begin(result, -1, argc, 1, "tilemap_tile_get_mirror() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args) & kTileMirror) ? 1 : 0);
}
QB_GAME_BUILTIN(F_TileGetRotate) {
    if (Begin(result, -1, argc, 1, "tilemap_tile_get_rotate() - wrong number of arguments"))
        RValue_SetReal(result, (Word(args) & kTileRotate) ? 1 : 0);
}

}  // namespace

void Layer_RegisterTilemapFunctions() {
    // For the functions that test their arguments, the count here repeats the one in their own
    // body, so both must change together. For tilemap_set it is the 4 given to CellTarget, for the
    // pixel functions the number given to PixelTarget.
    static constexpr Row rows[] = {
        {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
        {"layer_tilemap_exists", F_LayerTilemapExists, 2},
        {"layer_tilemap_create", F_LayerTilemapCreate, 6},
        {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
        {"tilemap_tileset", F_TilemapTileset, 2},
        {"tilemap_x", F_TilemapX, 2},
        {"tilemap_y", F_TilemapY, 2},
        {"tilemap_get_tileset", F_TilemapGetTileset, 1},
        {"tilemap_get_width", F_TilemapGetWidth, 1},
        {"tilemap_get_height", F_TilemapGetHeight, 1},
        {"tilemap_get_x", F_TilemapGetX, 1},
        {"tilemap_get_y", F_TilemapGetY, 1},
        {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
        {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
        {"tilemap_get_frame", F_TilemapGetFrame, 1},
        {"tilemap_set_mask", F_TilemapSetMask, 2},
        {"tilemap_get_mask", F_TilemapGetMask, 1},
        {"tilemap_set", F_TilemapSet, 4},
        {"tilemap_get", F_TilemapGet, 3},
        {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
        {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
        {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
        {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
        {"tilemap_clear", F_TilemapClear, 2},
        {"tilemap_draw", F_TilemapDraw, 3},
        {"draw_tile", F_DrawTile, 5},
        {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
        {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    };
    AddRows(rows);
}

void Layer_RegisterTileDataFunctions() {
    // These work on plain numbers and need no room, layer or tilemap, and they have their own
    // registration call. The counts again match those tested in each body.
    static constexpr Row rows[] = {
        {"tile_set_empty", F_TileSetEmpty, 1},   {"tile_set_index", F_TileSetIndex, 2},
        {"tile_set_flip", F_TileSetFlip, 2},     {"tile_set_mirror", F_TileSetMirror, 2},
        {"tile_set_rotate", F_TileSetRotate, 2}, {"tile_get_empty", F_TileGetEmpty, 1},
        {"tile_get_index", F_TileGetIndex, 1},   {"tile_get_flip", F_TileGetFlip, 1},
        {"tile_get_mirror", F_TileGetMirror, 1}, {"tile_get_rotate", F_TileGetRotate, 1},
    };
    AddRows(rows);
}
