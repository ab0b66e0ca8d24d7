// Shadows: every caster (a descendant of oParShadowCaster) throws a flat
// silhouette of its own frame a few pixels to the right onto the wall. The
// drawer paints them all in one stretch under the shadow shader, which turns
// each opaque texel into the dark colour; in the default drawing state only
// fully opaque texels reach the room.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kShadowLength = 4;
// Casters this far beyond half the view on either axis are skipped.
constexpr double kMargin = 256;
constexpr double kWhite = 16777215;

}  // namespace

QBL_EVENT(oParShadowCaster, Create_0) {
    q[v::shadowLength] = kShadowLength;
    q[v::shadowRot] = 0;
}

QBL_EVENT(oShadows, Draw_0) {
    q.call(f::shader_set, index(shShadows));
    q.with(index(oParShadowCaster), [](const Scope& c) {
        if (!gt(c[v::shadowLength], 0) || !operand(c[v::visible])) return;
        if (!truth(c.run(qbl_Script_inview, kMargin, kMargin))) return;
        c.call(f::draw_sprite_ext, c[v::sprite_index], c[v::image_index], c[v::x] + c[v::shadowLength], c[v::y],
               c[v::image_xscale], c[v::image_yscale], c[v::shadowRot], kWhite, 1);
    });
    q.call(f::shader_reset);
}
