// What the built entries call of game code that is not built yet: each
// stand-in does the least its callers rely on and is replaced by the real
// entry when its own part of the game is built.
#pragma once

#include "game/qbl.h"

namespace later {

// NOT BUILT YET: the secret walls' per-step work, run by the controller.
inline void scSecretWallControllerStep(const qbl::Scope&) {}

// NOT BUILT YET: oSFXEditor: the controller creates it and it runs nothing.

// NOT BUILT YET: oEndingFade, which the player's step creates in the
// ending trigger: it runs nothing (no ending).

}  // namespace later
