// The dead player: it stands where the player died, facing the way the
// player faced, shows its three death frames and bursts into puffs.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Every laser hum stops at the moment of death; each shooter makes its two
// emitters again at its next end step. The freed emitters' numbers are let
// go as well: another sound node may be given one of them before that step,
// and the shooter would otherwise take that node for its own.
void StopLaserHums(const Scope& q) {
    if (!truth(q.call(f::instance_exists, index(oLaserShooter)))) return;
    q.with(index(oLaserShooter), [](const Scope& s) {
        if (truth(s.call(f::audio_is_playing, s[v::soHit]))) s.call(f::audio_stop_sound, s[v::soHit]);
        if (truth(s.call(f::audio_is_playing, s[v::soShoot]))) s.call(f::audio_stop_sound, s[v::soShoot]);
        s.call(f::audio_emitter_free, s[v::caster]);
        s.call(f::audio_emitter_free, s[v::hit]);
        s[v::caster] = -1;
        s[v::hit] = -1;
    });
}

}  // namespace

QBL_SCRIPT(scDeadPlayerSetup) {
    q[v::ticker] = 90;
    q[v::facingDir] = 0;
    q[v::image_speed] = 0;
}

QBL_SCRIPT(scDeadPlayerStep) {
    q[v::image_xscale] = q[v::facingDir];
    if (gt(q[v::ticker], 0)) {
        q[v::ticker] -= 1;
        if (eq(q[v::ticker], 6)) q[v::image_index] = 1;
        if (eq(q[v::ticker], 3)) q[v::image_index] = 2;
        return;
    }
    for (int n = 0; n < 20; ++n) {
        // The vertical offset is drawn first.
        const double up = q.call(f::irandom, 24);
        const double across = q.call(f::irandom, 24);
        q.call(f::instance_create, q[v::x] - 12 + across, q[v::y] - up, index(oParticlePuff));
    }
    q.call(f::instance_destroy);
}

QBL_EVENT(oDeadPlayer, Create_0) {
    q.inherited();
    q.run(qbl_Script_scDeadPlayerSetup);
    q.call(f::audio_play_sound, index(soPlayer_Death_Laser), 5, 0);
    StopLaserHums(q);
}

QBL_EVENT(oDeadPlayer, Step_0) { q.run(qbl_Script_scDeadPlayerStep); }
