// The way through the game as steps, room by room. A crossing starts in the
// first frame of its room, with the player brought in by a door of another
// room (or, for the first one, with the game's start), and plays the keys
// that take the player to the door the route leaves by, or to a pickup, a
// hidden eye or a bunny. The whole game is the route's crossings played one
// after another from NEW GAME to the ending; the tests also play each
// crossing alone, from the save the route leaves at its start. A room whose
// layout changes is recorded again by editing its crossings' steps.
#pragma once

#include <string>
#include <vector>

#include "tools/replay_plan.h"

namespace qbw {

// The seven pickups, by the globals that hold them.
enum Item { kWand, kRedKey, kGreenKey, kBlueKey, kSkull, kWateringCan, kBook, kItemCount };
const char* ItemGlobal(Item item);

// From the up press at a door (its first frame) to the last frame in the
// room: the frame after them is the first of the room the door leads to.
constexpr int kDoorFrames = 81;

struct Crossing {
    const char* name;  // the test's name
    const char* room;
    // The arrival: the point a door of another room sends the player to,
    // where the walk-in brings the player in. The first crossing starts the
    // game instead (NEW GAME from the menu, the intro).
    int x = 0, y = 0;
    bool newGame = false;
    // The room a door takes the player into at the end, or none when the
    // crossing ends in its room (at a pickup, an eye or a bunny).
    const char* leadsTo = nullptr;
    // What it takes on the way: pickups, hidden eyes and bunnies (their ids).
    std::vector<Item> items = {};
    std::vector<int> eyes = {}, bunnies = {};
    // The room's own section of the save at the start ("key=value" pairs
    // apart by spaces, the values as numbers); empty for a room not saved
    // before.
    std::string saved = "";
    // A crossing off the route starts from the save of the route's crossing
    // of this name (its pickups and counts).
    const char* from = nullptr;
    void (*steps)(ReplayPlan&) = nullptr;
    // The room's own section of the save as the crossing leaves it by its
    // door, when stated: the door writes it, and the crossing's test holds
    // the save to it.
    std::string leaves = "";
    // A crossing that comes back into a room another one left by a door:
    // it starts from that one's `leaves` instead of `saved`, with that one's
    // pickups and counts and what it took.
    const char* after = nullptr;
    // The player's deaths on the way (a saved room whose pieces kill the
    // player its arrival brings in, and what the respawn does about it).
    int deaths = 0;
    // A crossing that starts from the main menu's CONTINUE with the save of
    // its start (its room and arrival point the save's spawn) instead of
    // through a door.
    bool continued = false;
};

// The route, in the order the whole game plays it.
const std::vector<Crossing>& RouteCrossings();
// Crossings off the route: other arrivals, and the hidden eyes and bunnies
// the route leaves behind.
const std::vector<Crossing>& SideCrossings();

// What the save holds as a crossing starts: the pickups and the counts the
// route has taken before it (or before the crossing it starts from).
struct Progress {
    bool items[kItemCount] = {};
    int secrets = 0, bunnies = 0;
};
Progress ProgressAt(const Crossing& crossing);
// The room's own section of the save as a crossing starts.
std::string SavedAt(const Crossing& crossing);

// A room's saved section with some of its values changed: `changes` holds
// "key=value" pairs apart by spaces, each of a key the section holds.
std::string Changed(const char* section, const char* changes);

// The whole game: NEW GAME, the intro and every crossing of the route, to
// the ending. Each crossing's first frame is marked with its name.
ReplayPlan WholeGameReplay();

// From the game's start with a save to the frame before the saved room's
// first: the set-up and the splash screen, CONTINUE confirmed on the menu
// and its fade.
void ContinueFromTheMenu(ReplayPlan& p);

}  // namespace qbw
