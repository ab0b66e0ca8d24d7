// The long replay through the game's first rooms, as a list of steps: from
// the game's start (set-up, splash, menu) a NEW GAME and its intro; in the
// main shaft the push-only block pushed against the crates and climbed to the
// first room's door; there a control block pushed off its step, the push-only
// block pushed to the wall and climbed, a walk into the spikes and the reload
// at the checkpoint, and the door on (which saves); in the second room the
// floor button that drops a control block and the super secret, the door into
// the wand room (which saves), a hold-to-restart there (which reloads the
// save), the wand taken and one shot, the stairs climbed and the door into
// the third room (whose walk-in saves the wand), the pause menu's QUIT to the
// main menu, CONTINUE and a last walk. At the end it quits to the menu again
// and ends the game.
#pragma once

#include "tools/replay_plan.h"

namespace qbw {

// Played from a save area without a save: the menu opens on NEW GAME.
ReplayPlan FirstRoomsReplay();

}  // namespace qbw
