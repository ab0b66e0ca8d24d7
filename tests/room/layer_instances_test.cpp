// Instances on layers through the room and the builtins: creation on a layer
// by id or name, the `layer` and `depth` variables, deletion.
#include <gtest/gtest.h>

#include "room/layer_call.h"

namespace layertest {
namespace {

using M = CLayerManager;

TEST(LayerInstances, CreatedOnALayerByIdOrNameReadsItsId) {
    LayerRoom f;
    CLayer* front = M::CreateLayer(f.room, -100, "Front");
    CLayer* back = M::CreateLayer(f.room, 100, nullptr);
    // Layer names match without regard to case, so "fRONT" finds "Front". The builtin returns the
    // new instance's id as a number, which is why both results go back through Instance_Lookup.
    const double byName = Number("instance_create_layer", {Real(4), Real(5), Str("fRONT"), Real(0)});
    const double byId = Number("instance_create_layer", {Real(4), Real(5), Real(back->id), Real(0)});
    CInstance* a = Instance_Lookup(int32_t(byName));
    CInstance* b = Instance_Lookup(int32_t(byId));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetVar(a, "layer"), front->id);
    EXPECT_EQ(GetVar(b, "layer"), back->id);
    EXPECT_EQ(a->depth, -100);  // the layer's depth
    // Only a went to the front layer; b was placed on the back one by id, so the count stays at 1.
    EXPECT_EQ(front->elements.count, 1);
    EXPECT_EQ(M::GetInstanceLayerId(f.room, a->id), front->id);
}

TEST(LayerInstances, MissingLayerCreatesNothing) {
    LayerRoom f;
    // Taken before the calls so the later comparison shows that neither failed call left an
    // instance behind.
    const int32_t before = f.room->m_active.count;
    EXPECT_EQ(Number("instance_create_layer", {Real(0), Real(0), Str("nowhere"), Real(0)}), -1);
    EXPECT_EQ(Number("instance_create_layer", {Real(0), Real(0), Real(77), Real(0)}), -1);
    EXPECT_EQ(f.room->m_active.count, before);
    // A failed lookup writes one line, with the same text for a name and for an id.
    EXPECT_EQ(f.DebugText(), "Specified layer does not exist\nSpecified layer does not exist\n");
}

TEST(LayerInstances, AutomaticLayersReadAsMinusOne) {
    LayerRoom f;
    CInstance* i = f.Put(0, 0, 0);  // put on the automatic layer of depth 0
    ASSERT_TRUE(i->onLayer);
    EXPECT_TRUE(M::FindLayerById(f.room, i->layer)->automatic);
    // The instance still holds the layer's real id in i->layer. Only the variable hides it, so a
    // script reads -1 both here and for an instance on no layer at all.
    EXPECT_EQ(GetVar(i, "layer"), -1);
}

TEST(LayerInstances, LayerVariableMovesTheInstance) {
    LayerRoom f;
    CLayer* named = M::CreateLayer(f.room, 20, "named");
    CInstance* i = f.Put(0, 0, 0);
    // Kept as an id, not a pointer, because the store below empties this layer and destroys it.
    const int32_t automatic = i->layer;
    SetVar(i, "layer", named->id + 0.7);  // truncated
    EXPECT_EQ(GetVar(i, "layer"), named->id);
    EXPECT_EQ(M::FindLayerById(f.room, automatic), nullptr) << "the emptied automatic layer goes";
    EXPECT_EQ(named->elements.count, 1);
    SetVar(i, "layer", 999);  // no such layer: off every layer, the id kept
    EXPECT_EQ(GetVar(i, "layer"), -1);
    EXPECT_FALSE(i->onLayer);
    EXPECT_EQ(i->layer, 999);
    EXPECT_EQ(named->elements.count, 0);
}

TEST(LayerInstances, DepthStoreTakesALoneLayerAlong) {
    LayerRoom f;
    CInstance* i = f.Put(0, 0, 0);
    CInstance* j = f.Put(0, 0, 0);
    j->depth = 5;
    // Writing the field alone does not touch the layers; this call does. Since i shares the layer
    // of depth 0, j gets a new one at 5 instead of taking the shared layer along. The "depth"
    // variable does both steps in one store.
    M::InstanceDepthChanged(f.room, j);  // j alone at 5
    const int32_t five = j->layer;
    SetVar(j, "depth", -10);
    EXPECT_EQ(j->layer, five);
    EXPECT_EQ(M::FindLayerById(f.room, five)->depth, -10);
    EXPECT_EQ(f.room->m_layers.first->id, five);
    // Alone at 0 and moving forward: its layer goes before the other layer of -10, unmerged.
    const int32_t own = i->layer;
    // The depth truncates toward zero, so -10.5 gives a layer depth of -10, equal to that of j's
    // layer. Both layers survive, hence the count of 2.
    SetVar(i, "depth", -10.5);
    EXPECT_EQ(i->layer, own);
    EXPECT_EQ(f.room->m_layers.count, 2);
    EXPECT_EQ(f.room->m_layers.first->id, own);
    EXPECT_EQ(f.room->m_layers.first->depth, -10);
}

TEST(LayerInstances, DeletedInstanceLeavesItsLayer) {
    LayerRoom f;
    CInstance* i = f.Put(0, 0, 0);
    const int32_t id = i->layer;
    // Both ids are read before the deletion, since the element and its emptied automatic layer go
    // with the instance and can then only be checked by lookup.
    const int32_t element = M::FindLayerById(f.room, id)->elements.first->id;
    f.room->DeleteInstance(i);
    EXPECT_EQ(M::FindLayerById(f.room, id), nullptr);
    EXPECT_EQ(M::FindElement(f.room, element), nullptr);
}

}  // namespace
}  // namespace layertest
