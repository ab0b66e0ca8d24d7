// The diamond fade between rooms. Made by the controller as a room starts it
// holds the view covered for 30 steps and opens it in 20. Made closing by
// the walk into a door it takes the door's destination, marks an exit door
// solved and saves, and at full cover goes to the destination; made closing
// by a restart, or by a door into its own room, it reloads the save instead.
#include "game/qbl.h"
#include "game/scenery/menu_fade.h"

using namespace qbl;

namespace {

constexpr double kLastFrame = 31;  // sFadeInDiamond's fully covering frame
constexpr double kNoDoor = -1;
constexpr double kColourR = 7, kColourG = 5, kColourB = 21;

// The first passage of an exit door marks it solved and saves the room.
// Only on the fade's first handling: an always-save door clears its mark
// again in each of its own steps, and the save must not repeat.
void SolveExit(const Scope& q, double door) {
    if (!truth(q[v::init]) || !truth(of(door, v::doorIsExit)) || truth(of(door, v::doorIsSolved))) return;
    of(door, v::doorIsSolved) = 1;
    q.with(index(oController), [](const Scope& c) {
        c.run(qbl_Script_scSaveGame, 0, 1, 1);
        c.with(index(oDoor), [](const Scope& d) {
            if (truth(d[v::doorIsSolved])) d.run(qbl_Script_scSaveGame, 0, 0, 1);
        });
    });
}

// A door that no longer exists is left alone: the fade keeps its own room.
void HandleDoor(const Scope& q) {
    const double door = q[v::doorID];
    if (eq(door, kNoDoor) || !truth(q.call(f::instance_exists, door))) return;
    q[v::targetRoom] = of(door, v::doorDestinationRoom);
    global(v::spawnX) = of(door, v::doorDestinationX);
    global(v::spawnY) = of(door, v::doorDestinationY);
    SolveExit(q, door);
    q[v::init] = 0;
}

}  // namespace

QBL_SCRIPT(scFadeDiamondSetup) {
    q[v::alpha] = 1;
    q[v::alphaDir] = -1;
    q[v::alphaRate] = 0.05;
    q[v::ticker] = 30;
    q[v::doorID] = kNoDoor;
    q[v::targetRoom] = q[v::room];
    q[v::init] = 1;
}

QBL_SCRIPT(scFadeDiamondStep) {
    HandleDoor(q);
    if (!menu_fade::WipeStep(q)) return;
    if (eq(q[v::alpha], 1)) {
        if (eq(q[v::targetRoom], q[v::room])) {
            q.run(qbl_Script_scLoadGame, 1, 0, 1);
        } else {
            q.run(qbl_Script_scSaveGame, 0, 0, 1);
            q.call(f::room_goto, q[v::targetRoom]);
        }
    }
    if (eq(q[v::alpha], 0)) q.call(f::instance_destroy);
}

QBL_SCRIPT(scFadeDiamondDraw) {
    q.call(f::draw_sprite_tiled_ext, index(sFadeInDiamond), kLastFrame * q[v::alpha], q[v::view_xview] - 16,
           q[v::view_yview], 1, 1, q.call(f::make_colour_rgb, kColourR, kColourG, kColourB), 1);
}

QBL_EVENT(oFadeDiamond, Create_0) { q.run(qbl_Script_scFadeDiamondSetup); }
QBL_EVENT(oFadeDiamond, Step_0) { q.run(qbl_Script_scFadeDiamondStep); }
QBL_EVENT(oFadeDiamond, Draw_0) { q.run(qbl_Script_scFadeDiamondDraw); }
