// What the main menu and the pause menu share: the menu input's edges, the
// lock on confirm and back, page changes, the cursor, the offsets' easing,
// the options' stepping, and the common start of each menu step.
#pragma once

#include "game/qbl.h"

namespace menu {

void Play(const qbl::Scope& q, const CompiledAssetRef& sound);

// Set this step and not held the step before.
bool Pressed(const qbl::Scope& q, const CompiledVariableRef& flag, const CompiledVariableRef& held);
// Confirm and back wait out the noInputTicks lock; the cursor never waits.
bool Confirm(const qbl::Scope& q);
bool Back(const qbl::Scope& q);

// To `page` with the cursor on `item`, the lock on and the page sliding in.
void ToPage(const qbl::Scope& q, double page, double item);

// Up and down each move the cursor with their sound; the clamp undoes a move past either end.
void UpDown(const qbl::Scope& q, double first, double last);

// The options page's cursor (up and down by cDeltaY, over items 0 to 4) and
// the left/right step of this step (0 when none).
double OptionsInput(const qbl::Scope& q);

// One option moved by `by` within [0, last]; written to the open INI only
// when it changed. Answers whether it changed.
bool StepOption(const qbl::Scope& q, const CompiledVariableRef& option, double by, double last, const char* section,
                const char* key);

// The start of every menu step: the menu input, the lock's countdown, the
// offsets' easing and the options' shift toward `optionsShift` on the options page.
void StepStart(const qbl::Scope& q, double optionsShift);

// Runs the function of the current page (guiPage against the menu's MAIN,
// NEWGAME, OPTIONS and QUIT) with the scope and `args`.
template <class Main, class NewGame, class Options, class Quit, class... A>
void RunPage(const qbl::Scope& q, Main main, NewGame newGame, Options options, Quit quit, A... args) {
    using qbl::eq;
    namespace v = qbl::v;
    const double page = q[v::guiPage];
    if (eq(page, q[v::MAIN])) {
        main(q, args...);
    } else if (eq(page, q[v::NEWGAME])) {
        newGame(q, args...);
    } else if (eq(page, q[v::OPTIONS])) {
        options(q, args...);
    } else if (eq(page, q[v::QUIT])) {
        quit(q, args...);
    }
}

}  // namespace menu
