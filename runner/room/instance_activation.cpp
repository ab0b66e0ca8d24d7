// Deactivating and activating instances: the flag changes at once, and the
// instance joins the activation queue so that its room lists follow after
// the stage.
#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/game_builtins.h"
#include "runner/room/instance_changes.h"

namespace {

// A negative index means none. An instance with neither a sprite nor a mask has no box to test, so
// Outside falls back to its position.
bool HasShape(const CInstance* i) { return i->sprite_index >= 0 || i->mask_index >= 0; }

// Strictly outside the region [left, right] x [top, bottom].
bool Outside(CInstance* i, float left, float top, float right, float bottom) {
    if (!HasShape(i)) return i->x < left || i->x > right || i->y < top || i->y > bottom;
    // The box is refreshed only when it is marked as out of date, and this must happen before the
    // edges are read.
    if (i->bboxDirty) i->Compute_BoundingBox(true);
    // The comparisons are strict, so a box that overlaps the region partly or just touches it is
    // not outside. With right = 100, a bbox_left of 100 is still in and 101 is out.
    return float(i->bbox_right) < left || float(i->bbox_left) > right || float(i->bbox_bottom) < top ||
           float(i->bbox_top) > bottom;
}

// Only the flag and the queue change here, not the room lists, so this can be called while those
// lists are being walked. Repeated calls before the lists are updated leave one queue entry, and
// the last flag wins.
void SetDeactivated(CInstance* i, bool deactivated) {
    Instance_QueueActivation(i);
    i->deactivated = deactivated ? 1 : 0;
}

// Every instance of the current room, active list first.
template <typename Fn>
void ForEachInRoom(Fn fn) {
    // The next link is read after fn returns, so fn must not unlink or move the instance.
    for (CInstanceList* list : {g_RoomActiveList, g_RoomDeactivatedList}) {
        if (!list) continue;
        for (CInstance* i = list->first; i; i = i->next) fn(i);
    }
}

// Undoes for self what a sweep has just done. A marked instance is left as it is.
void KeepSelf(CInstance* self, bool notme) {
    if (self && notme && !self->marked) SetDeactivated(self, false);
}

void DeactivateMatching(int target) {
    ForEachInRoom([&](CInstance* i) {
        if (i->Usable() && Instance_IsOf(i, target)) SetDeactivated(i, true);
    });
}

// Instances that are already active are passed over, so they do not join the queue for nothing.
void ActivateMatching(int target) {
    ForEachInRoom([&](CInstance* i) {
        if (!i->marked && i->deactivated && Instance_IsOf(i, target)) SetDeactivated(i, false);
    });
}

QB_GAME_BUILTIN(F_DeactivateAll) {
    const bool notme = ZZGB(args, 0);
    DeactivateMatching(kTargetAll);
    // Must follow the sweep, which makes no exception for self.
    KeepSelf(self, notme);
}

QB_GAME_BUILTIN(F_DeactivateObject) {
    const int target = ZZGI32(args, 0);
    // Self and other come from the calling context, not from a search, and either may be null.
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* i = target == kTargetSelf ? self : other;
        if (i) SetDeactivated(i, true);
    } else if (target >= kFirstInstanceIdTarget) {
        CInstance* i = Instance_Lookup(target);
        if (i && i->Usable()) SetDeactivated(i, true);
    } else if (target == kTargetAll || Object_Data(target)) {
        DeactivateMatching(target);
    }
}

QB_GAME_BUILTIN(F_DeactivateRegion) {
    const float left = ZZGF(args, 0), top = ZZGF(args, 1), w = ZZGF(args, 2), h = ZZGF(args, 3);
    const bool inside = ZZGB(args, 4), notme = ZZGB(args, 5);
    ForEachInRoom([&](CInstance* i) {
        // The comparison serves both modes. With inside true it picks instances that are not
        // outside the region; with inside false it picks those that are. For left = 50 and w = 100
        // the region ends at x = 150.
        if (i->Usable() && Outside(i, left, top, left + w, top + h) != inside) SetDeactivated(i, true);
    });
    KeepSelf(self, notme);
}

QB_GAME_BUILTIN(F_ActivateAll) { ActivateMatching(kTargetAll); }

QB_GAME_BUILTIN(F_ActivateObject) {
    const int target = ZZGI32(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* i = target == kTargetSelf ? self : other;
        if (i && !i->marked) SetDeactivated(i, false);
    } else if (target >= kFirstInstanceIdTarget) {
        CInstance* i = Instance_Lookup(target);
        if (i && !i->marked && i->deactivated) SetDeactivated(i, false);
    } else if (target == kTargetAll || Object_Data(target)) {
        ActivateMatching(target);
    }
}

QB_GAME_BUILTIN(F_ActivateRegion) {
    const float left = ZZGF(args, 0), top = ZZGF(args, 1), w = ZZGF(args, 2), h = ZZGF(args, 3);
    const bool inside = ZZGB(args, 4);
    ForEachInRoom([&](CInstance* i) {
        // Uses the same region test as deactivation, so the same rectangle and mode select an
        // unmoved instance both times.
        if (!i->marked && i->deactivated && Outside(i, left, top, left + w, top + h) != inside) SetDeactivated(i, false);
    });
}

}  // namespace

// An instance knows its place on the queue, so queueing many is linear; a
// place that no longer holds it (the queue was emptied) queues it again.
void Instance_QueueActivation(CInstance* instance) {
    PendingInstances& queue = Instance_PendingReactivated();
    if (queue.Contains(instance)) return;
    queue.Add(instance);
    // Without this flag UpdateActiveLists would skip the queued instances and their room lists
    // would not follow.
    Run_SetActivationChanged();
}

void GameBuiltins_RegisterActivation() {
    Function_Add("instance_deactivate_all", F_DeactivateAll, 1, false);
    Function_Add("instance_deactivate_object", F_DeactivateObject, 1, false);
    Function_Add("instance_deactivate_region", F_DeactivateRegion, 6, false);
    Function_Add("instance_activate_all", F_ActivateAll, 0, false);
    Function_Add("instance_activate_object", F_ActivateObject, 1, false);
    Function_Add("instance_activate_region", F_ActivateRegion, 5, false);
}
