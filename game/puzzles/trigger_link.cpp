/*
 * Turns a linked trigger's state into a number and, separately, weighs such a number against a
 * starting state; neither function keeps anything between calls.
 */
#include "game/puzzles/trigger_link.h"

#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/object/variable_access.h"

namespace puzzles {

double LinkActive(const qbl::Scope& q) {
    const int32_t target = Real_TruncInt32(q[qbl::v::targetTrigger]);
    RValue r{};
    r.kind = VALUE_UNSET;
    // The read `of()` makes, without its errors: nothing found, or found unset, is off.
    if (!Variable_GetValueOnTarget(target, qbl::v::triggerActive.id, ARRAY_INDEX_NONE, &r)) return 0;
    const uint32_t kind = RValue_Kind(&r);
    const double value = kind == VALUE_UNSET || kind == VALUE_UNDEFINED ? 0 : RValue_ToReal(&r);
    // Released only after the conversion above has read it.
    RValue_Free(&r);
    return value;
}

bool Engaged(double startActive, double active) {
    // An active of 0.75 fails with startActive 0 and 1 alike: it truncates to 0, yet is true when
    // negated.
    return (std::trunc(startActive) >= 1 && !qbl::truth(active)) || (!qbl::truth(startActive) && std::trunc(active) >= 1);
}

}  // namespace puzzles
