// The spider web: a wall over one 32 x 32 cell until a beam sets `burned`.
// From its next step it burns for 40 steps (one sound, a fire particle a
// step for 39 of them) and then stands far outside the room. A web that is
// already burned at its first step (a save loaded) goes silently.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kBurnRate = 0.025;
constexpr double kGone = -1000;
constexpr double kCell = 32;

}  // namespace

QBL_SCRIPT(scSpiderWebSetup) {
    q[v::burned] = 0;
    q[v::burnGradient] = 1;
    q[v::init] = 1;
}

QBL_SCRIPT(scSpiderWebStep) {
    if (truth(q[v::init])) {
        if (truth(q[v::burned])) q[v::burnGradient] = 0;
        q[v::init] = 0;
        return;
    }
    if (!truth(q[v::burned])) {
        q[v::x] = q[v::xstart];
        q[v::burnGradient] = 1;
        return;
    }
    if (eq(q[v::burnGradient], 1)) {
        const double sound = q.call(f::choose, index(soCobweb_Burn_1), index(soCobweb_Burn_2), index(soCobweb_Burn_3));
        q.run(qbl_Script_scNodePlay, sound, 0, q[v::node]);
    }
    q[v::burnGradient] -= kBurnRate;
    if (le(q[v::burnGradient], 0)) {
        q[v::x] = kGone;
        return;
    }
    // The vertical offset is drawn first.
    const double down = q.call(f::random, kCell);
    const double across = q.call(f::random, kCell);
    q.call(f::instance_create, q[v::x] + across, q[v::y] + down, index(oParticleFire));
}

QBL_EVENT(oSpiderWeb, Create_0) {
    q.inherited();
    q[v::phyMaterial] = 0;
    q.run(qbl_Script_scSetID);
    q.run(qbl_Script_scSpiderWebSetup);
    q.run(qbl_Script_scNodeCreate, 128, 512, 1);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x] + 16, q[v::y] + 16);
}

QBL_EVENT(oSpiderWeb, Step_0) {
    q.inherited();
    q.run(qbl_Script_scSpiderWebStep);
}
