// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the dust puff. It goes at its first step.
QBL_EVENT(oParticlePuff, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the bunny's and the super secret's creates. They give only
// the state the controller's beaten test reads: not caught, not found (the
// bunny after the shadow set-up it inherits).
QBL_EVENT(oBunny, Create_0) {
    q.inherited();
    q[v::isCaught] = 0;
}
QBL_EVENT(oSuperSecret, Create_0) { q[v::isFound] = 0; }

// NOT BUILT YET: the sparkle. It goes at its first step, so the orb's trail
// leaves no instances behind.
QBL_EVENT(oParticleSparkle, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the fire particle of a burning web. It goes at its first step.
QBL_EVENT(oParticleFire, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the big puff, the key door's debris. It goes at its first
// step, so a broken lock leaves no instances behind.
QBL_EVENT(oParticleBigPuff, Step_0) { q.call(f::instance_destroy); }

// NOT BUILT YET: the create of the ambient dust. It gives only the mote
// count the room codes overwrite.
QBL_EVENT(oAmbientDust, Create_0) { q[v::particleCount] = 20; }

// NOT BUILT YET: the creates of shadow casters, one stand-in each, until the
// object's own is written. The shadow drawer reads every caster's shadow
// length, which only the inherited create gives.
QBL_EVENT(oBucket, Create_0) { q.inherited(); }
QBL_EVENT(oTriggerElevatorButton, Create_0) { q.inherited(); }
QBL_EVENT(oBunnyCatch, Create_0) { q.inherited(); }

// NOT BUILT YET: the creates of the casters without a sprite of their own
// until their set-up gives one: the bunny sign and the five particles. Their
// draws do nothing yet, and a shadow of no sprite is an error every frame,
// so they are hidden after the inherited create.
static void HiddenCaster(const Scope& q) {
    q.inherited();
    q[v::visible] = 0;
}
QBL_EVENT(oBunnySign, Create_0) { HiddenCaster(q); }
QBL_EVENT(oParticleSparkle, Create_0) { HiddenCaster(q); }
QBL_EVENT(oParticlePuff, Create_0) { HiddenCaster(q); }
QBL_EVENT(oParticleFire, Create_0) { HiddenCaster(q); }
QBL_EVENT(oParticleSplash, Create_0) { HiddenCaster(q); }
QBL_EVENT(oParticleBigPuff, Create_0) { HiddenCaster(q); }
