// Easing curves. The arguments live in the caller's `t`, `b`, `c` and `d`
// and stay set after the call; powers are products taken left to right.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Steps 1 and 2 of the in-out curves: the arguments kept, `t` normalised to
// the half duration. True in the first half.
bool Begin(const Scope& q, int argc, RValue** argv) {
    q[v::t] = Arg(argc, argv, 0);
    q[v::b] = Arg(argc, argv, 1);
    q[v::c] = Arg(argc, argv, 2);
    q[v::d] = Arg(argc, argv, 3);
    q[v::t] = q[v::t] / (q[v::d] / 2);
    return lt(q[v::t], 1);
}

}  // namespace

QBL_SCRIPT(tween_quadratic) {
    if (Begin(q, argc, argv)) {
        Return(result, q[v::c] / 2 * q[v::t] * q[v::t] + q[v::b]);
        return;
    }
    q[v::t] = q[v::t] - 1;
    const double t = q[v::t];
    Return(result, q[v::c] * -0.5 * (t * (t - 2) - 1) + q[v::b]);
}

QBL_SCRIPT(tween_cubic) {
    if (Begin(q, argc, argv)) {
        Return(result, q[v::c] / 2 * q[v::t] * q[v::t] * q[v::t] + q[v::b]);
        return;
    }
    q[v::t] = q[v::t] - 2;
    const double t = q[v::t];
    Return(result, q[v::c] / 2 * (t * t * t + 2) + q[v::b]);
}

QBL_SCRIPT(tween_quartic) {
    if (Begin(q, argc, argv)) {
        Return(result, q[v::c] / 2 * q[v::t] * q[v::t] * q[v::t] * q[v::t] + q[v::b]);
        return;
    }
    q[v::t] = q[v::t] - 2;
    const double t = q[v::t];
    Return(result, q[v::c] * -0.5 * (t * t * t * t - 2) + q[v::b]);
}

// A sine arch: 0 at the start, 1 halfway, 0 at the end; not clamped.
QBL_SCRIPT(tween_outnback) {
    q[v::t] = Arg(argc, argv, 0);
    q[v::d] = Arg(argc, argv, 1);
    Return(result, std::sin(q[v::t] / q[v::d] * 3.141592653589793));
}
