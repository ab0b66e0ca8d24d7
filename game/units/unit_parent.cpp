// The events every unit shares through oParUnit: its set-up (made again for
// every unit whenever one is created), its sound node and the water test.
#include "game/qbl.h"

using namespace qbl;

namespace {

// A unit's sound node; -1 (none) until one is made. The kinds' create events
// make it; a unit whose create has not run has none.
double Node(const Scope& q) { return IsSet(q.self, v::node) ? q[v::node] : -1; }

}  // namespace

QBL_EVENT(oParUnit, Create_0) {
    q.with(index(oParUnit), [](const Scope& u) {
        u.inherited();
        u.run(qbl_Script_scSetID);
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
    // A unit whose node is gone gets a new one. With audio off the builtin
    // answers nothing (undefined), which is not "gone": the node, undefined
    // itself, is kept rather than made again every step.
    const auto exists = q.answer(f::audio_emitter_exists, Node(q));
    if (exists && !truth(*exists)) q.run(qbl_Script_scNodeCreate);
    q.run(qbl_Script_scNodeStep, Node(q), q[v::x], q[v::y]);
    q[v::inWater] = q.call(f::place_meeting, q[v::x], q[v::y], index(oWater));
}

QBL_EVENT(oParUnit, Destroy_0) { q.run(qbl_Script_scNodeFree, Node(q)); }
QBL_EVENT(oParUnit, Other_5) { q.run(qbl_Script_scNodeFree, Node(q)); }

QBL_EVENT(oParUnit, Draw_0) {
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, 255 + 160 * 256 + 64 * 65536);
}
