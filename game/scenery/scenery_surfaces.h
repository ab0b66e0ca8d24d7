// The scenery's own surfaces (the background patch, the plant layer and
// the sunbeams), which their objects never free.
#pragma once

#include "game/qbl.h"

namespace scenery {

// Frees the surfaces of the room's background, plant renderer and
// sunbeams; the controller calls it when the room ends.
void FreeRoomSurfaces(const qbl::Scope& q);

}  // namespace scenery
