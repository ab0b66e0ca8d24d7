// The splash screen between the set-up and the main menu: the makers' card
// animates for 180 steps, then a closing menu fade goes on to the menu. No
// input is read, so nothing skips or shortens it. Also the bobbing title
// logo object, which no room places.
#include <cmath>

#include "game/qbl.h"
#include "game/scenery/menu_fade.h"

using namespace qbl;

QBL_EVENT(oSplashScreen, Create_0) {
    q[v::ticks] = 180;
    q[v::image_speed] = 0.175;
}

// Counts on below 0 afterwards, so the fade is made once.
QBL_EVENT(oSplashScreen, Step_0) {
    q[v::ticks] -= 1;
    if (eq(q[v::ticks], 0)) menu_fade::Close(q, index(scToMenu));
}

// The smaller picture fills the GUI surface, over the room's own drawing of
// the full-size one at the same frame.
QBL_EVENT(oSplashScreen, Draw_72) {
    q.call(f::surface_set_target, global(v::surfGUI));
    q.call(f::draw_sprite, index(sSplashAnimSmall), q[v::image_index], 320, 180);
    q.call(f::surface_reset_target);
}

QBL_EVENT(oTitleTest, Create_0) { q[v::i] = 0; }
QBL_EVENT(oTitleTest, Step_0) {
    q[v::i] += 0.01;
    q[v::y] = q[v::ystart] + std::sin(q[v::i]) * 5;
}
