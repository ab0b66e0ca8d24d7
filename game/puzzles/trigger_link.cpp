#include "game/puzzles/trigger_link.h"

#include "runner/core/array.h"
#include "runner/core/value_convert.h"
#include "runner/object/variable_access.h"

using namespace qbl;

namespace puzzles {

double LinkActive(const Scope& q) {
    const int32_t target = Real_TruncInt32(q[v::targetTrigger]);
    RValue r{};
    r.kind = VALUE_UNSET;
    if (!Variable_GetValueOnTarget(target, v::triggerActive.id, ARRAY_INDEX_NONE, &r)) return 0;
    double value = 0;
    switch (RValue_Kind(&r)) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
            value = RValue_ToReal(&r);
            break;
        default:  // never set, undefined, or not a number: inactive
            break;
    }
    RValue_Free(&r);
    return b2r(truth(value));
}

}  // namespace puzzles
