#include "runner/collision/spatial_index.h"

#include <algorithm>

#include "runner/core/game_options.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

RTree* g_tree = nullptr;
// Instances carry the generation of the tree they were put in; a new tree
// makes every older mark stale, and with it the leaf the old tree kept in
// the instance.
uint32_t g_generation = 1;

RTreeRect Normalise(const RectI& b) {
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right), std::max(b.top, b.bottom)};
}

bool Indexed(const CInstance* i) { return i->Usable() && i->object && (i->object->m_flags & OBJECT_COLLISIONS); }

RTreeNode** LeafOf(CInstance* i) { return &i->spatialLeaf; }

// A destroyed instance leaves the index, and the last one takes the tree with
// it: the instance layer calls these through its hooks.
const bool g_hooksFilled = [] {
    Instance_Hooks().removeSpatial = Instance_RemoveSpatial;
    Instance_Hooks().deleteSpatialTree = InstanceTree_Delete;
    return true;
}();

RTree& Tree() {
    if (!g_tree) {
        g_tree = new RTree(LeafOf);
        ++g_generation;
    }
    return *g_tree;
}

void Insert(CInstance* i) {
    Tree().Insert(Instance_NormalisedBox(i), i);
    i->spatialTreeGeneration = g_generation;
}

}  // namespace

RTreeRect Instance_NormalisedBox(const CInstance* i) { return Normalise({i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom}); }

RTree* InstanceTree_Get() { return g_tree; }
bool Instance_IsIgnored(const CInstance*) { return false; }

void Instance_FlushSpatialUpdates() {
    InstanceLinkList& queue = Instance_SpatialUpdateQueue();
    while (InstanceLink* link = queue.first) {
        CInstance* i = link->instance;
        queue.Unlink(link);
        if (i->Usable()) i->Compute_BoundingBox(true);
    }
}

void Instance_RegisterSpatial(CInstance* instance) {
    if (!g_Options.spatialIndex) return;
    Tree();
    instance->Compute_BoundingBox(true);
    Instance_QueueTreeUpdate(instance);
}

void Instance_UpdateSpatial(CInstance* instance, const RectI& oldBox) {
    if (!g_Options.spatialIndex || !Indexed(instance)) return;
    RTree& tree = Tree();
    // Only an instance this tree holds has an entry to move. An unchanged box
    // moves too: taking the entry out and putting it in again can change the
    // tree's shape, and with it the order of collision events.
    if (instance->spatialTreeGeneration == g_generation) tree.Remove(Normalise(oldBox), instance, true);
    Insert(instance);
}

void Instance_RemoveSpatial(CInstance* instance) {
    if (g_tree && instance->spatialTreeGeneration == g_generation) {
        g_tree->Remove(Instance_NormalisedBox(instance), instance, true);
    }
    instance->spatialTreeGeneration = 0;
    Instance_SpatialUpdateQueue().Unlink(&instance->spatialLink);
    Instance_TreeUpdateList().Unlink(&instance->treeLink);
}

void InstanceTree_Delete() {
    delete g_tree;
    g_tree = nullptr;
    ++g_generation;
}

void InstanceTree_Rebuild() {
    InstanceTree_Delete();
    Tree();
    if (!g_RoomActiveList) return;
    for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
        if (!Indexed(i)) continue;
        if (i->bboxDirty) i->Compute_BoundingBox(true);
        else Insert(i);
    }
}
