// The layer model: run-time ids, the list's depth order with moves and
// merges, automatic layers for instances, lookups and element removal.
#include <gtest/gtest.h>

#include <vector>

#include "room/game_builtin_call.h"
#include "runner/core/game_options.h"
#include "runner/room/layer_model.h"

namespace {

using M = CLayerManager;

std::vector<CLayer*> Order(CRoom* room) {
    std::vector<CLayer*> out;
    for (CLayer* l = room->m_layers.first; l; l = l->next) out.push_back(l);
    return out;
}

// A live room in the version-2 model with fresh layer counters.
class Layers : public gametest::Room {
public:
    Layers() {
        g_Header.version2 = true;
        Layer_State().lastLayerId = 0;
        Layer_State().highestDataLayerId = 0;
    }
    ~Layers() { g_Header.version2 = false; }
    // Off its layer, then placed again at the depth.
    void PlaceAt(CInstance* i, float depth) {
        M::RemoveInstance(room, i);
        i->depth = depth;
        M::AddInstance(room, i);
    }
};

TEST(LayerModel, RunTimeIdsFollowTheHighestDataIdAcrossRooms) {
    Layers f;
    Layer_State().highestDataLayerId = 9;
    CRoom other;
    EXPECT_EQ(M::CreateLayer(f.room, 0, "a")->id, 10);
    EXPECT_EQ(M::CreateLayer(&other, 0, nullptr)->id, 11);
    EXPECT_EQ(M::CreateAutomaticLayer(f.room, 3)->id, 12);
    // A later data layer above the run-time ids moves the next id past it.
    Layer_State().highestDataLayerId = 40;
    EXPECT_EQ(M::CreateLayer(f.room, 0, nullptr)->id, 41);
    EXPECT_EQ(M::FindLayerById(&other, 11)->depth, 0);
    EXPECT_EQ(M::FindLayerById(f.room, 11), nullptr);
}

TEST(LayerModel, DepthOrderOnCreationAndMoves) {
    struct Case {
        const char* what;
        int32_t moveTo;                 // the new depth of layer c (0: not moved)
        std::vector<const char*> order; // names from the first layer
    } const cases[] = {
        {"equal depths keep creation order", 0, {"n50", "m100", "a", "b", "c", "n200", "m200"}},
        {"moved back goes after the layers of its depth", 200, {"n50", "m100", "a", "b", "n200", "m200", "c"}},
        {"moved forward goes before the layers of its depth", 50, {"c", "n50", "m100", "a", "b", "n200", "m200"}},
        {"moved back past the end", 300, {"n50", "m100", "a", "b", "n200", "m200", "c"}},
        {"moved forward ahead of its old depth", 99, {"n50", "c", "m100", "a", "b", "n200", "m200"}},
    };
    for (const Case& k : cases) {
        Layers f;
        M::CreateLayer(f.room, 200, "n200");
        M::CreateLayer(f.room, 100, "m100");
        M::CreateLayer(f.room, 50, "n50");
        M::CreateLayer(f.room, 200, "m200");
        M::CreateLayer(f.room, 100, "a");
        M::CreateLayer(f.room, 100, "b");
        CLayer* c = M::CreateLayer(f.room, 100, "c");
        if (k.moveTo) M::SetLayerDepth(f.room, c, k.moveTo, true);
        std::vector<const char*> names;
        for (CLayer* l : Order(f.room)) names.push_back(l->name);
        ASSERT_EQ(names.size(), k.order.size()) << k.what;
        for (size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(names[i], k.order[i]) << k.what << " at " << i;
        EXPECT_EQ(f.room->m_layers.count, int32_t(k.order.size())) << k.what;
        // The depth lookup finds the first layer of each depth after the move.
        EXPECT_STREQ(M::FindLayerByDepth(f.room, 200, false)->name, "n200") << k.what;
        EXPECT_STREQ(M::FindLayerByDepth(f.room, 100, false)->name, "m100") << k.what;
    }
}

TEST(LayerModel, InstancesTakeAutomaticLayersOfTheirTruncatedDepth) {
    struct Case {
        float depth;
        int32_t layerDepth;
    } const cases[] = {{2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {-0.5f, 0}};
    for (const Case& k : cases) {
        Layers f;
        CInstance* i = f.Put(0, 0, 0);
        f.PlaceAt(i, k.depth);
        ASSERT_TRUE(i->onLayer) << k.depth;
        CLayer* l = M::FindLayerById(f.room, i->layer);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->automatic);
        EXPECT_EQ(l->depth, k.layerDepth) << k.depth;
    }
}

TEST(LayerModel, AutomaticLayerIsSharedAndGoesWithItsLastInstance) {
    Layers f;
    CInstance* a = f.Put(0, 0, 0);  // the room puts both on a layer
    CInstance* b = f.Put(0, 0, 0);
    EXPECT_EQ(a->layer, b->layer);
    const int32_t id = a->layer;
    EXPECT_EQ(M::FindLayerById(f.room, id)->elements.count, 2);
    M::RemoveInstance(f.room, a);
    EXPECT_FALSE(a->onLayer);
    EXPECT_EQ(a->layer, -1);
    ASSERT_NE(M::FindLayerById(f.room, id), nullptr);
    M::RemoveInstance(f.room, b);
    EXPECT_EQ(M::FindLayerById(f.room, id), nullptr);
    EXPECT_EQ(f.room->m_layers.count, 0);

    // A named layer stays when its last element leaves.
    CLayer* named = M::CreateLayer(f.room, 0, "Named");
    M::AddInstanceElement(f.room, named, a);
    M::RemoveInstance(f.room, a);
    EXPECT_EQ(M::FindLayerByName(f.room, "nAMED"), named);
    EXPECT_EQ(named->elements.count, 0);
}

TEST(LayerModel, InstanceDepthChangeMovesMergesOrLeavesItsLayer) {
    // Alone on its layer: the layer follows and goes before the layers of its new depth.
    {
        Layers f;
        CLayer* front = M::CreateLayer(f.room, -10, "front");
        CInstance* i = f.Put(0, 0, 0);
        CLayer* own = M::FindLayerById(f.room, i->layer);
        i->depth = -10;
        M::InstanceDepthChanged(f.room, i);
        EXPECT_EQ(M::FindLayerById(f.room, i->layer), own);
        EXPECT_EQ(own->depth, -10);
        EXPECT_EQ(f.room->m_layers.first, own);
        EXPECT_EQ(own->next, front);
    }
    // Alone, moving back to a depth that has an automatic layer: merged into it.
    {
        Layers f;
        CInstance* five = f.Put(0, 0, 0);
        f.PlaceAt(five, 5);
        CInstance* i = f.Put(0, 0, 0);
        const int32_t target = five->layer;
        const int32_t old = i->layer;
        i->depth = 5;
        M::InstanceDepthChanged(f.room, i);
        EXPECT_EQ(i->layer, target);
        EXPECT_EQ(M::FindLayerById(f.room, old), nullptr);
        CLayer* l = M::FindLayerById(f.room, target);
        EXPECT_EQ(l->elements.count, 2);
        EXPECT_EQ(l->elements.last->layer, l);
        EXPECT_EQ(f.room->m_layers.count, 1);
        // The merged element is still found through the index, on its new layer.
        CLayer* on = nullptr;
        ASSERT_NE(M::FindElement(f.room, l->elements.last->id, &on), nullptr);
        EXPECT_EQ(on, l);
    }
    // Sharing its layer: the instance moves to the automatic layer of its new depth.
    {
        Layers f;
        CInstance* a = f.Put(0, 0, 0);
        CInstance* b = f.Put(0, 0, 0);
        const int32_t shared = a->layer;
        b->depth = 7.5f;
        M::InstanceDepthChanged(f.room, b);
        EXPECT_EQ(a->layer, shared);
        CLayer* l = M::FindLayerById(f.room, b->layer);
        ASSERT_NE(l, nullptr);
        EXPECT_NE(b->layer, shared);
        EXPECT_EQ(l->depth, 7);
        EXPECT_TRUE(l->automatic);
        EXPECT_EQ(M::FindLayerById(f.room, shared)->elements.count, 1);
    }
}

TEST(LayerModel, ElementLookupsForgetRemovedElements) {
    Layers f;
    CLayer* l = M::CreateLayer(f.room, 0, nullptr);
    CLayerSpriteElement* s = M::GetNewSpriteElement();
    s->name = "Tree";
    const int32_t id = M::AddElementToLayer(f.room, l, s, true);
    EXPECT_TRUE(s->built);
    CLayer* on = nullptr;
    EXPECT_EQ(M::FindElement(f.room, id, &on), s);
    EXPECT_EQ(on, l);
    EXPECT_EQ(M::FindElementByName(l, "tREE"), s);
    EXPECT_EQ(M::FindElementInLayer(l, id), s);
    M::RemoveElement(f.room, id, true);
    EXPECT_EQ(M::FindElement(f.room, id), nullptr);  // also not through the remembered element
    EXPECT_EQ(M::FindLayerById(f.room, l->id), l);   // not automatic: it stays
    // Ids keep counting after a removal.
    CLayerParticleElement* p = M::GetNewParticleElement();
    EXPECT_EQ(M::AddElementToLayer(f.room, l, p, false), id + 1);
    EXPECT_FALSE(p->built);
}

TEST(LayerModel, MovingAnElementKeepsItsIdAndTellsItsInstance) {
    Layers f;
    CLayer* from = M::CreateLayer(f.room, 0, "from");
    CLayer* to = M::CreateLayer(f.room, 5, "to");
    CInstance* i = f.Put(0, 0, 0);
    M::RemoveInstance(f.room, i);  // off its automatic layer
    M::AddInstanceElement(f.room, from, i);
    CLayerElement* e = from->elements.first;
    const int32_t id = e->id;
    M::MoveElement(f.room, e, to);
    EXPECT_EQ(from->elements.count, 0);
    EXPECT_EQ(to->elements.first, e);
    EXPECT_EQ(i->layer, to->id);
    EXPECT_EQ(M::FindElement(f.room, id), e);
    EXPECT_EQ(M::GetInstanceLayerId(f.room, i->id), to->id);
    M::DestroyLayer(f.room, to->id);
    EXPECT_FALSE(i->onLayer);
    EXPECT_EQ(i->layer, -1);
    EXPECT_EQ(M::FindElement(f.room, id), nullptr);
}

TEST(LayerModel, VersionOneRoomsPlaceNoInstances) {
    gametest::Room f;
    g_Header.version2 = false;
    CInstance* i = f.Put(0, 0, 0);
    M::AddInstance(f.room, i);
    EXPECT_FALSE(i->onLayer);
    EXPECT_EQ(f.room->m_layers.count, 0);
}

}  // namespace
