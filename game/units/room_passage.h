// What the walk through a door shares with the checkpoint.
#pragma once

namespace room_passage {

// The walk-out figure makes the player this far right of itself.
constexpr double kPlayerRight = 2;

}  // namespace room_passage
