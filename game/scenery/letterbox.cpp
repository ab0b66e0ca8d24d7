// Cinematic bars: whoever wants bars sets letterboxTarget on the instance
// that runs these scripts (the controller, or the ending); the height eases
// towards it and is drawn as two bars in the game's dark colour.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kBarRed = 7, kBarGreen = 5, kBarBlue = 21;
constexpr double kWhite = 16777215;
// Below this the bars are not drawn at all.
constexpr double kShown = 0.1;

}  // namespace

QBL_SCRIPT(scLetterboxSetup) {
    q[v::letterboxDist] = 0;
    q[v::letterboxTarget] = 0;
    q[v::letterboxFactor] = 20;
}

// No snapping: the height only ever approaches its target.
QBL_SCRIPT(scLetterboxStep) {
    q[v::letterboxDist] += (q[v::letterboxTarget] - q[v::letterboxDist]) / q[v::letterboxFactor];
}

// Onto the GUI surface, which has twice the view's resolution; the bars
// reach a pixel past the surface's outer edges.
QBL_SCRIPT(scLetterboxDraw) {
    q.call(f::surface_set_target, global(v::surfGUI));
    const double dist = q[v::letterboxDist];
    if (gt(dist, kShown)) {
        q.call(f::draw_set_colour, q.call(f::make_colour_rgb, kBarRed, kBarGreen, kBarBlue));
        q.call(f::draw_rectangle, -1, -1, 641, 2 * dist, 0);
        q.call(f::draw_rectangle, -1, 361, 641, 361 - 2 * dist, 0);
        q.call(f::draw_set_colour, kWhite);
    }
    q.call(f::surface_reset_target);
}

// Onto whatever target is current, over a 640 x 360 area at view 0's
// position; here a bar is round(dist) pixels tall, not twice that.
QBL_SCRIPT(scLetterboxDrawEND) {
    const double dist = q[v::letterboxDist];
    if (!gt(dist, kShown)) return;
    const double x0 = q[v::view_xview];
    const double y0 = q[v::view_yview];
    const double d = Round(dist);
    q.call(f::draw_set_colour, q.call(f::make_colour_rgb, kBarRed, kBarGreen, kBarBlue));
    q.call(f::draw_rectangle, x0 - 1, y0 - 1, x0 + 641, y0 + d, 0);
    q.call(f::draw_rectangle, x0 - 1, y0 + 361, x0 + 641, y0 + 360 - d, 0);
    q.call(f::draw_set_colour, kWhite);
}
