// Doors, spike walls, death, bunnies and the ending as the player's step sees
// them: each decides a hand-over (the walk-out, the dead player and the death
// fade, the controller's letterbox, the ending fade) and leaves the rest to
// the object it creates.
#include "game/units/player_hazards.h"

using namespace qbl;

namespace player {

namespace {

bool Exists(const Scope& q, double target) { return truth(q.call(f::instance_exists, target)); }

// Every controller's letterbox eases towards this height (a room without a
// controller has no letterbox).
void Letterbox(const Scope& q, double height) {
    q.with(index(oController), [height](const Scope& c) { c[v::letterboxTarget] = height; });
}

}  // namespace

void DetectDoor(const Scope& q) {
    q[v::atDoor] = q.call(f::instance_place, q[v::x], q[v::y], index(oDoor));
    // A plain door wins over a key door.
    if (!Exists(q, q[v::atDoor])) q[v::atDoor] = q.call(f::instance_place, q[v::x], q[v::y], index(oKeyDoor));
    if (!Exists(q, q[v::atDoor])) return;
    q[v::atDoorx] = of(q[v::atDoor], v::x);
    q[v::atDoory] = of(q[v::atDoor], v::y);
    const double me = q[v::id];
    // Only another unit in the doorway blocks it: the player is taken out of the test.
    q.with(q[v::atDoor], [me](const Scope& door) {
        door.call(f::instance_deactivate_object, me);
        const double blocked = door.call(f::place_meeting, door[v::x], door[v::y], index(oParUnit));
        door.call(f::instance_activate_object, me);
        if (truth(blocked)) of(me, v::atDoor) = noone;
    });
    // A door over a gap is no door.
    if (!truth(q.run(qbl_Script_collision_wall_location, q[v::atDoorx], q[v::atDoory] + 1))) q[v::atDoor] = noone;
}

void SpikeWalls(const Scope& q) {
    const double me = q[v::id];
    for (const CompiledAssetRef* spikes : {&oWall_Spikes, &oWall_Spikes_Grass}) {
        const double nearest = q.call(f::instance_nearest, q[v::x] - 16, q[v::y] - 26, index(*spikes));
        // Only the nearest wall of each kind is tested.
        q.with(nearest, [me](const Scope& wall) {
            const double hit = wall.call(f::collision_circle, wall[v::x] + 16, wall[v::y] + 16, 22, me, 1, 1);
            if (ne(hit, noone)) of(me, v::isDeath) = 1;
        });
    }
}

bool Die(const Scope& q) {
    if (!truth(q[v::isDeath])) return false;
    q.call(f::instance_create, 0, 0, index(oFadeDeath));
    const double dead = q.call(f::instance_create, q[v::x], q[v::y], index(oDeadPlayer));
    const double facing = q[v::plyrFacingDir];
    q.with(dead, [facing](const Scope& body) {
        body[v::facingDir] = facing;
        if (!truth(global(v::hasWand))) body[v::sprite_index] = index(sPlayer_NoWand_Death);
    });
    global(v::inControl) = noone;
    q.call(f::instance_destroy);
    return true;
}

bool UseDoor(const Scope& q) {
    if (ne(q[v::plyrNoDoorTicks], 0)) q[v::plyrNoDoorTicks] -= 1;
    if (!(truth(q[v::isOnGround]) && truth(q[v::atDoor]) && eq(q[v::plyrNoDoorTicks], 0) && truth(q[v::cUp]) &&
          eq(q[v::cUpT], 0))) {
        return false;
    }
    const double door = q[v::atDoor];
    if (eq(of(door, v::lockGradient), 1)) {
        const double leaver = q.call(f::instance_create, q[v::x], q[v::y], index(oPlayerLeaveRoom));
        const double facing = q[v::plyrFacingDir];
        q.with(leaver, [door, facing](const Scope& l) {
            global(v::inControl) = noone;
            l[v::doorID] = door;
            l[v::dir] = facing;
            l[v::depth] = of(door, v::depth) - 1;  // just in front of the door
        });
        global(v::didDoor) = 1;
        q.call(f::instance_destroy);
        return true;
    }
    if (eq(of(door, v::object_index), index(oKeyDoor))) {
        q.with(door, [](const Scope& keyDoor) { keyDoor.run(qbl_Script_checkLocked); });
    }
    return false;
}

void CatchBunny(const Scope& q) {
    if (truth(q[v::isOnGround]) && eq(q[v::ySpd], 0) && truth(q[v::isBunny]) && eq(global(v::inControl), q[v::id])) {
        global(v::inControl) = noone;
        q[v::isBunnyTicks] = 180;
        const double bunny = q[v::isBunny];
        const double side = Sign(of(bunny, v::x) - q[v::x]);
        // A bunny right at the player's x keeps the facing it had.
        q[v::bunnyDirHold] = ne(side, 0) ? side : q[v::plyrFacingDir]();
        q[v::plyrFacingDir] = q[v::bunnyDirHold];
        q[v::isOnGround] = 0;
        q[v::didJump] = 0;
        q[v::isMoving] = 0;
        q[v::x] = of(bunny, v::x);
        q[v::y] = of(bunny, v::y);
        // A small hop up and back.
        q[v::ySpd] = -2;
        q[v::xSpd] = -2 * q[v::plyrFacingDir];
        Letterbox(q, 36);
        q[v::isBunny] = noone;
    }
    if (gt(q[v::isBunnyTicks], 0)) q[v::isBunnyTicks] -= 1;
    if (eq(q[v::isBunnyTicks], 0)) {
        global(v::inControl) = q[v::id];
        Letterbox(q, 0);
        q[v::isBunnyTicks] = -1;
    }
}

void ReachEnding(const Scope& q) {
    const double trigger = q.call(f::instance_position, q[v::x], q[v::y] - 12, index(oEndingTrigger));
    // Created once, however long the player stays in the trigger.
    if (ne(trigger, noone) && !Exists(q, index(oEndingFade))) q.call(f::instance_create, 0, 0, index(oEndingFade));
}

}  // namespace player
