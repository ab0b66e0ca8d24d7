// The death fades: a dark layer over the view with a round hole cut out of
// it. The death fade flashes white and closes the hole to a spotlight, then
// to nothing, and after 210 steps has the controller restore the checkpoint,
// which swaps it for the opening fade; that widens the hole past the view's
// edges and goes. Each fade's layer is its own surface, freed when the fade
// goes (here, by the restore, or by the controller at room end), so deaths
// leave no surfaces behind.
#include "game/scenery/death_fades.h"

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kColourR = 7, kColourG = 5, kColourB = 21;
constexpr double kOverhang = 10;  // the layer reaches this far past every edge of the view
constexpr double kBlendNormal = 0, kBlendSubtract = 3;
constexpr double kGone = 660;  // a hole this wide uncovers the whole view

double MakeLayer(const Scope& q) {
    return q.call(f::surface_create, q[v::view_wview] + 2 * kOverhang, q[v::view_hview] + 2 * kOverhang);
}

void Tween(const Scope& q) { q[v::radius] += (q[v::radiusTarget] - q[v::radius]) / q[v::radiusTweenRate]; }

// The layer over the view, dark but for the hole; the death fade's white
// flash lies under it and shows only through the hole. A lost layer is made
// again and nothing is drawn that frame.
void DrawLayer(const Scope& q, bool flash) {
    q.run(qbl_Script_draw_use_alpha, 1);
    if (!truth(q.call(f::surface_exists, q[v::surfLayer]))) {
        q[v::surfLayer] = MakeLayer(q);
        q.run(qbl_Script_draw_use_alpha, 0);
        return;
    }
    q.call(f::surface_set_target, q[v::surfLayer]);
    q.call(f::draw_clear_alpha, q.call(f::make_colour_rgb, kColourR, kColourG, kColourB), 1);
    q.call(f::draw_set_blend_mode, kBlendSubtract);
    if (gt(q[v::radius], 0.5)) {
        q.call(f::draw_circle, q[v::view_wview] / 2 + kOverhang, q[v::view_hview] / 2 + kOverhang, q[v::radius], 0);
    }
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.call(f::surface_reset_target);
    const double left = q[v::view_xview] - kOverhang, top = q[v::view_yview] - kOverhang;
    if (flash) {
        q.call(f::draw_set_alpha, q[v::flashAlph]);
        q.call(f::draw_set_colour, kWhite);
        q.call(f::draw_rectangle, left, top, q[v::view_xview] + q[v::view_wview], q[v::view_yview] + q[v::view_hview], 0);
        q.call(f::draw_set_alpha, 1);
    }
    q.call(f::draw_surface, q[v::surfLayer], left, top);
    q.run(qbl_Script_draw_use_alpha, 0);
}

}  // namespace

namespace death_fades {

void FreeLayer(const Scope& q) {
    if (truth(q.call(f::surface_exists, q[v::surfLayer]))) q.call(f::surface_free, q[v::surfLayer]);
}

}  // namespace death_fades

QBL_SCRIPT(scFadeDeathSetup) {
    q[v::surfLayer] = MakeLayer(q);
    q[v::radius] = 660;
    q[v::radiusTarget] = 32;
    q[v::radiusTweenRate] = 10;
    q[v::flashAlph] = 1;
    q[v::flashTweenRate] = 5;
    q[v::ticker] = 210;
}

QBL_SCRIPT(scFadeDeathStep) {
    Tween(q);
    q[v::flashAlph] += (0 - q[v::flashAlph]) / q[v::flashTweenRate];
    if (lt(q[v::ticker], 90)) q[v::radiusTarget] = 0;
    // The restore destroys this fade and makes the opening one.
    if (eq(q[v::ticker], 0)) q.with(index(oController), [](const Scope& c) { c.run(qbl_Script_scSafeBufferLoad); });
    q[v::ticker] -= 1;
}

QBL_SCRIPT(scFadeDeathDraw) { DrawLayer(q, true); }

QBL_SCRIPT(scFadeFromDeathSetup) {
    q[v::surfLayer] = MakeLayer(q);
    q[v::radius] = 0;
    q[v::radiusTarget] = 665;
    q[v::radiusTweenRate] = 120;
}

QBL_SCRIPT(scFadeFromDeathStep) {
    Tween(q);
    if (gt(q[v::radius], kGone)) {
        death_fades::FreeLayer(q);
        q.call(f::instance_destroy);
    }
}

QBL_SCRIPT(scFadeFromDeathDraw) { DrawLayer(q, false); }

QBL_EVENT(oFadeDeath, Create_0) { q.run(qbl_Script_scFadeDeathSetup); }
QBL_EVENT(oFadeDeath, Step_0) { q.run(qbl_Script_scFadeDeathStep); }
QBL_EVENT(oFadeDeath, Draw_0) { q.run(qbl_Script_scFadeDeathDraw); }
QBL_EVENT(oFadeFromDeath, Create_0) { q.run(qbl_Script_scFadeFromDeathSetup); }
QBL_EVENT(oFadeFromDeath, Step_0) { q.run(qbl_Script_scFadeFromDeathStep); }
QBL_EVENT(oFadeFromDeath, Draw_0) { q.run(qbl_Script_scFadeFromDeathDraw); }
