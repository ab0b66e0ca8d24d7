// The player step's wand phases (aim, shot and swing), kept apart from the
// movement phases of game/units/player.cpp, and the sound helper both use.
#pragma once

#include "game/qbl.h"

namespace player {

// A sound played once on the player's node; the voice (or undefined when the
// node is gone) goes into `into`.
void Play(const qbl::Scope& q, double sound, const CompiledVariableRef& into);

// The aim direction, while the player holds control.
void Aim(const qbl::Scope& q);
// The shot start, the swing and the orb's launch on its ninth step.
void Wand(const qbl::Scope& q);

}  // namespace player
