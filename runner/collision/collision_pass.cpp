#include <algorithm>
#include <vector>

#include "runner/collision/bounding_box.h"
#include "runner/collision/collision.h"
#include "runner/collision/geometry_math.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

struct Candidate {
    CInstance* query;
    CInstance* found;
};

std::vector<Candidate> g_candidates;
std::vector<CInstance*> g_requeue;
int32_t g_collisionStamp = 0;

void CollisionCandidates_Add(CInstance* query, CInstance* found) {
    if (g_candidates.size() == g_candidates.capacity()) {
        g_candidates.reserve(2 * std::max<size_t>(g_candidates.capacity(), 32));
    }
    g_candidates.push_back({query, found});
}

void PutBack(CInstance* i) {
    i->SetPosition(i->xprevious, i->yprevious);
    i->SetPathPosition(i->path_positionprevious);
}

// Solid instances go back before the events, and again when they still
// overlap after their speed step.
void HandlePair(CInstance* a, CInstance* b) {
    if (a->solid || b->solid) {
        PutBack(a);
        PutBack(b);
    }
    Instance_PerformEvent(a, b, EVENT_COLLISION, b->object_index);
    Instance_PerformEvent(b, a, EVENT_COLLISION, a->object_index);
    if (!a->solid && !b->solid) return;
    a->UpdatePath();
    b->UpdatePath();
    a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
    b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
    if (CInstance::Collision_Instance(a, b, true)) {
        PutBack(a);
        PutBack(b);
    }
}

bool Walkable(const CInstance* i, uint64_t stamp) { return !i->marked && !i->deactivated && i->passStamp <= stamp; }

constexpr int kPrefetchDistance = 4;

// Starts loading the lines of an instance the pair pass reads: its flags,
// position and scales, and its box.
inline void Prefetch(const CInstance* i) {
    __builtin_prefetch(&i->bboxDirty);
    __builtin_prefetch(&i->x);
    __builtin_prefetch(&i->bbox_left);
}

// The cover of the boxes the inner walk of a pair record would test. An
// instance of the first object that misses it meets none of them, and its
// inner walk would only have computed its box. The cover is taken again after
// every handled pair (events may move or destroy anything) and is not used
// while a box in it is dirty, so that boxes are still computed at the same
// moments as by the inner walk.
struct PairCover {
    enum State : uint8_t { Stale, Unusable, Empty, Ready } state = Stale;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int takes = 0;
    int skipped = 0;
    int met = 0;

    // A take costs about one inner walk, and each skipped instance saves one.
    // Takes come after handled pairs, which come from inner walks: once takes
    // outrun the skips and half the inner walks by this many, the walk goes
    // on without a cover, so that a record whose instances mostly collide
    // pays at most about half as much again.
    static constexpr int kSpareTakes = 16;

    void Take(const CObject* second, uint64_t stamp) {
        if (++takes > kSpareTakes + skipped + met / 2) {
            state = Unusable;
            return;
        }
        state = Empty;
        const ObjectInstances& others = second->m_instanceArray;
        for (int m = 0; m < others.count; ++m) {
            const CInstance* j = others.items[m];
            if (!j || !Walkable(j, stamp)) continue;
            if (j->bboxDirty) {
                state = Stale;  // the inner walk computes it; taken again next time
                return;
            }
            if (state == Empty) {
                left = j->bbox_left, top = j->bbox_top, right = j->bbox_right, bottom = j->bbox_bottom;
                state = Ready;
                continue;
            }
            left = std::min<int64_t>(left, j->bbox_left), top = std::min<int64_t>(top, j->bbox_top);
            right = std::max<int64_t>(right, j->bbox_right), bottom = std::max<int64_t>(bottom, j->bbox_bottom);
        }
    }
    // True when i (walkable, and not on the second list) certainly meets
    // nothing of the second list; computes i's box as the inner walk would.
    bool Misses(CInstance* i) {
        if (state == Empty) return true;
        if (state != Ready) return false;
        // The pass without the index: the computation has no entry to move.
        if (i->bboxDirty) Instance_ComputeBox(i);
        const bool misses = !(left < int64_t(i->bbox_right) + 1 && right + 1 > i->bbox_left &&
                              top < int64_t(i->bbox_bottom) + 1 && bottom + 1 > i->bbox_top);
        skipped += misses;
        met += !misses;
        return misses;
    }
};

void PairPass() {
    for (int k = 0; k < CollisionPair_Count(); ++k) {
        const CollisionPair pair = CollisionPair_Items()[k];
        if (!pair.active) continue;
        const CObject* first = Object_Data(pair.first);
        const CObject* second = Object_Data(pair.second);
        if (!first || !second || first->m_instanceArray.count == 0) continue;
        const uint64_t stamp = g_EventPassNumber++;
        // An object paired with itself meets its own instances in the inner walk.
        PairCover cover;
        if (first == second) cover.state = PairCover::Unusable;
        // The walks go by place in the objects' instance arrays, which keep
        // the order of their lists and lose no entry while a stage runs.
        // Events may add entries (and move the arrays): those are made under
        // a later stamp, so the walks pass over them as the list walks did.
        // The walk warms the instance a few places ahead: each one is a miss
        // otherwise, and the work per instance is short.
        const ObjectInstances& own = first->m_instanceArray;
        for (int n = 0; n < own.count; ++n) {
            if (n + kPrefetchDistance < own.count && own.items[n + kPrefetchDistance]) Prefetch(own.items[n + kPrefetchDistance]);
            CInstance* i = own.items[n];
            if (!i) continue;
            if (cover.state == PairCover::Stale) cover.Take(second, stamp);
            bool handled = false;
            if (Walkable(i, stamp) && !cover.Misses(i)) {
                const ObjectInstances& others = second->m_instanceArray;
                for (int m = 0; m < others.count; ++m) {
                    CInstance* j = others.items[m];
                    if (j && Walkable(j, stamp) && Collision_InstanceBoxes(i, j) && Collision_InstanceShapes(i, j, true)) {
                        HandlePair(i, j);
                        handled = true;
                    }
                }
            }
            if (handled && cover.state != PairCover::Unusable) cover.state = PairCover::Stale;
        }
    }
}

bool HasCollisionEvent(const CInstance* self, const CInstance* other) {
    return self->object && self->object->FindEvent(EVENT_COLLISION, other->object_index);
}

bool Collision_TreeCallback(CInstance* found, void* context) {
    CInstance* query = static_cast<CInstance*>(context);
    // A deactivated instance keeps its entry but gets no events.
    if (found == query || !found->Usable()) return true;
    if (!HasCollisionEvent(query, found) && !HasCollisionEvent(found, query)) return true;
    // Found was queried earlier in this pass, and that query met this one.
    if (found->collisionStamp == g_collisionStamp) return true;
    CollisionCandidates_Add(query, found);
    return true;
}

void TreePass() {
    g_candidates.clear();
    InstanceLinkList& list = Instance_TreeUpdateList();
    g_requeue.clear();
    if (RTree* tree = InstanceTree_Get()) {
        Instance_FlushSpatialUpdates();
        while (InstanceLink* link = list.first) {
            CInstance* i = link->instance;
            // An object with collisions off is not in the tree and must not
            // find others from outside it either.
            if (!i->Usable() || !i->object || !(i->object->m_flags & OBJECT_COLLISIONS)) {
                list.Unlink(link);
                continue;
            }
            tree->Search(Instance_NormalisedBox(i), Collision_TreeCallback, i);
            list.Unlink(link);
            // Animated instances with a mask per frame are queried again next pass.
            if (i->perFrameMask) {
                const CSprite* mask = Instance_CollisionSprite(i);
                if (mask && mask->m_frameCount >= 2) g_requeue.push_back(i);
            }
            i->collisionStamp = g_collisionStamp;
        }
    }
    ++g_collisionStamp;
    while (InstanceLink* link = list.first) list.Unlink(link);
    for (CInstance* i : g_requeue) list.PushFront(&i->treeLink);
    for (size_t k = 0; k < g_candidates.size(); ++k) {
        const Candidate c = g_candidates[k];
        // Events of earlier pairs may have destroyed or deactivated either.
        if (!c.query->Usable() || !c.found->Usable()) continue;
        if (!CInstance::Collision_Instance(c.query, c.found, true)) continue;
        Instance_QueueTreeUpdate(c.found);
        HandlePair(c.query, c.found);
    }
}

}  // namespace

int32_t Collision_CurrentStamp() { return g_collisionStamp; }

void HandleCollision() {
    const ProfilerSection marker(kSectionHandleCollision);
    if (g_Options.spatialIndex) TreePass();
    else PairPass();
}
