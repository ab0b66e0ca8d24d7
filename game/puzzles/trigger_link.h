// The trigger link every receiver reads: its `targetTrigger` names one
// trigger instance, whose `triggerActive` it follows.
#pragma once

#include "game/qbl.h"

namespace puzzles {

// 1 when the instance named by q.self's `targetTrigger` holds a true
// `triggerActive`, else 0. A link naming no live instance, or an instance
// whose `triggerActive` was never given a value (a receiver keeping its
// self-link), reads as inactive without a runtime error.
double LinkActive(const qbl::Scope& q);

}  // namespace puzzles
