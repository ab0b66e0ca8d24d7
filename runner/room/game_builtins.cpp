// The motion and place builtins, the room and game builtins, the entries
// compiled code calls directly, and the registrar of the whole family.
#include "runner/room/game_builtins.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "runner/collision/geometry_math.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/random.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "runner/core/game_options.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_services.h"
#include "runner/room/saved_game.h"
#include "runner/vm/interpreter.h"

namespace {

// The answer when there is nothing to measure to. distance_to_object also starts its search from
// it, so no object distance larger than this is ever returned.
constexpr double kFarAway = 1000000.0;

// Either a sprite or a mask of its own gives an instance a shape; a negative index stands for
// none.
bool HasShape(const CInstance* i) { return i->sprite_index >= 0 || i->mask_index >= 0; }

void FreshBox(CInstance* i) {
    // Must run before any bbox field is read directly, because a changed instance may only have
    // been marked dirty.
    if (i->bboxDirty) i->Compute_BoundingBox(true);
}

// A whole-number position in [lo, hi]; a range of width 0 keeps lo.
float RandomIn(int lo, int hi) {
    // Taken in 64 bits, since hi - lo can overflow an int when lo is negative and hi is large.
    const int64_t width = int64_t(hi) - lo;
    // Also catches a reversed range, and a width too large for the 32-bit argument of Random_Int.
    // Both give lo.
    if (width <= 0 || width > INT32_MAX) return static_cast<float>(lo);
    return static_cast<float>(int32_t(lo + int64_t(Random_Int(static_cast<int32_t>(width)))));
}

// Allows 100 attempts; if none finds a free place, the instance stays where it is.
QB_GAME_BUILTIN(F_MoveRandom) { Instance_MoveRandom(self, ZZGI32(args, 0), ZZGI32(args, 1), 100); }

QB_GAME_BUILTIN(F_PlaceFree) { RValue_SetReal(result, Command_PlaceFree(self, ZZGF(args, 0), ZZGF(args, 1)) ? 1 : 0); }
QB_GAME_BUILTIN(F_PlaceEmpty) { RValue_SetReal(result, Command_PlaceEmpty(self, ZZGF(args, 0), ZZGF(args, 1)) ? 1 : 0); }

// self and other as targets become their ids.
int ResolveTarget(int target, CInstance* self, CInstance* other) {
    // The marker is replaced only when the instance it stands for is present; otherwise it is
    // returned unchanged.
    if (target == kTargetSelf && self) return self->id;
    if (target == kTargetOther && other) return other->id;
    return target;
}

QB_GAME_BUILTIN(F_PlaceMeeting) {
    const float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const int target = ResolveTarget(ZZGI32(args, 2), self, other);
    // noone is tested first, so it answers 0 without any collision query.
    RValue_SetReal(result, target != kTargetNoone && Command_PlaceMeeting(self, target, x, y) ? 1 : 0);
}

QB_GAME_BUILTIN(F_PlaceSnapped) { RValue_SetReal(result, Instance_IsSnapped(self, ZZGR(args, 0), ZZGR(args, 1)) ? 1 : 0); }

QB_GAME_BUILTIN(F_MoveSnap) { Command_MoveSnap(self, ZZGF(args, 0), ZZGF(args, 1)); }
QB_GAME_BUILTIN(F_MoveTowardsPoint) { Command_MoveTowardsPoint(self, ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2)); }

QB_GAME_BUILTIN(F_MoveContact) {
    const float d = ZZGF(args, 0);
    if (!self) return;
    // An instance already overlapping something at its own position is moved out; otherwise it is
    // moved up to contact. Both calls pass -1 where the variants below pass the script's own
    // second argument.
    if (!Command_PlaceFree(self, self->x, self->y)) Command_MoveOutside(self, d, -1, false);
    else Command_MoveContact(self, d, -1, false);
}
// The last argument tells the pairs below apart: false for the solid builtins, true for the ones
// ending in all.
QB_GAME_BUILTIN(F_MoveContactSolid) { Command_MoveContact(self, ZZGF(args, 0), ZZGF(args, 1), false); }
QB_GAME_BUILTIN(F_MoveContactAll) { Command_MoveContact(self, ZZGF(args, 0), ZZGF(args, 1), true); }
QB_GAME_BUILTIN(F_MoveOutsideSolid) { Command_MoveOutside(self, ZZGF(args, 0), ZZGF(args, 1), false); }
QB_GAME_BUILTIN(F_MoveOutsideAll) { Command_MoveOutside(self, ZZGF(args, 0), ZZGF(args, 1), true); }
QB_GAME_BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, ZZGB(args, 0), false); }
QB_GAME_BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, ZZGB(args, 0), true); }

QB_GAME_BUILTIN(F_MoveWrap) {
    const bool horizontal = ZZGB(args, 0), vertical = ZZGB(args, 1);
    const float m = ZZGF(args, 2);
    const CRoom* room = Room_Current();
    if (!self || !room) return;
    float x = self->x, y = self->y;
    const float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
    if (horizontal) {
        // The shift is the room's width plus the margin on both sides. With a width of 640 and a
        // margin of 16, x = -20 becomes 640 - 20 + 32 = 652, which is below the limit of 656, so
        // the next line does not send it back.
        if (x < -m) x = w + x + 2 * m;
        // The reverse case: x = 660 becomes 660 - 640 - 32 = -12. The comparisons are strict, so
        // an instance exactly on -16 or 656 stays, and one call shifts an axis by one span at
        // most.
        if (x > w + m) x = x - w - 2 * m;
    }
    if (vertical) {
        if (y < -m) y = h + y + 2 * m;
        if (y > h + m) y = y - h - 2 * m;
    }
    // Runs even when neither axis has wrapped, with the coordinates it started from.
    self->SetPosition(x, y);
}

QB_GAME_BUILTIN(F_MotionSet) {
    const float d = ZZGF(args, 0), s = ZZGF(args, 1);
    if (!self) return;
    self->SetDirection(d);
    self->SetSpeed(s);
}
QB_GAME_BUILTIN(F_MotionAdd) {
    const float d = ZZGF(args, 0), s = ZZGF(args, 1);
    if (self) self->AddMotion(d, s);
}

// The distance along one axis from v to the span [lo, hi]; 0 inside it.
double AxisGap(double v, double lo, double hi) { return v > hi ? v - hi : (lo > v ? v - lo : 0.0); }

QB_GAME_BUILTIN(F_DistanceToPoint) {
    const double x = ZZGR(args, 0), y = ZZGR(args, 1);
    // Without an instance there is no box to measure from.
    if (!self) return RValue_SetReal(result, kFarAway);
    FreshBox(self);
    // Gaps to the nearest edge of the box; their signs vanish when squared. For a box from 10 to
    // 20 on both axes and the point (23, 6) they are 3 and -4, giving a distance of 5.
    const double dx = AxisGap(x, self->bbox_left, self->bbox_right), dy = AxisGap(y, self->bbox_top, self->bbox_bottom);
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

double BoxDistance(CInstance* a, CInstance* b) {
    // Leaving out a == b keeps an instance from finding itself at distance 0 when a whole list is
    // searched. Only a is tested for null, so the caller has to pass a valid b.
    if (!a || a == b || !a->Usable()) return kFarAway;
    FreshBox(a);
    FreshBox(b);
    // Both gaps start at 0 and stay there for an axis on which the spans overlap, so overlapping
    // boxes are 0 apart. They are 64-bit because the difference of two edges may not fit in an
    // int.
    int64_t dx = 0, dy = 0;
    // With a spanning 0 to 10 and b spanning 14 to 20, the second branch gives 10 - 14 = -4, a gap
    // of 4 once squared.
    if (a->bbox_left > b->bbox_right) dx = int64_t(a->bbox_left) - b->bbox_right;
    else if (a->bbox_right < b->bbox_left) dx = int64_t(a->bbox_right) - b->bbox_left;
    if (a->bbox_top > b->bbox_bottom) dy = int64_t(a->bbox_top) - b->bbox_bottom;
    else if (a->bbox_bottom < b->bbox_top) dy = int64_t(a->bbox_bottom) - b->bbox_top;
    // Rounded to single precision, unlike distance_to_point: gaps of 1 and 1 give about 1.41421354
    // here and 1.41421356 there.
    return static_cast<float>(std::sqrt(double(dx * dx + dy * dy)));
}

QB_GAME_BUILTIN(F_DistanceToObject) {
    const int target = ZZGI32(args, 0);
    double best = kFarAway;
    // Asking for the distance to self leaves best at kFarAway, the same answer BoxDistance gives
    // for equal instances.
    if (self && target != kTargetSelf) {
        if (target == kTargetOther) {
            best = std::min(best, BoxDistance(other, self));
        } else if (target >= kFirstInstanceIdTarget) {
            // Targets from this value up are instance ids, and smaller ones are tried as object
            // indexes below. A null result of the lookup turns into kFarAway inside BoxDistance.
            best = std::min(best, BoxDistance(Instance_Lookup(target), self));
        } else if (target == kTargetAll && g_RoomActiveList) {
            // The list may contain self as well as unusable instances; BoxDistance passes over
            // both by answering kFarAway.
            for (CInstance* i = g_RoomActiveList->first; i; i = i->next) best = std::min(best, BoxDistance(i, self));
        } else if (const CObject* o = Object_Data(target)) {
            // Takes the nearest member of the object's family list. The walk ends at the first
            // node without an item.
            for (auto* n = o->m_familyInstances.First(); n && n->item; n = n->next) best = std::min(best, BoxDistance(n->item, self));
        }
    }
    RValue_SetReal(result, best);
}

QB_GAME_BUILTIN(F_PathStart) {
    const int path = ZZGI32(args, 0);
    const float speed = ZZGF(args, 1);
    const int endAction = ZZGI32(args, 2);
    const bool absolute = ZZGB(args, 3);
    // The flag is inverted on the way: the script says whether the path is absolute, while
    // StartPath is given the opposite.
    if (self) self->StartPath(path, speed, 1, 0, !absolute, endAction);
}
QB_GAME_BUILTIN(F_PathEnd) {
    // Ending a path is done by starting path -1 at speed 0, so both builtins change the path state
    // through StartPath.
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

QB_GAME_BUILTIN(F_RoomGoto) { Command_GotoRoom(ZZGI32(args, 0)); }
QB_GAME_BUILTIN(F_RoomGotoPrevious) { Command_GotoPreviousRoom(); }
QB_GAME_BUILTIN(F_RoomGotoNext) { Command_GotoNextRoom(); }
QB_GAME_BUILTIN(F_RoomPrevious) {
    const int room = ZZGI32(args, 0);
    // The room is checked first, so an unknown index answers -1 and never reaches the room order.
    RValue_SetReal(result, Room_Exists(room) ? Room_Previous(room) : -1);
}
QB_GAME_BUILTIN(F_RoomNext) {
    const int room = ZZGI32(args, 0);
    RValue_SetReal(result, Room_Exists(room) ? Room_Next(room) : -1);
}
QB_GAME_BUILTIN(F_RoomRestart) { Command_RestartRoom(); }
QB_GAME_BUILTIN(F_GameEnd) { Command_EndGame(); }
QB_GAME_BUILTIN(F_GameRestart) { Command_RestartGame(); }
// Serves both transition_define and transition_exists; the arguments are ignored and the answer is
// -1.
QB_GAME_BUILTIN(F_Transition) { RValue_SetReal(result, -1); }
// Saved games; their results stay undefined. A name that is not a string is
// reported by the reader and taken as none.
const char* NameArg(int argc, RValue* args) { return argc > 0 ? ZZGS(args, 0) : nullptr; }
// A call without arguments passes a null name on, and the buffer variants below pass -1, so those
// cases are left to the functions called.
QB_GAME_BUILTIN(F_GameSave) { Game_SaveToFile(NameArg(argc, args)); }
QB_GAME_BUILTIN(F_GameLoad) { Game_LoadFromFile(NameArg(argc, args)); }
QB_GAME_BUILTIN(F_GameSaveBuffer) { Game_SaveToBuffer(argc > 0 ? ZZGI32(args, 0) : -1); }
QB_GAME_BUILTIN(F_GameLoadBuffer) { Game_QueueLoadBuffer(argc > 0 ? ZZGI32(args, 0) : -1); }
QB_GAME_BUILTIN(F_Sleep) {
    // Asked before waiting; when the wait is refused the builtin returns at once.
    if (VM_RefuseWait()) return;
    // Widened before multiplying: 3000000 * 1000 is 3000000000, which does not fit in 32 bits.
    Timing_Wait(int64_t(ZZGI32(args, 0)) * 1000);
}

// True within 0.001 of the nearest multiple, which absorbs rounding in float positions. With a
// snap of 16, 47.9995 is 0.0005 from 48 and passes, while 50 is 2 away and fails. A snap of 0 or
// less places no demand, so any value passes.
bool Snapped(double v, double snap) { return !(snap > 0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001); }

}  // namespace

// Draws up to tries positions and takes the first that is free. The instance is moved only on
// success, and the caller is not told which way it ended.
void Instance_MoveRandom(CInstance* self, int hsnap, int vsnap, int tries) {
    const CRoom* room = Room_Current();
    if (!self || !room) return;
    // These ranges limit the instance's origin. Without a shape the origin may fall anywhere in
    // the room.
    int x0 = 0, x1 = room->m_width, y0 = 0, y1 = room->m_height;
    if (HasShape(self)) {
        FreshBox(self);
        // Narrows the ranges so that the box and not just the origin fits. For x = 100, a box from
        // 90 to 115 and a room 640 wide, x0 is 100 - 90 = 10 and x1 is 640 + 100 - 115 = 625.
        x0 = Geometry_Round(double(self->x) - self->bbox_left);
        x1 = Geometry_Round(double(room->m_width) + self->x - self->bbox_right);
        y0 = Geometry_Round(double(self->y) - self->bbox_top);
        y1 = Geometry_Round(double(room->m_height) + self->y - self->bbox_bottom);
    }
    for (int k = 0; k < tries; ++k) {
        float x = RandomIn(x0, x1), y = RandomIn(y0, y1);
        // Rounds down to the grid: 37 on a grid of 16 becomes 32. A snap of 0 or less leaves the
        // drawn position alone and avoids the division.
        if (hsnap > 0) x = std::floor(x / hsnap) * hsnap;
        if (vsnap > 0) y = std::floor(y / vsnap) * vsnap;
        // Tested after snapping, so the position checked is exactly the one that is set.
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

bool Instance_IsSnapped(const CInstance* self, double hsnap, double vsnap) {
    // A null instance counts as not snapped. Both axes have to pass, and an axis with a snap of 0
    // does so by itself.
    return self && Snapped(self->x, hsnap) && Snapped(self->y, vsnap);
}

void GameBuiltins_SetInstance(RValue* result, const CInstance* instance) {
    RValue_SetReal(result, instance ? instance->id : kTargetNoone);
}

void GameBuiltins_SetFound(RValue* result, CInstance* instance, double missing) {
    // With scriptObjects set a found instance is returned as an object reference, otherwise as its
    // id. A missing one gives the caller's number in either mode.
    if (instance && g_Header.scriptObjects) {
        // The value is filled in by hand, so all three fields have to be set: the kind tells
        // readers to use pObj and not a number.
        result->pObj = instance;
        result->flags = 0;
        result->kind = VALUE_OBJECT;
        return;
    }
    RValue_SetReal(result, instance ? instance->id : missing);
}

void GameBuiltins_SetBool(RValue* result, bool value) {
    // Yields a value of kind bool, whereas place_free and its neighbours answer with the real
    // numbers 1 and 0.
    result->val = value ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

int Instance_CreateAt(float x, float y, int object) {
    const CInstance* i = Command_Create(object, x, y);
    // A null result of the command becomes -1, so compiled code must test for that before using
    // the id.
    return i ? i->id : -1;
}
void Instance_DestroySelf(CInstance* instance) { Command_Destroy(instance); }
void Room_GotoNextRequest() { Command_GotoNextRoom(); }
void Game_EndRequest() { Command_EndGame(); }

void GameBuiltins_RegisterMotion() {
    Function_Add("move_random", F_MoveRandom, 2, false);
    Function_Add("place_free", F_PlaceFree, 2, false);
    Function_Add("place_empty", F_PlaceEmpty, 2, false);
    Function_Add("place_meeting", F_PlaceMeeting, 3, false);
    Function_Add("place_snapped", F_PlaceSnapped, 2, false);
    Function_Add("move_snap", F_MoveSnap, 2, false);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3, false);
    Function_Add("move_contact", F_MoveContact, 1, false);
    Function_Add("move_contact_solid", F_MoveContactSolid, 2, false);
    Function_Add("move_contact_all", F_MoveContactAll, 2, false);
    Function_Add("move_outside_solid", F_MoveOutsideSolid, 2, false);
    Function_Add("move_outside_all", F_MoveOutsideAll, 2, false);
    // A second name for move_bounce_solid; both lines bind the same function.
    Function_Add("move_bounce", F_MoveBounceSolid, 1, false);
    Function_Add("move_bounce_solid", F_MoveBounceSolid, 1, false);
    Function_Add("move_bounce_all", F_MoveBounceAll, 1, false);
    Function_Add("move_wrap", F_MoveWrap, 3, false);
    Function_Add("motion_set", F_MotionSet, 2, false);
    Function_Add("motion_add", F_MotionAdd, 2, false);
    Function_Add("distance_to_point", F_DistanceToPoint, 2, false);
    Function_Add("distance_to_object", F_DistanceToObject, 1, false);
    Function_Add("path_start", F_PathStart, 4, false);
    Function_Add("path_end", F_PathEnd, 0, false);
}

void GameBuiltins_RegisterRooms() {
    Function_Add("room_goto", F_RoomGoto, 1, false);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, false);
    Function_Add("room_goto_next", F_RoomGotoNext, 0, false);
    Function_Add("room_previous", F_RoomPrevious, 1, false);
    Function_Add("room_next", F_RoomNext, 1, false);
    Function_Add("room_restart", F_RoomRestart, 0, false);
    Function_Add("game_end", F_GameEnd, 0, false);
    Function_Add("game_restart", F_GameRestart, 0, false);
    Function_Add("game_load", F_GameLoad, 1, false);
    Function_Add("game_save", F_GameSave, 1, false);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1, false);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1, false);
    Function_Add("transition_define", F_Transition, 2, true);
    Function_Add("transition_exists", F_Transition, 1, true);
    Function_Add("sleep", F_Sleep, 1, false);
}

// Calls the five registrars of the family. A new group needs its registrar called here, or scripts
// will not find its names.
void Game_RegisterFunctions() {
    GameBuiltins_RegisterMotion();
    GameBuiltins_RegisterPlanning();
    GameBuiltins_RegisterInstances();
    GameBuiltins_RegisterRooms();
    GameBuiltins_RegisterGeometry();
}
