// The save file (the global saveName, "save.sav"): the player's progress in
// "Player" and "Misc", and a section per room of its puzzle objects and
// collectables. scSaveGame writes it; scLoadGame reads it back at room start
// and at a restart; scLoadGameSimple resumes a saved game from the menu.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/menus/saved_state.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kFirstPlayRoom = 3;  // rmMainShaft, where a new game starts
constexpr double kStartX = 1024, kStartY = 3808;

// The keys from "spawnX" to "hasBook", in the file's order.
const saved::GlobalKey kSpawn[2] = {{"spawnX", v::spawnX}, {"spawnY", v::spawnY}};

void WritePlayerKeys(const Scope& q) {
    saved::WriteGlobals(q, "Player", kSpawn, 2);
    saved::WriteGlobals(q, "Player", saved::kInventory, 7);
}

void ReadPlayerKeys(const Scope& q) {
    saved::ReadGlobals(q, "Player", kSpawn, 2);
    saved::ReadGlobals(q, "Player", saved::kInventory, 7);
}

// The room the save names. One that is not a play room (the set-up, splash
// and menu rooms, or no room at all) would stop the game or strand it
// outside play: a new game's first room is taken instead.
void GoToSavedRoom(const Scope& q) {
    const double stored = saved::Read(q, "Player", "spawnRoom", kFirstPlayRoom);
    double target = std::trunc(stored);
    if (target < kFirstPlayRoom || !truth(q.call(f::room_exists, target))) {
        saved::Say(q, "[Player] spawnRoom " + std::to_string(stored) + " is no play room; going to room 3");
        target = kFirstPlayRoom;
    }
    q.call(f::room_goto, target);
}

// The save's spawn point is checked when the room it names starts (only the
// room knows its size): one outside the room would drop the player out of the
// world before a black screen. It is the save's when this is the room the save
// names, the player came through no door and the point is the save's. The new
// game's start is taken instead; another room brings no player in and the
// game goes to rmMainShaft.
void CheckSavedSpawn(const Scope& q) {
    const double x = global(v::spawnX), y = global(v::spawnY);
    if (truth(global(v::didDoor)) || !eq(saved::Read(q, "Player", "spawnRoom", -1), q[v::room]) ||
        !eq(saved::Read(q, "Player", "spawnX", x), x) || !eq(saved::Read(q, "Player", "spawnY", y), y)) {
        return;
    }
    const double width = q[v::room_width], height = q[v::room_height];
    if (x >= 0 && x <= width && y >= 0 && y <= height) return;
    char text[160];
    std::snprintf(text, sizeof text, "[Player] spawn %g, %g lies outside the room; the player starts at %g, %g in %s",
                  x, y, kStartX, kStartY, "rmMainShaft");
    saved::Say(q, text);
    global(v::spawnX) = kStartX;
    global(v::spawnY) = kStartY;
    if (eq(q[v::room], index(rmMainShaft))) return;
    q.with(index(oController), [](const Scope& c) { c[v::makePlayer] = 0; });
    q.call(f::room_goto, index(rmMainShaft));
}

void ReadDidIntro(const Scope& q) { global(v::didIntro) = saved::Read(q, "Misc", "didIntro", global(v::didIntro)); }

}  // namespace

QBL_SCRIPT(scSaveGame) {
    const bool player = truth(Arg(argc, argv, 0)), puzzle = truth(Arg(argc, argv, 1)), collected = truth(Arg(argc, argv, 2));
    saved::Open(q, v::saveName);
    if (puzzle) saved::WritePuzzle(q, saved::RoomName(q, q[v::room]), saved::File::Save);
    if (player) {
        WritePlayerKeys(q);
        saved::Write(q, "Player", "spawnRoom", q[v::room]);
        saved::Write(q, "Misc", "saveExists", 1);
    }
    if (collected) {
        saved::Write(q, "Player", "bunnyCount", global(v::bunnyCount));
        saved::WriteBunnies(q, saved::RoomName(q, q[v::room]));
        saved::Write(q, "Player", "secretCount", global(v::secretCount));
        saved::WriteSecrets(q, saved::RoomName(q, q[v::room]));
        saved::WriteBeaten(q, saved::RoomName(q, q[v::room]));
    }
    saved::Write(q, "Misc", "didIntro", global(v::didIntro));
    saved::Close(q);
}

QBL_SCRIPT(scLoadGame) {
    const bool player = truth(Arg(argc, argv, 0)), puzzle = truth(Arg(argc, argv, 1)), collected = truth(Arg(argc, argv, 2));
    saved::Open(q, v::saveName);
    if (puzzle) {
        saved::ReadPuzzle(q, saved::RoomName(q, q[v::room]), saved::File::Save);
        CheckSavedSpawn(q);
    }
    if (player) {
        ReadPlayerKeys(q);
        GoToSavedRoom(q);
    }
    if (collected) {
        // The room switch asked for above waits for the frame's end: these still read into this room.
        global(v::bunnyCount) = saved::ReadCount(q, "Player", "bunnyCount", global(v::bunnyCount), saved::kBunnyTotal);
        saved::ReadBunnies(q, saved::RoomName(q, q[v::room]));
        global(v::secretCount) =
            saved::ReadCount(q, "Player", "secretCount", global(v::secretCount), saved::kSecretTotal);
        saved::ReadSecrets(q, saved::RoomName(q, q[v::room]));
        saved::ReadBeaten(q, saved::RoomName(q, q[v::room]));
    }
    ReadDidIntro(q);
    saved::Close(q);
}

QBL_SCRIPT(scLoadGameSimple) {
    saved::Open(q, v::saveName);
    ReadPlayerKeys(q);
    GoToSavedRoom(q);
    ReadDidIntro(q);
    saved::Close(q);
}
