// The trigger link: a receiver names one trigger by instance id in
// `targetTrigger` and reads that trigger's `triggerActive` in its own step.
// A receiver whose object steps before its trigger's sees the value of the
// trigger's previous step.
#pragma once

#include "game/qbl.h"

namespace puzzles {

// The `triggerActive` of the instance q.self's `targetTrigger` names, as the
// trigger holds it: receivers copy it into `active` and test that copy
// themselves (the link test truncates its positive side, so 0.75 is off
// there). A link to no live instance, or to one whose `triggerActive` was
// never given a value (a receiver left linked to itself), reads 0 and raises
// no runtime error.
double LinkActive(const qbl::Scope& q);

// The link test of the receivers with `startActive`: on when exactly one of
// the two is true (the positive side truncated, the negated side above 0.5).
bool Engaged(double startActive, double active);

}  // namespace puzzles
