// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the dust puff. It goes at its first step.
QBL_EVENT(oParticlePuff, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the bunny's and the super secret's creates. They give only
// the state the controller's beaten test reads: not caught, not found.
QBL_EVENT(oBunny, Create_0) { q[v::isCaught] = 0; }
QBL_EVENT(oSuperSecret, Create_0) { q[v::isFound] = 0; }

// NOT BUILT YET: the sparkle. It goes at its first step, so the orb's trail
// leaves no instances behind.
QBL_EVENT(oParticleSparkle, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the key door's check. Nothing is unlocked and no locked
// sound plays: a key door stays as it is.
QBL_SCRIPT(checkLocked) {}


// NOT BUILT YET: the creates of doors, key doors, webs and the ambient
// dust. They give only the variables the room codes overwrite or read, the
// saving walks and the player's step read: a door's destination defaults,
// solved state and openness (a door is made open, a key door shut), a key
// door's colours and lock, a web's burned state and the dust's mote count.
static void DoorDefaults(const Scope& q) {
    q[v::doorDestinationRoom] = q[v::room];
    q[v::doorDestinationX] = q[v::x];
    q[v::doorDestinationY] = q[v::y];
    q[v::doorIsExit] = 0;
    q[v::doorAlwaysSave] = 0;
}
QBL_EVENT(oDoor, Create_0) {
    DoorDefaults(q);
    q[v::doorIsSolved] = 0;
    q[v::lockGradient] = 1;
}
QBL_EVENT(oKeyDoor, Create_0) {
    DoorDefaults(q);
    q[v::doorIsExit] = 1;
    q[v::RED] = 0;
    q[v::GREEN] = 1;
    q[v::BLUE] = 2;
    q[v::LockCol] = q[v::GREEN];
    q[v::lockLocked] = 1;
    q[v::lockGradient] = 0;
}
QBL_EVENT(oSpiderWeb, Create_0) { q[v::burned] = 0; }
QBL_EVENT(oAmbientDust, Create_0) { q[v::particleCount] = 20; }

// NOT BUILT YET: the creates of the no-gravity, spiked, powered and laser
// blocks and of the repeater. A block gets the unit's set-up and the
// physics defaults, then what other units' physics, the orb and the unit
// snapshot read of it, as its own set-up gives them: floating, pushed
// sideways (and up and down unless spiked or powered), carrying what stands
// on it, and open to the orb (`canControl` 1). A repeater starts ready to
// catch (`rptrCooldown` 0). Without their steps none of them moves, and a
// block the orb takes never gives control back.
static void FloatingBlockDefaults(const Scope& q, double pushedUpAndDown) {
    q.inherited();
    q.run(qbl_Script_scPhySetup);
    q.run(qbl_Script_scSetupClearInput);
    q[v::phyGrav] = 0;
    q[v::phyXBePush] = 1;
    q[v::phyYBePush] = pushedUpAndDown;
    q[v::phyMoveWithBelow] = 0;
    q[v::phyMoveTop] = 1;
    q[v::canControl] = 1;
    q[v::switchCool] = 2;
    q[v::isOnGround] = 0;
    q[v::canPush] = 1;
}
QBL_EVENT(oControlBlockNoGrav, Create_0) { FloatingBlockDefaults(q, 1); }
QBL_EVENT(oControlBlockSpike, Create_0) { FloatingBlockDefaults(q, 0); }
QBL_EVENT(oControlBlockPowered, Create_0) { FloatingBlockDefaults(q, 0); }
QBL_EVENT(oControlBlockLaser, Create_0) {
    FloatingBlockDefaults(q, 1);
    q[v::blckRotateCurrent] = q[v::image_angle];
    q[v::blckRotateTarget] = q[v::blckRotateCurrent];
    q[v::blckNoLaserTicks] = 10;
}
QBL_EVENT(oRepeater, Create_0) { q[v::rptrCooldown] = 0; }
