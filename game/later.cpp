// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the dust puff. It goes at its first step.
QBL_EVENT(oParticlePuff, Step_0) { q.call(f::instance_destroy); }
