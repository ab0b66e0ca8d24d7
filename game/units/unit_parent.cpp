// The events every unit shares through oParUnit: its set-up (made again for
// every unit whenever one is created), its sound node and the water test.
#include "game/later.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

// A unit's sound node; -1 (none) until one is made. The kinds' create events
// make it; while they are not built, a unit may have none.
double Node(const Scope& q) { return IsSet(q.self, v::node) ? q[v::node] : -1; }

}  // namespace

QBL_EVENT(oParUnit, Create_0) {
    q.with(index(oParUnit), [](const Scope& u) {
        u.inherited();
        later::scSetID(u);
        u[v::inWater] = 0;
        u[v::secretRadiusTarget] = 0;
        u[v::secretRadius] = 0;
        u[v::INCONTROL] = b2r(eq(u[v::id], global(v::inControl)));
        u[v::LAST_X] = u[v::x];
        u[v::LAST_Y] = u[v::y];
        u[v::initID] = 0;
    });
}

QBL_EMPTY_EVENT(oParUnit, Step_1)

QBL_EVENT(oParUnit, Step_0) {
    q.inherited();
    // A unit whose node was never made gets one here.
    if (!truth(q.call(f::audio_emitter_exists, Node(q)))) q[v::node] = later::scNodeCreate(q);
    later::scNodeStep(q, q[v::node], q[v::x], q[v::y]);
    q[v::inWater] = q.call(f::place_meeting, q[v::x], q[v::y], index(oWater));
}

QBL_EVENT(oParUnit, Destroy_0) { later::scNodeFree(q, Node(q)); }
QBL_EVENT(oParUnit, Other_5) { later::scNodeFree(q, Node(q)); }

QBL_EVENT(oParUnit, Draw_0) {
    if (truth(global(v::showNodes))) later::scNodeDraw(q, 255 + 160 * 256 + 64 * 65536);
}
