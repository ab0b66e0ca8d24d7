// What the collectables (pickups, bunnies, super secrets) share: taking one
// slides the camera's counters panel in for its full time.
#pragma once

#include "game/qbl.h"

namespace collectables {

// Every camera's panel timer set to the first camera's full time; nothing
// without a camera.
inline void ShowCounters(const qbl::Scope& q) {
    using namespace qbl;
    if (!truth(q.call(f::instance_exists, index(oCamera)))) return;
    of(index(oCamera), v::guiDisplayTicks) = of(index(oCamera), v::guiDisplayTicksMax);
}

}  // namespace collectables
