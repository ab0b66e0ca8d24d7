// The scenery's own surfaces (the background patch and the plant layer),
// which their objects never free.
#pragma once

#include "game/qbl.h"

namespace scenery {

// Frees the surfaces of the room's background and plant renderer; the
// controller calls it when the room ends.
void FreeRoomSurfaces(const qbl::Scope& q);

}  // namespace scenery
