/*
 * Turns the menu input into cursor moves, page changes and option steps, all kept in the calling
 * menu's own variables. Each step must begin with StepStart, which refreshes the input and counts
 * the lock down before the page's function tests them. A page change sets the lock again, so a
 * Back tested later in the same step fails.
 */
#include "game/menus/menu_controls.h"

using namespace qbl;

namespace menu {

namespace {
constexpr double kPageLock = 5;
constexpr double kPageSlide = 32;

// Less a quarter of itself each step while above half a pixel.
void Ease(const Scope& q, const CompiledVariableRef& offset) {
    // From 32 it goes 24, 18, 13.5 and so on, and stops at or just under 0.5, never quite at 0.
    if (gt(q[offset], 0.5)) q[offset] -= q[offset] / 4;
}
}  // namespace

void Play(const Scope& q, const CompiledAssetRef& sound) { q.call(f::audio_play_sound, index(sound), 5, 0); }

bool Pressed(const Scope& q, const CompiledVariableRef& flag, const CompiledVariableRef& held) {
    return truth(q[flag]) && eq(q[held], 0);
}
bool Confirm(const Scope& q) { return Pressed(q, v::cBut1, v::cBut1T) && eq(q[v::noInputTicks], 0); }
bool Back(const Scope& q) { return Pressed(q, v::cBut2, v::cBut2T) && eq(q[v::noInputTicks], 0); }

void ToPage(const Scope& q, double page, double item) {
    q[v::guiPage] = page;
    q[v::guiItem] = item;
    q[v::noInputTicks] = kPageLock;
    q[v::yOffset] = kPageSlide;
}

void UpDown(const Scope& q, double first, double last) {
    if (Pressed(q, v::cUp, v::cUpT)) {
        q[v::guiItem] -= 1;
        Play(q, soMenu_Hover);
    }
    if (Pressed(q, v::cDown, v::cDownT)) {
        q[v::guiItem] += 1;
        Play(q, soMenu_Hover);
    }
    // Also moves a cursor that starts out of range: with no save, first is 1 and the initial item
    // 0 becomes 1.
    q[v::guiItem] = q.call(f::clamp, q[v::guiItem], first, last);
}

double OptionsInput(const Scope& q) {
    if (Pressed(q, v::cUp, v::cUpT) || Pressed(q, v::cDown, v::cDownT)) {
        q[v::guiItem] += q[v::cDeltaY];
        Play(q, soMenu_Hover);
    }
    double dx = 0;
    if (Pressed(q, v::cLeft, v::cLeftT) || Pressed(q, v::cRight, v::cRightT)) dx = q[v::cDeltaX];
    q[v::guiItem] = q.call(f::clamp, q[v::guiItem], 0, 4);
    return dx;
}

bool StepOption(const Scope& q, const CompiledVariableRef& option, double by, double last, const char* section,
                const char* key) {
    const double old = global(option);
    global(option) += by;
    global(option) = q.call(f::clamp, global(option), 0, last);
    // A step past an end is clamped back to the old value: 2 + 1 with last 2 stays 2, and nothing
    // is written.
    if (eq(global(option), old)) return false;
    q.callv(f::ini_write_real, section, key, global(option)());
    return true;
}

void StepStart(const Scope& q, double optionsShift) {
    q.run(qbl_Script_scGetMenuInput);
    if (gt(q[v::noInputTicks], 0.5)) q[v::noInputTicks] -= 1;
    Ease(q, v::yOffset);
    Ease(q, v::logoOffset);
    Ease(q, v::optionOffset);
    // Together with the easing this rests short of the shift (near 27.43 for 48).
    const double target = eq(q[v::guiPage], q[v::OPTIONS]) ? optionsShift : 0;
    // The pull follows the easing above: from 0 the offset goes to 12, then eases to 9 and gains
    // 9.75, giving 18.75.
    q[v::optionOffset] =
        q.run(qbl_Script_scrApproach, q[v::optionOffset], target, Abs(target - q[v::optionOffset]) * 0.25);
}

}  // namespace menu
