// The layer builtins as compiled code calls them: counts and messages,
// lookups by id or name, the target room, depth changes and element moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/layer_call.h"
#include "runner/room/room_table.h"

namespace layertest {
namespace {

using M = CLayerManager;

// Copies the numbers out of row 0 of the array a builtin returned, so that tests can compare them
// with a plain vector. The elements' val is read as it stands, which suits lists of ids and
// nothing else.
std::vector<double> Ids(const char* name, std::vector<RValue> args) {
    Held out;
    CallInto(out, name, std::move(args));
    std::vector<double> ids;
    // EXPECT only records the failure and runs on, and ASSERT can't be used in a function that
    // returns a value. The early return below therefore keeps pRefArray from being read out of a
    // result of another kind.
    EXPECT_EQ(out.kind(), uint32_t(VALUE_ARRAY)) << name;
    if (out.kind() != VALUE_ARRAY) return ids;
    const RefCountedArrayRow& row = out.v.pRefArray->rows[0];
    for (int32_t i = 0; i < row.length; ++i) ids.push_back(row.elements[i].val);
    return ids;
}

std::string Text(const char* name, std::vector<RValue> args) {
    Held out;
    CallInto(out, name, std::move(args));
    EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING)) << name;
    return out.text();
}

// Tells apart three outcomes: an error that is reported and echoed to the console, a line that is
// only logged, and silence. The same missing layer is reported by layer_add_instance but only
// logged by layer_has_instance.
TEST(LayerBuiltins, CountErrorsAreReportedAndBreakLinesOnlyLogged) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double first;
        const char* error;    // "" when none
        const char* console;  // what the debug console gets
    };
    // A reported error reaches the console with "ERROR!!! :: " in front and a line break behind,
    // while the stored text has neither. A logged line brings its own break. The numeric answers
    // differ too: layer_get_visible and layer_get_x give 0 here, the others -1.
    Case cases[] = {
        {"layer_get_depth", {}, -1, "layer_get_depth() - wrong number of arguments", "ERROR!!! :: layer_get_depth() - wrong number of arguments\n"},
        {"layer_get_depth", {Str("none")}, -1, "", "layer_get_depth() - layer not found in current room\n"},
        {"layer_create", {}, -1, "layer_create() - must have at least 1 argument", "ERROR!!! :: layer_create() - must have at least 1 argument\n"},
        {"layer_get_visible", {Real(1), Real(2)}, 0, "layer_get_visible() - wrong number of arguments", "ERROR!!! :: layer_get_visible() - wrong number of arguments\n"},
        {"layer_get_all", {Real(1)}, -1, "layer_get_all() - doesn't take any arguments", "ERROR!!! :: layer_get_all() - doesn't take any arguments\n"},
        {"layer_has_instance", {Real(12345), Real(0)}, -1, "", "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_add_instance", {Real(12345), Real(0)}, -1, "layer_add_instance() - could not find specified layer in current room",
         "ERROR!!! :: layer_add_instance() - could not find specified layer in current room\n"},
        {"layer_get_x", {Real(12345)}, 0, "", ""},
        {"layer_get_script_begin", {Str("none")}, -1, "", ""},
        {"layer_element_move", {Real(9999), Real(0)}, -1, "", "layer_element_move() - can't find specified element\n"},
    };
    for (Case& k : cases) {
        // A fresh fixture per case clears the error flag and opens a new debug file, so the
        // console can be compared whole rather than searched.
        Builtins f;
        Held out;
        CallInto(out, k.name, std::move(k.args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << k.name;
        EXPECT_EQ(out.real(), k.first) << k.name;
        EXPECT_EQ(f.LastError(), k.error) << k.name;
        EXPECT_EQ(f.DebugText(), k.console) << k.name;
    }
}

TEST(LayerBuiltins, LayersByIdAndNameWithTheirFields) {
    Builtins f;
    const double id = Number("layer_create", {Real(100), Str("Clouds"), Real(7)});  // a third argument is ignored
    // The depth is truncated toward zero, so -3.9 becomes -3 where rounding down would give -4.
    const double unnamed = Number("layer_create", {Real(-3.9)});
    // Names match without regard to case, yet layer_get_name below returns the spelling given at
    // creation.
    EXPECT_EQ(Number("layer_get_id", {Str("cLOUDS")}), id);
    EXPECT_EQ(Number("layer_get_depth", {Real(unnamed)}), -3);
    EXPECT_EQ(Text("layer_get_name", {Real(unnamed)}), "");
    EXPECT_EQ(Text("layer_get_name", {Str("clouds")}), "Clouds");
    EXPECT_EQ(Number("layer_exists", {Real(id)}), 1);
    Number("layer_x", {Real(id), Real(2.5)});
    Number("layer_vspeed", {Str("Clouds"), Real(-1.5)});
    Number("layer_set_visible", {Real(id), Real(0)});
    Number("layer_script_begin", {Real(id), Real(123456)});  // any value is stored
    EXPECT_EQ(Number("layer_get_x", {Real(id)}), 2.5);
    EXPECT_EQ(Number("layer_get_vspeed", {Real(id)}), -1.5);
    EXPECT_EQ(Number("layer_get_visible", {Real(id)}), 0);
    EXPECT_EQ(Number("layer_get_script_begin", {Real(id)}), 123456);
    // No shader was set on this layer, so this is the value a new layer starts with.
    EXPECT_EQ(Number("layer_get_shader", {Real(id)}), -1);
    Number("layer_destroy", {Str("Clouds")});
    EXPECT_EQ(Number("layer_exists", {Real(id)}), 0);
    EXPECT_EQ(f.LastError(), "");
}

TEST(LayerBuiltins, GetAllOmitsAutomaticLayers) {
    Builtins f;
    const double named = Number("layer_create", {Real(100), Str("named")});
    const double front = Number("layer_create", {Real(-50)});
    f.Put(0, 0, 0);  // on the automatic layer of depth 0
    // The room's own count includes the automatic layer, so its absence from the list below is the
    // builtin's filtering and not a missing layer.
    EXPECT_EQ(f.room->m_layers.count, 3);
    // The order is not that of creation: front, at depth -50, was made second and still comes
    // before named, at depth 100.
    EXPECT_EQ(Ids("layer_get_all", {}), (std::vector<double>{front, named}));
    // A layer without elements answers an empty array, not -1; Ids would fail on a result of
    // another kind.
    EXPECT_EQ(Ids("layer_get_all_elements", {Real(named)}), std::vector<double>{});
}

TEST(LayerBuiltins, InstancesJoinMoveAndLeaveLayers) {
    Builtins f;
    CInstance* i = f.Put(0, 0, 0);
    // Saved before the move, since layer_add_instance changes i->layer and the old id is needed to
    // show that the automatic layer is gone.
    const int32_t automatic = i->layer;
    const double named = Number("layer_create", {Real(10), Str("named")});
    // "Not on this layer" is -1 and not 0, so a script can't use the result as a plain truth
    // value.
    EXPECT_EQ(Number("layer_has_instance", {Real(named), Real(i->id)}), -1);
    Number("layer_add_instance", {Real(named), Real(i->id)});
    EXPECT_EQ(M::FindLayerById(f.room, automatic), nullptr) << "its emptied automatic layer goes";
    EXPECT_EQ(Number("layer_has_instance", {Real(named), Real(i->id)}), 1);
    const std::vector<double> elements = Ids("layer_get_all_elements", {Real(named)});
    ASSERT_EQ(elements.size(), 1u);
    // 2 is the type number an instance's element answers with.
    EXPECT_EQ(Number("layer_get_element_type", {Real(elements[0])}), 2);
    EXPECT_EQ(Number("layer_get_element_layer", {Real(elements[0])}), named);

    // layer_depth moves the layer and the depths of its instances, once.
    Number("layer_depth", {Real(named), Real(-20)});
    EXPECT_EQ(i->depth, -20);
    EXPECT_EQ(Number("layer_get_depth", {Real(named)}), -20);
    // Sets the instance apart from its layer by hand. If the repeated layer_depth call wrote
    // depths again, this 3 would turn back into -20.
    i->depth = 3;
    Number("layer_depth", {Real(named), Real(-20)});
    EXPECT_EQ(i->depth, 3) << "an unchanged depth touches no instance";

    const double other = Number("layer_create", {Real(0)});
    // Moving the element moves its instance too: i->layer has to follow, or the layer and the
    // instance would disagree.
    Number("layer_element_move", {Real(elements[0]), Real(other)});
    EXPECT_EQ(i->layer, other);
    EXPECT_EQ(Number("layer_get_element_layer", {Real(elements[0])}), other);

    // The instance now sits on other, so removing it from named changes nothing and only logs a
    // line. The whole-text comparison also shows that the calls before it logged nothing.
    Number("layer_remove_instance", {Real(named), Real(i->id)});
    EXPECT_EQ(f.DebugText(), "layer_remove_instance() - instance not on specified layer\n");
    Number("layer_remove_instance", {Real(other), Real(i->id)});
    EXPECT_FALSE(i->onLayer);
    EXPECT_NE(M::FindLayerById(f.room, int32_t(other)), nullptr) << "unnamed but not automatic: stays";
}

TEST(LayerBuiltins, TargetRoomChoosesATemplateOrFallsBack) {
    Builtins f;
    Room_Init();
    const int index = Room_Add();
    CRoom* other = Room_Template(index);
    ASSERT_NE(other, nullptr);
    // Do is used because Number expects a real result, and this builtin leaves the result
    // undefined.
    EXPECT_EQ(Do("layer_set_target_room", {Real(index)}), uint32_t(VALUE_UNDEFINED)) << "sets no result";
    EXPECT_EQ(Number("layer_get_target_room", {}), index);
    const double id = Number("layer_create", {Real(5)});
    EXPECT_NE(M::FindLayerById(other, int32_t(id)), nullptr);
    // Ids are looked up per room, so the new layer must be found in the template and not in the
    // current room.
    EXPECT_EQ(M::FindLayerById(f.room, int32_t(id)), nullptr);
    // An instance is put on a template's layer by id only, unbuilt; put on
    // another of its layers, it leaves the first.
    Number("layer_add_instance", {Real(id), Real(100777)});
    EXPECT_EQ(M::GetInstanceLayerId(other, 100777), id);
    EXPECT_FALSE(M::FindLayerById(other, int32_t(id))->elements.first->built);
    const double second = Number("layer_create", {Real(6)});
    Number("layer_add_instance", {Real(second), Real(100777)});
    EXPECT_EQ(M::GetInstanceLayerId(other, 100777), second);
    EXPECT_EQ(M::FindLayerById(other, int32_t(id))->elements.count, 0) << "off its old layer";
    EXPECT_EQ(M::FindLayerById(other, int32_t(second))->elements.count, 1);

    // No room has index -5. The value is stored and read back unchanged, but layer_create then
    // works on the current room.
    Do("layer_set_target_room", {Real(-5)});
    EXPECT_EQ(Number("layer_get_target_room", {}), -5);
    const double here = Number("layer_create", {Real(5)});
    EXPECT_NE(M::FindLayerById(f.room, int32_t(here)), nullptr);
    // Points at the template again so that the reset has a target to undo; afterwards the stored
    // value is -1.
    Do("layer_set_target_room", {Real(index)});
    EXPECT_EQ(Do("layer_reset_target_room", {}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Number("layer_get_target_room", {}), -1);
    Room_FreeAll();
    Room_Init();
}

TEST(LayerBuiltins, ForcedDrawDepth) {
    Builtins f;
    EXPECT_EQ(Number("layer_is_draw_depth_forced", {}), 0);
    EXPECT_EQ(Do("layer_force_draw_depth", {Real(1), Real(-7)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Number("layer_is_draw_depth_forced", {}), 1);
    // Switching the forcing off still stores the depth passed with it, so 12 replaces -7.
    Do("layer_force_draw_depth", {Real(0), Real(12)});
    EXPECT_EQ(Number("layer_is_draw_depth_forced", {}), 0);
    EXPECT_EQ(Number("layer_get_forced_depth", {}), 12) << "kept while forcing is off";
}

TEST(LayerBuiltins, VersionOneRoomMakesLayersOnFirstUse) {
    Builtins f;
    // Must come after the fixture is built, because its constructor sets version2 to true; its
    // destructor sets it to false in either case.
    g_Header.version2 = false;
    CInstance* i = f.Put(0, 0, 0);
    EXPECT_FALSE(i->onLayer);
    const double id = Number("layer_create", {Real(0), Str("made")});
    // The fixture reset the layer counters and Put made no layer here, so the first id handed out
    // is 1.
    EXPECT_EQ(id, 1);
    Number("layer_add_instance", {Real(id), Real(i->id)});
    EXPECT_EQ(GetVar(i, "layer"), id);
    EXPECT_EQ(Ids("layer_get_all", {}), std::vector<double>{id});
}

}  // namespace
}  // namespace layertest
