// The pause screen, drawn whole onto the GUI surface every frame: black, the
// frozen picture at half strength (rebuilt from "pauseBuffer.png" when its
// surface was lost), the logo and the current page; on the main page the
// bunnies, secrets, keys and artefacts collected.
#include <cmath>

#include "game/menus/menu_controls.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double c_black = 0, c_white = 16777215;
constexpr double kRedrawDelay = 15;

void Sprite(const Scope& q, const CompiledAssetRef& sprite, double frame, double x, double y) {
    q.call(f::draw_sprite_ext, index(sprite), frame, x, y, 1, 1, 0, c_white, 1);
}

void DrawFrozen(const Scope& q) { q.call(f::draw_surface_ext, q[v::surfPause], 0, 0, 1, 1, 0, c_white, 0.5); }

// An item of sMenuElements: its highlighted frame (ten on) under the cursor.
void Item(const Scope& q, double item, double frame, double x, double y) {
    Sprite(q, sMenuElements, eq(q[v::guiItem], item) ? frame + 10 : frame, x, y);
}

// A key slot: the artefact when held, else the key when held, else the empty slot stays.
void Slot(const Scope& q, double x, const CompiledVariableRef& hasKey, const CompiledVariableRef& hasArtefact,
          const CompiledAssetRef& key, const CompiledAssetRef& artefact) {
    const double frame = std::trunc(q[v::keyAnimIndex]);
    if (truth(global(hasKey)) && !truth(global(hasArtefact))) Sprite(q, key, frame, x, 341);
    if (truth(global(hasArtefact))) Sprite(q, artefact, frame, x, 341);
}

void MainPage(const Scope& q, double cx, double cy) {
    const double y = q[v::yOffset];
    Item(q, 0, 0, cx + y, cy + 25);
    Item(q, 1, 1, cx - y, cy + 50);
    Item(q, 2, 2, cx + y, cy + 75);
    Item(q, 3, 3, cx - y, cy + 100);
    // The bunnies: the bunny, the number caught, a slash and 8.
    Sprite(q, sGUIBunnyCounter, 8, 617, 310);
    Sprite(q, sGUIBunnyCounter, 10, 602, 310);
    Sprite(q, sGUIBunnyCounter, global(v::bunnyCount), 587, 310);
    Sprite(q, sGUIBunnyCounter, 11, 568, 310);
    for (double x : {16.0, 40.0, 64.0}) Sprite(q, sKeyPlaceHolder, 0, x, 341);
    q[v::keyAnimIndex] += q[v::keyAnimSpeed];
    Slot(q, 16, v::hasRedKey, v::hasSkull, sRedKey, sRedArtefact);
    Slot(q, 40, v::hasBlueKey, v::hasBook, sBlueKey, sBlueArtefact);
    Slot(q, 64, v::hasGreenKey, v::hasWateringCan, sGreenKey, sGreenArtefact);
    // The secrets: two digits, a slash and 26.
    const double secrets = global(v::secretCount);
    Sprite(q, sGUIBunnyCounter, 6, 617, 333);
    Sprite(q, sGUIBunnyCounter, 2, 602, 333);
    Sprite(q, sGUIBunnyCounter, 10, 587, 333);
    Sprite(q, sGUIBunnyCounter, std::trunc(std::fmod(secrets, 10)), 572, 333);
    Sprite(q, sGUIBunnyCounter, std::trunc(std::trunc(secrets) / 10), 557, 333);
    q.call(f::draw_sprite, index(sWallEyeSecretGUI), global(v::secretGot), 544, 343);
}

void NewGamePage(const Scope& q, double cx, double cy) {
    const double x = cx - q[v::yOffset];
    Sprite(q, sMenuElements, 1, x, cy + 25);
    Item(q, 0, 9, x, cy + 50);
    Item(q, 1, 8, x, cy + 75);
}

void OptionsPage(const Scope& q, double cx, double cy) {
    const double base = cy + q[v::yOffset] - q[v::optionOffset];
    const double item = q[v::guiItem];
    const double method = global(v::inputMethod), full = global(v::displayFullscreen);
    const double sfx = Round(global(v::SFXgain) * 10), mus = Round(global(v::MUSgain) * 10);
    Sprite(q, sMenuElements, 2, cx, base + 12);
    Sprite(q, sControlScheme2, eq(item, 0) ? method + 3 : method, cx, base + 38);
    Sprite(q, sFullScreen, eq(item, 1) ? full + 2 : full, cx, base + 63);
    Sprite(q, sSlider, eq(item, 2) ? sfx + 11 : sfx, 328, base + 88);
    Sprite(q, sSlider, eq(item, 3) ? mus + 11 : mus, 328, base + 121);
    Sprite(q, sSFXMUS, eq(item, 2) ? 2 : 0, 255, base + 88);
    Sprite(q, sSFXMUS, eq(item, 3) ? 3 : 1, 255, base + 121);
    Sprite(q, sMenuElements, eq(item, 4) ? 17 : 7, cx, base + 146);
}

void QuitPage(const Scope& q, double cx, double cy) {
    const double y = cy - q[v::yOffset];
    Sprite(q, sMenuElements, 3, cx, y + 25);
    Item(q, 0, 9, cx, y + 50);
    Item(q, 1, 8, cx, y + 75);
}

}  // namespace

QBL_SCRIPT(scPauseDraw) {
    if (!truth(q.call(f::surface_exists, global(v::surfGUI)))) return;
    q.call(f::surface_set_target, global(v::surfGUI));
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
    q.call(f::draw_set_colour, c_black);
    q.call(f::draw_rectangle, 0, 0, q[v::guiWidth], q[v::guiHeight], 0);
    q.call(f::draw_set_colour, c_white);
    // The surface is opaque now; what follows changes only its colour.
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 0);
    if (truth(q.call(f::surface_exists, q[v::surfPause]))) {
        DrawFrozen(q);
    } else if (eq(q[v::redrawTicks], -1)) {
        q[v::redrawTicks] = kRedrawDelay;
    }
    if (gt(q[v::redrawTicks], 0)) q[v::redrawTicks] -= 1;
    if (eq(q[v::redrawTicks], 0)) {
        q.run(qbl_Script_scPauseRedrawBG);
        DrawFrozen(q);
        q[v::redrawTicks] = -1;
    }
    const double cx = q[v::guiWidth] / 2, cy = q[v::guiHeight] / 2;
    Sprite(q, sTitleLogo, 0, cx, q[v::guiHeight] / 3 + q[v::logoOffset] - q[v::optionOffset]);
    menu::RunPage(q, MainPage, NewGamePage, OptionsPage, QuitPage, cx, cy);
    q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::surface_reset_target);
}

// The picture from its file. The sprite serves this one draw and goes at
// once, so that rebuilds do not pile sprites up; with no file there is none
// to draw.
QBL_SCRIPT(scPauseRedrawBG) {
    if (!truth(q.call(f::surface_exists, q[v::surfPause]))) {
        q[v::surfPause] = q.call(f::surface_create, q[v::guiWidth], q[v::guiHeight]);
        // The picture below is drawn without touching alpha: a new surface
        // starts opaque black, as the capture did, or the picture would not show.
        q.call(f::surface_set_target, q[v::surfPause]);
        q.call(f::draw_set_colour_write_enable, 1, 1, 1, 1);
        q.call(f::draw_clear_alpha, c_black, 1);
        q.call(f::draw_set_colour_write_enable, 1, 1, 1, 0);
        q.call(f::surface_reset_target);
    }
    const double sprite = q.callv(f::sprite_add, "pauseBuffer.png", 0, 0, 0, 0, 0);
    if (lt(sprite, 0)) return;
    q.call(f::surface_set_target, q[v::surfPause]);
    q.call(f::draw_sprite, sprite, 0, 0, 0);
    q.call(f::surface_reset_target);
    q.call(f::sprite_delete, sprite);
}
