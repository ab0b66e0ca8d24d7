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

