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

