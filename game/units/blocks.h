// What every controllable block shares: the control test, the step's input
// choice, sounds on the block's node, the release of control, and the hover
// steering of the floating kinds (no-gravity, spiked, powered, laser).
#pragma once

#include "game/qbl.h"

namespace blocks {

// Whether the player's input drives this block in this step.
bool Steered(const qbl::Scope& q);
// The step's input: the gathering for the block in control, an empty record for every other.
void Input(const qbl::Scope& q);
// A controllable block's create: the unit's, the physics defaults, an empty
// input record, the kind's set-up, then its sound node.
void Create(const qbl::Scope& q, CompiledScriptFn setup);
// A controllable block's step: the unit's, the input choice, the kind's step,
// the physics, the kind's frame.
void Step(const qbl::Scope& q, CompiledScriptFn step, CompiledScriptFn anims);
// A sound played on the block's node; its voice (undefined, read as 0, when
// the node is gone or audio is off).
double Play(const qbl::Scope& q, double sound, double loop);
// Control goes back to the player: the pull-back sound and a returning orb at
// the block. Only a block in control gives it back.
void Release(const qbl::Scope& q);

namespace hover {

// The set-up the floating kinds share; each kind changes what differs.
void Setup(const qbl::Scope& q);
// isMovingX and isMovingY from the step's input; the input's direction (0 without input).
double Moving(const qbl::Scope& q);
// The steering acceleration along the direction, on the axes with input.
void Accelerate(const qbl::Scope& q, double direction);
// Whether the release button went down in this step with the cool-down over.
bool FreshRelease(const qbl::Scope& q);
// The per-axis limits along the direction (an axis with input and above its
// limit eases toward it) and friction on the axes without input. A speed
// counts as above the limit when it passes it by more than `margin` (the
// kinds' scripts differ there by one comparison epsilon).
void Limit(const qbl::Scope& q, double direction, double margin);
// The release cool-down, then the hum while controlled and the hover loop
// while controlled with input, each stopped once its condition goes.
void CoolDownAndLoops(const qbl::Scope& q);
// Which of the nine input pairs (none, right, up-right, up, up-left, left,
// down-left, down, down-right) the step's input is: 0 to 8, -1 for none of them.
int InputPair(const qbl::Scope& q);

}  // namespace hover
}  // namespace blocks
