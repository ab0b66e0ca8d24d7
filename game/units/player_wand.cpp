// The wand: the player aims in one of four directions, a fresh press of the
// shot button hands control away at once and starts a 32-step swing, and the
// orb leaves on the swing's ninth step in the direction aimed at the press.
#include "game/units/player_wand.h"

using namespace qbl;

namespace player {

void Aim(const Scope& q) {
    if (!eq(global(v::inControl), q[v::id])) return;
    const double facing = q[v::plyrFacingDir];
    q[v::plyrAimDir] = 90 - 90 * facing - q[v::cDeltaY] * facing * 90;
}

void Wand(const Scope& q) {
    if (truth(global(v::hasWand)) && truth(q[v::cBut2]) && eq(q[v::cBut2T], 0) && eq(q[v::switchCool], 0) &&
        !truth(q[v::isPushing]) && eq(q[v::plyrPreJumpTicks], 0)) {
        if (eq(global(v::inControl), q[v::id])) {
            global(v::inControl) = noone;
            q[v::plyrSwingTicks] = 32;
        }
    }
    if (!gt(q[v::plyrSwingTicks], 0.5)) return;
    if (eq(q[v::plyrSwingTicks], 24)) {
        const double orb = q.call(f::instance_create, q[v::x], q[v::y] - 12, index(oOrb));
        q.with(orb, [](const Scope& o) {
            o[v::orbDir] = Get(o.other, v::plyrAimDir);
            o[v::xSpd] = o.call(f::lengthdir_x, o[v::orbSpdMax], o[v::orbDir]);
            o[v::ySpd] = o.call(f::lengthdir_y, o[v::orbSpdMax], o[v::orbDir]);
        });
        const double sound = q.call(f::choose, index(soOrb_Shoot_1), index(soOrb_Shoot_2), index(soOrb_Shoot_3));
        Play(q, sound, v::soShoot);
    }
    q[v::plyrSwingTicks] -= 1;
}

}  // namespace player
