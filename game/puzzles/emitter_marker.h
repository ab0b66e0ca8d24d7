// The debug view that the buttons and the bucket draw of their sound node.
#pragma once

#include "game/qbl.h"

namespace puzzles {

// Two green outlines of fixed radii 16 and 64 (not the emitter's falloff)
// and the object's name at the caller's emitter; white again afterwards.
void DrawEmitterMarker(const qbl::Scope& q);

}  // namespace puzzles
