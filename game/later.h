// What the built entries call of game code that is not built yet: each
// stand-in does the least its callers rely on and is replaced by the real
// entry when its own part of the game is built.
#pragma once

#include "game/qbl.h"

namespace later {

// NOT BUILT YET: oParticlePuff's and oParticleSparkle's events
// (game/later.cpp). Each destroys itself in its first step, so dust and the
// orb's sparkles leave no instances behind.

// NOT BUILT YET: the secret walls' per-step work, run by the controller.
inline void scSecretWallControllerStep(const qbl::Scope&) {}

// NOT BUILT YET: oPlayerEnterRoom (a player coming in through a door runs
// nothing, so no player appears), the fade oFadeDiamond and oSFXEditor:
// the controller creates them and they run nothing.

// NOT BUILT YET: the laser shooters (their hums and emitters). A death
// silences no laser.
inline void StopLaserHums(const qbl::Scope&) {}

// NOT BUILT YET: the objects the player's step hands over to. oFadeDeath,
// oEndingFade and oPlayerLeaveRoom are created and run nothing (no fade, no
// respawn, no ending, no walk-out or room change).
// checkLocked (game/later.cpp) leaves a key door as it is.

}  // namespace later
