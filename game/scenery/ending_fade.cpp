// The fade to white that the end trigger starts: it grows in its draws
// (opaque at the 40th), holds white and moves to the ending once it has
// passed 3, so its timing follows the frames drawn, one view a frame.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kOverhang = 10;

}  // namespace

// The trigger only marks where the player's step starts the fade.
QBL_EMPTY_EVENT(oEndingTrigger, Step_0)

QBL_EVENT(oEndingFade, Create_0) {
    q[v::fadeAlph] = 0;
    q[v::fadeSpeed] = 0.025;
}

QBL_EVENT(oEndingFade, Step_0) {
    if (gt(q[v::fadeAlph], 3)) q.call(f::room_goto, index(rmEnding));
}

// Placed on view 0, overhanging it on every side, so a shaking camera shows no edge.
QBL_EVENT(oEndingFade, Draw_0) {
    q[v::fadeAlph] += q[v::fadeSpeed];
    q[v::c] = kWhite;
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_alpha, q[v::fadeAlph]);
    const double x0 = q[v::view_xview], y0 = q[v::view_yview], c = q[v::c];
    q.call(f::draw_rectangle_colour, x0 - kOverhang, y0 - kOverhang, x0 + 650, y0 + 370, c, c, c, c, 0);
    q.call(f::draw_set_alpha, 1);
    q.run(qbl_Script_draw_use_alpha, 0);
}
