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

// Right along the floor to the push-only block at the foot of the wall, a
// jump onto it and up into the hidden eye over it; on through the gap in
// the wall onto the ledge of the door to rmGrassLand3AB.
void GrassLand3ToGrassLand3AB(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 165).Wait(10);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(20);
    p.Hold({kX}, 20).Wait(30);
    p.Hold({kRight}, 75).Wait(20);
    ThroughDoor(p);
}

// Up the stairs from the door, a jump a step, to the red key in its cage of
// lock blocks: the last step lies under the key, and the jump takes it.
// Back down the stairs to the door.
void GrassLand3ABTakesTheRedKey(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 40).Wait(10);
    for (int step = 0; step < 8; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(20).Hold({kLeft}, 180).Wait(30);
    ThroughDoor(p);
}

// A jump onto the step left of the door, and a jump from it back to the
// right into the hidden eye over the door.
void GrassLand3AEye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 10).Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 6).Wait(30);
}

// Right along the floor into the push-only block standing in the doorway,
// which the player pushes on past the door; back to the door to
// rmGrassLand3AB.
void GrassLand3AToGrassLand3AB(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 160).Wait(20).Hold({kLeft}, 20).Wait(20);
    ThroughDoor(p);
}

// Up the four steps left of the door, a jump each, and a jump over the gap
// onto the column of push-only blocks left standing when the rest fell.
void GrassLand3BOntoTheColumn(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 30);
    for (int step = 0; step < 4; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    p.Hold({kLeft}, 10).Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
}

// Off the column's right side down the gap past the hidden eye.
void GrassLand3BEye(ReplayPlan& p) {
    GrassLand3BOntoTheColumn(p);
    p.Hold({kRight}, 25).Wait(40);
}

// From the column left over the stepping stones, a jump each, to the wall
// and into the bunny's niche. A bunny facing left there reaches out of the
// room, where no one touches it: the player waits in the niche until it has
// had three loops to turn right.
void GrassLand3BBunny(ReplayPlan& p) {
    GrassLand3BOntoTheColumn(p);
    p.Hold({kLeft}, 10);
    for (int stone = 0; stone < 4; ++stone) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 10).Wait(20);
    p.Hold({kLeft}, 70).Wait(3 * 255);
}

// Left along the door's ledge, a jump onto the no-gravity block hovering
// beyond its end, the orb down into it, and the block up into the hidden eye.
void GrassLand3ABEye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 30).Wait(20).Hold({kLeft, kX}, 16).Hold({kLeft}, 6).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 70).Wait(20);
}

// From the door to rmGrassLand3AB up the stairs on the right, over a gap
// back to the left onto the ledge of the lower door to rmGrassLand3A, over
// a gap up the stairs to the right wall and back to the upper door's ledge;
// up onto the platform over the shrine door's lock blocks, along it and off
// the top of the lock block column down onto the door's ledge.
void GrassLand3ToGrassLand4(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 30).Wait(10);
    for (int step = 0; step < 5; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kLeft}, 14).Hold({kLeft, kX}, 22).Wait(20);
    for (int step = 0; step < 2; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Wait(10).Hold({kRight}, 14).Hold({kRight, kX}, 22).Wait(20);
    for (int step = 0; step < 4; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kLeft}, 14).Hold({kLeft, kX}, 22).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16).Wait(10);
    p.Hold({kLeft}, 60).Wait(10).Hold({kLeft, kX}, 16).Hold({kLeft}, 170).Wait(30);
    p.Hold({kLeft}, 50).Wait(20);
    ThroughDoor(p);
}

// Along the ledges, joined into one floor, to the door on the left.
void GrassLand4ToTheShrine(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 275).Wait(20);
    ThroughDoor(p);
}

// To the right end of the floor and a jump over its edge into the hidden eye
// behind the secret wall.
void GrassLand4Eye(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 36).Wait(10).Hold({kRight, kX}, 30).Wait(30);
}

// Off the right end of the door's ledge onto the platform by the wall, and
// left off it down onto the ledge of the door to rmGrassSecret.
void ShrineToTheGrassSecret(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 45).Hold({kRight, kX}, 20).Hold({kRight}, 10).Wait(50);
    p.Hold({kLeft}, 80).Wait(20);
    ThroughDoor(p);
}

// Down the stairs, over the push-only block at their foot and through the
// hidden eye and the green key beside it; up a step and back onto the block,
// and up the stairs to the door.
void GrassSecretTakesTheGreenKey(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 150).Wait(20);
    p.Hold({kRight}, 8).Hold({kRight, kX}, 20).Wait(20).Hold({kRight}, 20);
    for (int step = 0; step < 3; ++step) p.Hold({kRight, kX}, 16).Hold({kRight}, 16);
    p.Wait(10).Hold({kRight}, 18).Wait(20);
    ThroughDoor(p);
}

// From the door to rmGrassSecret up onto the no-gravity block beside its
// ledge, the orb down into it.
void ShrineOntoTheBlock(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 26).Wait(10).Hold({kLeft, kX}, 20).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30);
}

// The block right over the ledge and up until the player rides into the
// hidden eye under the covers.
void ShrineEye(ReplayPlan& p) {
    ShrineOntoTheBlock(p);
    p.Hold({kRight}, 80).Wait(20).Hold({kUp}, 34).Wait(20);
}

// The block right to the platform by the wall and up past the end of the
// upper ledge (clear of its doorway, which a unit in it blocks); off the
// block onto the ledge and to the door to rmGrassLand4.
void ShrineBackToGrassLand4(ReplayPlan& p) {
    ShrineOntoTheBlock(p);
    p.Hold({kRight}, 120).Wait(20).Hold({kUp}, 140).Wait(20);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 64).Wait(40);
    ThroughDoor(p);
}

// Right to the key door: the green key breaks its lock, and once its leaves
// have slid apart, in.
void GrassLand4ToTheBonusRoom(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 135).Wait(20);
    p.Tap(kUp).Wait(300);
    ThroughDoor(p);
}

// Up the stairs to the right of the key door's ledge, over a gap back to the
// left and up a step under the watering can.
void GrassBonusUnderTheCan(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kRight}, 30).Wait(10);
    p.Hold({kRight, kX}, 16).Hold({kRight}, 16).Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(20);
    p.Hold({kLeft}, 10).Hold({kLeft, kX}, 22).Wait(20);
    p.Hold({kLeft, kX}, 16).Hold({kLeft}, 4).Wait(20);
}

// A jump into the watering can; down again and out by the key door.
void GrassBonusTakesTheWateringCan(ReplayPlan& p) {
    GrassBonusUnderTheCan(p);
    p.Hold({kX}, 20).Wait(30);
    p.Hold({kRight}, 50).Wait(30).Hold({kLeft}, 50).Wait(20);
    ThroughDoor(p);
}

// Turned to the right, the orb into the no-gravity block hovering beyond the
// step, the block steered in beside it and let go; a jump onto it (through
// the watering can), the orb down into it, and the block up and left until
// the player rides into the hidden eye.
void GrassBonusEye(ReplayPlan& p) {
    GrassBonusUnderTheCan(p);
    p.Hold({kRight}, 3).Wait(10);
    Shoot(p);
    p.Wait(40).Hold({kLeft}, 34).Wait(10);
    Shoot(p);
    p.Wait(30).Hold({kRight, kX}, 16).Hold({kRight}, 4).Wait(20);
    Shoot(p, {kDown});
    p.Wait(30).Hold({kUp}, 168).Wait(10).Hold({kLeft}, 120).Wait(20);
}

void GrassLand4BackToTheShrine(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 140).Wait(20);
    ThroughDoor(p);
}

// Left down into the pit under the fountain and up the stairs on the other
// side, a jump a step, to the door to the main shaft.
void ShrineToTheMainShaft(ReplayPlan& p) {
    p.Wait(kWalkIn + 10);
    p.Hold({kLeft}, 230).Wait(20);
    for (int step = 0; step < 7; ++step) p.Hold({kLeft, kX}, 16).Hold({kLeft}, 16);
    p.Wait(10).Hold({kLeft}, 26).Wait(20);
    ThroughDoor(p);
}

}  // namespace qbw::route
