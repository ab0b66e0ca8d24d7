// What the controller needs of the sound nodes beyond their scripts.
#pragma once

namespace sound_nodes {

// The highest emitter index a node has taken since the run started (-1 for none).
double HighestNode();

}  // namespace sound_nodes
