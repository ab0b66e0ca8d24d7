// The phases of the player's step that hand the player over to something
// else: doors, spike walls and death, bunnies and the ending trigger. Each
// runs at its place in scPlayerStep (game/units/player.cpp).
#pragma once

#include "game/qbl.h"

namespace player {

// The usable door at the player's position, or noone, into atDoor.
void DetectDoor(const qbl::Scope& q);
// The nearest spike wall of each kind sets isDeath when its circle meets the player.
void SpikeWalls(const qbl::Scope& q);
// True when the player died and is destroyed in this step.
bool Die(const qbl::Scope& q);
// True when the player walked out through a door and is destroyed in this step.
bool UseDoor(const qbl::Scope& q);
void CatchBunny(const qbl::Scope& q);
void ReachEnding(const qbl::Scope& q);

}  // namespace player
