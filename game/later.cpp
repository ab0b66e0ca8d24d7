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

// NOT BUILT YET: the big puff, the key door's debris. It goes at its first
// step, so a broken lock leaves no instances behind.
QBL_EVENT(oParticleBigPuff, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the creates of webs and the ambient dust. They give only
// the variables the room codes overwrite or read and the saving walks read:
// a web's burned state and the dust's mote count.
QBL_EVENT(oSpiderWeb, Create_0) { q[v::burned] = 0; }
QBL_EVENT(oAmbientDust, Create_0) { q[v::particleCount] = 20; }

// NOT BUILT YET: the creates of the no-gravity, spiked, powered and laser
// blocks. A block gets the unit's set-up and the physics defaults, then
// what other units' physics, the orb and the unit snapshot read of it, as
// its own set-up gives them: floating, pushed sideways (and up and down
// unless spiked or powered), carrying what stands on it, and open to the
// orb (`canControl` 1). Without their steps none of them moves, and a block
// the orb takes never gives control back.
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
