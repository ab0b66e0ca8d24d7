// The menu fade's closing form, shared by the splash screen and the menus,
// and the wipe both diamond fades (the menus' and the rooms') step by.
#pragma once

#include "game/qbl.h"

namespace menu_fade {

// A closing menu fade: uncovered at first, it covers the screen after its
// wait and then stops every sound and runs `script` (a script index).
void Close(const qbl::Scope& q, double script);

// One step of a diamond wipe on q.self: while `ticker` is not 0 it counts
// down and false comes back; else `alpha` moves by `alphaRate` in
// `alphaDir`, kept within 0 to 1, and true comes back.
bool WipeStep(const qbl::Scope& q);

}  // namespace menu_fade
