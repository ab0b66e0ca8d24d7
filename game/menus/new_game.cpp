// Leaving a phase of the game: a new game empties the save file and starts
// in the first play room, the end of the game removes the checkpoint, and
// the splash screen goes on to the main menu.
#include "game/menus/saved_state.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kRoomNumberLimit = 256;  // past every room of the game
constexpr double kMainMenu = 2, kMainShaft = 3;  // rmMainMenu, rmMainShaft

struct Reset {
    const CompiledVariableRef& global;
    double value;
};
const Reset kNewGame[] = {
    {v::spawnX, 1024}, {v::spawnY, 3808},       {v::hasWand, 0},     {v::hasRedKey, 0},     {v::hasBlueKey, 0},
    {v::hasGreenKey, 0}, {v::hasSkull, 0},     {v::hasWateringCan, 0}, {v::hasBook, 0},   {v::bunnyCount, 0},
    {v::secretCount, 0}, {v::didIntro, 0},
};

void DeleteCheckpoint(const Scope& q) {
    RValue name = GlobalValueOf(v::bufferName);
    q.callv(f::file_delete, name);
    RValue_Free(&name);
}

}  // namespace

QBL_SCRIPT(scNewGame) {
    saved::Open(q, v::saveName);
    for (q[v::i] = 0; lt(q[v::i], kRoomNumberLimit); q[v::i] += 1) saved::DeleteSection(q, saved::RoomName(q, q[v::i]));
    saved::DeleteSection(q, "Player");
    saved::DeleteSection(q, "Misc");
    saved::Close(q);
    // The previous game's checkpoint goes too: a death before the new game's
    // first checkpoint would otherwise bring that game's room state back.
    DeleteCheckpoint(q);
    for (const Reset& r : kNewGame) global(r.global) = r.value;
    q.call(f::room_goto, kMainShaft);
}

QBL_SCRIPT(scEndGame) {
    DeleteCheckpoint(q);
    q.call(f::game_end);
}

QBL_SCRIPT(scToMenu) { q.call(f::room_goto, kMainMenu); }
