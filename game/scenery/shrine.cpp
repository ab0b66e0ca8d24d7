// The shrine fountain: pure scenery that draws itself with the casters'
// drop shadow, 4 pixels to the right, at scale 1 whatever it was placed at.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kShadowLength = 4;
constexpr double kWhite = 16777215;

void DrawShrine(const Scope& q, double x) {
    q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::image_index], x, q[v::y], 1, 1, 0, kWhite, 1);
}

}  // namespace

QBL_EVENT(oShrine, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    DrawShrine(q, q[v::x] + kShadowLength);
    q.call(f::shader_reset);
    DrawShrine(q, q[v::x]);
}
