// The door: a doorway into another room that follows a trigger link, open
// while its link test passes and shut otherwise, easing 1/16 a step either
// way. Left linked to itself it reads its own triggerActive of 1 and stays
// open. The player walks in only when it is fully open; the diamond fade
// reads where it leads and marks an exit door solved.
#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kOpenRate = 0.0625;
constexpr double kClosedFrames = 8;  // the frame offset of a shut door

// The exit and entrance sprites of each room design.
struct DoorLook {
    const CompiledAssetRef& out;
    const CompiledAssetRef& in;
};
const DoorLook kLooks[] = {
    {sDoorOut_Sewer, sDoorIn_Sewer},
    {sDoorOut_Grass, sDoorIn_Grass},
    {sDoorOut_Library, sDoorIn_Library},
    {sDoorOut_Library, sDoorIn_Library},
};

}  // namespace

QBL_SCRIPT(scDoorSetup) {
    q[v::targetTrigger] = q[v::id];
    q[v::triggerActive] = 1;
    q[v::startActive] = 0;
    q[v::active] = 0;
    q[v::lockGradient] = 1;
    q[v::doorStyle] = index(sDoorOut_Sewer);
    q[v::doorIndex] = 0;
    q[v::doorDestinationRoom] = q[v::room];
    q[v::doorDestinationX] = q[v::x];
    q[v::doorDestinationY] = q[v::y];
    q[v::doorIsExit] = 0;
    q[v::doorAlwaysSave] = 0;
    q[v::doorIsSolved] = 0;
    q[v::init] = 0;
    q.run(qbl_Script_scSetID);
}

QBL_SCRIPT(scDoorStep) {
    if (!truth(q[v::init])) {
        const double design = std::trunc(global(v::roomDesign));
        if (ge(design, 0) && le(design, 3)) {
            const DoorLook& look = kLooks[static_cast<int>(design)];
            q[v::sDoorOut] = index(look.out);
            q[v::sDoorIn] = index(look.in);
        }
        q[v::init] = 1;
    }
    q[v::active] = puzzles::LinkActive(q);
    if (puzzles::Engaged(q[v::startActive], q[v::active])) {
        q[v::lockGradient] += kOpenRate;
    } else {
        q[v::lockGradient] -= kOpenRate;
    }
    q[v::lockGradient] = q.call(f::clamp, q[v::lockGradient], 0, 1);
    q[v::doorStyle] = truth(q[v::doorIsExit]) ? q[v::sDoorOut]() : q[v::sDoorIn]();
    // Every passage of such a door counts as its first.
    if (truth(q[v::doorAlwaysSave])) {
        q[v::doorIsExit] = 1;
        q[v::doorIsSolved] = 0;
    }
}

QBL_SCRIPT(scDoorDraw) {
    q.call(f::draw_sprite, q[v::doorStyle], q[v::doorIndex] + Round((1 - q[v::lockGradient]) * kClosedFrames), q[v::x],
           q[v::y]);
}

QBL_EVENT(oDoor, Create_0) { q.run(qbl_Script_scDoorSetup); }
QBL_EVENT(oDoor, Step_0) { q.run(qbl_Script_scDoorStep); }
QBL_EVENT(oDoor, Draw_0) { q.run(qbl_Script_scDoorDraw); }
