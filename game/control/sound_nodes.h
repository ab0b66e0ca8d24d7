// What the controller and the units need of the sound nodes beyond their scripts.
#pragma once

#include "game/qbl.h"

namespace sound_nodes {

// The highest emitter index a node has taken since the run started (-1 for none).
double HighestNode();

// scNodePlay of a sound on the caller's node, its voice kept in `into` as the
// script gives it (undefined when the node is gone).
void PlayKept(const qbl::Scope& q, double sound, double loop, const CompiledVariableRef& into);

}  // namespace sound_nodes
