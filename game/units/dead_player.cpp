// The dead player: it stands where the player died, facing the way the
// player faced, shows its three death frames and bursts into puffs.
#include "game/later.h"
#include "game/qbl.h"

using namespace qbl;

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
    later::StopLaserHums(q);
}

QBL_EVENT(oDeadPlayer, Step_0) { q.run(qbl_Script_scDeadPlayerStep); }
