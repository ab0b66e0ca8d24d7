// The renderer composes every frame itself: the application surface (the
// room through view 0, 642 x 362) scaled into the display rectangle with a
// correction for the camera's fractional position, the GUI surface stretched
// over it, and a black frame that hides what the oversized, shifted image
// puts just outside the rectangle. It also fixes the game's default drawing
// state and re-centres the window a step after a switch to window mode.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kGuiWidth = 640, kGuiHeight = 360;
constexpr double kWhite = 16777215, kBlack = 0;
// Only texels of full opacity pass while blending is off.
constexpr double kAlphaReference = 254;
constexpr double kFrame = 32;

// The value minus its integer part truncated towards zero: keeps the sign.
double Frac(double v) { return v - std::trunc(v); }

// How far the image is shifted so that the camera's fraction of a room pixel shows.
double Correction(double cam) { return std::floor((Frac(cam) - 0.5) * global(v::displayPixelScaleDecimal)); }

}  // namespace

QBL_EVENT(oRenderer, Create_0) {
    q.call(f::draw_enable_alphablend, 0);
    q.call(f::draw_set_alpha_test, 1);
    q.call(f::draw_set_alpha_test_ref_value, kAlphaReference);
    q.call(f::application_surface_draw_enable, 0);
    q[v::resizeTicker] = 0;
}

// The window rectangle set_display asked for is applied once more when the
// countdown it started runs out.
QBL_EVENT(oRenderer, Step_0) {
    if (!gt(q[v::resizeTicker], 0)) return;
    q[v::resizeTicker] -= 1;
    if (!eq(q[v::resizeTicker], 0)) return;
    const double w = global(v::displayWidth), h = global(v::displayHeight);
    q.call(f::window_set_rectangle, (global(v::monitorW) - w) / 2, (global(v::monitorH) - h) / 2, w, h);
}

// Before anything draws onto the GUI layer this frame. A surface that was
// lost is made again and starts from whatever a new surface holds.
QBL_EVENT(oRenderer, Draw_76) {
    if (truth(q.call(f::surface_exists, global(v::surfGUI)))) {
        q.call(f::surface_set_target, global(v::surfGUI));
        q.call(f::draw_clear_alpha, 0, 0);
        q.call(f::surface_reset_target);
    } else {
        global(v::surfGUI) = q.call(f::surface_create, kGuiWidth, kGuiHeight);
    }
}

// In window pixels, after the room is complete.
QBL_EVENT(oRenderer, Draw_64) {
    q[v::camX] = q[v::view_xview];
    q[v::camY] = q[v::view_yview];
    const double camera = global(v::cameraObject);
    if (truth(q.call(f::instance_exists, camera))) {
        q[v::camX] = of(camera, v::x);
        q[v::camY] = of(camera, v::y);
    }
    q.run(qbl_Script_draw_use_alpha, 1);
    const double left = global(v::displayXOffset), top = global(v::displayYOffset);
    const double width = global(v::displayWidth), height = global(v::displayHeight);
    // The scales divide by the GUI size, not the surface's: the margin of the
    // application surface lies beyond the rectangle, under the frame.
    q.call(f::draw_surface_ext, q[v::application_surface], left - Correction(q[v::camX]), top - Correction(q[v::camY]),
           width / kGuiWidth, height / kGuiHeight, 0, kWhite, 1);
    q.call(f::draw_surface_stretched_ext, global(v::surfGUI), left, top, width, height, kWhite, 1);
    q.call(f::draw_set_colour, kBlack);
    q.call(f::draw_rectangle, left, top - kFrame, left - kFrame, top + height + kFrame, 0);
    q.call(f::draw_rectangle, left + width, top - kFrame, left + width + kFrame, top + height + kFrame, 0);
    q.call(f::draw_rectangle, left, top, left + width, top - kFrame, 0);
    q.call(f::draw_rectangle, left, top + height, left + width, top + height + kFrame, 0);
    q.call(f::draw_set_colour, kWhite);
    q.run(qbl_Script_draw_use_alpha, 0);
}
