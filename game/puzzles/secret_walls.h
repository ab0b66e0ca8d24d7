// What the controller needs of the secret walls beyond their scripts.
#pragma once

#include "game/qbl.h"

namespace secret_walls {

// Frees every secret wall's surface, which the walls never free themselves;
// the controller calls it when the room ends.
void FreeSurfaces(const qbl::Scope& q);

}  // namespace secret_walls
