// The tile element builtins: single rectangles of a background placed on
// layers, made, tested, changed, read and destroyed.
#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/graphics/script_arrays.h"
#include "runner/room/game_builtins.h"
#include "runner/room/layer_builtin_support.h"
#include "runner/room/layer_element_fields.h"
#include "runner/room/layer_model.h"

namespace {

using M = CLayerManager;
using namespace layerb;

// The layer is looked up before a tile record is taken from the pool, so the early exit for an
// unknown layer has no record to give back.
QB_GAME_BUILTIN(F_LayerTileCreate) {
    if (!Begin(result, -1, argc, 8, "layer_tile_create() - wrong number of arguments")) return;
    CRoom* room = WorkingRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return Say("layer_tile_create() - could not find specified layer in current room\n");
    CLayerTileElement* e = M::GetNewTileElement();
    e->x = ZZGF(args, 1);
    e->y = ZZGF(args, 2);
    e->background = ZZGI32(args, 3);
    e->sourceLeft = ZZGI32(args, 4);
    e->sourceTop = ZZGI32(args, 5);
    e->width = ZZGI32(args, 6);
    e->height = ZZGI32(args, 7);
    // A tile record from the pool starts with visible false, so a new tile needs this line to be
    // shown. The scale, blend and alpha written below equal the record's defaults.
    e->visible = true;
    e->xscale = e->yscale = 1;
    e->blend = 0xFFFFFFFF;
    e->alpha = 1;
    RValue_SetReal(result, AddElement(room, layer, e));
}

// With one argument any element of the working room counts; with a layer, only a tile element on it.
QB_GAME_BUILTIN(F_LayerTileExists) {
    // The answer starts at 0, so a wrong argument count, a missing room and a failed search all
    // leave 0 without setting it again. The count is tested here by hand because two different
    // counts are accepted.
    RValue_SetReal(result, 0);
    if (argc < 1 || argc > 2) return Say("layer_tile_exists() - takes one or two parameters");
    CRoom* room = WorkingRoom();
    if (argc == 1) {
        if (room && M::FindElement(room, ZZGI32(args, 0))) RValue_SetReal(result, 1);
        return;
    }
    // With two arguments the first is the layer and the element id moves to the second place.
    CLayerElement* e = M::FindElementInLayer(LayerArg(room, args, 0), ZZGI32(args, 1));
    // One layer's list mixes element kinds under one id numbering, so a matching id alone does not
    // prove that the element is a tile.
    if (e && e->kind == kLayerElementTile) RValue_SetReal(result, 1);
}

QB_GAME_BUILTIN(F_LayerTileDestroy) {
    if (Begin(result, -1, argc, 1, "layer_tile_destroy() - wrong number of arguments")) DestroyElement(args);
}

// Changes only the source corner and the size, the same four fields the create call fills from its
// arguments 4 to 7. Position, scale and blend stay as they were.
QB_GAME_BUILTIN(F_LayerTileRegion) {
    if (!Begin(result, -1, argc, 5, "layer_tile_region() - wrong number of arguments")) return;
    CLayerTileElement* t = TileKind::Of(Element0(args));
    if (!t) return;
    t->sourceLeft = ZZGI32(args, 1);
    t->sourceTop = ZZGI32(args, 2);
    t->width = ZZGI32(args, 3);
    t->height = ZZGI32(args, 4);
}

// The array holds left, top, width and height in the order layer_tile_region takes them after the
// element id, so a region read here can be passed back unchanged.
QB_GAME_BUILTIN(F_LayerTileGetRegion) {
    if (!Begin(result, -1, argc, 1, "layer_tile_get_region() - wrong number of arguments")) return;
    const CLayerTileElement* t = TileKind::Of(Element0(args));
    if (!t) return;
    const double region[4] = {double(t->sourceLeft), double(t->sourceTop), double(t->width), double(t->height)};
    RValue_SetRealArray(result, region, 4);
}

using T = TileKind;
using LT = CLayerTileElement;
constexpr bool kQuoted = true;

}  // namespace

void Layer_RegisterTileFunctions() {
    // In the handwritten rows the number is the argument count the function tests, except that
    // layer_tile_exists lists 2 and also takes 1. The other rows form set and get pairs bound to
    // one member each, so layer_tile_change and layer_tile_get_sprite share the background field.
    static constexpr Row rows[] = {
        {"layer_tile_create", F_LayerTileCreate, 8},
        {"layer_tile_exists", F_LayerTileExists, 2},
        {"layer_tile_destroy", F_LayerTileDestroy, 1},
        {"layer_tile_region", F_LayerTileRegion, 5},
        {"layer_tile_get_region", F_LayerTileGetRegion, 1},
        SetRow<T, &LT::background, Read::I, "layer_tile_change", kQuoted>(),
        GetRow<T, &LT::background, Show::Real, -1.0, "layer_tile_get_sprite", kQuoted>(),
        SetRow<T, &LT::xscale, Read::F, "layer_tile_xscale", kQuoted>(),
        GetRow<T, &LT::xscale, Show::Real, 1.0, "layer_tile_get_xscale", kQuoted>(),
        SetRow<T, &LT::yscale, Read::F, "layer_tile_yscale", kQuoted>(),
        GetRow<T, &LT::yscale, Show::Real, 1.0, "layer_tile_get_yscale", kQuoted>(),
        SetRow<T, &LT::blend, Read::FLow32, "layer_tile_blend", kQuoted>(),
        GetRow<T, &LT::blend, Show::Unsigned, 0.0, "layer_tile_get_blend", kQuoted>(),
        SetRow<T, &LT::alpha, Read::F, "layer_tile_alpha", kQuoted>(),
        GetRow<T, &LT::alpha, Show::Real, 0.0, "layer_tile_get_alpha", kQuoted>(),
        SetRow<T, &LT::x, Read::F, "layer_tile_x", kQuoted>(),
        GetRow<T, &LT::x, Show::Real, 0.0, "layer_tile_get_x", kQuoted>(),
        SetRow<T, &LT::y, Read::F, "layer_tile_y", kQuoted>(),
        GetRow<T, &LT::y, Show::Real, 0.0, "layer_tile_get_y", kQuoted>(),
        SetRow<T, &LT::visible, Read::FNotZero, "layer_tile_visible", kQuoted>(),
        GetRow<T, &LT::visible, Show::Bool, 0.0, "layer_tile_get_visible", kQuoted>(),
    };
    AddRows(rows);
}
