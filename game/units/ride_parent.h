// Riding on another instance: a decoration (a metal plate, a plant) that
// names a `parent` adds each step the distance that parent moved since its
// own previous step, from `parentX`/`parentY` (-1 until the first step that
// sees the parent).
#pragma once

#include "game/qbl.h"

namespace units {

inline void RideParent(const qbl::Scope& q, double parent) {
    using namespace qbl;
    if (!truth(q.call(f::instance_exists, parent))) return;
    if (eq(q[v::parentX], -1) || eq(q[v::parentY], -1)) {
        q[v::parentX] = of(parent, v::x);
        q[v::parentY] = of(parent, v::y);
    }
    q[v::x] += of(parent, v::x) - q[v::parentX];
    q[v::y] += of(parent, v::y) - q[v::parentY];
    q[v::parentX] = of(parent, v::x);
    q[v::parentY] = of(parent, v::y);
}

}  // namespace units
