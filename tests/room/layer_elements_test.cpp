// The element builtins of layers as compiled code calls them: backgrounds and
// sprites, tilemaps with their cells, pixels and masks, tile data words, tile
// elements, and the order the whole family is registered in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/layer_call.h"
#include "runner/room/room_table.h"
#include "runner/room/tile_draw.h"
#include "runner/sprite/background_table.h"

namespace layertest {
namespace {

using M = CLayerManager;

// A layer of the current room and a fresh element id on it.
double NewLayer(double depth = 0) { return Number("layer_create", {Real(depth)}); }

// Compares the function table, entry by entry, with a list written out by hand. The position is
// part of the check, so a builtin added, dropped or moved in Layer_RegisterFunctions needs the
// same change here.
TEST(LayerElements, EveryBuiltinIsRegisteredInOrderWithItsCountAndFlag) {
    // The table is shared by the whole test program, and LayerIndex also registers the instance
    // builtins into it. Emptying it first makes the count and the positions those of the layer
    // family alone.
    Function_Free();
    Layer_RegisterFunctions();
    // The number is the registered argument count, which is not always what the builtin accepts:
    // layer_create is listed with 2 but also runs with 1 or 3, and layer_tile_exists with 2 but
    // also runs with 1.
    const std::vector<std::pair<const char*, int>> rows = {
        {"layer_get_id", 1}, {"layer_get_depth", 1}, {"layer_create", 2}, {"layer_destroy", 1}, {"layer_add_instance", 2},
        {"layer_remove_instance", 2}, {"layer_has_instance", 2}, {"layer_set_visible", 2}, {"layer_get_visible", 1},
        {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2}, {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2},
        {"layer_vspeed", 2}, {"layer_get_hspeed", 1}, {"layer_get_vspeed", 1}, {"layer_script_begin", 2},
        {"layer_script_end", 2}, {"layer_shader", 2}, {"layer_get_script_begin", 1}, {"layer_get_script_end", 1},
        {"layer_get_shader", 1}, {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
        {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
        {"layer_get_element_layer", 1}, {"layer_get_element_type", 1}, {"layer_element_move", 2},
        {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
        // Background elements.
        {"layer_background_create", 2}, {"layer_background_get_id", 1}, {"layer_background_exists", 2},
        {"layer_background_destroy", 1}, {"layer_background_visible", 2}, {"layer_background_get_visible", 1},
        {"layer_background_change", 2}, {"layer_background_get_sprite", 1}, {"layer_background_htiled", 2},
        {"layer_background_get_htiled", 1}, {"layer_background_vtiled", 2}, {"layer_background_get_vtiled", 1},
        {"layer_background_xscale", 2}, {"layer_background_get_xscale", 1}, {"layer_background_yscale", 2},
        {"layer_background_get_yscale", 1}, {"layer_background_blend", 2}, {"layer_background_get_blend", 1},
        {"layer_background_alpha", 2}, {"layer_background_get_alpha", 1}, {"layer_background_index", 2},
        {"layer_background_get_index", 1}, {"layer_background_speed", 2}, {"layer_background_get_speed", 1},
        // Sprite elements.
        {"layer_sprite_create", 4}, {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2}, {"layer_sprite_destroy", 1},
        {"layer_sprite_change", 2}, {"layer_sprite_get_sprite", 1}, {"layer_sprite_index", 2}, {"layer_sprite_get_index", 1},
        {"layer_sprite_speed", 2}, {"layer_sprite_get_speed", 1}, {"layer_sprite_xscale", 2}, {"layer_sprite_get_xscale", 1},
        {"layer_sprite_yscale", 2}, {"layer_sprite_get_yscale", 1}, {"layer_sprite_angle", 2}, {"layer_sprite_get_angle", 1},
        {"layer_sprite_blend", 2}, {"layer_sprite_get_blend", 1}, {"layer_sprite_alpha", 2}, {"layer_sprite_get_alpha", 1},
        {"layer_sprite_x", 2}, {"layer_sprite_get_x", 1}, {"layer_sprite_y", 2}, {"layer_sprite_get_y", 1},
        // Tilemaps, draw_tile and the masks.
        {"layer_tilemap_get_id", 1}, {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1},
        {"tilemap_tileset", 2}, {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_get_tileset", 1}, {"tilemap_get_width", 1},
        {"tilemap_get_height", 1}, {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_get_tile_width", 1},
        {"tilemap_get_tile_height", 1}, {"tilemap_get_frame", 1}, {"tilemap_set_mask", 2}, {"tilemap_get_mask", 1},
        {"tilemap_set", 4}, {"tilemap_get", 3}, {"tilemap_set_at_pixel", 4}, {"tilemap_get_at_pixel", 3},
        {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2}, {"tilemap_draw", 3},
        {"draw_tile", 5}, {"tilemap_set_global_mask", 1}, {"tilemap_get_global_mask", 0},
        // Tile data.
        {"tile_set_empty", 1}, {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2}, {"tile_set_rotate", 2},
        {"tile_get_empty", 1}, {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1}, {"tile_get_rotate", 1},
        // Tile elements.
        {"layer_tile_create", 8}, {"layer_tile_exists", 2}, {"layer_tile_destroy", 1}, {"layer_tile_region", 5},
        {"layer_tile_get_region", 1}, {"layer_tile_change", 2}, {"layer_tile_get_sprite", 1}, {"layer_tile_xscale", 2},
        {"layer_tile_get_xscale", 1}, {"layer_tile_yscale", 2}, {"layer_tile_get_yscale", 1}, {"layer_tile_blend", 2},
        {"layer_tile_get_blend", 1}, {"layer_tile_alpha", 2}, {"layer_tile_get_alpha", 1}, {"layer_tile_x", 2},
        {"layer_tile_get_x", 1}, {"layer_tile_y", 2}, {"layer_tile_get_y", 1}, {"layer_tile_visible", 2},
        {"layer_tile_get_visible", 1},
    };
    // Both sizes are asserted before the loop, since it indexes rows and the function table up to
    // 143 and a shorter list would be read past its end.
    ASSERT_EQ(rows.size(), 144u);
    ASSERT_EQ(Function_Count(), 144);
    for (int i = 0; i < 144; ++i) {
        const BuiltinFunctionRecord* r = Function_Record(i);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, rows[size_t(i)].first) << "entry " << i;
        EXPECT_EQ(r->argumentCount, rows[size_t(i)].second) << r->name;
        EXPECT_EQ(r->flag, 1) << r->name;
    }
    // Leaves the table empty. LayerIndex looks the names up before each call and registers them
    // again when they are not found, so later tests still work.
    Function_Free();
}

// Asks the getters for an id that no element has and for the id of a tile element. Both must give
// the same answer, which means a getter checks the element's kind and does not read the fields of
// another one.
TEST(LayerElements, GettersOfAMissingElementOrAnotherKindAnswerTheirMissingValue) {
    Builtins f;
    const double layer = NewLayer();
    // A real element of the room whose kind none of the getters below accepts; its id is valid, so
    // only the kind can turn it away.
    const double tile = Number("layer_tile_create", {Real(layer), Real(0), Real(0), Real(0), Real(0), Real(0), Real(8), Real(8)});
    // The answers fall into three groups: 1 for visibility and the scales, -1 for the sprite and
    // the image index, and 0 for the rest. A script can't tell a missing element from a real one
    // by a 0 or a 1.
    struct Case {
        const char* getter;
        double missing;
    } cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
        {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_blend", 0},   {"layer_background_get_alpha", 0},   {"layer_background_get_index", -1},
        {"layer_background_get_speed", 0},   {"layer_sprite_get_sprite", -1},     {"layer_sprite_get_index", -1},
        {"layer_sprite_get_speed", 0},       {"layer_sprite_get_xscale", 1},      {"layer_sprite_get_yscale", 1},
        {"layer_sprite_get_angle", 0},       {"layer_sprite_get_blend", 0},       {"layer_sprite_get_alpha", 0},
        {"layer_sprite_get_x", 0},           {"layer_sprite_get_y", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Number(k.getter, {Real(9999)}), k.missing) << k.getter << " of no element";
        EXPECT_EQ(Number(k.getter, {Real(tile)}), k.missing) << k.getter << " of a tile element";
    }
    // Unlike a wrong argument count, a missing element is neither reported nor logged by these
    // getters.
    EXPECT_EQ(f.LastError(), "");
    EXPECT_EQ(f.DebugText(), "");
}

// Covers creation defaults first, then how setters convert their values, then count errors. The
// three parts share one room, so the default checks must come before the setters run.
TEST(LayerElements, NewBackgroundsAndSpritesCarryTheirDefaultsAndBlendsReadBackByKind) {
    Builtins f;
    const double layer = NewLayer();
    const double bg = Number("layer_background_create", {Real(layer), Real(3)});
    // A layer may be given by name, and this one doesn't exist: the builtin logs a line, answers
    // -1 and makes no element.
    const double spr = Number("layer_sprite_create", {Str("missing layer"), Real(1), Real(2), Real(3)});
    EXPECT_EQ(spr, -1);
    EXPECT_EQ(f.DebugText(), "layer_sprite_create() - could not find specified layer in current room\n");
    const double sprite = Number("layer_sprite_create", {Real(layer), Real(1.5), Real(-2), Real(4)});
    // The two blends show the difference by kind: untouched, a background's reads back as -1 and a
    // sprite's as 4294967295, which is the same 32-bit pattern read signed and unsigned.
    struct Case {
        const char* getter;
        double element;
        double want;
    } cases[] = {
        {"layer_background_get_visible", bg, 1},       {"layer_background_get_sprite", bg, 3},
        {"layer_background_get_htiled", bg, 0},        {"layer_background_get_xscale", bg, 1},
        {"layer_background_get_blend", bg, -1},        {"layer_background_get_alpha", bg, 1},
        {"layer_background_get_index", bg, 0},         {"layer_background_get_speed", bg, 1},
        {"layer_sprite_get_sprite", sprite, 4},        {"layer_sprite_get_x", sprite, 1.5},
        {"layer_sprite_get_y", sprite, -2},            {"layer_sprite_get_blend", sprite, 4294967295.0},
        {"layer_sprite_get_alpha", sprite, 1},         {"layer_sprite_get_speed", sprite, 1},
        {"layer_sprite_get_angle", sprite, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(Number(k.getter, {Real(k.element)}), k.want) << k.getter;
    CLayerElement* e = M::FindElement(f.room, int32_t(sprite));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->built) << "made in the current room";

    // Setters read their values as the tables say; one of another kind changes nothing.
    Number("layer_background_htiled", {Real(bg), Real(0.7)});
    // The fraction is dropped, so 255.9 is stored as 255. The 0.7 given to htiled above is not
    // truncated to 0: it reads back as 1.
    Number("layer_background_blend", {Real(bg), Real(255.9)});
    // Passing -1 sets the 32 bits of the blend, and the unsigned getter then gives 4294967295.
    Number("layer_sprite_blend", {Real(sprite), Real(-1)});
    Number("layer_sprite_angle", {Real(sprite), Real(0.1)});
    // The id is a background's, so the sprite setter must do nothing. The sprite's own x is
    // checked below and still holds the 1.5 it was created with.
    Number("layer_sprite_x", {Real(bg), Real(99)});
    EXPECT_EQ(Number("layer_background_get_htiled", {Real(bg)}), 1);
    EXPECT_EQ(Number("layer_background_get_blend", {Real(bg)}), 255);
    EXPECT_EQ(Number("layer_sprite_get_blend", {Real(sprite)}), 4294967295.0);
    // 0.1 has no exact binary form, and its float and double roundings differ, so the expected
    // value has to go through float as well or the comparison would fail.
    EXPECT_EQ(Number("layer_sprite_get_angle", {Real(sprite)}), double(0.1f)) << "kept in single precision";
    EXPECT_EQ(Number("layer_sprite_get_x", {Real(sprite)}), 1.5);

    // With one argument missing the setter reports the error and answers -1.
    EXPECT_EQ(Number("layer_sprite_x", {Real(sprite)}), -1);
    EXPECT_EQ(f.LastError(), "layer_sprite_x() - wrong number of arguments");
    EXPECT_EQ(Number("layer_background_get_visible", {}), 1) << "a count error answers the first result";
    EXPECT_EQ(f.LastError(), "layer_background_get_visible() - wrong number of arguments");
}

// Lookup and existence check the element's kind, but destruction does not. The test first shows
// the filtering, then removes elements through builtins named for other kinds.
TEST(LayerElements, FindingAndDestroyingElementsOfAnyKind) {
    Builtins f;
    const double layer = Number("layer_create", {Real(0), Str("Sky")});
    // "sky" finds the layer created as "Sky", so the lookup ignores case here as well.
    const double bg = Number("layer_background_create", {Str("sky"), Real(0)});
    const double sprite = Number("layer_sprite_create", {Real(layer), Real(0), Real(0), Real(0)});
    // The lookup goes by name, so a background made by the builtin can't be found through its
    // layer until the name is set below.
    EXPECT_EQ(Number("layer_background_get_id", {Real(layer)}), -1) << "a made background has no name";
    EXPECT_EQ(Number("layer_background_exists", {Real(layer), Real(bg)}), 1);
    EXPECT_EQ(Number("layer_background_exists", {Real(layer), Real(sprite)}), 0);
    EXPECT_EQ(Number("layer_sprite_exists", {Real(layer), Real(sprite)}), 1);
    // Elements read from a data file carry names: the background its layer's, the sprite its own.
    M::FindElement(f.room, int32_t(bg))->name = "SKY";
    M::FindElement(f.room, int32_t(sprite))->name = "Bird";
    // The builtin takes only a layer and looks for a background carrying that layer's name: "SKY"
    // matches "Sky" without regard to case.
    EXPECT_EQ(Number("layer_background_get_id", {Str("Sky")}), bg);
    EXPECT_EQ(Number("layer_sprite_get_id", {Real(layer), Str("bird")}), sprite);
    // An element named "SKY" is on this layer, but it is a background, and the sprite lookup skips
    // it and answers -1.
    EXPECT_EQ(Number("layer_sprite_get_id", {Real(layer), Str("sky")}), -1) << "that name is a background's";

    // Each destroy builtin removes the element of the id whatever its kind.
    const double tile = Number("layer_tile_create", {Real(layer), Real(0), Real(0), Real(0), Real(0), Real(0), Real(8), Real(8)});
    // The ids and the builtins are crossed on purpose: the tile goes through the sprite builtin
    // and the background through the tile builtin, and both must be gone afterwards.
    Number("layer_sprite_destroy", {Real(tile)});
    Number("layer_tile_destroy", {Real(bg)});
    EXPECT_EQ(M::FindElement(f.room, int32_t(tile)), nullptr);
    EXPECT_EQ(M::FindElement(f.room, int32_t(bg)), nullptr);
    // The sprite was not named in either call and must survive. With an id alone,
    // layer_tile_exists accepts an element of another kind, which is why it can be asked about a
    // sprite.
    EXPECT_EQ(Number("layer_tile_exists", {Real(sprite)}), 1);

    // An automatic layer goes with its last element.
    CInstance* i = f.Put(0, 0, 0);
    // Put placed the instance on a layer that was made for its depth; that layer holds this one
    // element.
    CLayer* automatic = M::FindLayerById(f.room, i->layer);
    ASSERT_NE(automatic, nullptr);
    const int32_t instanceElement = automatic->elements.first->id;
    // Removing an instance's element through the background builtin has two effects that belong
    // together: the emptied automatic layer is deleted, and the instance is marked as being on no
    // layer.
    Number("layer_background_destroy", {Real(instanceElement)});
    EXPECT_EQ(M::FindLayerById(f.room, i->layer), nullptr);
    EXPECT_FALSE(i->onLayer);
    EXPECT_EQ(f.LastError(), "");
}

// With a target room set, a sprite element goes to the template instead of the current room and
// stays unbuilt; the same call in the current room builds it at once.
TEST(LayerElements, AnElementMadeForAnotherRoomWaitsUnbuilt) {
    Builtins f;
    Room_Init();
    const int index = Room_Add();
    CRoom* other = Room_Template(index);
    Do("layer_set_target_room", {Real(index)});
    const double layer = NewLayer();
    const double sprite = Number("layer_sprite_create", {Real(layer), Real(0), Real(0), Real(0)});
    // The id is handed out although the element is unbuilt, so a script can go on using it.
    EXPECT_GE(sprite, 0);
    CLayerElement* e = M::FindElement(other, int32_t(sprite));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->built);
    // Element lookup is per room: the id that works in the template finds nothing in the current
    // one.
    EXPECT_EQ(M::FindElement(f.room, int32_t(sprite)), nullptr);
    // The target is an index into the room table, so it is reset before the rooms of that table
    // are freed.
    Do("layer_reset_target_room", {});
    Room_FreeAll();
    Room_Init();
}

// A current room with a tile set of 16 x 16 tiles (8 of them) and a layer at x 20.
class Maps : public Builtins {
public:
    // The base class has made the current room by the time this body runs, which NewLayer and
    // layer_x depend on. The tile count of 8 makes 0 to 7 the valid tile indices in the tests
    // below.
    Maps() {
        tileset = Background_AddEmpty();
        CBackground* b = Background_Data(tileset);
        b->m_tileWidth = 16, b->m_tileHeight = 16, b->m_tileCount = 8;
        layer = NewLayer();
        // The offset is there for the pixel tests: a map's position is relative to its layer, so a
        // map at x 100 starts at 120. Without it, code that forgot to add the layer's x would
        // still pass.
        Number("layer_x", {Real(layer), Real(20)});
    }
    // The background table is global, so the tile set added above has to be freed or it would
    // remain for the next test.
    ~Maps() { Background_FreeAll(); }
    // Takes the position, the tile set and then the size in cells, not in pixels.
    double Create(double x, double y, double set, double w, double h) {
        return Number("layer_tilemap_create", {Real(layer), Real(x), Real(y), Real(set), Real(w), Real(h)});
    }
    int tileset;
    double layer;
};

// Checks a fresh map, then its masks, then what happens to it when its tile set can't be found.
TEST(LayerElements, ANewTilemapHoldsEmptyCellsAndItsFields) {
    Maps f;
    const double map = f.Create(100, 4, f.tileset, 3, 2);
    ASSERT_GE(map, 0);
    for (int cy = 0; cy < 2; ++cy) {
        for (int cx = 0; cx < 3; ++cx) EXPECT_EQ(Number("tilemap_get", {Real(map), Real(cx), Real(cy)}), 0);
    }
    // tilemap_get_x gives 100, the map's own position, without the layer's 20. The width and
    // height are in cells, while the tile sizes come from the tile set.
    struct Case {
        const char* getter;
        double want;
    } cases[] = {{"tilemap_get_width", 3},       {"tilemap_get_height", 2},       {"tilemap_get_x", 100},
                 {"tilemap_get_y", 4},           {"tilemap_get_tile_width", 16},  {"tilemap_get_tile_height", 16},
                 {"tilemap_get_frame", 0},       {"tilemap_get_mask", 2147483647}, {"tilemap_get_tileset", double(f.tileset)}};
    for (const Case& k : cases) EXPECT_EQ(Number(k.getter, {Real(map)}), k.want) << k.getter;
    // The map's mask and the global one both begin at 2147483647, which is 0x7FFFFFFF: bit 31 is
    // clear and the others are set.
    EXPECT_EQ(Number("tilemap_get_global_mask", {}), 2147483647);
    EXPECT_EQ(Number("layer_tilemap_exists", {Real(f.layer), Real(map)}), 1);
    // 4294967295 does not fit a signed 32-bit integer, so the mask has to be converted and
    // returned as unsigned, or it would read back as -1.
    Number("tilemap_set_mask", {Real(map), Real(4294967295.0)});
    EXPECT_EQ(Number("tilemap_get_mask", {Real(map)}), 4294967295.0) << "unsigned";
    Number("tilemap_set_global_mask", {Real(0x7FFFF)});
    EXPECT_EQ(Number("tilemap_get_global_mask", {}), double(0x7FFFF));

    // The builtin accepts an index that has no tile set, and the map keeps it. The failure shows
    // only later, when a tile size is asked for.
    Number("tilemap_tileset", {Real(map), Real(77)});
    EXPECT_EQ(Number("tilemap_get_tile_width", {Real(map)}), -1);
    EXPECT_EQ(f.LastError(), "tilemap_get_tile_width() - could not find tileset for this map");
    EXPECT_EQ(Number("tilemap_get_frame", {Real(9999)}), -1);
    // Searched for rather than compared, because the tile set error above has already written its
    // own line to the same console.
    EXPECT_NE(f.DebugText().find("tilemap_get_frame() - couldn't find specified tilemap\n"), std::string::npos);
}

// A map's cell count is its width times its height, and a size that can't be held must be turned
// down before memory is asked for. Zero is a valid size, but it leaves a map without cells.
TEST(LayerElements, TilemapSizesThatCannotBeHeldAreRefusedBeforeAllocating) {
    Maps f;
    // Two sizes are negative. 100000 x 100000 is 10,000,000,000 cells, beyond 32 bits, and
    // 2147483647 x 2 is 4294967294, which still overflows a signed 32-bit count though either side
    // fits alone.
    for (auto [w, h] : {std::pair{-1.0, 2.0}, {2.0, -1.0}, {100000.0, 100000.0}, {2147483647.0, 2.0}}) {
        EXPECT_EQ(f.Create(0, 0, f.tileset, w, h), -1) << w << " x " << h;
    }
    // A refused map must leave nothing behind on its layer, not even an element without cells.
    EXPECT_EQ(M::FindLayerById(f.room, int32_t(f.layer))->elements.count, 0);
    // An empty map is made, and its cell builtins call it corrupted.
    const double empty = f.Create(0, 0, f.tileset, 0, 5);
    // 0 x 5 cells succeeds and gives an ordinary id, so only the builtins that touch cells notice
    // that there are none.
    ASSERT_GE(empty, 0);
    Number("tilemap_clear", {Real(empty), Real(1)});
    EXPECT_EQ(f.LastError(), "tilemap_clear() - tilemap element corrupted");
}

// When several arguments are wrong, only the first failed check speaks, so the table fixes the
// order of the checks. The rest of the test covers what may be stored in a cell.
TEST(LayerElements, TilemapSetAndGetCheckInTheirOrder) {
    // The map is 3 x 2 with 8 tiles. The cell {3, -1} is wrong in both coordinates and names x,
    // and {-1, 9} does so too. Tile 8 fails because the indices run from 0 to 7.
    struct Case {
        const char* name;
        std::vector<double> args;  // the map's id comes first
        const char* error;         // reported, "" when none
        const char* console;       // a debug line, "" when none
    } cases[] = {
        {"tilemap_set", {1, 2}, "tilemap_set() - wrong number of arguments\n", ""},
        {"tilemap_get", {1}, "tilemap_get() - wrong number of arguments", ""},
        {"tilemap_set", {1, -1, 9}, "", "tilemap_set() - x coordinate smaller than 0\n"},
        {"tilemap_set", {1, 3, -1}, "", "tilemap_set() - x coordinate larger than tilemap width\n"},
        {"tilemap_set", {1, 2, -1}, "", "tilemap_set() - y coordinate smaller than 0\n"},
        {"tilemap_set", {1, 2, 2}, "", "tilemap_set() - y coordinate larger than tilemap height\n"},
        {"tilemap_set", {8, 0, 0}, "", "tilemap_set() - tile index outside tile set count\n"},
        {"tilemap_get", {-1, 5}, "", "tilemap_get() - x coordinate smaller than 0\n"},
        {"tilemap_get", {3, 0}, "", "tilemap_get() - x coordinate larger than tilemap width\n"},
        {"tilemap_get", {0, -1}, "", "tilemap_get() - y coordinate smaller than 0\n"},
        {"tilemap_get", {0, 2}, "", "tilemap_get() - y coordinate larger than tilemap height\n"},
    };
    // The fixture is made anew for each case, so neither the error nor the console text of one
    // case can leak into the next.
    for (const Case& k : cases) {
        Maps f;
        const double map = f.Create(0, 0, f.tileset, 3, 2);
        std::vector<RValue> args{Real(map)};
        for (double a : k.args) args.push_back(Real(a));
        EXPECT_EQ(Number(k.name, std::move(args)), -1) << k.name;
        EXPECT_EQ(f.LastError(), k.error) << k.name;
        // A reported error also reaches the console with its prefix, so the text there is compared
        // only for the cases that log and don't report.
        if (!*k.error) {
            EXPECT_EQ(f.DebugText(), k.console) << k.name;
        }
        // A refused call must not have written anything: the six cells are still 0. This comes
        // after the console check, since it makes further builtin calls.
        for (int cy = 0; cy < 2; ++cy) {
            for (int cx = 0; cx < 3; ++cx) ASSERT_EQ(Number("tilemap_get", {Real(map), Real(cx), Real(cy)}), 0) << "unchanged";
        }
    }
    // Made after the loop, when the fixtures of the cases are gone; the fixture writes to shared
    // state such as the layer counters and the console's file.
    Maps f;
    const double map = f.Create(0, 0, f.tileset, 3, 2);
    Number("tilemap_set", {Real(9999), Real(1), Real(0), Real(0)});
    EXPECT_EQ(f.DebugText(), "tilemap_set() - couldn't find specified tilemap\n");
    // The whole word is stored and read back unsigned.
    const double word = 7 + 0x10000000 + 0x20000000 + 0x40000000 - 2147483648.0;  // bit 31 as well, read as an i32
    // The word is -268435449, whose 32 bits are 0xF0000007. The count check looks at the index
    // part, 7, the last valid tile, and not at the four high bits; otherwise this word would be
    // refused.
    Number("tilemap_set", {Real(map), Real(word), Real(2), Real(1)});
    // The same bits come back as a positive number, so a script that stores a negative word does
    // not read back an equal one.
    EXPECT_EQ(Number("tilemap_get", {Real(map), Real(2), Real(1)}), double(0xF0000007u));
    // A map whose tile set does not exist takes any index.
    Number("tilemap_tileset", {Real(map), Real(55)});
    // The tile set at 55 doesn't exist, so there is no count to check against, and 0x7FFFF goes in
    // although the earlier set had only 8 tiles.
    Number("tilemap_set", {Real(map), Real(0x7FFFF), Real(0), Real(0)});
    EXPECT_EQ(Number("tilemap_get", {Real(map), Real(0), Real(0)}), double(0x7FFFF));
    // A map without cells is corrupted, reported even with its line break.
    const double empty = f.Create(0, 0, f.tileset, 4, 0);
    // A 4 x 0 map has no cells. tilemap_set reports it with a trailing line break and tilemap_get
    // without one; the expected texts keep that difference.
    Number("tilemap_set", {Real(empty), Real(1), Real(0), Real(0)});
    EXPECT_EQ(f.LastError(), "tilemap_set() - tilemap element corrupted\n");
    Number("tilemap_get", {Real(empty), Real(0), Real(0)});
    EXPECT_EQ(f.LastError(), "tilemap_get() - tilemap element corrupted");
}

// A point is turned into a cell by taking off the positions of the map and its layer and dividing
// by the tile size. The cases sit on both sides of the cell borders and of the map's four edges.
TEST(LayerElements, PixelBuiltinsFindTheCellUnderAPointInSinglePrecision) {
    Maps f;
    const double map = f.Create(100, 0, f.tileset, 4, 2);  // at x 100 on a layer at x 20: columns from 120
    // One marked cell, at column 1 and row 1, lets the table tell a hit on the right cell from an
    // empty one.
    Number("tilemap_set", {Real(map), Real(5), Real(1), Real(1)});
    // With columns starting at 120 and 16 wide, x 136 gives (136 - 120) / 16 = 1, and 184 gives 4,
    // one past the last column. At 119.9 the quotient is slightly negative and plain truncation
    // would make it column 0, so the result must be -1 instead. For y, 20 falls in row 1 and 32 is
    // past the last row.
    struct Case {
        double x, y;
        double column, row, cell;
    } cases[] = {
        {119.9, 20, -1, -1, -1}, {120, 20, 0, 1, 0}, {135.99, 20, 0, 1, 0}, {136, 20, 1, 1, 5},
        {183.99, 31.99, 3, 1, 0}, {184, 20, -1, -1, -1}, {130, -0.01, -1, -1, -1}, {130, 32, -1, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        // Both coordinates decide each answer: when only y is off the map, the column is -1 as
        // well.
        EXPECT_EQ(Number("tilemap_get_cell_x_at_pixel", {Real(map), Real(k.x), Real(k.y)}), k.column);
        EXPECT_EQ(Number("tilemap_get_cell_y_at_pixel", {Real(map), Real(k.x), Real(k.y)}), k.row);
        EXPECT_EQ(Number("tilemap_get_at_pixel", {Real(map), Real(k.x), Real(k.y)}), k.cell);
    }
    // (183 - 120) / 16 is 3.9375, so the write lands in column 3, which tilemap_get confirms by
    // cell.
    Number("tilemap_set_at_pixel", {Real(map), Real(3), Real(183), Real(0)});
    EXPECT_EQ(Number("tilemap_get", {Real(map), Real(3), Real(0)}), 3);
    Number("tilemap_set_at_pixel", {Real(map), Real(4), Real(119.9), Real(0)});
    EXPECT_EQ(f.DebugText(), "") << "a point off the map writes nothing and says nothing";
    // The point is on the map this time, so the tile index is checked: 8 is refused with a log
    // line, and the cell stays 0.
    Number("tilemap_set_at_pixel", {Real(map), Real(8), Real(120), Real(0)});
    EXPECT_EQ(f.DebugText(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
    EXPECT_EQ(Number("tilemap_get", {Real(map), Real(0), Real(0)}), 0);

    // Without its tile set: reported, and set_at_pixel's text keeps its line break.
    Number("tilemap_tileset", {Real(map), Real(55)});
    // Without a tile set there is no tile size to divide by. tilemap_get_cell_y_at_pixel has to
    // report this as well, though its text has no line break.
    Number("tilemap_set_at_pixel", {Real(map), Real(1), Real(120), Real(0)});
    EXPECT_EQ(f.LastError(), "tilemap_set_at_pixel() - could not find tileset for this map\n");
    Number("tilemap_get_cell_y_at_pixel", {Real(map), Real(120), Real(0)});
    EXPECT_EQ(f.LastError(), "tilemap_get_cell_y_at_pixel() - could not find tileset for this map");
    // On a 0 x 0 map no point can hit a cell, yet this is reported as corruption and not passed
    // over like a point off the map.
    const double empty = f.Create(0, 0, f.tileset, 0, 0);
    Number("tilemap_set_at_pixel", {Real(empty), Real(1), Real(0), Real(0)});
    EXPECT_EQ(f.LastError(), "tilemap_set_at_pixel() - tilemap element corrupted\n");
}

// These builtins work on plain numbers and touch no map. The low 19 bits hold the tile index;
// 0x10000000 is mirror, 0x20000000 flip and 0x40000000 rotate.
TEST(LayerElements, TileDataWordsPackAndUnpack) {
    Builtins f;
    const double flipped = Number("tile_set_flip", {Real(0), Real(1)});
    EXPECT_EQ(flipped, double(0x20000000));
    // Setting the index has to keep the flip bit that is already in the word, giving 0x20000005.
    const double word = Number("tile_set_index", {Real(flipped), Real(5)});
    EXPECT_EQ(word, double(0x20000005));
    const double top = -2147483648.0;  // bit 31
    // A flag is set above 0.5: 0.51 sets mirror and 0.5 clears it. "Empty" means index 0, so
    // 0x20000000 is empty although it is flipped, and tile_set_empty clears the index but keeps
    // the flag. The index 0x80001 needs 20 bits, so its top bit lands outside the index part.
    // Results come back signed, unlike those of tilemap_get.
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"tile_get_flip", {word}, 1},
        {"tile_get_index", {word}, 5},
        {"tile_get_empty", {word}, 0},
        {"tile_get_mirror", {word}, 0},
        {"tile_get_rotate", {word}, 0},
        {"tile_set_empty", {word}, double(0x20000000)},
        {"tile_get_empty", {double(0x20000000)}, 1},
        {"tile_set_mirror", {5, 0.51}, double(0x10000005)},
        {"tile_set_mirror", {double(0x10000005), 0.5}, 5},
        {"tile_get_mirror", {double(0x10000005)}, 1},
        {"tile_set_rotate", {top, 1}, -1073741824.0},  // 0xC0000000 read signed
        {"tile_get_rotate", {double(0x40000000)}, 1},
        {"tile_set_index", {double(0x20000005), double(0x80001)}, double(0x20080001)},  // the index is not masked
        {"tile_get_index", {top + 0x7FFFF}, double(0x7FFFF)},
        {"tile_set_flip", {top, 0}, top},
    };
    for (const Case& k : cases) {
        std::vector<RValue> args;
        for (double a : k.args) args.push_back(Real(a));
        EXPECT_EQ(Number(k.name, std::move(args)), k.want) << k.name;
    }
    // The getters call themselves tilemap_tile_get_... in their error text, which differs from the
    // names they are registered under; tile_set_rotate uses its own name.
    const char* const getters[][2] = {
        {"tile_get_empty", "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_index", "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_flip", "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_mirror", "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_rotate", "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"tile_set_rotate", "tile_set_rotate() - wrong number of arguments"},
    };
    // With no arguments the answer is -1, tile_get_empty and the flag getters included, so it
    // differs from their ordinary 0 and 1.
    for (const auto& g : getters) {
        EXPECT_EQ(Number(g[0], {}), -1) << g[0];
        EXPECT_EQ(f.LastError(), g[1]);
    }
}

// Follows a tile element from creation through its getters, setters and region to the two forms of
// the existence check.
TEST(LayerElements, TileElementsFieldsRegionAndExistence) {
    Builtins f;
    const double layer = NewLayer();
    // One argument short of the eight needed. The count is checked before anything is made, so the
    // layer stays empty.
    EXPECT_EQ(Number("layer_tile_create", {Real(layer), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}), -1);
    EXPECT_EQ(f.LastError(), "layer_tile_create() - wrong number of arguments");
    EXPECT_EQ(M::FindLayerById(f.room, int32_t(layer))->elements.count, 0) << "nothing made";
    // After the layer come x, y and the sprite, then the region as left, top, width and height.
    // The values differ from one another so that two swapped fields would show.
    const double tile = Number("layer_tile_create", {Real(layer), Real(1.5), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7)});
    struct Case {
        const char* getter;
        double want;
    } cases[] = {{"layer_tile_get_sprite", 3}, {"layer_tile_get_x", 1.5},  {"layer_tile_get_y", 2},
                 {"layer_tile_get_xscale", 1}, {"layer_tile_get_yscale", 1}, {"layer_tile_get_alpha", 1},
                 {"layer_tile_get_visible", 1}, {"layer_tile_get_blend", 4294967295.0}};
    for (const Case& k : cases) EXPECT_EQ(Number(k.getter, {Real(tile)}), k.want) << k.getter;
    std::vector<double> region;
    {
        // The row below is a reference into the result's own array, so the numbers are copied to
        // region while out is still in scope.
        Held out;
        CallInto(out, "layer_tile_get_region", {Real(tile)});
        ASSERT_EQ(out.kind(), uint32_t(VALUE_ARRAY));
        const RefCountedArrayRow& row = out.v.pRefArray->rows[0];
        for (int32_t i = 0; i < row.length; ++i) region.push_back(row.elements[i].val);
    }
    EXPECT_EQ(region, (std::vector<double>{4, 5, 6, 7}));
    // A missing element gives the real number -1 instead of an array, so a caller has to look at
    // the kind of the result before indexing it.
    EXPECT_EQ(Number("layer_tile_get_region", {Real(9999)}), -1) << "not an array";

    // Visible unless exactly 0; the blend truncated, its low 32 bits kept.
    struct Set {
        const char* setter;
        double value;
        const char* getter;
        double want;
    } sets[] = {
        {"layer_tile_visible", 0, "layer_tile_get_visible", 0},   {"layer_tile_visible", 0.25, "layer_tile_get_visible", 1},
        {"layer_tile_blend", 255.9, "layer_tile_get_blend", 255}, {"layer_tile_blend", -1, "layer_tile_get_blend", 4294967295.0},
        {"layer_tile_blend", 16777217, "layer_tile_get_blend", 16777216},  // read in single precision first
        {"layer_tile_change", 9, "layer_tile_get_sprite", 9},     {"layer_tile_xscale", -2, "layer_tile_get_xscale", -2},
    };
    // The setters answer -1 even when they succeed, so only the getter shows whether the value
    // arrived. 16777217 is 2^24 + 1, which a float can't hold, so it is rounded to 16777216 before
    // the conversion to an integer.
    for (const Set& s : sets) {
        EXPECT_EQ(Number(s.setter, {Real(tile), Real(s.value)}), -1) << s.setter;
        EXPECT_EQ(Number(s.getter, {Real(tile)}), s.want) << s.setter << " " << s.value;
    }
    Number("layer_tile_region", {Real(tile), Real(0), Real(1), Real(2), Real(3)});
    EXPECT_EQ(M::FindElement(f.room, int32_t(tile)) != nullptr, true);
    // The cast is not checked at run time; it holds because this id came from layer_tile_create.
    // The fields are read directly to show which one each argument of layer_tile_region ends up
    // in.
    const auto* t = static_cast<CLayerTileElement*>(M::FindElement(f.room, int32_t(tile)));
    EXPECT_EQ((std::vector<int32_t>{t->sourceLeft, t->sourceTop, t->width, t->height}), (std::vector<int32_t>{0, 1, 2, 3}));

    // Count errors name the builtin inside double quotes.
    EXPECT_EQ(Number("layer_tile_get_visible", {}), 0);
    // The quotes are part of the reported text, and they go around the name only, not the
    // parentheses.
    EXPECT_EQ(f.LastError(), "\"layer_tile_get_visible\"() - wrong number of arguments");
    Number("layer_tile_change", {Real(tile)});
    EXPECT_EQ(f.LastError(), "\"layer_tile_change\"() - wrong number of arguments");

    // Existence: any element of the room by id alone, only a tile element with its layer.
    const double sprite = Number("layer_sprite_create", {Real(layer), Real(0), Real(0), Real(0)});
    // With the id alone, a sprite element counts as existing. With a layer in front the kind is
    // checked too, so the same sprite gives 0 and only the tile gives 1.
    EXPECT_EQ(Number("layer_tile_exists", {Real(sprite)}), 1);
    EXPECT_EQ(Number("layer_tile_exists", {Real(layer), Real(sprite)}), 0);
    EXPECT_EQ(Number("layer_tile_exists", {Real(layer), Real(tile)}), 1);
    // With no arguments the answer is 0, the same as for an element that doesn't exist; the
    // reported error is what tells them apart.
    EXPECT_EQ(Number("layer_tile_exists", {}), 0);
    EXPECT_EQ(f.LastError(), "layer_tile_exists() - takes one or two parameters");
}

}  // namespace
}  // namespace layertest
