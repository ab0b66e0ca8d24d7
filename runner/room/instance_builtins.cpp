// The collision and instance builtins: shape queries, lookup, counting,
// creation, copying, changing and destroying instances.
#include <cmath>

#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/event_dispatch.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/game_builtins.h"
#include "runner/room/instance_changes.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_commands.h"

namespace {

// The result is the id of the instance found, or noone.
QB_GAME_BUILTIN(F_CollisionPoint) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int target = ZZGI32(args, 2);
    const bool precise = ZZGB(args, 3), notme = ZZGB(args, 4);
    GameBuiltins_SetInstance(result, Command_CollisionPoint(self, x, y, target, precise, notme));
}

// The four shapes given by a rectangle: read in order, then the query.
template <CInstance* (*Query)(CInstance*, float, float, float, float, int, bool, bool)>
QB_GAME_BUILTIN(F_CollisionShape) {
    // The query is a template argument, so each shape becomes a separate function with the plain
    // builtin signature that Function_Add takes.
    const float x1 = ZZGF(args, 0), y1 = ZZGF(args, 1), x2 = ZZGF(args, 2), y2 = ZZGF(args, 3);
    const int target = ZZGI32(args, 4);
    const bool precise = ZZGB(args, 5), notme = ZZGB(args, 6);
    GameBuiltins_SetInstance(result, Query(self, x1, y1, x2, y2, target, precise, notme));
}

QB_GAME_BUILTIN(F_CollisionCircle) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1), r = ZZGF(args, 2);
    const int target = ZZGI32(args, 3);
    const bool precise = ZZGB(args, 4), notme = ZZGB(args, 5);
    // A circle is an ellipse in a square box: x = 50 with r = 10 spans 40 to 60.
    GameBuiltins_SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notme));
}

// Finds the n-th usable instance, counting from 0. An instance id stands for one instance, so only
// n = 0 can match it, and a negative n finds nothing.
QB_GAME_BUILTIN(F_InstanceFind) {
    const int target = ZZGI32(args, 0), n = ZZGI32(args, 1);
    CInstance* found = nullptr;
    if (n >= 0 && target >= kFirstInstanceIdTarget) {
        CInstance* i = Instance_Lookup(target);
        if (n == 0 && i && i->Usable()) found = i;
    } else if (n >= 0) {
        int count = 0;
        // Returns true to stop the walk. Unusable instances do not advance the count: with n = 1
        // the first usable one moves it from 0 to 1, and the second is taken.
        auto visit = [&](CInstance* i) {
            if (!i->Usable()) return false;
            if (count++ == n) found = i;
            return found != nullptr;
        };
        if (target == kTargetAll && g_RoomActiveList) {
            // The condition does all the work, so the body stays empty. The walk ends at the match
            // or at the end of the list.
            for (CInstance* i = g_RoomActiveList->first; i && !visit(i); i = i->next) {
            }
        } else if (const CObject* o = Object_Data(target)) {
            // An object is searched through its family list, not by filtering the whole room.
            for (auto* e = o->m_familyInstances.First(); e && e->item && !visit(e->item); e = e->next) {
            }
        }
    }
    GameBuiltins_SetFound(result, found, kTargetNoone);
}

QB_GAME_BUILTIN(F_InstanceExists) { RValue_SetReal(result, Instance_Exists(self, other, ZZGI32(args, 0)) ? 1 : 0); }

// Self and other each name at most one instance, so the answer is 1 or 0 without a count.
// Command_InstanceNumber is given no instances from which it could resolve them.
QB_GAME_BUILTIN(F_InstanceNumber) {
    const int target = ZZGI32(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        const CInstance* i = target == kTargetSelf ? self : other;
        return RValue_SetReal(result, i && i->Usable() ? 1 : 0);
    }
    RValue_SetReal(result, Command_InstanceNumber(target));
}

QB_GAME_BUILTIN(F_InstancePosition) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    GameBuiltins_SetInstance(result, Command_InstancePosition(x, y, ZZGI32(args, 2)));
}
// Self is not passed on, so distances are measured from the given point and not from the caller.
QB_GAME_BUILTIN(F_InstanceNearest) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    GameBuiltins_SetInstance(result, Command_InstanceNearest(x, y, ZZGI32(args, 2)));
}
QB_GAME_BUILTIN(F_InstanceFurthest) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    GameBuiltins_SetInstance(result, Command_InstanceFurthest(x, y, ZZGI32(args, 2)));
}
// Unlike the position query, this one receives self, because it is the caller's own shape that is
// tried at the given place.
QB_GAME_BUILTIN(F_InstancePlace) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    GameBuiltins_SetInstance(result, Command_InstancePlace(self, x, y, ZZGI32(args, 2)));
}

// The creation builtins report failure as -1, where instance_find reports noone.
void SetCreated(RValue* result, CInstance* i) { GameBuiltins_SetFound(result, i, -1); }

QB_GAME_BUILTIN(F_InstanceCreate) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    SetCreated(result, Command_Create(ZZGI32(args, 2), x, y));
}
QB_GAME_BUILTIN(F_InstanceCreateDepth) {
    // The depth comes before the object among the script arguments, but after the position in the
    // command.
    const float x = ZZGF(args, 0), y = ZZGF(args, 1), depth = ZZGF(args, 2);
    SetCreated(result, Command_CreateAtDepth(ZZGI32(args, 3), x, y, depth));
}
// A text third argument names the layer, anything else is its id.
QB_GAME_BUILTIN(F_InstanceCreateLayer) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int object = ZZGI32(args, 3);
    // The kind has to be checked before the argument is read, since names and ids go to different
    // commands.
    if (RValue_Kind(&args[2]) == VALUE_STRING) SetCreated(result, Command_CreateOnNamedLayer(object, x, y, ZZGS(args, 2)));
    else SetCreated(result, Command_CreateOnLayer(object, x, y, ZZGI32(args, 2)));
}

// Adds a new instance of the same object at the same place, then copies self's state over it. The
// copy has its own id, which is the result; -1 means there was no self, no current room or no new
// instance.
QB_GAME_BUILTIN(F_InstanceCopy) {
    const bool perform = ZZGB(args, 0);
    CRoom* room = Room_Current();
    if (!self || !room) return RValue_SetReal(result, -1);
    CInstance* copy = room->AddInstance(self->x, self->y, self->object_index);
    if (!copy) return RValue_SetReal(result, -1);
    Instance_CopyState(copy, self);
    // The copied state may not match the depth at which the copy was inserted, so
    // UpdateActiveLists is asked to place it again.
    Run_QueueDepthChange(copy);
    if (perform) {
        // The create event runs after the state is copied, so it sees the copied values and can
        // overwrite them. The copy is both self and other in it.
        Instance_PerformEvent(copy, copy, EVENT_CREATE, 0);
        copy->created = 1;
    }
    RValue_SetReal(result, copy->id);
}

QB_GAME_BUILTIN(F_InstanceChange) {
    const int object = ZZGI32(args, 0);
    Command_ChangeInstance(self, object, ZZGB(args, 1));
}
QB_GAME_BUILTIN(F_InstanceDestroy) { Command_Destroy(self); }
QB_GAME_BUILTIN(F_InstanceSprite) {
    Command_SetSprite(self, ZZGI32(args, 0));
}

QB_GAME_BUILTIN(F_PositionEmpty) {
    // The command tells whether the place is occupied, so its answer is inverted here.
    RValue_SetReal(result, Command_PositionOccupied(ZZGF(args, 0), ZZGF(args, 1), kTargetAll) ? 0 : 1);
}

QB_GAME_BUILTIN(F_PositionMeeting) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    int target = ZZGI32(args, 2);
    // The command takes no instances, so self and other are turned into plain ids first. When the
    // instance is null, the target is passed on unchanged.
    if (target == kTargetSelf && self) target = self->id;
    if (target == kTargetOther && other) target = other->id;
    GameBuiltins_SetBool(result, Command_PositionMeeting(x, y, target));
}

QB_GAME_BUILTIN(F_PositionDestroy) { Command_PositionDestroy(ZZGF(args, 0), ZZGF(args, 1)); }

QB_GAME_BUILTIN(F_PositionChange) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int object = ZZGI32(args, 2);
    const bool perform = ZZGB(args, 3);
    // Checked once before the walk, so a bad index is reported a single time and no instance is
    // changed.
    if (!Object_Exists(object)) {
        Error_ReportScript(Command_FormatIndexMessage("Asking to change into non-existing object: ", object), false);
        return;
    }
    if (!g_RoomActiveList) return;
    // The next link is read after the change, so the walk relies on Command_ChangeInstance leaving
    // the active list in place. Relinking for a new object is left to UpdateActiveLists.
    for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
        if (i->Collision_Point(x, y, true)) Command_ChangeInstance(i, object, perform);
    }
}

QB_GAME_BUILTIN(F_InstanceIdGet) { GV_InstanceId(self, ZZGI32(args, 0), result); }

}  // namespace

// The counts match the arguments each function reads. Rectangle, ellipse and line share one
// template because they take the same seven arguments, while a circle has a radius in place of a
// second corner.
void GameBuiltins_RegisterInstances() {
    Function_Add("collision_point", F_CollisionPoint, 5, false);
    Function_Add("collision_rectangle", F_CollisionShape<Command_CollisionRectangle>, 7, false);
    Function_Add("collision_circle", F_CollisionCircle, 6, false);
    Function_Add("collision_ellipse", F_CollisionShape<Command_CollisionEllipse>, 7, false);
    Function_Add("collision_line", F_CollisionShape<Command_CollisionLine>, 7, false);
    Function_Add("instance_find", F_InstanceFind, 2, false);
    Function_Add("instance_exists", F_InstanceExists, 1, false);
    Function_Add("instance_number", F_InstanceNumber, 1, false);
    Function_Add("instance_position", F_InstancePosition, 3, false);
    Function_Add("instance_nearest", F_InstanceNearest, 3, false);
    Function_Add("instance_furthest", F_InstanceFurthest, 3, false);
    Function_Add("instance_place", F_InstancePlace, 3, false);
    Function_Add("instance_create", F_InstanceCreate, 3, false);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4, false);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4, false);
    Function_Add("instance_copy", F_InstanceCopy, 1, false);
    Function_Add("instance_change", F_InstanceChange, 2, false);
    Function_Add("instance_destroy", F_InstanceDestroy, 0, false);
    Function_Add("instance_sprite", F_InstanceSprite, 1, false);
    Function_Add("position_empty", F_PositionEmpty, 2, false);
    Function_Add("position_meeting", F_PositionMeeting, 3, false);
    Function_Add("position_destroy", F_PositionDestroy, 2, false);
    Function_Add("position_change", F_PositionChange, 4, false);
    Function_Add("instance_id_get", F_InstanceIdGet, 1, false);
    // Activation is registered from here, so it follows the instance builtins in registration
    // order.
    GameBuiltins_RegisterActivation();
}
