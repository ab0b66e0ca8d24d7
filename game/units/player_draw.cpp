// The player's picture: the frame the animation chose, mirrored about the
// origin by its facing, and the up sign over a usable door.
#include "game/qbl.h"

using namespace qbl;

namespace {
constexpr double kWhite = 0xFFFFFF;
}  // namespace

QBL_SCRIPT(scPlayerDraw) {
    q.call(f::draw_sprite_ext, std::trunc(q[v::animSpriteIndex]), std::trunc(q[v::animImageIndex]), q[v::x], q[v::y],
           q[v::plyrFacingDir], 1, 0, kWhite, 1);
    // Shown even before doors may be used: the door was found usable, not passable.
    if (truth(q[v::isOnGround]) && truth(q[v::atDoor])) {
        q.call(f::draw_set_color, kWhite);
        q.call(f::draw_sprite, index(sUpIndicator), 0, q[v::x], q[v::y] - 32);
    }
}
