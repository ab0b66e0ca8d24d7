// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the create of the bunny sign, a caster without a sprite of
// its own until its set-up gives one. Its draw does nothing yet, and a
// shadow of no sprite is an error every frame, so it is hidden after the
// inherited create.
static void HiddenCaster(const Scope& q) {
    q.inherited();
    q[v::visible] = 0;
}
QBL_EVENT(oBunnySign, Create_0) { HiddenCaster(q); }
