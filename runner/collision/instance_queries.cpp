#include "runner/collision/instance_queries.h"

#include <algorithm>
#include <cmath>

#include "runner/collision/broad_phase.h"
#include "runner/collision/geometry_math.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/game_options.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

namespace {

bool Live(const CInstance* i) { return i && i->Usable(); }

// Families smaller than this are searched by their list: the grid would save little.
constexpr int kBroadPhaseMinimum = 16;

// Where a query can find anything: an inclusive rectangle of room pixels
// that holds every box its test can accept. Unknown: the whole list is searched.
struct Extent {
    bool known = false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The extent of a shape test from its float bounds: the tests accept a box
// when min < right + 1 and max >= left (on each axis), so a pixel's margin
// on each side holds every box they accept.
Extent ShapeExtent(float x1, float y1, float x2, float y2) {
    const double v[4] = {x1, y1, x2, y2};
    for (double d : v) {
        if (!(std::fabs(d) < 1e15)) return {};
    }
    auto lo = [](double a, double b) { return int64_t(std::floor(std::min(a, b))) - 1; };
    auto hi = [](double a, double b) { return int64_t(std::floor(std::max(a, b))) + 1; };
    return {true, lo(x1, x2), lo(y1, y2), hi(x1, x2), hi(y1, y2)};
}

// The list search: the first live instance of the target that passes the
// test. An object's family is narrowed by the broad phase to the members
// whose boxes meet the extent, taken in the same list order.
template <typename Test>
CInstance* ListSearch(CInstance* self, int target, bool notme, Test test, const Extent& extent = {}) {
    if (target == kTargetAll) {
        if (!g_RoomActiveList) return nullptr;
        for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
            if ((notme && i == self) || !i->Usable()) continue;
            if (test(i)) return i;
        }
        return nullptr;
    }
    if (target >= kFirstInstanceIdTarget) {
        if (notme && self && self->id == target) return nullptr;
        CInstance* i = Instance_Lookup(target);
        return Live(i) && test(i) ? i : nullptr;
    }
    CObject* object = Object_Data(target);
    if (!object) return nullptr;
    if (extent.known && BroadPhase_Usable() && object->m_familyInstances.Count() >= kBroadPhaseMinimum) {
        static std::vector<CInstance*> candidates;
        if (BroadPhase_BoxCandidates(object, extent.left, extent.top, extent.right, extent.bottom, &candidates)) {
            for (CInstance* i : candidates) {
                if ((notme && i == self) || !i->Usable()) continue;
                if (test(i)) return i;
            }
            return nullptr;
        }
    }
    for (auto* n = object->m_familyInstances.First(); n; n = n->next) {
        CInstance* i = n->item;
        if (!i) break;
        if ((notme && i == self) || !i->Usable()) continue;
        if (test(i)) return i;
    }
    return nullptr;
}

// The tree path is taken only for an object with at least as many instances
// as the tree is deep; all and instance ids always take the list search.
bool UseTree(int target) {
    if (!g_Options.spatialIndex || target < 0 || target >= kFirstInstanceIdTarget) return false;
    const RTree* tree = InstanceTree_Get();
    const CObject* object = Object_Data(target);
    return tree && object && object->m_familyInstances.Count() >= tree->Height();
}

template <typename Test>
struct TreeQuery {
    CInstance* self;
    int target;
    bool notme;
    Test* test;
    CInstance* hit = nullptr;

    static bool Visit(CInstance* i, void* context) {
        auto* q = static_cast<TreeQuery*>(context);
        if (Instance_IsIgnored(i) || !Live(i)) return true;
        if (!Instance_IsOf(i, q->target)) return true;
        if (q->notme && i == q->self) return true;
        if (!(*q->test)(i)) return true;
        q->hit = i;
        return false;
    }
};

template <typename Test>
CInstance* TreeSearch(CInstance* self, int target, bool notme, RTreeRect query, Test test) {
    Instance_FlushSpatialUpdates();
    const RTree* tree = InstanceTree_Get();
    if (!tree) return nullptr;
    TreeQuery<Test> q{self, target, notme, &test};
    tree->Search(query, &TreeQuery<Test>::Visit, &q);
    return q.hit;
}

// The same over the branches the line between two whole-number ends may cross.
template <typename Test>
CInstance* TreeSearchLine(CInstance* self, int target, bool notme, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Test test) {
    Instance_FlushSpatialUpdates();
    const RTree* tree = InstanceTree_Get();
    if (!tree) return nullptr;
    TreeQuery<Test> q{self, target, notme, &test};
    tree->SearchLine(x1, y1, x2, y2, &TreeQuery<Test>::Visit, &q);
    return q.hit;
}

// Whole numbers toward zero, held within the i32 range (NaN gives 0).
int32_t Whole(float v) { return Geometry_ToInt(v, true); }

RTreeRect QueryRect(float x1, float y1, float x2, float y2) {
    return {Whole(std::min(x1, x2)), Whole(std::min(y1, y2)), Whole(std::max(x1, x2)), Whole(std::max(y1, y2))};
}

// Runs fn with self moved to (x, y), then puts self back. Without the
// spatial-index option only the test sees self there: its position and box
// are set in place and put back as they were, with no list told of a move
// (for that while, self's box is not the one the broad phase filed, which
// matters to no test: self never meets itself). Under the option the index
// must see the moves.
template <typename Fn>
auto AtPlace(CInstance* self, float x, float y, Fn fn) {
    if (!g_Options.spatialIndex) {
        const float ox = self->x, oy = self->y;
        // Where self stands (a NaN always counts as a move), as it is.
        if (x == ox && y == oy) return fn();
        const int32_t box[4] = {self->bbox_left, self->bbox_top, self->bbox_right, self->bbox_bottom};
        const uint8_t dirty = self->bboxDirty, precise = self->precise, perFrameMask = self->perFrameMask;
        self->x = x;
        self->y = y;
        self->bboxDirty = 1;  // computed there when a test asks
        auto result = fn();
        self->x = ox;
        self->y = oy;
        self->bbox_left = box[0];
        self->bbox_top = box[1];
        self->bbox_right = box[2];
        self->bbox_bottom = box[3];
        self->bboxDirty = dirty;
        self->precise = precise;
        self->perFrameMask = perFrameMask;
        return result;
    }
    const float ox = self->x, oy = self->y;
    self->SetPosition(x, y);
    auto result = fn();
    self->SetPosition(ox, oy);
    return result;
}

RTreeRect BoxQuery(CInstance* self) {
    if (self->bboxDirty) self->Compute_BoundingBox(true);
    return Instance_NormalisedBox(self);
}

struct PlaceTest {
    CInstance* self;
    bool solidOnly;
    bool operator()(CInstance* i) const {
        return i != self && (!solidOnly || i->solid) && CInstance::Collision_Instance(i, self, true);
    }
};

bool PlaceClear(CInstance* self, float x, float y, bool solidOnly) {
    if (!self) return true;
    return AtPlace(self, x, y, [&] {
        const PlaceTest test{self, solidOnly};
        if (g_Options.spatialIndex) {
            Instance_FlushSpatialUpdates();
            const RTree* tree = InstanceTree_Get();
            if (tree) {
                TreeQuery<const PlaceTest> q{self, kTargetAll, true, &test};
                tree->Search(BoxQuery(self), &TreeQuery<const PlaceTest>::Visit, &q);
                return q.hit == nullptr;
            }
        }
        return ListSearch(self, kTargetAll, true, test) == nullptr;
    });
}

// Nearest (sign 1) or furthest (sign -1): the first of equal candidates wins.
CInstance* Extreme(float x, float y, int target, bool nearest) {
    if (target >= kFirstInstanceIdTarget) return nullptr;
    const bool single = target != kTargetAll;
    if (nearest && single && BroadPhase_Usable()) {
        const CObject* object = Object_Data(target);
        CInstance* found = nullptr;
        if (object && object->m_familyInstances.Count() >= kBroadPhaseMinimum && BroadPhase_Nearest(object, x, y, &found)) {
            return found;
        }
    }
    double best = nearest ? 3.4028235e38 : -1.0;
    CInstance* found = nullptr;
    ListSearch(nullptr, target, false, [&](CInstance* i) {
        const double dx = double(x) - i->x, dy = double(y) - i->y;
        double d = dx * dx + dy * dy;
        if (single) d = static_cast<float>(d);
        if (nearest ? d < best : d > best) {
            best = d;
            found = i;
        }
        return false;
    });
    return found;
}

}  // namespace

bool Instance_IsOf(const CInstance* instance, int object) {
    if (object == kTargetAll) return true;
    if (object >= kFirstInstanceIdTarget) return instance->id == object;
    for (const CObject* o = instance->object; o; o = o->m_parent) {
        if (o->m_index == object) return true;
    }
    return false;
}

// Brings the broad phase up to date before a search that may use it.
static void SyncBroadPhase(int target) {
    if (target >= 0 && target < kFirstInstanceIdTarget && BroadPhase_Usable()) BroadPhase_Sync();
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool precise, bool notme) {
    SyncBroadPhase(target);
    return ListSearch(self, target, notme, [&](CInstance* i) { return i->Collision_Point(x, y, precise); },
                      ShapeExtent(x, y, x, y));
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme) {
    auto test = [&](CInstance* i) { return i->Collision_Rectangle(x1, y1, x2, y2, precise); };
    if (UseTree(target)) return TreeSearch(self, target, notme, QueryRect(x1, y1, x2, y2), test);
    SyncBroadPhase(target);
    return ListSearch(self, target, notme, test, ShapeExtent(x1, y1, x2, y2));
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme) {
    SyncBroadPhase(target);
    return ListSearch(self, target, notme, [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, precise); },
                      ShapeExtent(x1, y1, x2, y2));
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme) {
    auto test = [&](CInstance* i) { return i->Collision_Line(x1, y1, x2, y2, precise); };
    if (UseTree(target)) return TreeSearchLine(self, target, notme, Whole(x1), Whole(y1), Whole(x2), Whole(y2), test);
    SyncBroadPhase(target);
    return ListSearch(self, target, notme, test, ShapeExtent(x1, y1, x2, y2));
}

CInstance* Command_InstancePosition(float x, float y, int target) {
    SyncBroadPhase(target);
    return ListSearch(nullptr, target, false, [&](CInstance* i) { return i->Collision_Point(x, y, true); },
                      ShapeExtent(x, y, x, y));
}

bool Command_PositionOccupied(float x, float y, int target) { return Command_InstancePosition(x, y, target) != nullptr; }

bool Command_PositionMeeting(float x, float y, int target) {
    if (!UseTree(target)) return Command_PositionOccupied(x, y, target);
    const int32_t ix = Whole(x), iy = Whole(y);
    const float px = static_cast<float>(ix), py = static_cast<float>(iy);
    auto test = [&](CInstance* i) { return i->Collision_Point(px, py, true); };
    return TreeSearch(nullptr, target, false, RTreeRect{ix, iy, ix, iy}, test) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target) {
    if (!self) return nullptr;
    // An object with no instance in its family meets nothing, and without the
    // spatial index nothing sees self go there and back: the place tests of
    // the kinds of wall a room lacks cost no move.
    if (!g_Options.spatialIndex && target >= 0 && target < kFirstInstanceIdTarget) {
        const CObject* object = Object_Data(target);
        if (!object || object->m_familyInstances.Count() == 0) return nullptr;
    }
    // Synced before self moves: self never meets itself, so where the grid
    // files it during the test does not matter.
    SyncBroadPhase(target);
    return AtPlace(self, x, y, [&]() -> CInstance* {
        auto test = [&](CInstance* i) { return CInstance::Collision_Instance(i, self, true); };
        if (UseTree(target)) return TreeSearch(self, target, true, BoxQuery(self), test);
        Extent extent;
        if (BroadPhase_Usable()) {
            // The pair test meets exactly the boxes that overlap self's.
            if (self->bboxDirty) self->Compute_BoundingBox(true);
            extent = {true, self->bbox_left, self->bbox_top, self->bbox_right, self->bbox_bottom};
        }
        return ListSearch(self, target, false, test, extent);
    });
}

bool Command_PlaceMeeting(CInstance* self, int target, float x, float y) {
    return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) { return PlaceClear(self, x, y, false); }
bool Command_PlaceFree(CInstance* self, float x, float y) { return PlaceClear(self, x, y, true); }

int Command_InstanceNumber(int target) {
    int n = 0;
    ListSearch(nullptr, target, false, [&](CInstance*) {
        ++n;
        return false;
    });
    if (target >= 0 && target < kFirstInstanceIdTarget && Object_Data(target)) {
        const PendingInstances& changed = Instance_PendingChanged();
        for (int k = 0; k < changed.count; ++k) {
            if (Live(changed.items[k]) && changed.items[k]->object_index == target) ++n;
        }
    }
    return n;
}

CInstance* Command_InstanceNearest(float x, float y, int target) { return Extreme(x, y, target, true); }
CInstance* Command_InstanceFurthest(float x, float y, int target) { return Extreme(x, y, target, false); }

bool Instance_Exists(CInstance* self, CInstance* other, int target) {
    switch (target) {
    case kTargetNoone: return false;
    case kTargetOther: return Live(other);
    case kTargetSelf: return Live(self);
    default: break;
    }
    if (target < 0 && target != kTargetAll) return false;
    if (target != kTargetAll && target < kFirstInstanceIdTarget && !Object_Data(target)) return false;
    if (ListSearch(nullptr, target, false, [](CInstance*) { return true; })) return true;
    if (target == kTargetAll || target >= kFirstInstanceIdTarget) return false;
    const PendingInstances& reactivated = Instance_PendingReactivated();
    for (int k = 0; k < reactivated.count; ++k) {
        if (Live(reactivated.items[k]) && Instance_IsOf(reactivated.items[k], target)) return true;
    }
    return false;
}
