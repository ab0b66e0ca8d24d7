// The legacy tile builtins: the current room's tiles by id, or all tiles of
// one depth. Every change goes through the room's tile operations.
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/script_arrays.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/background_table.h"

namespace {

// Expands to the common builtin signature. The two instance pointers stay unnamed, so these
// functions cannot use the calling instances and work from the current room and the arguments
// alone.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The tile of the id in argument 0; null with "Tile does not exist." when there is none.
RoomTile* TileArg(RValue* args) {
    // With no current room the index becomes -1, so a missing room and an unknown id end in the
    // same report and the same null.
    CRoom* room = Room_Current();
    const int32_t index = room ? room->FindTile(ZZGI32(args, 0)) : -1;
    if (index < 0) {
        Error_ReportScript("Tile does not exist.", false);
        return nullptr;
    }
    // Points into the room's own tile array. The callers below use it within one statement and
    // keep no copy, and new code should do the same, because adding or deleting tiles changes that
    // array.
    return &room->m_tiles[index];
}

QB_BUILTIN(F_TileAdd) {
    (void)argc;
    // Stored first, so an unknown background, a missing room or an index outside the array after
    // AddTile all leave -1 for the script.
    RValue_SetReal(result, -1);
    const int32_t background = ZZGI32(args, 0);
    if (!Background_Exists(background)) {
        Error_ReportScript("Background does not exist.", false);
        return;
    }
    CRoom* room = Room_Current();
    if (!room) return;
    // Value-initialised, so a field not assigned below starts at zero. The id is not chosen here
    // but read back from the stored tile afterwards.
    RoomTile t{};
    t.background = background;
    t.left = ZZGI32(args, 1);
    t.top = ZZGI32(args, 2);
    t.width = ZZGI32(args, 3);
    t.height = ZZGI32(args, 4);
    t.x = ZZGF(args, 5);
    t.y = ZZGF(args, 6);
    t.depth = ZZGF(args, 7);
    // The script passes no scale, alpha, blend or visibility. These values give an unscaled, fully
    // opaque, visible tile with a white blend; zeros left from the initialiser would give it no
    // size and no opacity.
    t.xscale = t.yscale = 1;
    t.alpha = 1;
    t.blend = 0xFFFFFF;
    t.visible = 1;
    const int32_t index = room->AddTile(t);
    // Reads the id from the array by the returned index, after checking that index against the
    // tile count.
    if (index >= 0 && index < room->m_tileCount) RValue_SetReal(result, room->m_tiles[index].id);
}

QB_BUILTIN(F_TileDelete) {
    (void)result, (void)argc;
    CRoom* room = Room_Current();
    // Needs the index and not the tile, because DeleteTile works by position. It therefore repeats
    // the lookup of TileArg with the same report.
    const int32_t index = room ? room->FindTile(ZZGI32(args, 0)) : -1;
    if (index < 0) Error_ReportScript("Tile does not exist.", false);
    else room->DeleteTile(index);
}

QB_BUILTIN(F_TileExists) {
    (void)argc;
    CRoom* room = Room_Current();
    // A missing room or tile is a normal answer here, so nothing is reported, unlike in the
    // functions that go through TileArg.
    RValue_SetReal(result, room && room->FindTile(ZZGI32(args, 0)) >= 0 ? 1 : 0);
}

// A getter: the field of the tile as a real, 0 when there is no tile.
template <typename Field>
void Get(RValue* result, RValue* args, Field field) {
    // The zero goes in before the lookup, so a script that reads a missing tile gets 0 as well as
    // the report.
    RValue_SetReal(result, 0);
    if (const RoomTile* t = TileArg(args)) RValue_SetReal(result, field(*t));
}

// Makes one builtin per field. The expression is evaluated with t bound to the tile, and the cast
// to double gives integer and float fields one return type.
#define QB_TILE_GETTER(name, expr)                  \
    QB_BUILTIN(name) {                              \
        (void)argc;                                 \
        Get(result, args, [](const RoomTile& t) { return double(expr); }); \
    }
QB_TILE_GETTER(F_TileGetX, t.x)
QB_TILE_GETTER(F_TileGetY, t.y)
QB_TILE_GETTER(F_TileGetLeft, t.left)
QB_TILE_GETTER(F_TileGetTop, t.top)
QB_TILE_GETTER(F_TileGetWidth, t.width)
QB_TILE_GETTER(F_TileGetHeight, t.height)
QB_TILE_GETTER(F_TileGetDepth, t.depth)
QB_TILE_GETTER(F_TileGetVisible, t.visible ? 1 : 0)
QB_TILE_GETTER(F_TileGetXscale, t.xscale)
QB_TILE_GETTER(F_TileGetYscale, t.yscale)
QB_TILE_GETTER(F_TileGetBlend, t.blend)
QB_TILE_GETTER(F_TileGetAlpha, t.alpha)
QB_TILE_GETTER(F_TileGetBackground, t.background)
#undef QB_TILE_GETTER

QB_BUILTIN(F_TileSetPosition) {
    (void)result, (void)argc;
    // The comma joins both writes into one statement, so the null test covers both. The setters
    // from here on write the tile's fields directly, without calling a room method.
    if (RoomTile* t = TileArg(args)) t->x = ZZGF(args, 1), t->y = ZZGF(args, 2);
}
QB_BUILTIN(F_TileSetVisible) {
    (void)result, (void)argc;
    // Stores exactly 1 or 0, whatever truthy value the script passed.
    if (RoomTile* t = TileArg(args)) t->visible = ZZGB(args, 1) ? 1 : 0;
}
QB_BUILTIN(F_TileSetBackground) {
    (void)result, (void)argc;
    if (RoomTile* t = TileArg(args)) t->background = ZZGI32(args, 1);
}
QB_BUILTIN(F_TileSetRegion) {
    (void)result, (void)argc;
    // Replaces all four parts of the source rectangle together. The position in the room and the
    // scale stay as they were.
    if (RoomTile* t = TileArg(args)) {
        t->left = ZZGI32(args, 1), t->top = ZZGI32(args, 2), t->width = ZZGI32(args, 3), t->height = ZZGI32(args, 4);
    }
}
QB_BUILTIN(F_TileSetDepth) {
    (void)result, (void)argc;
    if (RoomTile* t = TileArg(args)) t->depth = ZZGF(args, 1);
}
QB_BUILTIN(F_TileSetScale) {
    (void)result, (void)argc;
    if (RoomTile* t = TileArg(args)) t->xscale = ZZGF(args, 1), t->yscale = ZZGF(args, 2);
}
QB_BUILTIN(F_TileSetBlend) {
    (void)result, (void)argc;
    // The cast keeps the bit pattern, so an argument of -1 is stored as 0xFFFFFFFF.
    if (RoomTile* t = TileArg(args)) t->blend = uint32_t(ZZGI32(args, 1));
}
QB_BUILTIN(F_TileSetAlpha) {
    (void)result, (void)argc;
    if (RoomTile* t = TileArg(args)) t->alpha = ZZGF(args, 1);
}

QB_BUILTIN(F_TileLayerHide) {
    (void)result, (void)argc;
    // The layer functions from here on pick tiles by depth and not by id. Without a current room
    // they do nothing and report nothing.
    if (CRoom* room = Room_Current()) room->HideTileLayer(ZZGF(args, 0));
}
QB_BUILTIN(F_TileLayerShow) {
    (void)result, (void)argc;
    if (CRoom* room = Room_Current()) room->ShowTileLayer(ZZGF(args, 0));
}
QB_BUILTIN(F_TileLayerDelete) {
    (void)result, (void)argc;
    if (CRoom* room = Room_Current()) room->DeleteTileLayer(ZZGF(args, 0));
}
QB_BUILTIN(F_TileLayerShift) {
    (void)result, (void)argc;
    if (CRoom* room = Room_Current()) room->ShiftTileLayer(ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2));
}
QB_BUILTIN(F_TileLayerDeleteAt) {
    (void)result, (void)argc;
    if (CRoom* room = Room_Current()) room->DeleteTilesAt(ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2));
}
QB_BUILTIN(F_TileLayerDepth) {
    (void)result, (void)argc;
    if (CRoom* room = Room_Current()) room->SetTileLayerDepth(ZZGF(args, 0), ZZGF(args, 1));
}
QB_BUILTIN(F_TileLayerFind) {
    (void)argc;
    RValue_SetReal(result, -1);
    CRoom* room = Room_Current();
    const int32_t index = room ? room->FindTileAt(ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2)) : -1;
    // An index of zero or more implies a room, since a null room gave -1 above; that is why room
    // is not tested again.
    if (index >= 0) RValue_SetReal(result, room->m_tiles[index].id);
}

QB_BUILTIN(F_TileGetCount) {
    (void)argc, (void)args;
    const CRoom* room = Room_Current();
    RValue_SetReal(result, room ? room->m_tileCount : 0);
}

QB_BUILTIN(F_TileGetId) {
    (void)argc;
    const CRoom* room = Room_Current();
    const int32_t index = ZZGI32(args, 0);
    // The argument is a position in the array, from 0 to the tile count minus 1, and the result is
    // the id stored there. With 3 tiles, 2 gives the last id, while 3 and -1 give -1.
    RValue_SetReal(result, room && index >= 0 && index < room->m_tileCount ? room->m_tiles[index].id : -1);
}

// The ids of the tiles that keep(tile) accepts, in array order; undefined
// (the result as it came) when the room has no tiles.
template <typename Keep>
void Ids(RValue* result, Keep keep) {
    const CRoom* room = Room_Current();
    // Must come before the array is made: a room without tiles leaves the result untouched, while
    // a room whose tiles are all rejected gives an empty array.
    if (!room || room->m_tileCount == 0) return;
    std::vector<double> ids;
    for (int32_t i = 0; i < room->m_tileCount; ++i) {
        if (keep(room->m_tiles[i])) ids.push_back(room->m_tiles[i].id);
    }
    RValue_SetRealArray(result, ids.data(), int(ids.size()));
}

QB_BUILTIN(F_TileGetIds) {
    (void)args;
    // Registered with an argument count of -1, so the count is tested here; a call with arguments
    // leaves the result untouched.
    if (argc != 0) {
        Error_ReportScript("Incorrect argument count", false);
        return;
    }
    Ids(result, [](const RoomTile&) { return true; });
}

// An empty array when no tile has the depth (tile 0 may exist, so no [0]).
QB_BUILTIN(F_TileGetIdsAtDepth) {
    (void)argc;
    // Read through ZZGF, as in tile_add and tile_set_depth, so a depth such as 0.1 is rounded the
    // same way on both sides and the exact comparison below can match.
    const float depth = ZZGF(args, 0);
    Ids(result, [depth](const RoomTile& t) { return t.depth == depth; });
}

#undef QB_BUILTIN

}  // namespace

void Tile_RegisterFunctions() {
    // Apart from F_TileGetIds, the functions ignore argc and read args by position, so each count
    // must cover the highest index used: tile_add reads 0 to 7 and needs 8. The table is local,
    // but its names are string literals and outlive it.
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"tile_add", F_TileAdd, 8},
        {"tile_delete", F_TileDelete, 1},
        {"tile_exists", F_TileExists, 1},
        {"tile_get_x", F_TileGetX, 1},
        {"tile_get_y", F_TileGetY, 1},
        {"tile_get_left", F_TileGetLeft, 1},
        {"tile_get_top", F_TileGetTop, 1},
        {"tile_get_width", F_TileGetWidth, 1},
        {"tile_get_height", F_TileGetHeight, 1},
        {"tile_get_depth", F_TileGetDepth, 1},
        {"tile_get_visible", F_TileGetVisible, 1},
        {"tile_get_xscale", F_TileGetXscale, 1},
        {"tile_get_yscale", F_TileGetYscale, 1},
        {"tile_get_blend", F_TileGetBlend, 1},
        {"tile_get_alpha", F_TileGetAlpha, 1},
        {"tile_get_background", F_TileGetBackground, 1},
        {"tile_set_position", F_TileSetPosition, 3},
        {"tile_set_visible", F_TileSetVisible, 2},
        {"tile_set_background", F_TileSetBackground, 2},
        {"tile_set_region", F_TileSetRegion, 5},
        {"tile_set_depth", F_TileSetDepth, 2},
        {"tile_set_scale", F_TileSetScale, 3},
        {"tile_set_blend", F_TileSetBlend, 2},
        {"tile_set_alpha", F_TileSetAlpha, 2},
        {"tile_layer_hide", F_TileLayerHide, 1},
        {"tile_layer_show", F_TileLayerShow, 1},
        {"tile_layer_delete", F_TileLayerDelete, 1},
        {"tile_layer_shift", F_TileLayerShift, 3},
        {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
        {"tile_layer_depth", F_TileLayerDepth, 2},
        {"tile_layer_find", F_TileLayerFind, 3},
        {"tile_get_count", F_TileGetCount, 0},
        {"tile_get_id", F_TileGetId, 1},
        {"tile_get_ids", F_TileGetIds, -1},
        {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, false);
}
