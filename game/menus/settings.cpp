// The player's settings ("settings.ini"): the input method and the two
// volumes read into globals, the display set up from the window keys and the
// monitor's size, and the restart button of the chosen input method.
#include <algorithm>
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

// The base picture; the application surface is `display` pixels larger.
constexpr double kBaseWidth = 640;
constexpr double kBaseHeight = 360;
constexpr double kKeyRestart = 82;      // R
constexpr double kGpFace4 = 32772;      // gp_face4

// A window side within [least, monitor] (a monitor smaller than the least
// side gives the least; one of unknown size, 0, bounds nothing); what is no
// number becomes the least.
double WindowSide(double side, double least, double monitor) {
    if (!(side == side)) return least;
    if (monitor > 0) side = std::min(side, monitor);
    return std::max(least, side);
}

}  // namespace

QBL_SCRIPT(scLoadSettings) {
    const double applyDisplay = Arg(argc, argv, 0);
    q.callv(f::ini_open, "settings.ini");
    global(v::inputMethod) = q.callv(f::ini_read_real, "Input", "inputMethod", 0);
    global(v::SFXgain) = q.callv(f::ini_read_real, "Audio", "SFXgain", 0);
    global(v::MUSgain) = q.callv(f::ini_read_real, "Audio", "MUSgain", 0);
    q.call(f::ini_close);
    if (truth(applyDisplay)) q.run(qbl_Script_set_display);
    q.run(qbl_Script_scLoadAudioSettings);
}

QBL_SCRIPT(set_display) {
    q.callv(f::ini_open, "settings.ini");
    global(v::display) = 2;
    global(v::displayPixelScale) = 1;
    global(v::displayPixelScaleDecimal) = 1;
    global(v::displayXOffset) = 0;
    global(v::displayYOffset) = 0;
    global(v::displayWidth) = q.callv(f::ini_read_real, "Display", "displayWindowWidth", 1280);
    global(v::displayHeight) = q.callv(f::ini_read_real, "Display", "displayWindowHeight", 720);
    global(v::displayFullscreen) = q.callv(f::ini_read_real, "Display", "displayFullscreen", 0);
    // A hand-edited window the monitor cannot hold, or one of no size, would
    // leave the picture off the screen or too small to see (and a window the
    // display cannot have fails): the size stays between a quarter of the
    // base picture and the monitor.
    global(v::displayWidth) = WindowSide(global(v::displayWidth), kBaseWidth / 4, global(v::monitorW));
    global(v::displayHeight) = WindowSide(global(v::displayHeight), kBaseHeight / 4, global(v::monitorH));
    // Each call makes a new GUI surface; the one it replaces is freed so
    // that switching modes does not leak a surface a switch.
    const double old = global(v::surfGUI);
    if (truth(q.call(f::surface_exists, old))) q.call(f::surface_free, old);
    global(v::surfGUI) = q.call(f::surface_create, kBaseWidth, kBaseHeight);
    const double display = global(v::display);
    if (truth(global(v::displayFullscreen))) {
        q.call(f::window_set_fullscreen, 1);
        q.call(f::display_reset, 0, 1);
        const double monitorW = global(v::monitorW);
        const double monitorH = global(v::monitorH);
        global(v::displayPixelScaleDecimal) = std::min(monitorW / kBaseWidth, monitorH / kBaseHeight);
        // A monitor smaller than the base picture still shows it at scale 1,
        // not as a picture of size 0.
        global(v::displayPixelScale) = std::max(1.0, std::floor(global(v::displayPixelScaleDecimal)));
        global(v::displayWidth) = kBaseWidth * global(v::displayPixelScale);
        global(v::displayHeight) = kBaseHeight * global(v::displayPixelScale);
        global(v::displayXOffset) = (monitorW - global(v::displayWidth)) / 2;
        global(v::displayYOffset) = (monitorH - global(v::displayHeight)) / 2;
        q.call(f::surface_resize, q[v::application_surface], kBaseWidth + display, kBaseHeight + display);
    } else {
        q.call(f::window_set_fullscreen, 0);
        q.call(f::surface_resize, q[v::application_surface], kBaseWidth + display, kBaseHeight + display);
        const double w = global(v::displayWidth);
        const double h = global(v::displayHeight);
        q.call(f::window_set_rectangle, (global(v::monitorW) - w) / 2, (global(v::monitorH) - h) / 2, w, h);
        // The renderer applies the rectangle once more in its next step.
        q.with(index(oRenderer), [](const Scope& s) { s[v::resizeTicker] = 1; });
    }
    q.call(f::ini_close);
}

QBL_SCRIPT(scRestartCheck) {
    const double method = global(v::inputMethod);
    if (eq(method, 0)) q[v::cButRestart] = q.call(f::keyboard_check, kKeyRestart);
    if (eq(method, 1)) q[v::cButRestart] = q.call(f::gamepad_button_check, 0, kGpFace4);
    if (eq(method, 2)) q[v::cButRestart] = q.call(f::gamepad_button_check, 0, kGpFace4);
    // A hand-edited method outside 0..2 selects no button: nothing is held,
    // rather than a flag the controller would read before it was ever set.
    if (ne(method, 0) && ne(method, 1) && ne(method, 2)) q[v::cButRestart] = 0;
}
