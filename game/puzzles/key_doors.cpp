// The key door: two leaves behind a coloured lock. Up pressed at it with the
// key of its colour unlocks it for good (keys are never used up); the lock
// breaks over 30 steps and shakes the view, and from the 61st step the
// leaves slide 17 pixels apart over 200 steps. A door unlocked before the
// room started (its creation code, or the save) starts open without its
// lock, though its step still plays the break and shakes at the 30th.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kLockGone = 30;     // lockPopTicks at which the lock has broken away
constexpr double kOpensAfter = 60;   // the leaves move from the step after this
constexpr double kOpenRate = 0.005;  // 200 steps from shut to open
constexpr double kLeafTravel = 17;   // pixels each leaf moves
constexpr double kBreakShake = 8, kOpenShake = 4;
constexpr int kPuffs = 8;
constexpr double kBackdropFrame = 3;

void ShakeCameras(const Scope& q, double strength) {
    q.with(index(oCamera), [strength](const Scope& c) { c[v::cameraShake] = strength; });
}

// The lock's debris: y offset drawn first, then x, then the two speeds.
void BigPuffs(const Scope& q) {
    for (int n = 0; n < kPuffs; ++n) {
        const double dy = q.call(f::random, 48);
        const double dx = q.call(f::irandom, 32);
        const double puff = q.call(f::instance_create, q[v::x] - 16 + dx, q[v::y] - dy, index(oParticleBigPuff));
        q.with(puff, [](const Scope& p) {
            p[v::xSpd] = p.call(f::random, 0.5) - 0.25;
            p[v::ySpd] = p.call(f::random, 0.5) - 0.25;
        });
    }
}

void PlayOnNode(const Scope& q, const CompiledAssetRef& sound) { q.run(qbl_Script_scNodePlay, index(sound), 0, q[v::node]); }

}  // namespace

QBL_SCRIPT(scKeyDoorSetup) {
    q[v::RED] = 0;
    q[v::GREEN] = 1;
    q[v::BLUE] = 2;
    q[v::LockCol] = q[v::GREEN];
    q[v::lockLocked] = 1;
    q[v::lockGradient] = 0;
    q[v::lockPopTicks] = 0;
    q[v::lockPopImage] = 0;
    q[v::lockPopped] = 0;
    q[v::doorDestinationRoom] = q[v::room];
    q[v::doorDestinationX] = q[v::x];
    q[v::doorDestinationY] = q[v::y];
    q[v::doorIsExit] = 1;
    q[v::doorIsSolved] = 0;
    q[v::init] = 0;
    const double design = global(v::roomDesign);
    q[v::sprLeftDoor] = 1 + 4 * design;
    q[v::sprRightDoor] = 2 + 4 * design;
    q[v::sprFrame] = 4 * design;
    q.run(qbl_Script_scSetID);
}

// Run by the player's step on the door it presses up at.
QBL_SCRIPT(checkLocked) {
    const double colour = std::trunc(q[v::LockCol]);
    const CompiledVariableRef* key = eq(colour, 0)   ? &v::hasRedKey
                                   : eq(colour, 1) ? &v::hasGreenKey
                                   : eq(colour, 2) ? &v::hasBlueKey
                                                   : nullptr;
    if (key && truth(global(*key))) q[v::lockLocked] = 0;
    if (truth(q[v::lockLocked])) q.call(f::audio_play_sound, index(soPlayer_Hat_Off), 1, 0);
}

QBL_SCRIPT(scKeyDoorStep) {
    if (!truth(q[v::init])) {
        if (!truth(q[v::lockLocked])) {
            q[v::lockGradient] = 1;
            q[v::lockPopped] = 1;
        }
        q[v::init] = 1;
    }
    if (!truth(q[v::lockLocked])) {
        q[v::lockPopTicks] += 1;
        q[v::lockPopImage] = q.call(f::clamp, q[v::lockPopImage] + 0.5, 0, 2);
        if (eq(q[v::lockPopTicks], 1)) PlayOnNode(q, soLockDoor_Break);
        if (eq(q[v::lockPopTicks], kLockGone)) {
            q[v::lockPopped] = 1;
            if (lt(q[v::lockGradient], 1)) BigPuffs(q);
            ShakeCameras(q, kBreakShake);
        }
        if (truth(q[v::lockPopped]) && gt(q[v::lockPopTicks], kOpensAfter)) {
            if (eq(q[v::lockGradient], 0)) PlayOnNode(q, soLockDoor_Open);
            q[v::lockGradient] += kOpenRate;
            if (lt(q[v::lockGradient], 1)) ShakeCameras(q, kOpenShake);
        }
    }
    q[v::lockGradient] = q.call(f::clamp, q[v::lockGradient], 0, 1);
}

QBL_SCRIPT(scKeyDoorDraw) {
    const double spread = Round(q[v::lockGradient] * kLeafTravel);
    q.call(f::draw_sprite, index(sKeyDoor), kBackdropFrame, q[v::x], q[v::y]);
    q.call(f::draw_sprite, index(sKeyDoor), q[v::sprLeftDoor], q[v::x] - spread, q[v::y]);
    q.call(f::draw_sprite, index(sKeyDoor), q[v::sprRightDoor], q[v::x] + spread, q[v::y]);
    q.call(f::draw_sprite, index(sKeyDoor), q[v::sprFrame], q[v::x], q[v::y]);
    if (!truth(q[v::lockPopped])) {
        q.call(f::draw_sprite, index(sKeyDoor_Locks), std::trunc(q[v::LockCol] * 3 + q[v::lockPopImage]), q[v::x], q[v::y]);
    }
}

QBL_EVENT(oKeyDoor, Create_0) {
    q.run(qbl_Script_scKeyDoorSetup);
    q.run(qbl_Script_scNodeCreate);
}
QBL_EVENT(oKeyDoor, Step_0) { q.run(qbl_Script_scKeyDoorStep); }
QBL_EVENT(oKeyDoor, Draw_0) { q.run(qbl_Script_scKeyDoorDraw); }
