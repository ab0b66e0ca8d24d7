// The metal plate: a decoration that rides on the instance its creation code
// names in `parent`, adding each step the distance the parent moved since the
// plate's previous step. A plate without a live parent stands still.
#include <cmath>

#include "game/qbl.h"
#include "game/units/ride_parent.h"

using namespace qbl;

QBL_EVENT(oMetalPlate, Create_0) {
    q[v::parent] = noone;
    q[v::parentX] = -1;
    q[v::parentY] = -1;
}

// In the first step with a parent it only notes where the parent is, so it
// keeps the offset it has then and never jumps.
QBL_EVENT(oMetalPlate, Step_0) {
    units::RideParent(q, std::trunc(q[v::parent]));
}

// Its own dark silhouette two pixels to the right, then the plate.
QBL_EVENT(oMetalPlate, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    q.call(f::draw_sprite, q[v::sprite_index], 0, q[v::x] + 2, q[v::y]);
    q.call(f::shader_reset);
    q.call(f::draw_sprite, q[v::sprite_index], 0, q[v::x], q[v::y]);
}
