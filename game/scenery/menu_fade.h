// The menu fade's closing form, shared by the splash screen and the menus.
#pragma once

#include "game/qbl.h"

namespace menu_fade {

// A closing menu fade: uncovered at first, it covers the screen after its
// wait and then stops every sound and runs `script` (a script index).
void Close(const qbl::Scope& q, double script);

}  // namespace menu_fade
