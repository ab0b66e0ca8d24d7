// Entries of game code that is not built yet, standing in where the built
// entries rely on an object behaving at all (see later.h).
#include "game/qbl.h"

using namespace qbl;

// NOT BUILT YET: the bunny's and the super secret's creates. They give only
// the state the controller's beaten test reads: not caught, not found (the
// bunny after the shadow set-up it inherits).
QBL_EVENT(oBunny, Create_0) {
    q.inherited();
    q[v::isCaught] = 0;
}
QBL_EVENT(oSuperSecret, Create_0) { q[v::isFound] = 0; }

// NOT BUILT YET: the creates of shadow casters, one stand-in each, until the
// object's own is written. The shadow drawer reads every caster's shadow
// length, which only the inherited create gives.
QBL_EVENT(oBucket, Create_0) { q.inherited(); }
QBL_EVENT(oTriggerElevatorButton, Create_0) { q.inherited(); }
QBL_EVENT(oBunnyCatch, Create_0) { q.inherited(); }

// NOT BUILT YET: the create of the bunny sign, a caster without a sprite of
// its own until its set-up gives one. Its draw does nothing yet, and a
// shadow of no sprite is an error every frame, so it is hidden after the
// inherited create.
static void HiddenCaster(const Scope& q) {
    q.inherited();
    q[v::visible] = 0;
}
QBL_EVENT(oBunnySign, Create_0) { HiddenCaster(q); }
