// The grass rooms' crossings (tools/route_steps.h).
#include "tools/route_steps.h"

namespace qbw::route {

// Down the stairs from the door (over the control block lying on them) to
// their last step, a jump over the gap onto the slope that rises to the
// middle, up it a jump a step, and a running jump onto the no-gravity
// block hovering between the slopes; the orb taken down into it, and the
// block moved left, clear of the slope above.
void GrassLandOntoTheBlock(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 150).Wait(20).Hold({kRight}, 6).Wait(20);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 12).Wait(10);
    for (int step = 0; step < 6; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kRight}, 8).Hold({kRight, kX}, 20).Hold({kRight}, 10).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kLeft}, 22).Wait(20);
}

// The block up through the gap between the upper slopes and right, up to
// the right door's ledge; off it onto the ledge and to the door.
void GrassLandToGrassLand2(ReplayPlan& p) {
    GrassLandOntoTheBlock(p);
    p.Hold({kUp}, 125).Wait(20).Hold({kRight}, 100).Wait(20);
    Shoot(p);
    p.Wait(40).Hold({kRight}, 45).Wait(20);
    ThroughDoor(p);
}

// The block up above the left door's ledge and across to the left, and
// down under the bunny; off control, a jump into the bunny. Back on the
// block, left and down to the hidden eye beside the stairs.
void GrassLandBunnyAndEye(ReplayPlan& p) {
    GrassLandOntoTheBlock(p);
    p.Hold({kUp}, 170).Wait(20).Hold({kLeft}, 218).Wait(20).Hold({kDown}, 58).Wait(30);
    Shoot(p);
    p.Wait(40).Hold({kX}, 20).Wait(240);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kLeft}, 62).Wait(20).Hold({kDown}, 100).Wait(20);
}

// Right off the door's ledge down to the floor, up the stairs on the right
// onto the ledge of the door to rmGrassLand3, a jump into the hidden eye
// over it, and to the door.
void GrassLand2ToGrassLand3(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 180).Wait(20);
    for (int step = 0; step < 3; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(20).Hold({kLeft}, 6).Wait(10).Hold({kX}, 20).Wait(30);
    p.Hold({kRight}, 35).Wait(20);
    ThroughDoor(p);
}

// Left up two steps from the door's ledge and onto the no-gravity block
// hovering beside the bunny's nook; the block taken down a little and in
// under the bunny, whose bottom the player's body then touches.
void GrassLand2Bunny(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 40).Wait(10);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 8).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kDown}, 22).Wait(20).Hold({kLeft}, 70).Wait(40);
}

}  // namespace qbw::route
