// What the built entries call of game code that is not built yet: each
// stand-in does the least its callers rely on and is replaced by the real
// entry when its own part of the game is built.
#pragma once

#include "game/qbl.h"

namespace later {

// NOT BUILT YET: scSetID, the save-tag script (it does nothing).
inline void scSetID(const qbl::Scope&) {}

// NOT BUILT YET: the input record's gathering and clearing. The clearing sets
// the fifteen input variables to 0; the gathering leaves them as they stand.
inline void scSetupClearInput(const qbl::Scope& q) {
    using namespace qbl;
    for (const CompiledVariableRef* var :
         {&v::cLeft, &v::cRight, &v::cUp, &v::cDown, &v::cBut1, &v::cBut2, &v::cLeftT, &v::cRightT, &v::cUpT, &v::cDownT,
          &v::cBut1T, &v::cBut2T, &v::cAnyDir, &v::cDeltaX, &v::cDeltaY}) {
        q[*var] = 0;
    }
}
inline void scGetInput(const qbl::Scope&) {}

// NOT BUILT YET: oOrb's events. An orb made to return to the player stays
// where it was made, with its orbReturn set, and runs nothing.

// NOT BUILT YET: oParticlePuff's events (game/later.cpp). A puff destroys
// itself in its first step, so dust leaves no instances behind.

}  // namespace later
