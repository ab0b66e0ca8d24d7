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


// NOT BUILT YET: the player's animation state machines (with and without
// the wand) and its drawing; the player keeps the set-up's sprite and frame.
QBL_SCRIPT(scPlayerAnims) {}
QBL_SCRIPT(scPlayerNoWandAnims) {}
QBL_SCRIPT(scPlayerDraw) {}

// NOT BUILT YET: the in-game GUI the camera draws (its counters and keys).
QBL_SCRIPT(scCameraGUI) {}

// NOT BUILT YET: the letterbox of the frame composition. Its state is kept
// and eased as the controller's pause test reads it; nothing is drawn.
QBL_SCRIPT(scLetterboxSetup) {
    q[v::letterboxDist] = 0;
    q[v::letterboxTarget] = 0;
    q[v::letterboxFactor] = 20;
}
QBL_SCRIPT(scLetterboxStep) {
    q[v::letterboxDist] += (q[v::letterboxTarget] - q[v::letterboxDist]) / q[v::letterboxFactor];
}
QBL_SCRIPT(scLetterboxDraw) {}
