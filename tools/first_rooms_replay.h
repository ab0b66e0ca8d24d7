// The long replay through the game's first rooms, as a list of steps: from
// the game's start (set-up, splash, menu) CONTINUE of a save at the second
// room's upper door, down its stairs over the floor button (which drops a
// control block) and the super secret, through the exit door into the wand
// room (which saves), a hold-to-restart there (which reloads the save), the
// pause menu's QUIT to the main menu, CONTINUE again and a last walk.
// At the end it quits to the menu again and ends the game.
#pragma once

#include <string>

#include "tools/replay_plan.h"

namespace qbw {

ReplayPlan FirstRoomsReplay();
// The save the replay continues from ("save.sav" in the save area).
std::string FirstRoomsStartSave();

}  // namespace qbw
