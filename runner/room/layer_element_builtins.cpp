// The background and sprite element builtins: make, find, change, read and
// destroy the backgrounds and sprites that lie on layers.
#include "runner/core/argument_getters.h"
#include "runner/core/value.h"
#include "runner/room/game_builtins.h"
#include "runner/room/layer_builtin_support.h"
#include "runner/room/layer_element_fields.h"
#include "runner/room/layer_model.h"

namespace {

using M = CLayerManager;
using namespace layerb;

// Creates one background element on the given layer. The layer is looked up before anything is
// taken from the pool, so a call with an unknown layer returns without holding a record. On
// success the result becomes the number AddElement returns for the new element.
QB_GAME_BUILTIN(F_LayerBackgroundCreate) {
    if (!Begin(result, -1, argc, 2, "layer_background_create() - wrong number of arguments")) return;
    CRoom* room = WorkingRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return;
    CLayerBackgroundElement* e = M::GetNewBackgroundElement();
    // The background's fields live in a heap record apart from the pooled element. The element
    // owns it: GiveElement deletes it when the element returns to its pool, so it must come from
    // new and belong to one element alone. The blend set here reads back as -1 through
    // layer_background_get_blend, which shows the field as a signed 32-bit number.
    e->background = new CLayerBackground{.visible = true,
                                         .foreground = false,
                                         .sprite = ZZGI32(args, 1),
                                         .htiled = false,
                                         .vtiled = false,
                                         .xscale = 1,
                                         .yscale = 1,
                                         .blend = 0xFFFFFFFF,
                                         .alpha = 1,
                                         .imageIndex = 0,
                                         .imageSpeed = 1};
    RValue_SetReal(result, AddElement(room, layer, e));
}

QB_GAME_BUILTIN(F_LayerSpriteCreate) {
    if (!Begin(result, -1, argc, 4, "layer_sprite_create() - wrong number of arguments")) return;
    CRoom* room = WorkingRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // A layer that is not found is reported with a message here, whereas layer_background_create
    // returns silently.
    if (!layer) return Say("layer_sprite_create() - could not find specified layer in current room\n");
    CLayerSpriteElement* e = M::GetNewSpriteElement();
    // Position and sprite are set before AddElement, so the element is complete by the time it
    // joins the layer.
    e->x = ZZGF(args, 1);
    e->y = ZZGF(args, 2);
    e->sprite = ZZGI32(args, 3);
    RValue_SetReal(result, AddElement(room, layer, e));
}

// Finds the background by name: it looks for the element that bears the layer's own name, ignoring
// ASCII case.
QB_GAME_BUILTIN(F_LayerBackgroundGetId) {
    if (!Begin(result, -1, argc, 1, "layer_background_get_id() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, nullptr);
    // A layer may have no name, as those from CreateAutomaticLayer do, and then there is nothing
    // to search for.
    if (!layer || !layer->name) return;
    CLayerElement* e = M::FindElementByName(layer, layer->name);
    if (e && e->kind == kLayerElementBackground) RValue_SetReal(result, e->id);
}

QB_GAME_BUILTIN(F_LayerSpriteGetId) {
    if (!Begin(result, -1, argc, 2, "layer_sprite_get_id() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, nullptr);
    if (!layer) return;
    CLayerElement* e = M::FindElementByName(layer, ZZGS(args, 1));
    // The kind is tested after the name search, which stops at the first match. If a tile named
    // "a" comes before a sprite named "a" on the layer, no id is given.
    if (e && e->kind == kLayerElementSprite) RValue_SetReal(result, e->id);
}

// 1 when the layer's list holds an element of that id and kind.
void Exists(RValue* result, int argc, RValue* args, int32_t kind, const char* message) {
    if (!Begin(result, 0, argc, 2, message)) return;
    // The search covers the given layer alone, so an id that lives on another layer counts as
    // absent. FindElementInLayer accepts a null layer, so an unknown layer also gives no element.
    CLayerElement* e = M::FindElementInLayer(Layer0(args, nullptr), ZZGI32(args, 1));
    if (e && e->kind == kind) RValue_SetReal(result, 1);
}
QB_GAME_BUILTIN(F_LayerBackgroundExists) {
    Exists(result, argc, args, kLayerElementBackground, "layer_background_exists() - wrong number of arguments");
}
QB_GAME_BUILTIN(F_LayerSpriteExists) {
    Exists(result, argc, args, kLayerElementSprite, "layer_sprite_exists() - wrong number of arguments");
}

// DestroyElement is handed the arguments but no kind, so this builtin and layer_sprite_destroy
// differ just in their count message.
QB_GAME_BUILTIN(F_LayerBackgroundDestroy) {
    if (Begin(result, -1, argc, 1, "layer_background_destroy() - wrong number of arguments")) DestroyElement(args);
}
QB_GAME_BUILTIN(F_LayerSpriteDestroy) {
    if (Begin(result, -1, argc, 1, "layer_sprite_destroy() - wrong number of arguments")) DestroyElement(args);
}

using B = BackgroundKind;
using S = SpriteKind;
using LB = CLayerBackground;
using LS = CLayerSpriteElement;

}  // namespace

// Registers the hand-written builtins together with the field accessors. Each SetRow or GetRow
// stamps out its own Setter or Getter for one field, so a new field needs rows here and no new
// function. The number in a GetRow is what the script gets when the element is missing or of
// another kind: layer_sprite_get_xscale then gives 1, layer_sprite_get_sprite gives -1. Setters
// leave -1 as their result even when they succeed.
void Layer_RegisterBackgroundSpriteFunctions() {
    // Static storage keeps the rows in place after this function returns. The order of the rows
    // within one element kind carries no meaning for the accessors, since each is bound to its
    // field at compile time.
    static constexpr Row rows[] = {
        {"layer_background_create", F_LayerBackgroundCreate, 2},
        {"layer_background_get_id", F_LayerBackgroundGetId, 1},
        {"layer_background_exists", F_LayerBackgroundExists, 2},
        {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
        SetRow<B, &LB::visible, Read::B, "layer_background_visible">(),
        GetRow<B, &LB::visible, Show::Bool, 1.0, "layer_background_get_visible">(),
        SetRow<B, &LB::sprite, Read::I, "layer_background_change">(),
        GetRow<B, &LB::sprite, Show::Real, -1.0, "layer_background_get_sprite">(),
        SetRow<B, &LB::htiled, Read::B, "layer_background_htiled">(),
        GetRow<B, &LB::htiled, Show::Bool, 0.0, "layer_background_get_htiled">(),
        SetRow<B, &LB::vtiled, Read::B, "layer_background_vtiled">(),
        GetRow<B, &LB::vtiled, Show::Bool, 0.0, "layer_background_get_vtiled">(),
        SetRow<B, &LB::xscale, Read::F, "layer_background_xscale">(),
        GetRow<B, &LB::xscale, Show::Real, 1.0, "layer_background_get_xscale">(),
        SetRow<B, &LB::yscale, Read::F, "layer_background_yscale">(),
        GetRow<B, &LB::yscale, Show::Real, 1.0, "layer_background_get_yscale">(),
        SetRow<B, &LB::blend, Read::I, "layer_background_blend">(),
        GetRow<B, &LB::blend, Show::Signed, 0.0, "layer_background_get_blend">(),
        SetRow<B, &LB::alpha, Read::F, "layer_background_alpha">(),
        GetRow<B, &LB::alpha, Show::Real, 0.0, "layer_background_get_alpha">(),
        SetRow<B, &LB::imageIndex, Read::F, "layer_background_index">(),
        GetRow<B, &LB::imageIndex, Show::Real, -1.0, "layer_background_get_index">(),
        SetRow<B, &LB::imageSpeed, Read::F, "layer_background_speed">(),
        GetRow<B, &LB::imageSpeed, Show::Real, 0.0, "layer_background_get_speed">(),

        {"layer_sprite_create", F_LayerSpriteCreate, 4},
        {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
        {"layer_sprite_exists", F_LayerSpriteExists, 2},
        {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
        SetRow<S, &LS::sprite, Read::I, "layer_sprite_change">(),
        GetRow<S, &LS::sprite, Show::Real, -1.0, "layer_sprite_get_sprite">(),
        SetRow<S, &LS::imageIndex, Read::F, "layer_sprite_index">(),
        GetRow<S, &LS::imageIndex, Show::Real, -1.0, "layer_sprite_get_index">(),
        SetRow<S, &LS::imageSpeed, Read::F, "layer_sprite_speed">(),
        GetRow<S, &LS::imageSpeed, Show::Real, 0.0, "layer_sprite_get_speed">(),
        SetRow<S, &LS::xscale, Read::F, "layer_sprite_xscale">(),
        GetRow<S, &LS::xscale, Show::Real, 1.0, "layer_sprite_get_xscale">(),
        SetRow<S, &LS::yscale, Read::F, "layer_sprite_yscale">(),
        GetRow<S, &LS::yscale, Show::Real, 1.0, "layer_sprite_get_yscale">(),
        SetRow<S, &LS::angle, Read::F, "layer_sprite_angle">(),
        GetRow<S, &LS::angle, Show::Real, 0.0, "layer_sprite_get_angle">(),
        SetRow<S, &LS::blend, Read::I, "layer_sprite_blend">(),
        GetRow<S, &LS::blend, Show::Unsigned, 0.0, "layer_sprite_get_blend">(),
        SetRow<S, &LS::alpha, Read::F, "layer_sprite_alpha">(),
        GetRow<S, &LS::alpha, Show::Real, 0.0, "layer_sprite_get_alpha">(),
        SetRow<S, &LS::x, Read::F, "layer_sprite_x">(),
        GetRow<S, &LS::x, Show::Real, 0.0, "layer_sprite_get_x">(),
        SetRow<S, &LS::y, Read::F, "layer_sprite_y">(),
        GetRow<S, &LS::y, Show::Real, 0.0, "layer_sprite_get_y">(),
    };
    AddRows(rows);
}
