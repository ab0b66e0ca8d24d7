// The save-tag scripts and the small shared step towards a target. A saved
// instance's tag (`ID`) comes from its creation code, after its create event,
// so the tag scripts have nothing to do.
#include <algorithm>

#include "game/qbl.h"

using namespace qbl;

QBL_EMPTY_SCRIPT(scSetID)
QBL_EMPTY_SCRIPT(scResetIDs)

// The value moved by the step towards the target, never past it.
QBL_SCRIPT(scrApproach) {
    const double value = Arg(argc, argv, 0), target = Arg(argc, argv, 1), step = Arg(argc, argv, 2);
    Return(result, lt(value, target) ? std::min(value + step, target) : std::max(value - step, target));
}
