// The units' snapshot and the checkpoint test: a checkpoint is due when some
// unit changed hands, moved more than 4 px or got a new laser target since
// the snapshot, and the player stands safely. The snapshot is taken at room
// start and again whenever a change is found, safe or not, so a change found
// while unsafe is used up.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kMoveLimit = 4;
constexpr double kSpikeRadius = 22;
constexpr double kSpikeCentres[4][2] = {{14, 16}, {18, 16}, {16, 14}, {16, 18}};
constexpr double kTurnLimit = 1, kSpeedLimit = 0.2;

bool IsLaserBlock(const Scope& u) { return eq(u[v::object_index], index(oControlBlockLaser)); }

// A unit made after the last snapshot has none: it counts as a change.
bool Changed(const Scope& u) {
    if (!IsSet(u.self, v::INCONTROL) || !IsSet(u.self, v::LAST_X) || !IsSet(u.self, v::LAST_Y)) return true;
    if (truth(u[v::INCONTROL]) != eq(global(v::inControl), u[v::id])) return true;
    if (gt(u.call(f::point_distance, u[v::x], u[v::y], u[v::LAST_X], u[v::LAST_Y]), kMoveLimit)) return true;
    return IsLaserBlock(u) && (!IsSet(u.self, v::LAST_ROT) || ne(u[v::LAST_ROT], u[v::blckRotateTarget]));
}

// The nearest spike block's four circles touch the player.
bool NearSpikes(const Scope& p) {
    const double spikes = p.call(f::instance_nearest, p[v::x] - 16, p[v::y] - 26, index(oWall_Spikes));
    if (eq(spikes, noone)) return false;
    bool hit = false;
    const double player = p[v::id];
    p.with(spikes, [&](const Scope& b) {
        for (const auto& c : kSpikeCentres) {
            if (ne(b.call(f::collision_circle, b[v::x] + c[0], b[v::y] + c[1], kSpikeRadius, player, 1, 1), noone)) {
                hit = true;
                return;
            }
        }
    });
    return hit;
}

// Any laser block turning, with its laser off, or moving.
bool LaserBlockBusy(const Scope& q) {
    bool busy = false;
    q.with(index(oControlBlockLaser), [&](const Scope& b) {
        busy = gt(Abs(b[v::blckRotateCurrent] - b[v::blckRotateTarget]), kTurnLimit) || gt(b[v::blckNoLaserTicks], 0) ||
               gt(Abs(b[v::xSpd]), kSpeedLimit) || gt(Abs(b[v::ySpd]), kSpeedLimit);
        return !busy;
    });
    return busy;
}

bool OnGround(const Scope& p) {
    const double x = p[v::x], y = p[v::y];
    for (const CompiledAssetRef* ground : {&oParSolid, &oParOneWayWall, &oPlayerOnlyWall}) {
        if (ne(p.call(f::collision_rectangle, x - 2, y - 4, x + 2, y + 4, index(*ground), 1, 1), noone)) return true;
    }
    return false;
}

}  // namespace

QBL_SCRIPT(scUnitState) {
    q.with(index(oParUnit), [](const Scope& u) {
        u[v::INCONTROL] = b2r(eq(global(v::inControl), u[v::id]));
        u[v::LAST_X] = u[v::x];
        u[v::LAST_Y] = u[v::y];
        if (IsLaserBlock(u)) u[v::LAST_ROT] = u[v::blckRotateTarget];
    });
}

QBL_SCRIPT(scPlayerIsSafeAndMoved) {
    q[v::moved] = 0;
    q.with(index(oParUnit), [&q](const Scope& u) {
        if (Changed(u)) q[v::moved] = 1;
    });
    if (!truth(q[v::moved])) {
        Return(result, 0);
        return;
    }
    q.run(qbl_Script_scUnitState);
    bool safe = true;
    const double player = global(v::plyrObject);
    if (truth(q.call(f::instance_exists, player))) {
        q.with(player, [&](const Scope& p) { safe = !NearSpikes(p) && !LaserBlockBusy(p) && OnGround(p); });
    }
    Return(result, b2r(safe));
}
