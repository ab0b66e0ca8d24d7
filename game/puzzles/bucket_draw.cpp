// The bucket lift's drawing: the rope in 16-pixel segments from the sagging
// bucket up to the top of view 0, then the body, each first as a shadow 4
// pixels to the right; the arrows that show the steering player where it can
// go; the emitter in the debug view. The rim draws itself (bucket.cpp).
#include "game/puzzles/emitter_marker.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kSegment = 16;
constexpr double kShadowOffset = 4;
constexpr double kWhite = 16777215;

// Segments whose bottom lies a segment or more below the view are skipped.
void Rope(const Scope& q, double x, double frame) {
    const double top = q[v::view_yview], height = q[v::view_hview];
    q[v::ropeY] = q[v::drawY];
    while (gt(q[v::ropeY], top)) {
        if (lt(q[v::ropeY], top + height + kSegment)) q.call(f::draw_sprite, index(sRope), frame, x, q[v::ropeY]);
        q[v::ropeY] -= kSegment;
    }
}

}  // namespace

QBL_SCRIPT(scBucketDraw) {
    const bool controlled = eq(global(v::inControl), q[v::id]);
    const double c = b2r(controlled);
    const double m = b2r(controlled && truth(q[v::isMoving]));
    q[v::drawY] = q[v::y] + q[v::yOff];

    q.call(f::shader_set, index(shShadows));
    Rope(q, q[v::x] + kShadowOffset, 0);
    q.call(f::draw_sprite, index(sBucket), q[v::i_index], q[v::x] + kShadowOffset, q[v::drawY]);
    q.call(f::shader_reset);

    Rope(q, q[v::x], c);
    q.call(f::draw_sprite, index(sBucket), q[v::i_index] + c + m, q[v::x], q[v::drawY]);

    // The arrows stand at the bucket's own y, without the sag.
    if (controlled) {
        const bool moving = truth(q[v::isMoving]);
        if ((!moving && truth(q[v::canUp])) || (moving && lt(q[v::changeInValue], 0))) {
            q.call(f::draw_sprite_ext, index(sUpIndicator), 0, q[v::x], q[v::y] - 8, 1, 1, 0, kWhite, 1);
        }
        if ((!moving && truth(q[v::canDown])) || (moving && gt(q[v::changeInValue], 0))) {
            q.call(f::draw_sprite_ext, index(sUpIndicator), 0, q[v::x], q[v::y] + 8, 1, -1, 0, kWhite, 1);
        }
    }

    if (truth(global(v::showNodes))) puzzles::DrawEmitterMarker(q);
}
