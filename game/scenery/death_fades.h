// The death fades' layers, freed by whoever ends a fade.
#pragma once

#include "game/qbl.h"

namespace death_fades {

// Frees the layer surface of the fade that is q.self, if it still exists.
void FreeLayer(const qbl::Scope& q);

}  // namespace death_fades
