// What the built entries call of game code that is not built yet: each
// stand-in does the least its callers rely on and is replaced by the real
// entry when its own part of the game is built.
#pragma once

#include "game/qbl.h"

namespace later {

// NOT BUILT YET: the player's animation state machines (with and without
// the wand) and its drawing; the player keeps the set-up's sprite and frame.
inline void scPlayerAnims(const qbl::Scope&) {}
inline void scPlayerNoWandAnims(const qbl::Scope&) {}
inline void scPlayerDraw(const qbl::Scope&) {}

// NOT BUILT YET: oRenderer's events. The set-up creates the renderer, which
// runs nothing: the frame is drawn as the runner draws it by itself.

// NOT BUILT YET: oOrb's events. An orb made to return to the player stays
// where it was made, with its orbReturn set, and runs nothing.

// NOT BUILT YET: oParticlePuff's events (game/later.cpp). A puff destroys
// itself in its first step, so dust leaves no instances behind.

// NOT BUILT YET: the laser shooters (their hums and emitters). A death
// silences no laser.
inline void StopLaserHums(const qbl::Scope&) {}

// NOT BUILT YET: the objects the player's step hands over to. oFadeDeath,
// oEndingFade and oPlayerLeaveRoom are created and run nothing (no fade, no
// respawn, no ending, no walk-out or room change); the controller's letterbox
// is not drawn, though the player's bunny catch sets its letterboxTarget.
// checkLocked (game/later.cpp) leaves a key door as it is.

}  // namespace later
