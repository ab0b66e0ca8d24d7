// Shafts of warm light added onto the room. The main shaft's beam is painted
// each frame onto a view-sized surface, darkened where the player, the
// intro's falling figure and the bucket stand in it, and added at its
// depth; the single beam of rBegin is added straight into the room with a
// flickering strength. The surface is freed by the controller at room end.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kViewWidth = 321, kViewHeight = 181;
constexpr double kBlendNormal = 0, kBlendAdd = 1, kBlendSubtract = 3;

double Warm(const Scope& q) { return q.call(f::make_colour_rgb, 60, 40, 20); }

// White along its top edge, black along its bottom: with the subtract mode
// the beam is dark at a cut-out's top and whole again at its bottom.
void CutOut(const Scope& q, double x1, double y1, double x2, double y2) {
    q.call(f::draw_rectangle_colour, x1, y1, x2, y2, kWhite, kWhite, 0, 0, 0);
}

}  // namespace

QBL_SCRIPT(scSunbeamSetup) { q[v::surf] = q.call(f::surface_create, kViewWidth, kViewHeight); }

QBL_SCRIPT(scSunbeamDrawSurface) {
    const double vx = q[v::view_xview], vy = q[v::view_yview];
    if (!truth(q.call(f::surface_exists, q[v::surf]))) q[v::surf] = q.call(f::surface_create, kViewWidth, kViewHeight);
    q.call(f::surface_set_target, q[v::surf]);
    q.call(f::draw_clear_alpha, 0, 1);
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 0);
    const double x = q[v::x], y = q[v::y];
    const double c = Warm(q);
    q.call(f::draw_rectangle_colour, x - 64 - vx, y - vy, x + 64 - vx, y + 1240 + q.call(f::random, 80) - vy, c, c, 0,
           0, 0);
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendSubtract);
    if (truth(q.call(f::instance_exists, index(oPlayer)))) {
        const double px = of(index(oPlayer), v::x), py = of(index(oPlayer), v::y);
        CutOut(q, px - 8 - vx, py - 16 - vy, px + 8 - vx, py + 128 - vy);
    }
    if (truth(q.call(f::instance_exists, index(oIntroCutscene)))) {
        const double fy = of(index(oIntroCutscene), v::fallplayerY);
        CutOut(q, x - 8 - vx, fy - 16 - vy, x + 8 - vx, fy + 128 - vy);
    }
    if (truth(q.call(f::instance_exists, index(oBucket)))) {
        const double bx = of(index(oBucket), v::x), by = of(index(oBucket), v::y);
        CutOut(q, bx - 32 - vx, by + 72 - vy, bx + 32 - vx, by + 256 - vy);
    }
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
    q.call(f::surface_reset_target);
}

// Added one pixel right of and below the view's corner, at whole pixels.
QBL_SCRIPT(scSunbeamDraw) {
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendAdd);
    q.call(f::draw_surface, q[v::surf], Round(q[v::view_xview] + 1), Round(q[v::view_yview] + 1));
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
}

QBL_EVENT(oSunBeams, Create_0) { q.run(qbl_Script_scSunbeamSetup); }
QBL_EVENT(oSunBeams, Draw_72) { q.run(qbl_Script_scSunbeamDrawSurface); }
QBL_EVENT(oSunBeams, Draw_0) { q.run(qbl_Script_scSunbeamDraw); }

// The strength is drawn before the length; the lower end is a room height
// from 630 to 810, whatever the beam's own y.
QBL_EVENT(oSunBeam, Draw_0) {
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendAdd);
    q.call(f::draw_set_alpha, 0.875 + q.call(f::random, 0.125));
    const double c = Warm(q);
    q.call(f::draw_rectangle_colour, q[v::x] - 32, q[v::y], q[v::x] + 32, (0.875 + q.call(f::random, 0.25)) * 720, c, c,
           0, 0, 0);
    q.call(f::draw_set_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
}
