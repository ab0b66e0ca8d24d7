// The main menu's picture, painted on the GUI surface every frame: the
// scrolling tiles, the version, the header and logo, the title character
// with the saved game's artefacts, the current page's items and the button
// hints. Nothing is drawn while the GUI surface is missing.
#include <string>

#include "game/menus/menu_controls.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double c_white = 16777215;

void Sprite(const Scope& q, const CompiledAssetRef& sprite, double frame, double x, double y, double alpha = 1) {
    q.call(f::draw_sprite_ext, index(sprite), frame, x, y, 1, 1, 0, c_white, alpha);
}

// A label's frame, or its highlighted frame while the cursor is on `item`.
double Label(const Scope& q, double frame, double lit, double item) { return eq(q[v::guiItem], item) ? lit : frame; }

// The text is copied into line before RValue_Free, after which the pointer must not be used. A
// version that is not a string leaves just "v ".
void Version(const Scope& q) {
    q.call(f::draw_set_colour, q.call(f::make_colour_rgb, 222, 92, 133));
    q.call(f::draw_set_font, global(v::font));
    RValue version = GlobalValueOf(v::versionNumber);
    const char* text = RValue_Kind(&version) == VALUE_STRING ? RValue_GetStringText(&version) : nullptr;
    const std::string line = std::string("v ") + (text ? text : "");
    RValue_Free(&version);
    q.callv(f::draw_text, 5.0, 5.0, line.c_str());
    q.call(f::draw_set_colour, c_white);
}

// Frame 0 is the figure and the others are layers painted over it at the same point. The two
// counts must equal 8 and 26 exactly; 7 bunnies add nothing.
void TitleCharacter(const Scope& q, double x, double y) {
    Sprite(q, sTitleCharacters, 0, x, y);
    if (gt(q[v::hasSkull], 0.5)) Sprite(q, sTitleCharacters, 1, x, y);
    if (gt(q[v::hasBook], 0.5)) Sprite(q, sTitleCharacters, 2, x, y);
    if (gt(q[v::hasWateringCan], 0.5)) Sprite(q, sTitleCharacters, 3, x, y);
    if (eq(q[v::bunnyCount], 8)) Sprite(q, sTitleCharacters, 4, x, y);
    if (eq(q[v::secretCount], 26)) Sprite(q, sTitleCharacters, 5, x, y);
}

// Rows slide in from alternate sides as yOffset eases down: at 32, items 0 and 2 stand 32 px right
// of cx, 1 and 3 as far left. Item 0 has alpha 0.5 when saveExists is 0, matching the step's
// UpDown, whose lowest item is then 1.
void MainPage(const Scope& q, double cx, double cy) {
    const double slide = q[v::yOffset];
    Sprite(q, sMenuElements, Label(q, 4, 14, 0), cx + slide, cy + 30, 0.5 + 0.5 * q[v::saveExists]);
    Sprite(q, sMenuElements, Label(q, 1, 11, 1), cx - slide, cy + 55);
    Sprite(q, sMenuElements, Label(q, 2, 12, 2), cx + slide, cy + 80);
    Sprite(q, sMenuElements, Label(q, 20, 21, 3), cx - slide, cy + 105);
}

// The heading repeats the main page's item 1 and never lights; the cursor's items are the two rows
// below.
void NewGamePage(const Scope& q, double cx, double cy) {
    const double x = cx - q[v::yOffset];
    Sprite(q, sMenuElements, 1, x, cy + 30);
    Sprite(q, sMenuElements, Label(q, 9, 19, 0), x, cy + 55);
    Sprite(q, sMenuElements, Label(q, 8, 18, 1), x, cy + 80);
}

double Slider(const Scope& q, const CompiledVariableRef& gain, double item) {
    // A gain of 0 to 1 picks frames 0 to 10, or 11 to 21 under the cursor: 0.3 gives 3 or 14.
    // Rounding absorbs the error that repeated steps of 0.1 leave.
    const double level = Round(global(gain) * 10);
    return eq(q[v::guiItem], item) ? level + 11 : level;
}

void OptionsPage(const Scope& q, double cx, double cy) {
    // optionOffset lifts this page along with the header and logo: the last row, at 180 + 156 =
    // 336 unlifted, rests near 309.
    const double oy = q[v::yOffset] - q[v::optionOffset];
    const double method = global(v::inputMethod), fullscreen = global(v::displayFullscreen);
    Sprite(q, sMenuElements, 2, cx, cy + 22 + oy);
    Sprite(q, sControlScheme2, eq(q[v::guiItem], 0) ? method + 3 : method, cx, cy + 48 + oy);
    Sprite(q, sFullScreen, eq(q[v::guiItem], 1) ? fullscreen + 2 : fullscreen, cx, cy + 73 + oy);
    Sprite(q, sSlider, Slider(q, v::SFXgain, 2), cx + 8, cy + 98 + oy);
    Sprite(q, sSlider, Slider(q, v::MUSgain, 3), cx + 8, cy + 131 + oy);
    Sprite(q, sSFXMUS, Label(q, 0, 2, 2), cx - 65, cy + 98 + oy);
    Sprite(q, sSFXMUS, Label(q, 1, 3, 3), cx - 65, cy + 131 + oy);
    Sprite(q, sMenuElements, Label(q, 7, 17, 4), cx, cy + 156 + oy);
}

void QuitPage(const Scope& q, double cx, double cy) {
    const double y = cy - q[v::yOffset];
    Sprite(q, sMenuElements, 20, cx, y + 30);
    Sprite(q, sMenuElements, Label(q, 9, 19, 0), cx, y + 55);
    Sprite(q, sMenuElements, Label(q, 8, 18, 1), cx, y + 80);
}

// Confirm and back, in the chosen input method's icons, pressed while held.
void ButtonHints(const Scope& q) {
    // Eight frames per input method: method 1 with cBut2 at 1 shows frame 2 + 1 + 8 = 11.
    const double set = 8 * global(v::inputMethod);
    q.call(f::draw_sprite, index(sButtonIcons), q[v::cBut1] + set, 8, 312);
    q.call(f::draw_sprite, index(sSelect_Back), 0, 32, 312);
    q.call(f::draw_sprite, index(sButtonIcons), 2 + q[v::cBut2] + set, 8, 336);
    q.call(f::draw_sprite, index(sSelect_Back), 1, 32, 336);
}

}  // namespace

QBL_SCRIPT(scMainMenuDraw) {
    // Leaves before the target is set, so the set and reset below stay paired.
    if (!truth(q.call(f::surface_exists, global(v::surfGUI)))) return;
    q.call(f::surface_set_target, global(v::surfGUI));
    q.run(qbl_Script_draw_use_alpha, 1);
    // A 640 by 360 GUI gives cx 448 and cy 180, which puts the title character at x 148.
    const double cx = q[v::guiWidth] / 2 + 128, cy = q[v::guiHeight] / 2;
    q.call(f::draw_background_tiled, index(bgMainMenu), q[v::bgx], q[v::bgy]);
    Version(q);
    // Starts at 120 + 64 = 184 and settles near 120 as logoOffset eases.
    const double ly = q[v::guiHeight] / 3 + q[v::logoOffset] - q[v::optionOffset];
    Sprite(q, sMainMenuHeader, 0, 0, ly);
    Sprite(q, sTitleLogo, 0, cx, ly);
    TitleCharacter(q, cx - 300, cy + q[v::titleOffset]);
    menu::RunPage(q, MainPage, NewGamePage, OptionsPage, QuitPage, cx, cy);
    ButtonHints(q);
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::surface_reset_target);
}
