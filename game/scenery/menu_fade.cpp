// The menu fade: a diamond wipe drawn on the GUI surface. A placed one opens
// the screen and goes; a closing one (made by the splash screen or a menu)
// waits, covers the screen, stops every sound and runs the script it holds.
#include "game/scenery/menu_fade.h"

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kLastFrame = 31;     // sFadeInDiamond's fully covering frame
constexpr double kTileScale = 2;      // the GUI surface is twice the view
constexpr double kColourR = 7, kColourG = 5, kColourB = 21;

}  // namespace

namespace menu_fade {

void Close(const Scope& q, double script) {
    const double fade = q.call(f::instance_create, 0, 0, index(oFadeMenu));
    q.with(fade, [script](const Scope& s) {
        s[v::alpha] = 0;
        s[v::alphaDir] = 1;
        s[v::fadeScript] = script;
    });
}

bool WipeStep(const Scope& q) {
    if (ne(q[v::ticker], 0)) {
        q[v::ticker] -= 1;
        return false;
    }
    q[v::alpha] += q[v::alphaRate] * q[v::alphaDir];
    q[v::alpha] = q.call(f::clamp, q[v::alpha], 0, 1);
    return true;
}

}  // namespace menu_fade

QBL_SCRIPT(scFadeMenuSetup) {
    q[v::alpha] = 1;
    q[v::alphaDir] = -1;
    q[v::alphaRate] = 0.05;
    q[v::ticker] = 30;
    q[v::fadeScript] = -1;
}

QBL_SCRIPT(scFadeMenuStep) {
    if (!menu_fade::WipeStep(q)) return;
    if (eq(q[v::alpha], 1)) {
        q.call(f::audio_stop_all);
        // Every script leaves the room: a paused room's instances wake first,
        // so that its end frees what it made, as the pause's quit does.
        if (ne(q[v::fadeScript], -1)) {
            q.call(f::instance_activate_all);
            q.call(f::script_execute, q[v::fadeScript]);
        }
    }
    if (eq(q[v::alpha], 1) || eq(q[v::alpha], 0)) q.call(f::instance_destroy);
}

QBL_SCRIPT(scFadeMenuDraw) {
    const double surface = global(v::surfGUI);
    if (!truth(q.call(f::surface_exists, surface))) return;
    q.call(f::surface_set_target, surface);
    q.call(f::draw_sprite_tiled_ext, index(sFadeInDiamond), kLastFrame * q[v::alpha], q[v::view_xview] - 16,
           q[v::view_yview], kTileScale, kTileScale, q.call(f::make_colour_rgb, kColourR, kColourG, kColourB), 1);
    q.call(f::surface_reset_target);
}

QBL_EVENT(oFadeMenu, Create_0) { q.run(qbl_Script_scFadeMenuSetup); }
QBL_EVENT(oFadeMenu, Step_0) { q.run(qbl_Script_scFadeMenuStep); }
QBL_EVENT(oFadeMenu, Draw_0) { q.run(qbl_Script_scFadeMenuDraw); }
