// The layer builtins: find, create, change and destroy layers, put instances
// on them, choose the room they work on and force one draw depth.
//
// Each builtin sets its first result, checks its argument count (a wrong
// count is a non-fatal report) and works on the target room's template when
// one is chosen and exists, else on the current room. Messages ending in a
// line break are debug-console lines, not errors.
#include <string>
#include <type_traits>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/script_arrays.h"
#include "runner/object/instance.h"
#include "runner/room/game_builtins.h"
#include "runner/room/layer_builtin_support.h"
#include "runner/room/layer_element_fields.h"
#include "runner/room/layer_model.h"
#include "runner/room/room.h"
#include "runner/room/room_services.h"
#include "runner/room/room_table.h"
#include "runner/room/instance_changes.h"
#include "runner/room/live_rooms.h"

namespace layerb {

// Worked out afresh on each call, so a change of target room takes effect with the next builtin. A
// target of -1 means none is chosen; an index whose room is gone, or whose template is null, falls
// back to the current room without a message.
CRoom* WorkingRoom() {
    const int32_t target = Layer_State().targetRoom;
    CRoom* chosen = target != -1 && Room_Exists(target) ? Room_Template(target) : nullptr;
    return chosen ? chosen : Room_Current();
}

void Say(const char* message) {
    // The length is tested before the last character is read, so an empty message goes to the
    // error report instead of reading before the string.
    const size_t n = std::char_traits<char>::length(message);
    // The message is passed as an argument to "%s", so a percent sign in it is printed as it
    // stands.
    if (n && message[n - 1] == '\n') dbg_csol->Output("%s", message);
    else Error_Report(message, false);
}

// The result is set before the count is tested, so a builtin that returns early, here or at a
// later check, still hands back its failure value. Callers overwrite it only on success.
bool Begin(RValue* result, double first, int argc, int want, const char* message) {
    RValue_SetReal(result, first);
    if (argc == want) return true;
    Say(message);
    return false;
}

// The kind of the value decides, not its content: the string "5" looks for a layer named 5, the
// number 5 for the layer with that id.
CLayer* LayerArg(CRoom* room, RValue* args, int n) {
    if (RValue_Kind(&args[n]) == VALUE_STRING) return CLayerManager::FindLayerByName(room, ZZGS(args, n));
    return CLayerManager::FindLayerById(room, ZZGI32(args, n));
}

// Passing null for the message makes a miss silent, which the existence test and the plain field
// accessors rely on.
CLayer* Layer0(RValue* args, const char* missing) {
    CLayer* layer = LayerArg(WorkingRoom(), args, 0);
    if (!layer && missing) Say(missing);
    return layer;
}

// The kind test is what lets a caller cast the element down to the class of that kind. An element
// of another kind looks the same to the caller as a missing one.
CLayerElement* ElementOfKind(RValue* args, int32_t kind) {
    CLayerElement* e = CLayerManager::FindElement(WorkingRoom(), ZZGI32(args, 0));
    return e && e->kind == kind ? e : nullptr;
}

// The last argument is true only when the room is the very object now running; an element added to
// another room's template is stored without being built.
int32_t AddElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    return CLayerManager::AddElementToLayer(room, layer, element, room == Room_Current());
}

void DestroyElement(RValue* args) { CLayerManager::RemoveElement(WorkingRoom(), ZZGI32(args, 0), true); }

void AddRows(const Row* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) Function_Add(rows[i].name, rows[i].function, rows[i].count, true);
}

}  // namespace layerb

namespace {

using M = CLayerManager;
using namespace layerb;

// The argument is read as a name only, unlike the builtins that go through LayerArg. An unknown
// name keeps the -1 and prints nothing.
QB_GAME_BUILTIN(F_LayerGetId) {
    if (!Begin(result, -1, argc, 1, "layer_get_id() - wrong number of arguments")) return;
    if (CLayer* l = M::FindLayerByName(WorkingRoom(), ZZGS(args, 0))) RValue_SetReal(result, l->id);
}

QB_GAME_BUILTIN(F_LayerGetDepth) {
    if (!Begin(result, -1, argc, 1, "layer_get_depth() - wrong number of arguments")) return;
    if (CLayer* l = Layer0(args, "layer_get_depth() - layer not found in current room\n")) RValue_SetReal(result, l->depth);
}

// Begin isn't used because it accepts a single count, and here the name is optional. With one
// argument the layer is created with a null name; arguments past the second are ignored.
QB_GAME_BUILTIN(F_LayerCreate) {
    RValue_SetReal(result, -1);
    if (argc < 1) return Say("layer_create() - must have at least 1 argument");
    const int32_t depth = ZZGI32(args, 0);
    const char* name = argc >= 2 ? ZZGS(args, 1) : nullptr;
    CLayer* l = M::CreateLayer(WorkingRoom(), depth, name);
    if (!l) return Say("layer_create() - can't create layer");
    RValue_SetReal(result, l->id);
}

QB_GAME_BUILTIN(F_LayerDestroy) {
    if (!Begin(result, -1, argc, 1, "layer_destroy() - wrong number of arguments")) return;
    // The id is taken from the layer found, so the argument may be a name as well as an id.
    if (CLayer* l = Layer0(args, "layer_destroy() - layer not found in current room\n")) M::DestroyLayer(WorkingRoom(), l->id);
}

// The result stays -1 on success too, so a script can't tell from it whether the instance was
// added.
QB_GAME_BUILTIN(F_LayerAddInstance) {
    if (!Begin(result, -1, argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = WorkingRoom();
    CLayer* layer = Layer0(args, "layer_add_instance() - could not find specified layer in current room");
    if (!layer) return;
    const int32_t id = ZZGI32(args, 1);
    // The current room has live instances to attach; any other working room is a template, where
    // only the id can be recorded.
    if (room == Room_Current()) {
        CInstance* inst = Instance_Lookup(id);
        if (!inst) return Say("layer_add_instance() - could not find specified instance");
        // Taken off its old layer first, so the instance doesn't end up on two layers at once.
        M::RemoveInstance(room, inst);
        M::AddInstanceElement(room, layer, inst);
        return;
    }
    // A template's layers name instances by id only.
    if (CLayer* old = M::FindLayerById(room, M::GetInstanceLayerId(room, id))) M::RemoveInstanceElementById(room, old, id);
    // Only the instance id and a new element id are filled in here, not the instance pointer. Code
    // that walks the elements has to expect a null pointer, as F_LayerDepth does.
    CLayerInstanceElement* e = M::GetNewInstanceElement();
    e->instanceId = id;
    e->id = M::TakeElementId();
    M::AppendElement(room, layer, e);
}

QB_GAME_BUILTIN(F_LayerRemoveInstance) {
    if (!Begin(result, -1, argc, 2, "layer_remove_instance() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, "layer_remove_instance() - could not find specified layer in current room");
    if (!layer) return;
    CInstance* inst = Instance_Lookup(ZZGI32(args, 1));
    if (!inst) return Say("layer_remove_instance() - could not find specified instance");
    // onLayer is tested before the layer id is compared, so an instance on no layer gets its own
    // message. This case and the next end in a line break and go to the console, while a missing
    // layer or instance is an error report.
    if (!inst->onLayer) return Say("layer_remove_instance() - instance not on any layer\n");
    if (inst->layer != layer->id) return Say("layer_remove_instance() - instance not on specified layer\n");
    M::RemoveInstanceElement(Room_Current(), layer, inst);
}

QB_GAME_BUILTIN(F_LayerHasInstance) {
    if (!Begin(result, -1, argc, 2, "layer_has_instance() - wrong number of arguments")) return;
    CLayer* layer = Layer0(args, "layer_has_instance() - could not find specified layer in current room\n");
    if (!layer) return;
    CInstance* inst = Instance_Lookup(ZZGI32(args, 1));
    if (!inst) return Say("layer_has_instance() - could not find specified instance\n");
    // Only a match gives 1. An instance on another layer, or on none, keeps the first result of
    // -1, not 0.
    if (inst->onLayer && inst->layer == layer->id) RValue_SetReal(result, 1);
}

QB_GAME_BUILTIN(F_LayerSetVisible) {
    if (!Begin(result, -1, argc, 2, "layer_set_visible() - wrong number of arguments")) return;
    if (CLayer* l = Layer0(args, "layer_set_visible() - could not find specified layer in current room\n")) l->visible = ZZGB(args, 1);
}

QB_GAME_BUILTIN(F_LayerGetVisible) {
    // The first result is 0, so a missing layer reads as hidden, with a console line to tell the
    // two apart.
    if (!Begin(result, 0, argc, 1, "layer_get_visible() - wrong number of arguments")) return;
    if (CLayer* l = Layer0(args, "layer_get_visible() - could not find specified layer in current room\n")) RValue_SetReal(result, l->visible ? 1 : 0);
}

// Null is passed for the message since a missing layer is an ordinary answer here, not a mistake
// to report.
QB_GAME_BUILTIN(F_LayerExists) {
    if (!Begin(result, 0, argc, 1, "layer_exists() - wrong number of arguments")) return;
    if (Layer0(args, nullptr)) RValue_SetReal(result, 1);
}

// The setters and getters of one layer field, silent for a missing layer.
template <auto Field>
void SetField(RValue* result, int argc, RValue* args, const char* message) {
    if (!Begin(result, -1, argc, 2, message)) return;
    CLayer* l = Layer0(args, nullptr);
    if (!l) return;
    using T = std::remove_reference_t<decltype(l->*Field)>;
    // The declared type of the field picks the argument reader at compile time. Everything that
    // isn't exactly float, a double included, would go through the integer reader, so a field of a
    // new type needs a branch of its own.
    if constexpr (std::is_same_v<T, float>) l->*Field = ZZGF(args, 1);
    else l->*Field = ZZGI32(args, 1);
}
// The caller's first value is also what a missing layer returns: the position and speed getters
// pass 0, the script and shader getters -1.
template <auto Field>
void GetField(RValue* result, int argc, RValue* args, double first, const char* message) {
    if (!Begin(result, first, argc, 1, message)) return;
    if (CLayer* l = Layer0(args, nullptr)) RValue_SetReal(result, double(l->*Field));
}

QB_GAME_BUILTIN(F_LayerX) { SetField<&CLayer::x>(result, argc, args, "layer_x() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerY) { SetField<&CLayer::y>(result, argc, args, "layer_y() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetX) { GetField<&CLayer::x>(result, argc, args, 0, "layer_get_x() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetY) { GetField<&CLayer::y>(result, argc, args, 0, "layer_get_y() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerHspeed) { SetField<&CLayer::hspeed>(result, argc, args, "layer_hspeed() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerVspeed) { SetField<&CLayer::vspeed>(result, argc, args, "layer_vspeed() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetHspeed) { GetField<&CLayer::hspeed>(result, argc, args, 0, "layer_get_hspeed() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetVspeed) { GetField<&CLayer::vspeed>(result, argc, args, 0, "layer_get_vspeed() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerScriptBegin) { SetField<&CLayer::beginScript>(result, argc, args, "layer_script_begin() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerScriptEnd) { SetField<&CLayer::endScript>(result, argc, args, "layer_script_end() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerShader) { SetField<&CLayer::shader>(result, argc, args, "layer_shader() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetScriptBegin) { GetField<&CLayer::beginScript>(result, argc, args, -1, "layer_get_script_begin() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetScriptEnd) { GetField<&CLayer::endScript>(result, argc, args, -1, "layer_get_script_end() - wrong number of arguments"); }
QB_GAME_BUILTIN(F_LayerGetShader) { GetField<&CLayer::shader>(result, argc, args, -1, "layer_get_shader() - wrong number of arguments"); }

// The target room is taken unchecked: an index naming no room leaves the builtins on the current room.
QB_GAME_BUILTIN(F_LayerSetTargetRoom) { Layer_State().targetRoom = ZZGI32(args, 0); }
// Gives back the stored index as it was set, even when it names no room and the builtins are in
// fact working on the current one.
QB_GAME_BUILTIN(F_LayerGetTargetRoom) { RValue_SetReal(result, Layer_State().targetRoom); }
// -1 is the value WorkingRoom reads as no target chosen.
QB_GAME_BUILTIN(F_LayerResetTargetRoom) { Layer_State().targetRoom = -1; }

// Layers marked automatic are left out, so the array can be shorter than the room's list. Without
// a room the result stays -1, while a room with nothing to list goes on to set an array of length
// 0.
QB_GAME_BUILTIN(F_LayerGetAll) {
    if (!Begin(result, -1, argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = WorkingRoom();
    if (!room) return;
    std::vector<double> ids;
    for (CLayer* l = room->m_layers.first; l; l = l->next)
        if (!l->automatic) ids.push_back(l->id);
    RValue_SetRealArray(result, ids.data(), int(ids.size()));
}

// Lists the elements of every kind, instances included, in the order of the layer's own list. With
// no working room it returns silently; only a missing layer is reported.
QB_GAME_BUILTIN(F_LayerGetAllElements) {
    if (!Begin(result, -1, argc, 1, "layer_get_all_elements() - takes one argument")) return;
    if (!WorkingRoom()) return;
    CLayer* l = Layer0(args, "layer_get_all_elements() - can't find specified layer\n");
    if (!l) return;
    std::vector<double> ids;
    for (CLayerElement* e = l->elements.first; e; e = e->next) ids.push_back(e->id);
    RValue_SetRealArray(result, ids.data(), int(ids.size()));
}

QB_GAME_BUILTIN(F_LayerGetName) {
    if (!Begin(result, -1, argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    if (!WorkingRoom()) return;
    // A layer without a name gives an empty string, whereas a missing layer leaves the number -1,
    // so the type of the result separates the two.
    if (CLayer* l = Layer0(args, nullptr)) RValue_SetString(result, l->name ? l->name : "");
}

QB_GAME_BUILTIN(F_LayerDepth) {
    if (!Begin(result, -1, argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = WorkingRoom();
    if (!room) return;
    CLayer* l = Layer0(args, "layer_depth() - can't find specified layer\n");
    const int32_t depth = ZZGI32(args, 1);
    // An unchanged depth stops here, which saves moving the layer and queueing its instances for
    // nothing.
    if (!l || l->depth == depth) return;
    M::SetLayerDepth(room, l, depth, false);
    // Instances carry a depth of their own, so each one on the layer must follow it. Moving a
    // layer from 100 to 50 sets their depth to 50 at once, but the room's lists catch up only when
    // UpdateActiveLists applies the queue.
    for (CLayerElement* e = l->elements.first; e; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        // An element can hold just an instance id, as those added to a template do; there is no
        // live instance to update then.
        if (!inst) continue;
        inst->depth = float(depth);
        Run_QueueDepthChange(inst);
    }
}

// The element of argument 0 in the working room, after the room check.
CLayerElement* Element0(RValue* args, const char* noRoom, const char* missing, CLayer** layer = nullptr) {
    CRoom* room = WorkingRoom();
    if (!room) {
        Say(noRoom);
        return nullptr;
    }
    // The layer argument is optional: F_LayerGetElementLayer passes one to learn the owner, the
    // other callers leave it null.
    CLayerElement* e = M::FindElement(room, ZZGI32(args, 0), layer);
    if (!e) Say(missing);
    return e;
}

QB_GAME_BUILTIN(F_LayerGetElementLayer) {
    if (!Begin(result, -1, argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CLayer* layer = nullptr;
    if (!Element0(args, "layer_get_element_layer() - room is invalid\n", "layer_get_element_layer() - can't find specified element\n", &layer)) return;
    // Finding the element doesn't by itself prove that an owner was filled in, so the pointer gets
    // its own check before its id is read.
    if (!layer) return Say("layer_get_element_layer() - element is not on a valid layer\n");
    RValue_SetReal(result, layer->id);
}

QB_GAME_BUILTIN(F_LayerGetElementType) {
    if (!Begin(result, -1, argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    if (CLayerElement* e = Element0(args, "layer_get_element_type() - room is invalid\n", "layer_get_element_type() - can't find specified element\n"))
        RValue_SetReal(result, e->kind);
}

QB_GAME_BUILTIN(F_LayerElementMove) {
    if (!Begin(result, -1, argc, 2, "layer_element_move() - takes two parameters")) return;
    CLayerElement* e = Element0(args, "layer_element_move() - room is invalid\n", "layer_element_move() - can't find specified element\n");
    if (!e) return;
    CRoom* room = WorkingRoom();
    // The target is read as an id only, so a layer name doesn't work here. It is looked up in the
    // same room as the element, which means a move can't cross rooms.
    CLayer* to = M::FindLayerById(room, ZZGI32(args, 1));
    if (!to) return Say("layer_element_move() - can't find target layer\n");
    M::MoveElement(room, e, to);
}

// Both values are stored whatever the switch says: after (false, 300) forcing is off, yet
// layer_get_forced_depth still returns 300. The result is not set here, unlike in most builtins
// above.
QB_GAME_BUILTIN(F_LayerForceDrawDepth) {
    if (argc != 2) return Say("layer_force_draw_depth() - takes two parameters");
    Layer_State().forcedDepthOn = ZZGB(args, 0);
    Layer_State().forcedDepth = ZZGI32(args, 1);
}
QB_GAME_BUILTIN(F_LayerIsDrawDepthForced) { RValue_SetReal(result, Layer_State().forcedDepthOn ? 1 : 0); }
QB_GAME_BUILTIN(F_LayerGetForcedDepth) { RValue_SetReal(result, Layer_State().forcedDepth); }

}  // namespace

void Layer_RegisterFunctions() {
    // The table is local, but its names are string literals and its functions static code, so the
    // pointers handed to Function_Add outlive it. The count for layer_create is the full 2,
    // although the builtin itself also accepts 1.
    const struct {
        const char* name;
        BuiltinFunction function;
        int count;
    } rows[] = {
        {"layer_get_id", F_LayerGetId, 1},
        {"layer_get_depth", F_LayerGetDepth, 1},
        {"layer_create", F_LayerCreate, 2},
        {"layer_destroy", F_LayerDestroy, 1},
        {"layer_add_instance", F_LayerAddInstance, 2},
        {"layer_remove_instance", F_LayerRemoveInstance, 2},
        {"layer_has_instance", F_LayerHasInstance, 2},
        {"layer_set_visible", F_LayerSetVisible, 2},
        {"layer_get_visible", F_LayerGetVisible, 1},
        {"layer_exists", F_LayerExists, 1},
        {"layer_x", F_LayerX, 2},
        {"layer_y", F_LayerY, 2},
        {"layer_get_x", F_LayerGetX, 1},
        {"layer_get_y", F_LayerGetY, 1},
        {"layer_hspeed", F_LayerHspeed, 2},
        {"layer_vspeed", F_LayerVspeed, 2},
        {"layer_get_hspeed", F_LayerGetHspeed, 1},
        {"layer_get_vspeed", F_LayerGetVspeed, 1},
        {"layer_script_begin", F_LayerScriptBegin, 2},
        {"layer_script_end", F_LayerScriptEnd, 2},
        {"layer_shader", F_LayerShader, 2},
        {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
        {"layer_get_script_end", F_LayerGetScriptEnd, 1},
        {"layer_get_shader", F_LayerGetShader, 1},
        {"layer_set_target_room", F_LayerSetTargetRoom, 1},
        {"layer_get_target_room", F_LayerGetTargetRoom, 0},
        {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
        {"layer_get_all", F_LayerGetAll, 0},
        {"layer_get_all_elements", F_LayerGetAllElements, 1},
        {"layer_get_name", F_LayerGetName, 1},
        {"layer_depth", F_LayerDepth, 2},
        {"layer_get_element_layer", F_LayerGetElementLayer, 1},
        {"layer_get_element_type", F_LayerGetElementType, 1},
        {"layer_element_move", F_LayerElementMove, 2},
        {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
        {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
        {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    };
    for (const auto& r : rows) Function_Add(r.name, r.function, r.count, true);
    // The element families register after the layer builtins, so a change in this sequence changes
    // the order in which the functions are added.
    Layer_RegisterBackgroundSpriteFunctions();
    Layer_RegisterTilemapFunctions();
    Layer_RegisterTileDataFunctions();
    Layer_RegisterTileFunctions();
}

namespace layerb {

// With quoted set, layer_x becomes "layer_x"() - wrong number of arguments, the quotes enclosing
// the name but not the brackets. The text has no line break at its end, so Say treats it as an
// error report.
std::string CountMessage(const char* name, bool quoted) {
    const std::string n = quoted ? "\"" + std::string(name) + "\"" : std::string(name);
    return n + "() - wrong number of arguments";
}

// The silent form of the lookup: it takes an element of any kind and prints nothing, leaving the
// null for a miss to the caller.
CLayerElement* Element0(RValue* args) { return CLayerManager::FindElement(WorkingRoom(), ZZGI32(args, 0)); }

}  // namespace layerb
